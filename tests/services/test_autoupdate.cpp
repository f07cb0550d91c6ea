// The update check, download and hand-over against a server on the loopback address that each test starts.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sodium.h>

#include "core/exceptions.h"
#include "services/autoupdate.h"
#include "services/updatearchive.h"
#include "testutil.h"
#include "updateserver.h"

using namespace updatetest;

namespace {

const QString GUID = QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");

struct Keys {
    QByteArray Public, Secret;
    Keys()
    {
        EXPECT_GE(sodium_init(), 0);
        Public.resize(crypto_sign_PUBLICKEYBYTES);
        Secret.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(Public.data()),
                            reinterpret_cast<unsigned char*>(Secret.data()));
    }
    QByteArray Sign(const QByteArray& Data) const
    {
        QByteArray sig(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(Data.constData()), quint64(Data.size()),
                             reinterpret_cast<const unsigned char*>(Secret.constData()));
        return sig;
    }
};

// Records what the check asks and does; answers as the test says.
struct FakeHost {
    QStringList Asked, Errors, Infos;
    bool Yes = true;     // answer to the update question
    bool Ignore = false; // answer to "Ignore this version?"
    bool Debugger = false;
    QString IgnoreVersion, Stored;
    struct Start {
        QString Program;
        QStringList Args;
        QString Dir;
    };
    QList<Start> Started;
    int Terminated = 0;

    TUpdateHost Make()
    {
        TUpdateHost h;
        h.ConfirmDefYes = [this](const QString& Q) {
            Asked << Q;
            return Yes;
        };
        h.ConfirmDefNo = [this](const QString& Q) {
            Asked << Q;
            return Ignore;
        };
        h.ErrorMsg = [this](const QString& M) { Errors << M; };
        h.Information = [this](const QString& M) { Infos << M; };
        h.ReadIgnoreVersion = [this] { return IgnoreVersion; };
        h.WriteIgnoreVersion = [this](const QString& V) { Stored = V; };
        h.UnderDebugger = [this] { return Debugger; };
        h.StartDetached = [this](const QString& P, const QStringList& A, const QString& D) {
            Started << Start{P, A, D};
            return true;
        };
        h.Terminate = [this] { ++Terminated; };
        return h;
    }
};

QByteArray Answer(const QJsonObject& O)
{
    return QJsonDocument(O).toJson(QJsonDocument::Compact);
}

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Root.isValid());
        Install = Root.filePath(QStringLiteral("install"));
        QDir().mkpath(Install);
        ProgramFile = Install + QStringLiteral("/tarnbrook");
        ASSERT_TRUE(testutil::writeFile(ProgramFile, "old program"));
        Context.ProgramFile = ProgramFile;
        Context.Paths.BaseDir = Root.filePath(QStringLiteral("AutoUpdate")) + u'/';
        Context.Paths.TmpDir = Context.Paths.BaseDir + QStringLiteral("tarnbrook/");
        Context.Paths.LogFile = Context.Paths.BaseDir + QStringLiteral("AutoUpdate.LOG");
        Server.Address = Http.Address();
        Server.GUID = GUID;
        Server.PublicKey = Key.Public;
        Program.Version = QStringLiteral("1.5");
        Program.FileTime = QDateTime(QDate(2022, 1, 5), QTime(12, 0));
        Program.Arguments = {QStringLiteral("My Guide.gde"), QStringLiteral("Main Menu"), QStringLiteral("/IMAGES"),
                             QStringLiteral("say \"hi\" & (go)")};
    }

    QString QueryPath() const { return QStringLiteral("/updates/Query.asp?ID=") + GUID; }
    QString DownloadPath() const { return QStringLiteral("/updates/Download.asp?ID=") + GUID; }

    // Serves an answer with this version and a download signed with the test key.
    void Publish(const QString& Version, const QByteArray& Download, QByteArray Signature = {})
    {
        if (Signature.isEmpty())
            Signature = Key.Sign(Download);
        QJsonObject o{{"LastUpdate", "2022-03-01T10:00:00"},
                      {"DownloadSize", Download.size()},
                      {"Signature", QString::fromLatin1(Signature.toBase64())}};
        if (!Version.isNull())
            o["FileInfo"] = QJsonObject{{"ProductVersion", Version}};
        Http.Set(QueryPath(), {TestServer::Kind::Body, Answer(o)});
        Http.Set(DownloadPath(), {TestServer::Kind::Body, Download});
    }

    void Check(bool Force = false)
    {
        TUpdateHost h = Host.Make();
        CheckUpdate(Server, Force, false, Program, Context, h, Net);
    }

    QTemporaryDir Root;
    QString Install, ProgramFile;
    TestServer Http;
    QNetworkAccessManager Net;
    Keys Key;
    TUpdateServer Server;
    TUpdateContext Context;
    TRunningProgram Program;
    FakeHost Host;
};

QByteArray NewRelease()
{
    return MakeZip({{"tarnbrook", "new program", 0100755, true},
                    {"tarnbrook-cli", "new cli", 0100755},
                    {"share/doc/README", "read me", 0100644, true}});
}

} // namespace

TEST(UpdateValues, VersionNumbers)
{
    const std::pair<const char*, double> cases[] = {{"1.5", 1.05},  {"1.12", 1.12}, {"1,5", 1.5},  {"1,05", 1.05},
                                                    {"1.05", 1.05}, {"2", 2},       {"0.1", 0.01}, {"1.2.3", 0},
                                                    {"", 0},        {"abc", 0},     {"1.5a", 0},   {" 3.25 ", 3.25}};
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(VersionValue(QString::fromLatin1(text)), value) << text;
    EXPECT_LT(VersionValue("1.5"), VersionValue("1.12"));
}

TEST(UpdateValues, DateTimeForms)
{
    const QDateTime jan5 = QDateTime(QDate(2022, 1, 5), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(ReadDateTime(QJsonValue(double(jan5.toSecsSinceEpoch()))), jan5.toLocalTime());
    EXPECT_EQ(ReadDateTime(QJsonValue(QString::number(jan5.toSecsSinceEpoch()))), jan5.toLocalTime());
    EXPECT_EQ(ReadDateTime(QJsonValue("20220105")), QDateTime(QDate(2022, 1, 5), QTime(0, 0)));
    EXPECT_EQ(ReadDateTime(QJsonValue("2022-01-05T00:00:00Z")), jan5.toLocalTime());
    EXPECT_EQ(ReadDateTime(QJsonValue("2022-01-05")), QDateTime(QDate(2022, 1, 5), QTime(0, 0)));
    EXPECT_EQ(ReadDateTime(QJsonValue("12:34")), QDateTime(QDate::currentDate(), QTime(12, 34)));
    EXPECT_EQ(ReadDateTime(QJsonValue("12:34:56")), QDateTime(QDate::currentDate(), QTime(12, 34, 56)));
    for (const QJsonValue& bad :
         {QJsonValue(0), QJsonValue(-5), QJsonValue(true), QJsonValue("yesterday"), QJsonValue("25:00"),
          QJsonValue("2022-13-99"), QJsonValue(""), QJsonValue(QJsonObject()), QJsonValue(QJsonValue::Null)})
        EXPECT_FALSE(ReadDateTime(bad)) << QJsonDocument(QJsonObject{{"v", bad}}).toJson().constData();
}

TEST(UpdateValues, TextsOfTheQuestion)
{
    EXPECT_EQ(SizeText(812), "812 bytes");
    EXPECT_EQ(SizeText(1024), "1.00 KiB");
    EXPECT_EQ(SizeText(1572864), "1.50 MiB");
    EXPECT_EQ(SizeText(quint64(3) << 40), "3.00 TiB");
    EXPECT_EQ(UpdateDate(QDateTime(QDate(2022, 1, 5), QTime(9, 0))), "05 Jan 2022");
    EXPECT_EQ(UpdateQuestion("1.12", QDateTime(QDate(2022, 3, 1), QTime(10, 0)), "1.5",
                             QDateTime(QDate(2021, 12, 24), QTime(8, 0)), 1572864),
              "New version 1.12 was released on 01 Mar 2022.\n\n(You're currently running v1.5 from 24 Dec 2021)"
              "\n\nDownload & Install (1.50 MiB)");
    EXPECT_TRUE(UpdateQuestion("1.12", QDateTime::currentDateTime(), "1.5", QDateTime::currentDateTime(), 0)
                    .endsWith("Download & Install"));
    EXPECT_EQ(RegistryGUID("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), GUID);
    EXPECT_EQ(RegistryGUID("not a guid"), "");
}

TEST(UpdateValues, AnswersThatAreNotUsable)
{
    TQueryAnswer a;
    EXPECT_EQ(ReadQueryAnswer("", a), TAnswerRead::NotAnObject);
    EXPECT_EQ(ReadQueryAnswer("<html>oops</html>", a), TAnswerRead::NotAnObject);
    EXPECT_EQ(ReadQueryAnswer("[1,2]", a), TAnswerRead::NotAnObject);
    EXPECT_EQ(ReadQueryAnswer(R"({"LastUpdate": true})", a), TAnswerRead::NoLastUpdate);
    EXPECT_EQ(ReadQueryAnswer(R"({"lastupdate": "20220105"})", a), TAnswerRead::NoLastUpdate);
    ASSERT_EQ(ReadQueryAnswer(R"({"LastUpdate": "20220105", "FileInfo": {"ProductVersion": 2},
                                  "DownloadSize": "1234", "Signature": "***"})",
                              a),
              TAnswerRead::Ok);
    EXPECT_TRUE(a.HasFileInfo);
    EXPECT_EQ(a.ProductVersion, ""); // a number is not a version text
    EXPECT_EQ(a.DownloadSize, 1234u);
    EXPECT_TRUE(a.Signature.isEmpty());
}

TEST(UpdateValues, OnlyHttpsLeavesThisMachine)
{
    EXPECT_TRUE(AllowedUpdateUrl(QUrl("https://updates.example.org/x")));
    EXPECT_TRUE(AllowedUpdateUrl(QUrl("http://127.0.0.1:8080/x")));
    EXPECT_TRUE(AllowedUpdateUrl(QUrl("http://127.9.9.9/x")));
    EXPECT_TRUE(AllowedUpdateUrl(QUrl("http://[::1]/x")));
    EXPECT_TRUE(AllowedUpdateUrl(QUrl("http://localhost/x")));
    EXPECT_FALSE(AllowedUpdateUrl(QUrl("http://updates.example.org/x")));
    EXPECT_FALSE(AllowedUpdateUrl(QUrl("http://10.0.0.1/x")));
    EXPECT_FALSE(AllowedUpdateUrl(QUrl("ftp://127.0.0.1/x")));
    EXPECT_FALSE(AllowedUpdateUrl(QUrl("file:///etc/passwd")));
}

TEST_F(UpdateTest, OffersOnlyANewerVersion)
{
    struct Case {
        const char *Current, *Latest;
        bool Offered;
    };
    for (const Case c : {Case{"1.12", "1.5", false}, Case{"1.5", "1.12", true}, Case{"1.12", "1.12", false},
                         Case{"1.12", "1.2.3", false}}) {
        Host = FakeHost();
        Host.Yes = false;
        Program.Version = QString::fromLatin1(c.Current);
        Publish(QString::fromLatin1(c.Latest), NewRelease());
        Check();
        if (c.Offered) {
            ASSERT_EQ(Host.Asked.size(), 2) << c.Current << " " << c.Latest;
            EXPECT_TRUE(Host.Asked[0].startsWith("New version 1.12 was released on 01 Mar 2022."));
            EXPECT_TRUE(Host.Asked[0].endsWith(")?"));
            EXPECT_EQ(Host.Asked[1], "Ignore this version?");
        } else {
            EXPECT_TRUE(Host.Asked.isEmpty()) << c.Current << " " << c.Latest;
        }
    }
    EXPECT_FALSE(Http.Requests.contains(DownloadPath()));
}

TEST_F(UpdateTest, SameVersionIsOfferedOnlyUnderADebugger)
{
    Program.Version = QStringLiteral("1.12");
    Publish(QStringLiteral("1.12"), NewRelease());
    Host.Debugger = true;
    Host.Yes = false;
    Check();
    ASSERT_FALSE(Host.Asked.isEmpty());
    EXPECT_EQ(Host.Asked[0], "Update Current v1.12 despite the same version online?");
    EXPECT_EQ(Host.Asked.size(), 1); // "No" there means no update
}

TEST_F(UpdateTest, SkippedVersionOnlyOnRequest)
{
    Publish(QStringLiteral("1.12"), NewRelease());
    Host.Yes = false;
    Host.Ignore = true;
    Check();
    EXPECT_EQ(Host.Stored, "1.12");

    Host = FakeHost();
    Host.IgnoreVersion = QStringLiteral("1.12");
    Host.Yes = false;
    Check(false); // at start
    EXPECT_TRUE(Host.Asked.isEmpty());
    Check(true); // "Check for Update"
    EXPECT_EQ(Host.Asked.size(), 2);
}

TEST_F(UpdateTest, WithoutFileInfoTheFileTimeDecides)
{
    Publish(QString(), NewRelease()); // released 01 Mar 2022
    Host.Yes = false;
    Check();
    ASSERT_EQ(Host.Asked.size(), 2);
    EXPECT_TRUE(Host.Asked[0].startsWith("New version  was released on 01 Mar 2022."));

    Host = FakeHost();
    Program.FileTime = QDateTime(QDate(2022, 4, 1), QTime(0, 0));
    Check();
    EXPECT_TRUE(Host.Asked.isEmpty());
}

TEST_F(UpdateTest, BrokenAnswersEndSilently)
{
    Host.Yes = true;
    for (const QByteArray& body : {QByteArray("not json"), QByteArray(R"({"LastUpdate": [1]})"),
                                   QByteArray(R"({"LastUpdate": "20220105", "FileInfo": {}})"),
                                   QByteArray(R"({"LastUpdate": "never", "FileInfo": {"ProductVersion": "9.9"}})")}) {
        Http.Set(QueryPath(), {TestServer::Kind::Body, body});
        Check();
    }
    Http.Set(QueryPath(), {TestServer::Kind::Redirect, "http://10.255.255.1/updates/Query.asp"});
    Check();
    EXPECT_TRUE(Host.Asked.isEmpty());
    EXPECT_TRUE(Host.Errors.isEmpty());
    EXPECT_FALSE(Http.Requests.contains(DownloadPath()));
}

TEST_F(UpdateTest, AServerThatNeverAnswersTimesOut)
{
    Http.Set(QueryPath(), {TestServer::Kind::Silent, {}});
    Server.TimeoutMs = 300;
    // The server never answers, so only the timeout can end the check; how long that takes on a busy machine is
    // no part of the test.
    Check();
    EXPECT_TRUE(Http.Requests.contains(QueryPath()));
    EXPECT_TRUE(Host.Asked.isEmpty());
}

TEST_F(UpdateTest, RedirectOnTheLoopbackIsFollowed)
{
    Publish(QStringLiteral("1.12"), NewRelease());
    const QByteArray answer =
        Answer(QJsonObject{{"LastUpdate", "20220301"}, {"FileInfo", QJsonObject{{"ProductVersion", "1.12"}}}});
    Http.Set(QStringLiteral("/moved"), {TestServer::Kind::Body, answer});
    Http.Set(QueryPath(), {TestServer::Kind::Redirect, "/moved"});
    Host.Yes = false;
    Check();
    EXPECT_EQ(Host.Asked.size(), 2);
}

TEST_F(UpdateTest, SignedArchiveIsInstalledAndTheArgumentsSurvive)
{
    Publish(QStringLiteral("1.12"), NewRelease());
    Check();
    ASSERT_TRUE(Host.Errors.isEmpty()) << Host.Errors.join(u'\n').toStdString();
    ASSERT_EQ(Host.Started.size(), 1);
    EXPECT_EQ(Host.Terminated, 1);
    const FakeHost::Start handOver = Host.Started[0];
    const QString copy = Context.Paths.TmpDir + QStringLiteral("tarnbrook");
    EXPECT_EQ(handOver.Program, copy);
    EXPECT_EQ(handOver.Dir, Install);
    EXPECT_EQ(handOver.Args, Program.Arguments + QStringList{"/AUTOUPDATE=" + ProgramFile});
    EXPECT_TRUE(QFileInfo(copy).isExecutable());
    EXPECT_EQ(testutil::readFile(ProgramFile), "old program"); // nothing installed before the hand-over

    // The new copy, started from the temporary folder.
    TUpdateContext newCopy = Context;
    newCopy.ProgramFile = copy;
    QList<FakeHost::Start> restarted;
    TUpdaterHost updater;
    updater.RunningAsAdmin = [] { return false; };
    updater.ProtectedDirectory = [](const QString&) { return false; };
    updater.StartDetached = [&](const QString& P, const QStringList& A, const QString& D) {
        restarted << FakeHost::Start{P, A, D};
        return true;
    };
    updater.RunElevated = [](const QString&, const QStringList&) { return -1; };
    EXPECT_EQ(AutoUpdateStartup(handOver.Args, newCopy, updater), 0);
    EXPECT_EQ(testutil::readFile(ProgramFile), "new program");
    EXPECT_EQ(testutil::readFile(Install + "/tarnbrook-cli"), "new cli");
    EXPECT_EQ(testutil::readFile(Install + "/share/doc/README"), "read me");
    EXPECT_TRUE(QFileInfo(ProgramFile).isExecutable());
    ASSERT_EQ(restarted.size(), 1);
    EXPECT_EQ(restarted[0].Program, ProgramFile);
    EXPECT_EQ(restarted[0].Args, Program.Arguments); // exactly the user's own arguments

    // The restarted program, a normal start, removes the temporary copy.
    TUpdateContext installed = Context;
    EXPECT_EQ(AutoUpdateStartup(Program.Arguments, installed, updater), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST_F(UpdateTest, ProgramFileWithoutArchive)
{
    Publish(QStringLiteral("1.12"), QByteArray("\x7f"
                                               "ELF new program"));
    Check();
    ASSERT_EQ(Host.Started.size(), 1);
    EXPECT_EQ(testutil::readFile(Host.Started[0].Program), "\x7f"
                                                           "ELF new program");
    EXPECT_TRUE(QFileInfo(Host.Started[0].Program).isExecutable());
}

TEST_F(UpdateTest, RefusedDownloadsInstallNothing)
{
    QByteArray changed = NewRelease();
    changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 1);
    const QByteArray traversal = MakeZip({{"tarnbrook", "new program", 0100755}, {"../evil", "gotcha"}});
    const QByteArray absolute = MakeZip({{"tarnbrook", "new program", 0100755}, {"/tmp/evil", "gotcha"}});
    const QByteArray link = MakeZip({{"tarnbrook", "new program", 0100755}, {"lib", "/etc", 0120777}});
    const QByteArray noProgram = MakeZip({{"other", "x"}});
    struct Case {
        const char* Name;
        QByteArray Download, Signature;
    };
    const Case cases[] = {{"changed byte", changed, Key.Sign(NewRelease())},
                          {"unsigned", NewRelease(), QByteArray()},
                          {"other key", NewRelease(), Keys().Sign(NewRelease())},
                          {"traversal", traversal, Key.Sign(traversal)},
                          {"absolute", absolute, Key.Sign(absolute)},
                          {"link", link, Key.Sign(link)},
                          {"no program", noProgram, Key.Sign(noProgram)}};
    for (const Case& c : cases) {
        Host = FakeHost();
        Publish(QStringLiteral("1.12"), c.Download, c.Signature.isEmpty() ? QByteArray("x") : c.Signature);
        Check();
        EXPECT_EQ(Host.Errors, QStringList{"Unable to update!"}) << c.Name;
        EXPECT_TRUE(Host.Started.isEmpty()) << c.Name;
        EXPECT_FALSE(QFileInfo::exists(Context.Paths.TmpDir + "tarnbrook")) << c.Name;
        EXPECT_FALSE(QFileInfo::exists(Context.Paths.BaseDir + "evil")) << c.Name;
        EXPECT_FALSE(QFileInfo::exists(Root.filePath("evil"))) << c.Name;
        EXPECT_EQ(testutil::readFile(ProgramFile), "old program") << c.Name;
    }
}

TEST_F(UpdateTest, CutOffAndRefusedDownloadRequestsFail)
{
    const QByteArray release = NewRelease();
    Publish(QStringLiteral("1.12"), release);
    Http.Set(DownloadPath(), {TestServer::Kind::CutOff, release});
    EXPECT_THROW(Check(), TException);
    Http.Set(DownloadPath(), {TestServer::Kind::Redirect, "http://10.255.255.1/release.zip"});
    EXPECT_THROW(Check(), TException);
    EXPECT_TRUE(Host.Started.isEmpty());
    EXPECT_EQ(testutil::readFile(ProgramFile), "old program");
}

TEST_F(UpdateTest, PackageManagedProgramOnlyTellsTheUser)
{
    Program.PackageManaged = true;
    Publish(QStringLiteral("1.12"), NewRelease());
    Check();
    ASSERT_EQ(Host.Infos.size(), 1);
    EXPECT_TRUE(Host.Infos[0].startsWith("New version 1.12 was released on 01 Mar 2022."));
    EXPECT_TRUE(Host.Infos[0].endsWith("Please install it with your system's package manager."));
    EXPECT_EQ(Host.Asked, QStringList{"Ignore this version?"});
    EXPECT_FALSE(Http.Requests.contains(DownloadPath()));
    EXPECT_TRUE(PackageManagedProgram("/usr/bin/tarnbrook"));
    EXPECT_FALSE(PackageManagedProgram("/usr/local/bin/tarnbrook"));
    EXPECT_FALSE(PackageManagedProgram(ProgramFile));
}

TEST_F(UpdateTest, ProtectedFolderAsksForElevationAndRestartsAsTheUser)
{
    Publish(QStringLiteral("1.12"), NewRelease());
    Check();
    ASSERT_EQ(Host.Started.size(), 1);
    const QStringList handOver = Host.Started[0].Args;
    TUpdateContext newCopy = Context;
    newCopy.ProgramFile = Host.Started[0].Program;

    QList<FakeHost::Start> started;
    QStringList elevatedArgs;
    TUpdaterHost user;
    user.RunningAsAdmin = [] { return false; };
    user.ProtectedDirectory = [](const QString&) { return true; };
    user.StartDetached = [&](const QString& P, const QStringList& A, const QString& D) {
        started << FakeHost::Start{P, A, D};
        return true;
    };
    // The elevated copy: administrator, starts nothing itself.
    TUpdaterHost admin = user;
    admin.RunningAsAdmin = [] { return true; };
    user.RunElevated = [&](const QString& P, const QStringList& A) {
        elevatedArgs = A;
        EXPECT_EQ(P, newCopy.ProgramFile);
        return AutoUpdateStartup(A, newCopy, admin).value_or(99);
    };
    EXPECT_EQ(AutoUpdateStartup(handOver, newCopy, user), 0);
    EXPECT_EQ(elevatedArgs, handOver + QStringList{"/ELEVATED"});
    EXPECT_EQ(testutil::readFile(ProgramFile), "new program");
    ASSERT_EQ(started.size(), 1); // only the user's copy started the program
    EXPECT_EQ(started[0].Program, ProgramFile);
    EXPECT_EQ(started[0].Args, Program.Arguments);

    // Declined: this copy starts normally and nothing is started.
    started.clear();
    user.RunElevated = [](const QString&, const QStringList&) { return -1; };
    EXPECT_EQ(AutoUpdateStartup(handOver, newCopy, user), std::nullopt);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(UpdateTest, FolderHelpers)
{
    // KillTree keeps the log file; MoveFile treats files equal in size and time as unchanged.
    QDir().mkpath(Context.Paths.BaseDir + "sub/deeper");
    testutil::writeFile(Context.Paths.BaseDir + "a", "1");
    testutil::writeFile(Context.Paths.BaseDir + "sub/deeper/b", "2");
    testutil::writeFile(Context.Paths.LogFile, "log");
    EXPECT_TRUE(KillTree(Context.Paths.BaseDir, false, Context));
    EXPECT_EQ(QDir(Context.Paths.BaseDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"AutoUpdate.LOG"});

    const QString a = Root.filePath("same-a"), b = Root.filePath("same-b");
    testutil::writeFile(a, "same");
    testutil::writeFile(b, "SAME");
    const QDateTime t(QDate(2022, 1, 5), QTime(23, 0));
    for (const QString& f : {a, b}) {
        QFile file(f);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(f == a ? t : QDateTime(QDate(2022, 1, 6), QTime(0, 0, 1)), QFileDevice::FileModificationTime);
    }
    EXPECT_TRUE(MoveFile(a, b, Context));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(testutil::readFile(b), "SAME"); // unchanged: the source only went away

    // Files beside the program land above a Release folder; the program itself stays in it.
    const QString src = Root.filePath("src"), release = Root.filePath("build/Release");
    QDir().mkpath(src);
    QDir().mkpath(release);
    testutil::writeFile(src + "/tarnbrook", "p");
    testutil::writeFile(src + "/data.txt", "d");
    EXPECT_TRUE(MoveFiles(src, release, Context));
    EXPECT_TRUE(QFileInfo::exists(release + "/tarnbrook"));
    EXPECT_TRUE(QFileInfo::exists(Root.filePath("build/data.txt")));

    EXPECT_TRUE(ProtectedDirectory(Root.filePath("missing")));
    EXPECT_FALSE(ProtectedDirectory(Root.path()));
    EXPECT_TRUE(QDir(Root.path()).entryList({"*.$$$"}).isEmpty());
}

TEST(UpdateArchive, ReadsStoredAndDeflatedEntries)
{
    const QByteArray big(100000, 'x');
    const auto entries =
        ReadUpdateArchive(MakeZip({{"a/", "", 040755}, {"a/b", big, 0100644, true}, {"./c", "c", 0100755}}));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].Name, "a/");
    EXPECT_EQ(entries[1].Data, big);
    EXPECT_EQ(entries[2].Name, "c");
    EXPECT_TRUE(entries[2].Executable);
    EXPECT_FALSE(entries[1].Executable);
}

TEST(UpdateArchive, RefusesDangerousOrDamagedArchives)
{
    QByteArray damagedCrc = MakeZip({{"a", "hello"}});
    damagedCrc[30 + 1] = 'E'; // the stored data
    const QByteArray whole = MakeZip({{"a", "hello"}});
    const std::pair<const char*, QByteArray> cases[] = {{"dot-dot", MakeZip({{"x/../../evil", "e"}})},
                                                        {"backslash dot-dot", MakeZip({{"..\\evil", "e"}})},
                                                        {"absolute", MakeZip({{"/etc/evil", "e"}})},
                                                        {"drive", MakeZip({{"C:evil", "e"}})},
                                                        {"link", MakeZip({{"l", "/etc/passwd", 0120777}})},
                                                        {"too big", MakeZip({{"a", QByteArray(2000, 'a')}})},
                                                        {"crc", damagedCrc},
                                                        {"cut off", whole.left(whole.size() - 10)},
                                                        {"not zip", QByteArray("hello world")},
                                                        {"empty", QByteArray()}};
    for (const auto& [name, zip] : cases)
        EXPECT_THROW(ReadUpdateArchive(zip, 1000), EUpdateArchiveError) << name;

    // A refused archive leaves its folder empty.
    QTemporaryDir dir;
    EXPECT_THROW(ExtractUpdateArchive(MakeZip({{"good", "g"}, {"../evil", "e"}}), dir.path()), EUpdateArchiveError);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(SignRelease, ScriptSignsWhatTheProgramVerifies)
{
    if (QStandardPaths::findExecutable("openssl").isEmpty())
        GTEST_SKIP() << "openssl is not installed";
    QTemporaryDir dir;
    const QString archive = dir.filePath("tarnbrook-1.12.zip");
    const QByteArray release = MakeZip({{"tarnbrook", "program", 0100755}});
    testutil::writeFile(archive, release);
    QProcess p;
    p.start("bash", {TB_SOURCE_DIR "/scripts/sign-release.sh", "--keys", dir.filePath("keys"), archive, "1.12"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    const QByteArray publicKey =
        QByteArray::fromBase64(testutil::readFile(dir.filePath("keys/update-public.b64")).trimmed());
    TQueryAnswer answer;
    ASSERT_EQ(ReadQueryAnswer(p.readAllStandardOutput(), answer), TAnswerRead::Ok);
    EXPECT_EQ(answer.ProductVersion, "1.12");
    EXPECT_EQ(answer.DownloadSize, quint64(release.size()));
    EXPECT_TRUE(VerifySignature(release, answer.Signature, publicKey));
    QByteArray changed = release;
    changed[5] = char(changed[5] ^ 1);
    EXPECT_FALSE(VerifySignature(changed, answer.Signature, publicKey));
}
