// The update check, download, hand-over and updater roles against a server on the loopback address that each
// test starts.
#include <QAccessible>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "core/programmodule.h"
#include "services/autoupdate.h"
#include "services/prompts.h"
#include "services/updatearchive.h"
#include "services/updateloader.h"
#include "services/updatemodule/updatecheck.h"
#include "testutil.h"
#include "updateserver.h"

using namespace updatetest;

namespace {

// The product id of the test releases: Manifest writes it by default, and the query and download
// paths end with it.
const QString GUID = QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");

// Each Keys object makes a fresh Ed25519 pair, so a temporary Keys() signs with a key the
// fixture's server does not hold. sodium_init returns 1 when already initialised and -1 on
// failure, hence the check for at least zero.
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
    // A detached signature always has crypto_sign_BYTES bytes, so no length is returned.
    QByteArray Sign(const QByteArray& Data) const
    {
        QByteArray sig(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(Data.constData()), quint64(Data.size()),
                             reinterpret_cast<const unsigned char*>(Secret.constData()));
        return sig;
    }
};

// Returns the raw 32-byte digest; Manifest and the tests compare it raw or hex-encode it
// themselves.
QByteArray Sha(const QByteArray& Data)
{
    return QCryptographicHash::hash(Data, QCryptographicHash::Sha256);
}

// The files of a release: path below the prefix -> SHA-256.
QMap<QString, QByteArray> FilesOf(const QList<ZipItem>& Items)
{
    // Entries whose names end with '/' are folders and are left out, so NewItems gives four files,
    // not five.
    QMap<QString, QByteArray> files;
    for (const ZipItem& i : Items)
        if (!i.Name.endsWith('/'))
            files.insert(QString::fromUtf8(i.Name), Sha(i.Data));
    return files;
}

// These exact compact bytes are what Publish signs, so the signature holds only for them. The
// fixed Date is why the offer reads "01 Mar 2022"; Size and SHA256 describe the whole download,
// Files each file below the prefix as hex.
QByteArray Manifest(const QString& Version, const QByteArray& Download, const QMap<QString, QByteArray>& Files,
                    const QString& Product = GUID)
{
    QJsonObject files;
    for (auto it = Files.begin(); it != Files.end(); ++it)
        files[it.key()] = QString::fromLatin1(it.value().toHex());
    return QJsonDocument(QJsonObject{{"Product", Product},
                                     {"Version", Version},
                                     {"Date", "2022-03-01T10:00:00"},
                                     {"Size", Download.size()},
                                     {"SHA256", QString::fromLatin1(Sha(Download).toHex())},
                                     {"Files", files}})
        .toJson(QJsonDocument::Compact);
}

// Both manifest and signature travel base64-encoded, the form ReadQueryAnswer decodes.
QByteArray Answer(const QByteArray& Manifest, const QByteArray& Signature)
{
    return QJsonDocument(QJsonObject{{"Manifest", QString::fromLatin1(Manifest.toBase64())},
                                     {"Signature", QString::fromLatin1(Signature.toBase64())}})
        .toJson(QJsonDocument::Compact);
}

// Records what the check asks and does; answers as the test says.
struct FakeHost {
    // Asked holds both kinds of question in the order they came; the offer goes through
    // ConfirmDefYes and "Ignore this version?" through ConfirmDefNo.
    QStringList Asked, Errors, Infos;
    bool Yes = true;     // answer to the update question
    bool Ignore = false; // answer to "Ignore this version?"
    // When set, the download is cancelled from inside DownloadStarted, before any of it arrives.
    bool CancelAtOnce = false;
    QString IgnoreVersion, Stored;
    struct Start {
        QString Program;
        QStringList Args;
        QString Dir;
    };
    QList<Start> Started;
    // Terminated counts hand-overs: the check asks the host to end the program once it has started
    // the staged copy.
    int Terminated = 0, Downloads = 0, Ended = 0;

    // Every callback captures this, so the FakeHost must outlive any check running with the
    // result. Tests reset it with Host = FakeHost(), which keeps the object and so keeps the
    // captured pointer good.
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
        h.DownloadStarted = [this](std::function<void()> Cancel) {
            ++Downloads;
            if (CancelAtOnce)
                Cancel();
        };
        h.DownloadEnded = [this] { ++Ended; };
        // Nothing is started; the program, arguments and folder are only recorded, and the start
        // is reported as successful.
        h.StartDetached = [this](const QString& P, const QStringList& A, const QString& D) {
            Started << Start{P, A, D};
            return true;
        };
        h.Terminate = [this] { ++Terminated; };
        return h;
    }
};

// The updater roles' process, recorded.
struct FakeUpdater {
    // By default a user without administrator rights in a folder that is not protected, whose
    // request for elevation is declined.
    bool Admin = false, Protected = false;
    std::function<int(const QString&, const QStringList&)> Elevate = [](const QString&, const QStringList&) {
        return ElevationDeclined;
    };
    QList<FakeHost::Start> Started;
    QStringList Reports;
    TUpdaterHost Make()
    {
        TUpdaterHost h;
        h.RunningAsAdmin = [this] { return Admin; };
        h.ProtectedDirectory = [this](const QString&) { return Protected; };
        h.StartDetached = [this](const QString& P, const QStringList& A, const QString& D) {
            Started << FakeHost::Start{P, A, D};
            return true;
        };
        // Goes through the member Elevate so a test can replace it after Make, as the
        // protected-folder test does.
        h.RunElevated = [this](const QString& P, const QStringList& A) { return Elevate(P, A); };
        h.Report = [this](const QString& M) { Reports << M; };
        return h;
    }
};

// The tree below the prefix as an installation lays it out: one folder entry, two executables
// (mode 0100755) and two plain files (0100644).
QList<ZipItem> NewItems()
{
    return {{"bin/", "", 040755},
            {"bin/tarnbrook", "new program", 0100755, true},
            {"bin/tarnbrook-cli", "new cli", 0100755},
            {"share/applications/com.wrenmoor.Tarnbrook.desktop", "new entry", 0100644, true},
            {"share/man/man1/tarnbrook.1.gz", "new page", 0100644}};
}

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Root is a fresh temporary folder per test, so nothing staged, logged or installed
        // carries over between tests.
        ASSERT_TRUE(Root.isValid());
        // An installation as "cmake --install" lays it out below its prefix.
        Prefix = Root.filePath(QStringLiteral("prefix"));
        QDir().mkpath(Prefix + "/bin");
        QDir().mkpath(Prefix + "/share/applications");
        ProgramFile = Prefix + QStringLiteral("/bin/tarnbrook");
        ASSERT_TRUE(testutil::writeFile(ProgramFile, "old program"));
        // The old program gets every execute bit, as an installed program has.
        QFile::setPermissions(ProgramFile,
                              QFile::permissions(ProgramFile) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        ASSERT_TRUE(testutil::writeFile(Prefix + "/share/applications/com.wrenmoor.Tarnbrook.desktop", "old entry"));
        Context.ProgramFile = ProgramFile;
        // BaseDir ends with '/' because TmpDir and LogFile are built by appending to it. TmpDir is
        // the staging folder, which the tests expect gone after every refused, cancelled or
        // finished update.
        Context.Paths.BaseDir = Root.filePath(QStringLiteral("AutoUpdate")) + u'/';
        Context.Paths.TmpDir = Context.Paths.BaseDir + QStringLiteral("tarnbrook/");
        Context.Paths.LogFile = Context.Paths.BaseDir + QStringLiteral("AutoUpdate.LOG");
        Context.Paths.DevMachine = true; // the log shows what was refused
        // The server sits on the test server's loopback address and accepts only manifests signed
        // by Key.
        Server.Address = Http.Address();
        Server.GUID = GUID;
        Server.PublicKey = Key.Public;
        // "1.5" reads as 1.05, below 1.12, so Publish("1.12") is newer than the running program
        // unless a test changes this.
        Program.Version = QStringLiteral("1.5");
        Program.FileTime = QDateTime(QDate(2022, 1, 5), QTime(12, 0));
        // Spaces, quotes, an ampersand and parentheses check that the user's arguments reach the
        // restarted program unchanged.
        Program.Arguments = {QStringLiteral("My Guide.gde"), QStringLiteral("Main Menu"), QStringLiteral("/IMAGES"),
                             QStringLiteral("say \"hi\" & (go)")};
    }

    QString QueryPath() const { return QStringLiteral("/updates/Query.asp?ID=") + GUID; }
    QString DownloadPath() const { return QStringLiteral("/updates/Download.asp?ID=") + GUID; }

    // Serves Download with a manifest of this version and these files, signed with the test key.
    void Publish(const QString& Version, const QByteArray& Download, const QMap<QString, QByteArray>& Files)
    {
        const QByteArray manifest = Manifest(Version, Download, Files);
        Http.Set(QueryPath(), {TestServer::Kind::Body, Answer(manifest, Key.Sign(manifest))});
        Http.Set(DownloadPath(), {TestServer::Kind::Body, Download});
    }
    void Publish(const QString& Version, const QList<ZipItem>& Items = NewItems())
    {
        Publish(Version, MakeZip(Items), FilesOf(Items));
    }

    // Starts the check and waits until it has ended or handed over; tells whether the call returned first.
    bool Check(bool Force = false)
    {
        bool done = false;
        CheckUpdate(Server, Force, false, Program, Context, Host.Make(), Net, [&done] { done = true; });
        const bool returnedFirst = !done && Host.Terminated == 0;
        EXPECT_TRUE(QTest::qWaitFor([&] { return done || Host.Terminated > 0; }, testutil::PatientWaitMs));
        return returnedFirst;
    }

    // Reads the whole log anew on each call, so a test that removes the file first sees only what
    // followed.
    QString Log() const { return QString::fromUtf8(testutil::readFile(Context.Paths.LogFile)); }

    // The new copy's context, as it runs from the staging folder.
    TUpdateContext NewCopy() const
    {
        TUpdateContext c = Context;
        c.ProgramFile = Context.StagedProgram();
        return c;
    }

    // Root is declared first, so it is destroyed last, after the members that may use files in it.
    QTemporaryDir Root;
    QString Prefix, ProgramFile;
    TestServer Http;
    QNetworkAccessManager Net;
    Keys Key;
    TUpdateServer Server;
    TUpdateContext Context;
    TRunningProgram Program;
    FakeHost Host;
};

} // namespace

TEST(UpdateValues, VersionNumbers)
{
    // A comma is read as a decimal point, while after a dot the digits are hundredths: "1.5" is
    // 1.05 and "0.1" is 0.01. Spaces around the number are dropped; anything else that is not one
    // number gives 0, as "1.2.3" and "1.5a" do.
    const std::pair<const char*, double> cases[] = {{"1.5", 1.05},  {"1.12", 1.12}, {"1,5", 1.5},  {"1,05", 1.05},
                                                    {"1.05", 1.05}, {"2", 2},       {"0.1", 0.01}, {"1.2.3", 0},
                                                    {"", 0},        {"abc", 0},     {"1.5a", 0},   {" 3.25 ", 3.25}};
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(VersionValue(QString::fromLatin1(text)), value) << text;
    // The point of the scale: "1.5" (1.05) sorts before "1.12" (1.12).
    EXPECT_LT(VersionValue("1.5"), VersionValue("1.12"));
}

TEST(UpdateValues, DateTimeForms)
{
    const QDateTime jan5 = QDateTime(QDate(2022, 1, 5), QTime(0, 0), Qt::UTC);
    // A number, or a string of digits, counts as seconds since the epoch and is given in local
    // time; a date alone gives local midnight, a time alone today's date.
    EXPECT_EQ(ReadDateTime(QJsonValue(double(jan5.toSecsSinceEpoch()))), jan5.toLocalTime());
    EXPECT_EQ(ReadDateTime(QJsonValue(QString::number(jan5.toSecsSinceEpoch()))), jan5.toLocalTime());
    EXPECT_EQ(ReadDateTime(QJsonValue("20220105")), QDateTime(QDate(2022, 1, 5), QTime(0, 0)));
    EXPECT_EQ(ReadDateTime(QJsonValue("2022-01-05T00:00:00Z")), jan5.toLocalTime());
    EXPECT_EQ(ReadDateTime(QJsonValue("2022-01-05")), QDateTime(QDate(2022, 1, 5), QTime(0, 0)));
    EXPECT_EQ(ReadDateTime(QJsonValue("12:34")), QDateTime(QDate::currentDate(), QTime(12, 34)));
    EXPECT_EQ(ReadDateTime(QJsonValue("12:34:56")), QDateTime(QDate::currentDate(), QTime(12, 34, 56)));
    // Zero, negative numbers, booleans, text that is no date, impossible times or dates, empty
    // text, objects and null all give an invalid date time.
    for (const QJsonValue& bad :
         {QJsonValue(0), QJsonValue(-5), QJsonValue(true), QJsonValue("yesterday"), QJsonValue("25:00"),
          QJsonValue("2022-13-99"), QJsonValue(""), QJsonValue(QJsonObject()), QJsonValue(QJsonValue::Null)})
        EXPECT_FALSE(ReadDateTime(bad)) << QJsonDocument(QJsonObject{{"v", bad}}).toJson().constData();
}

TEST(UpdateValues, TextsOfTheQuestion)
{
    // Sizes under 1024 are shown in bytes, larger ones in binary units with two decimals: 1572864
    // is 1.5 times 1048576, so "1.50 MiB".
    EXPECT_EQ(SizeText(812), "812 bytes");
    EXPECT_EQ(SizeText(1024), "1.00 KiB");
    EXPECT_EQ(SizeText(1572864), "1.50 MiB");
    EXPECT_EQ(SizeText(quint64(3) << 40), "3.00 TiB");
    EXPECT_EQ(UpdateDate(QDateTime(QDate(2022, 1, 5), QTime(9, 0))), "05 Jan 2022");
    EXPECT_EQ(UpdateQuestion("1.12", QDateTime(QDate(2022, 3, 1), QTime(10, 0)), "1.5",
                             QDateTime(QDate(2021, 12, 24), QTime(8, 0)), 1572864),
              "New version 1.12 was released on 01 Mar 2022.\n\n(You're currently running v1.5 from 24 Dec 2021)"
              "\n\nDownload & Install (1.50 MiB)");
    // With a size of 0 the text ends without a size in parentheses.
    EXPECT_TRUE(UpdateQuestion("1.12", QDateTime::currentDateTime(), "1.5", QDateTime::currentDateTime(), 0)
                    .endsWith("Download & Install"));
    // A valid id comes back upper case in braces, anything else as an empty string.
    EXPECT_EQ(RegistryGUID("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), GUID);
    EXPECT_EQ(RegistryGUID("not a guid"), "");
}

TEST(UpdateValues, OnlyHttpsLeavesThisMachine)
{
    // https may go anywhere; plain http only to the loopback (all of 127/8, ::1 and localhost);
    // every other scheme is refused.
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

TEST(UpdateValues, AnswersAndManifests)
{
    TQueryAnswer a;
    // Empty text, HTML and a JSON array are not objects.
    EXPECT_EQ(ReadQueryAnswer("", a), TAnswerRead::NotAnObject);
    EXPECT_EQ(ReadQueryAnswer("<html>oops</html>", a), TAnswerRead::NotAnObject);
    EXPECT_EQ(ReadQueryAnswer("[1,2]", a), TAnswerRead::NotAnObject);
    // The answer of old: versions and dates that nobody signed.
    EXPECT_EQ(ReadQueryAnswer(R"({"LastUpdate": "20991231", "FileInfo": {"ProductVersion": "9.9"}})", a),
              TAnswerRead::NotSigned);
    // "***" is no base64, so this counts as unsigned, as an answer lacking Manifest or Signature
    // does.
    EXPECT_EQ(ReadQueryAnswer(R"({"Manifest": "e30=", "Signature": "***"})", a), TAnswerRead::NotSigned);
    // A signed answer that also carries members of the old unsigned form is refused as a whole.
    EXPECT_EQ(ReadQueryAnswer(R"({"Manifest": "e30=", "Signature": "AAAA", "LastUpdate": "20991231"})", a),
              TAnswerRead::UnsignedClaims);
    // "e30=" is the base64 of "{}", as the next line checks.
    ASSERT_EQ(ReadQueryAnswer(R"({"Manifest": "e30=", "Signature": "AAAA"})", a), TAnswerRead::Ok);
    EXPECT_EQ(a.Manifest, "{}");

    // 64 hex digits, the length of a SHA-256 in hex; "abc" below is too short.
    const QByteArray hash(64, 'a');
    const auto M = [&](const QByteArray& Members) {
        return "{\"Product\":\"" + GUID.toLatin1() + "\",\"Version\":\"1.12\",\"Date\":\"2022-03-01T10:00:00\"," +
               Members + "}";
    };
    const QByteArray good = M("\"Size\":10,\"SHA256\":\"" + hash + "\",\"Files\":{\"bin/tarnbrook\":\"" + hash + "\"}");
    TReleaseManifest m;
    QString error;
    ASSERT_TRUE(ReadManifest(good, m, error)) << error.toStdString();
    EXPECT_EQ(m.Product, GUID);
    EXPECT_EQ(m.Version, "1.12");
    EXPECT_EQ(m.Size, 10u);
    EXPECT_EQ(m.Files.keys(), QStringList{"bin/tarnbrook"});
    // A manifest is refused without Size, with a short hash, with no files, with a file path that
    // climbs out, is absolute or has an empty part, and when it is not JSON.
    const std::pair<const char*, QByteArray> bad[] = {
        {"no size", M("\"SHA256\":\"" + hash + "\",\"Files\":{\"bin/x\":\"" + hash + "\"}")},
        {"short hash", M("\"Size\":10,\"SHA256\":\"abc\",\"Files\":{\"bin/x\":\"" + hash + "\"}")},
        {"no files", M("\"Size\":10,\"SHA256\":\"" + hash + "\",\"Files\":{}")},
        {"dot-dot", M("\"Size\":10,\"SHA256\":\"" + hash + "\",\"Files\":{\"../bin/x\":\"" + hash + "\"}")},
        {"absolute", M("\"Size\":10,\"SHA256\":\"" + hash + "\",\"Files\":{\"/usr/bin/x\":\"" + hash + "\"}")},
        {"empty part", M("\"Size\":10,\"SHA256\":\"" + hash + "\",\"Files\":{\"bin//x\":\"" + hash + "\"}")},
        {"not json", "Version: 1.12"},
    };
    for (const auto& [name, bytes] : bad)
        EXPECT_FALSE(ReadManifest(bytes, m, error)) << name;
}

TEST_F(UpdateTest, OffersOnlyANewerSignedVersion)
{
    struct Case {
        const char *Current, *Latest;
        bool Offered;
    };
    // The three cases: an older release, a newer one and the same version. The offer appears only
    // for the newer one.
    for (const Case c : {Case{"1.12", "1.5", false}, Case{"1.5", "1.12", true}, Case{"1.12", "1.12", false}}) {
        Host = FakeHost();
        // Declining keeps the check from downloading, and is what leads to the second question.
        Host.Yes = false;
        Program.Version = QString::fromLatin1(c.Current);
        Publish(QString::fromLatin1(c.Latest));
        Check();
        if (c.Offered) {
            ASSERT_EQ(Host.Asked.size(), 2) << c.Current << " " << c.Latest;
            EXPECT_TRUE(Host.Asked[0].startsWith("New version 1.12 was released on 01 Mar 2022."));
            // The question asked ends with ")?", one character more than UpdateQuestion's text
            // with the size in parentheses.
            EXPECT_TRUE(Host.Asked[0].endsWith(")?"));
            EXPECT_EQ(Host.Asked[1], "Ignore this version?");
        } else {
            EXPECT_TRUE(Host.Asked.isEmpty()) << c.Current << " " << c.Latest;
            EXPECT_TRUE(Host.Infos.isEmpty()); // the check at start says nothing
        }
    }
    // No case downloaded, since every offer was declined.
    EXPECT_FALSE(Http.Requests.contains(DownloadPath()));

    // "Check for Update" says so when there is nothing newer.
    Host = FakeHost();
    Program.Version = QStringLiteral("1.12");
    // A forced check, the menu command, with the last release of the loop, 1.12, still served; the
    // version is the same, so the user is told.
    Check(true);
    EXPECT_EQ(Host.Infos, QStringList{"Tarnbrook 1.12 is the newest version."});
    EXPECT_TRUE(Host.Asked.isEmpty());
}

// The check's questions as the program asks them (the prompt boxes): every control of each box has a name a screen
// reader can say, and the keys alone answer it.
TEST_F(UpdateTest, TheQuestionsAreNamedAndAnsweredByKeys)
{
    // The questions go to the real prompt boxes; the remaining callbacks still record into Host,
    // so Host.Stored shows whether a version was stored.
    TUpdateHost host = Host.Make();
    host.ConfirmDefYes = [](const QString& Q) { return ConfirmDefYes(Q); };
    host.ConfirmDefNo = [](const QString& Q) { return ConfirmDefNo(Q); };
    host.ErrorMsg = [](const QString& M) { ErrorMsg(M); };
    host.Information = [](const QString& M) { Information(M); };
    // Each box as it shows: its title, its first line, the names of its controls; then the next key.
    QStringList seen, keys;
    QTimer answer;
    answer.setInterval(5);
    // Every 5 ms: once a message box is the active modal widget, its accessible tree is walked
    // breadth-first, and the names of its buttons, check boxes and edit fields are taken and
    // sorted for a stable order. Then the next key answers it.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Does nothing until a box is visible and a key is left, so each box is recorded once,
        // when it is answered.
        if (!box || !box->isVisible() || keys.isEmpty())
            return;
        QStringList names;
        QList<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(box)};
        while (!todo.isEmpty()) {
            QAccessibleInterface* a = todo.takeFirst();
            for (int i = 0; i < a->childCount(); ++i)
                todo << a->child(i);
            if (a->role() == QAccessible::PushButton || a->role() == QAccessible::CheckBox ||
                a->role() == QAccessible::EditableText)
                names << a->text(QAccessible::Name);
        }
        names.sort();
        seen << box->windowTitle() + ": " + box->text().section(u'\n', 0, 0) + " [" + names.join(", ") + "]";
        // Any key other than "Esc" presses Return.
        QTest::keyClick(box, keys.takeFirst() == "Esc" ? Qt::Key_Escape : Qt::Key_Return);
    });
    answer.start();
    // Waits only for done, since none of these checks hands over.
    auto check = [&](bool Force) {
        bool done = false;
        CheckUpdate(Server, Force, false, Program, Context, host, Net, [&done] { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, testutil::PatientWaitMs));
    };

    // Esc on the offer is No; Enter on "Ignore this version?" takes its default, No.
    Publish(QStringLiteral("1.12"));
    keys = QStringList{"Esc", "Enter"};
    check(false);
    EXPECT_EQ(seen, (QStringList{"Confirm: New version 1.12 was released on 01 Mar 2022. [No, Yes]",
                                 "Confirm: Ignore this version? [No, Yes]"}));
    EXPECT_FALSE(Http.Requests.contains(DownloadPath()));
    EXPECT_TRUE(Host.Stored.isEmpty());

    // Nothing newer, and a server that answers nothing useful: told to the user who asked, closed with Enter.
    seen.clear();
    Program.Version = QStringLiteral("1.12");
    keys = QStringList{"Enter"};
    check(true);
    // The second forced check gets an answer that is not JSON, and the error box reports it.
    Http.Set(QueryPath(), {TestServer::Kind::Body, "not an answer"});
    keys = QStringList{"Enter"};
    check(true);
    ASSERT_EQ(seen.size(), 2) << seen.join(u'\n').toStdString();
    EXPECT_EQ(seen[0], "Information: Tarnbrook 1.12 is the newest version. [OK]");
    EXPECT_TRUE(seen[1].startsWith("Error: Unable to update!")) << seen[1].toStdString();
    EXPECT_TRUE(seen[1].endsWith(" [Abort]")) << seen[1].toStdString(); // an error box's one button
}

TEST_F(UpdateTest, RollbackIsRefused)
{
    // An old release, properly signed as 1.4, and answers that claim more than was signed.
    QList<ZipItem> old = NewItems();
    // The same tree with the program changed, the content signed below as release 1.4.
    old[1].Data = "program 1.4";
    const QByteArray zip = MakeZip(old), signedOld = Manifest("1.4", zip, FilesOf(old));
    // The claims of the old form with a signature over the archive instead of a manifest.
    QJsonObject unsignedNewer{{"LastUpdate", "2099-12-31T00:00:00"},
                              {"FileInfo", QJsonObject{{"ProductVersion", "9.9"}}},
                              {"DownloadSize", zip.size()},
                              {"Signature", QString::fromLatin1(Key.Sign(zip).toBase64())}};
    QJsonObject withOldManifest = QJsonDocument::fromJson(Answer(signedOld, Key.Sign(signedOld))).object();
    withOldManifest["FileInfo"] = QJsonObject{{"ProductVersion", "9.9"}};
    withOldManifest["LastUpdate"] = "2099-12-31T00:00:00";
    QJsonObject noFileInfo{{"LastUpdate", "2099-12-31T00:00:00"},
                           {"Signature", QString::fromLatin1(Key.Sign(zip).toBase64())}};
    const QByteArray forged = Manifest("9.9", zip, FilesOf(old));
    const QByteArray otherProduct = Manifest("9.9", zip, FilesOf(old), "{00000000-0000-0000-0000-000000000001}");
    // Every one must be refused: unsigned claims, signed old content with unsigned newer claims, a
    // signature over the archive, a foreign key, a manifest changed after signing and another
    // product's id.
    const std::pair<const char*, QByteArray> answers[] = {
        {"unsigned version", QJsonDocument(unsignedNewer).toJson()},
        {"signed old, unsigned new", QJsonDocument(withOldManifest).toJson()},
        {"no FileInfo, date far ahead", QJsonDocument(noFileInfo).toJson()},
        {"manifest signed by another key", Answer(forged, Keys().Sign(forged))},
        {"manifest changed after signing", Answer(forged, Key.Sign(signedOld))},
        {"another product", Answer(otherProduct, Key.Sign(otherProduct))},
    };
    for (const auto& [name, answer] : answers) {
        Host = FakeHost();
        // The log is removed so that Log() shows only this round.
        QFile::remove(Context.Paths.LogFile);
        Http.Set(QueryPath(), {TestServer::Kind::Body, answer});
        Http.Set(DownloadPath(), {TestServer::Kind::Body, zip});
        Check();
        EXPECT_TRUE(Host.Asked.isEmpty()) << name;
        // The check at start shows nothing; the refusal goes to the log only.
        EXPECT_TRUE(Host.Errors.isEmpty()) << name; // at start only the log hears of it
        EXPECT_TRUE(Log().contains("Unable to update!")) << name << ": " << Log().toStdString();
        // The forced check gets the same answer and shows exactly one error.
        Check(true); // the user who asked is told
        EXPECT_EQ(Host.Errors.size(), 1) << name;
        EXPECT_TRUE(Host.Errors.value(0).startsWith("Unable to update!\n\n")) << name;
    }
    // Not one refused answer led to a download.
    EXPECT_FALSE(Http.Requests.contains(DownloadPath()));

    // A newer signed manifest with the old archive behind it: the download does not match and stays off the disk.
    Host = FakeHost();
    const QList<ZipItem> newer = NewItems();
    // A correctly signed 1.12 manifest, but the old archive served as its download: its size and
    // hash do not match.
    Publish(QStringLiteral("1.12"), MakeZip(newer), FilesOf(newer));
    Http.Set(DownloadPath(), {TestServer::Kind::Body, zip});
    Check();
    EXPECT_EQ(Host.Errors,
              QStringList{"Unable to update!\n\nThe download does not match the release's signed manifest."});
    EXPECT_TRUE(Host.Started.isEmpty());
    // The mismatching download left no staging folder behind.
    EXPECT_FALSE(QFileInfo::exists(Context.Paths.TmpDir));
}

TEST_F(UpdateTest, SkippedVersionOnlyOnRequest)
{
    Publish(QStringLiteral("1.12"));
    // The offer is declined and the version ignored, which stores "1.12".
    Host.Yes = false;
    Host.Ignore = true;
    Check();
    EXPECT_EQ(Host.Stored, "1.12");

    Host = FakeHost();
    Host.IgnoreVersion = QStringLiteral("1.12");
    Host.Yes = false;
    // With 1.12 stored, the check at start skips it and asks nothing.
    Check(false); // at start
    EXPECT_TRUE(Host.Asked.isEmpty());
    // The forced check asks about the ignored version anyway, both questions.
    Check(true); // "Check for Update"
    EXPECT_EQ(Host.Asked.size(), 2);
}

TEST_F(UpdateTest, BrokenAnswersAndRedirects)
{
    for (const QByteArray& body : {QByteArray("not json"), QByteArray(R"({"Manifest": [1]})")}) {
        Http.Set(QueryPath(), {TestServer::Kind::Body, body});
        Check();
    }
    // A redirect to plain http off the loopback is refused, and at start that is silent.
    Http.Set(QueryPath(), {TestServer::Kind::Redirect, "http://10.255.255.1/updates/Query.asp"});
    Check();
    EXPECT_TRUE(Host.Asked.isEmpty());
    EXPECT_TRUE(Host.Errors.isEmpty());
    EXPECT_FALSE(Http.Requests.contains(DownloadPath()));
    Check(true);
    // The forced check names the refused address.
    EXPECT_EQ(Host.Errors, QStringList{"Unable to update!\n\nThe update server sent the request on to "
                                       "http://10.255.255.1/updates/Query.asp, which is refused."});

    // A redirect on the loopback is followed.
    Publish(QStringLiteral("1.12"));
    // The redirect target on the same loopback server offers 1.12, so the declined offer leads to
    // two questions.
    const QByteArray moved = Manifest("1.12", "x", {{"bin/tarnbrook", Sha("x")}});
    Http.Set(QStringLiteral("/moved"), {TestServer::Kind::Body, Answer(moved, Key.Sign(moved))});
    // A relative redirect, "/moved", resolves on the same loopback server.
    Http.Set(QueryPath(), {TestServer::Kind::Redirect, "/moved"});
    Host = FakeHost();
    Host.Yes = false;
    Check();
    EXPECT_EQ(Host.Asked.size(), 2);
}

TEST_F(UpdateTest, TheCheckNeverWaitsForTheServer)
{
    // A silent server and one that sends a byte every tenth of a second: the call returns at once, and the
    // question's deadline ends both however long the server would go on.
    Server.QueryDeadlineMs = 500;
    for (const TestServer::Kind kind : {TestServer::Kind::Silent, TestServer::Kind::Trickle}) {
        Host = FakeHost();
        Http.Set(QueryPath(), {kind, {}});
        // True means CheckUpdate returned before the answer ended, so the caller never waits on
        // the server.
        EXPECT_TRUE(Check(true));
        EXPECT_TRUE(Host.Asked.isEmpty());
        EXPECT_EQ(Host.Errors,
                  QStringList{"Unable to update!\n\nThe update server did not answer within 0.5 seconds."});
    }
    EXPECT_TRUE(Http.Requests.contains(QueryPath()));
}

TEST_F(UpdateTest, SignedReleaseIsInstalledWhereTheInstallPutItAndTheArgumentsSurvive)
{
    Publish(QStringLiteral("1.12"));
    // True: the download and hand-over went on in the event loop after the call returned.
    EXPECT_TRUE(Check());
    ASSERT_TRUE(Host.Errors.isEmpty()) << Host.Errors.join(u'\n').toStdString();
    EXPECT_EQ(Host.Downloads, 1);
    EXPECT_EQ(Host.Ended, 1);
    ASSERT_EQ(Host.Started.size(), 1);
    EXPECT_EQ(Host.Terminated, 1);
    const FakeHost::Start handOver = Host.Started[0];
    // The release is unpacked under TmpDir + "release/", keeping the layout below the prefix, so
    // the staged program is release/bin/tarnbrook.
    const QString copy = Context.Paths.TmpDir + QStringLiteral("release/bin/tarnbrook");
    EXPECT_EQ(handOver.Program, copy);
    EXPECT_EQ(handOver.Dir, Prefix + "/bin");
    // The user's arguments, then the updater switch naming the installed program to replace.
    EXPECT_EQ(handOver.Args, Program.Arguments + QStringList{"/AUTOUPDATE=" + ProgramFile});
    EXPECT_TRUE(QFileInfo(copy).isExecutable());
    EXPECT_EQ(testutil::readFile(ProgramFile), "old program"); // nothing installed before the hand-over

    // The new copy, started from the staging folder, puts every file where "cmake --install" put it.
    FakeUpdater updater;
    // The hand-over arguments make AutoUpdateStartup take the updater role. It installs every
    // file, starts the installed program with the user's own arguments and returns the exit code 0
    // for the copy.
    EXPECT_EQ(AutoUpdateStartup(handOver.Args, Server, "1.12", NewCopy(), updater.Make()), 0);
    EXPECT_TRUE(updater.Reports.isEmpty()) << updater.Reports.join(u'\n').toStdString();
    EXPECT_EQ(testutil::readFile(ProgramFile), "new program");
    EXPECT_EQ(testutil::readFile(Prefix + "/bin/tarnbrook-cli"), "new cli");
    EXPECT_EQ(testutil::readFile(Prefix + "/share/applications/com.wrenmoor.Tarnbrook.desktop"), "new entry");
    EXPECT_EQ(testutil::readFile(Prefix + "/share/man/man1/tarnbrook.1.gz"), "new page");
    // Files are placed below the prefix, not below the program's own folder.
    EXPECT_FALSE(QFileInfo::exists(Prefix + "/bin/share"));
    EXPECT_TRUE(QFileInfo(ProgramFile).isExecutable());
    EXPECT_FALSE(QFileInfo(Prefix + "/share/man/man1/tarnbrook.1.gz").isExecutable());
    ASSERT_EQ(updater.Started.size(), 1);
    EXPECT_EQ(updater.Started[0].Program, ProgramFile);
    EXPECT_EQ(updater.Started[0].Args, Program.Arguments); // exactly the user's own arguments

    // The restarted program, a normal start, removes the staging folder.
    EXPECT_EQ(AutoUpdateStartup(Program.Arguments, Server, "1.12", Context, updater.Make()), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(Context.Paths.TmpDir));
}

// The programs check and update through the module they load (tarnbrook-update.so in lib/tarnbrook/modules beside
// their bin folder, as beside this test's): a whole update, from the question to the files in place.
TEST_F(UpdateTest, TheProgramsUpdateThroughTheModule)
{
    QString why;
    // On success the reason stays empty.
    ASSERT_NE(UpdateModule(why), nullptr) << why.toStdString();
    EXPECT_TRUE(why.isEmpty());

    QObject owner;
    const auto check = [&](bool Force) {
        bool done = false;
        // The module does the check with its own network client, made a child of owner.
        CheckUpdateWithModule(Server, Force, false, Program, Context, Host.Make(), owner, [&done] { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done || Host.Terminated > 0; }, testutil::PatientWaitMs));
    };
    Program.Version = QStringLiteral("1.12");
    Publish(QStringLiteral("1.12"));
    // Same version, forced: the user is told it is the newest.
    check(true);
    EXPECT_EQ(Host.Infos, QStringList{"Tarnbrook 1.12 is the newest version."});

    Host = FakeHost();
    Program.Version = QStringLiteral("1.5");
    check(false);
    ASSERT_TRUE(Host.Errors.isEmpty()) << Host.Errors.join(u'\n').toStdString();
    ASSERT_EQ(Host.Started.size(), 1);
    EXPECT_EQ(Host.Terminated, 1);
    // One network client, the module's, on the owner for every check.
    EXPECT_EQ(owner.findChildren<QNetworkAccessManager*>().size(), 1);

    FakeUpdater updater;
    // UpdaterStartup runs the updater role through the module, as AutoUpdateStartup does directly
    // above.
    EXPECT_EQ(UpdaterStartup(Host.Started[0].Args, Server, "1.12", NewCopy(), updater.Make()), 0);
    EXPECT_TRUE(updater.Reports.isEmpty()) << updater.Reports.join(u'\n').toStdString();
    EXPECT_EQ(testutil::readFile(ProgramFile), "new program");
    ASSERT_EQ(updater.Started.size(), 1);
    EXPECT_EQ(updater.Started[0].Args, Program.Arguments);
    EXPECT_EQ(UpdaterStartup(Program.Arguments, Server, "1.12", Context, updater.Make()), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(Context.Paths.TmpDir));
}

// Without the module a check fails in words, as a check whose question failed does, and nothing else fails: a
// normal start still cleans up. This test runs a copy of its own program from a folder without the module.
TEST_F(UpdateTest, WithoutTheUpdateModule)
{
    // In the normal run the test starts a copy of this program, from a folder without modules,
    // with only this test. In that run the variable holds the module file's path, which it later
    // copies.
    if (!qEnvironmentVariableIsSet("TB_TEST_WITHOUT_UPDATE_MODULE")) {
        const testutil::RunResult r = testutil::runThisTestWithoutModules(
            "UpdateTest.WithoutTheUpdateModule", "TB_TEST_WITHOUT_UPDATE_MODULE", ProgramModuleFile(UpdateModuleFile));
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        // The copy must exit with 0 and report this one test as passed.
        EXPECT_TRUE(r.err.contains("[  PASSED  ] 1 test")) << r.err.constData();
        return;
    }
    const QString cannot = "Updates cannot be checked: the module tarnbrook-update.so cannot be loaded: ";
    QString why;
    EXPECT_EQ(UpdateModule(why), nullptr);
    EXPECT_TRUE(why.startsWith(cannot)) << why.toStdString();
    EXPECT_TRUE(why.contains("tarnbrook-update.so: cannot open shared object file")) << why.toStdString();

    Publish(QStringLiteral("1.12"));
    QObject owner;
    for (const bool force : {false, true}) {
        Host = FakeHost();
        bool done = false;
        CheckUpdateWithModule(Server, force, false, Program, Context, Host.Make(), owner, [&done] { done = true; });
        // Without the module, done is called before the call returns, and no request is made.
        EXPECT_TRUE(done);
        // Told only to the user who asked, as every failed question is.
        EXPECT_EQ(Host.Errors, force ? QStringList{"Unable to update!\n\n" + why} : QStringList{});
        EXPECT_TRUE(Host.Started.isEmpty());
    }
    EXPECT_TRUE(Http.Requests.isEmpty());
    EXPECT_TRUE(Log().contains("Unable to update! " + why));

    FakeUpdater updater;
    // A staging folder left behind, which a normal start must still remove.
    QDir().mkpath(Context.Paths.TmpDir + "release");
    EXPECT_EQ(UpdaterStartup(Program.Arguments, Server, "1.12", Context, updater.Make()), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(Context.Paths.TmpDir));
    const QStringList role{"/AUTOUPDATE=" + ProgramFile};
    // The updater role is refused with RefusedCode, reported in the same words as the failed
    // check, and nothing is installed.
    EXPECT_EQ(UpdaterStartup(role, Server, "1.12", Context, updater.Make()), RefusedCode);
    EXPECT_EQ(updater.Reports, QStringList{"Unable to update! " + why});
    EXPECT_EQ(testutil::readFile(ProgramFile), "old program");

    // A release of the program file alone brings no module: its new copy uses the installed program's.
    const QString installedModule = Prefix + "/lib/tarnbrook/modules/tarnbrook-update.so";
    // The installed module goes to lib/tarnbrook/modules below the prefix, where the new copy,
    // running with the installed program's paths, looks for it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(installedModule).path()));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("TB_TEST_WITHOUT_UPDATE_MODULE"), installedModule));
    // The literal is split so the hex escape ends before 'E'; "\x7fE" would be read as one escape.
    const QByteArray program("\x7f"
                             "ELF new program");
    Publish(QStringLiteral("1.12"), program, {{"bin/tarnbrook", Sha(program)}});
    Host = FakeHost();
    Check();
    ASSERT_EQ(Host.Started.size(), 1);
    updater = FakeUpdater();
    // A release of the program alone brings no module, yet the updater role succeeds with the
    // installed one.
    EXPECT_EQ(UpdaterStartup(Host.Started[0].Args, Server, "1.12", NewCopy(), updater.Make()), 0);
    EXPECT_TRUE(updater.Reports.isEmpty()) << updater.Reports.join(u'\n').toStdString();
    EXPECT_EQ(testutil::readFile(ProgramFile), program);
}

TEST_F(UpdateTest, ProgramFileWithoutArchive)
{
    const QByteArray program("\x7f"
                             "ELF new program");
    // The download is the program file itself, not an archive; its manifest names only
    // bin/tarnbrook.
    Publish(QStringLiteral("1.12"), program, {{"bin/tarnbrook", Sha(program)}});
    Check();
    ASSERT_EQ(Host.Started.size(), 1);
    // The staged program holds exactly the downloaded bytes and can be executed.
    EXPECT_EQ(testutil::readFile(Host.Started[0].Program), program);
    EXPECT_TRUE(QFileInfo(Host.Started[0].Program).isExecutable());
}

TEST_F(UpdateTest, RefusedDownloadsInstallNothing)
{
    const QList<ZipItem> items = NewItems();
    QByteArray changed = MakeZip(items);
    // The middle byte's lowest bit is flipped, so the archive no longer has the hash and bytes its
    // manifest was made from.
    changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 1);
    const QList<ZipItem> traversal{{"bin/tarnbrook", "new program", 0100755}, {"../evil", "gotcha"}};
    const QList<ZipItem> absolute{{"bin/tarnbrook", "new program", 0100755}, {"/tmp/evil", "gotcha"}};
    // Mode 0120777 marks the entry as a symbolic link, and its data is the link's target.
    const QList<ZipItem> link{{"bin/tarnbrook", "new program", 0100755}, {"lib", "/etc", 0120777}};
    const QList<ZipItem> noProgram{{"bin/other", "x"}};
    // One more file than the signed list names.
    const QList<ZipItem> extra = items + QList<ZipItem>{{"bin/extra", "not signed"}};
    struct Case {
        const char* Name;
        QByteArray Download;
        QMap<QString, QByteArray> Files;
        const char* Why;
    };
    const Case cases[] = {
        {"changed byte", changed, FilesOf(items), "The download does not match"},
        {"traversal", MakeZip(traversal), {{"bin/tarnbrook", Sha("new program")}}, "leads out of its folder"},
        {"absolute", MakeZip(absolute), {{"bin/tarnbrook", Sha("new program")}}, "has an absolute path"},
        {"link", MakeZip(link), {{"bin/tarnbrook", Sha("new program")}}, "is a symbolic link"},
        {"no program", MakeZip(noProgram), FilesOf(noProgram), "does not hold the program bin/tarnbrook"},
        {"file not in the manifest", MakeZip(extra), FilesOf(items), "other files than its signed manifest"},
    };
    for (const Case& c : cases) {
        Host = FakeHost();
        // The changed archive is served under the manifest of the archive before the change.
        Publish(QStringLiteral("1.12"), c.Download == changed ? MakeZip(items) : c.Download, c.Files);
        Http.Set(DownloadPath(), {TestServer::Kind::Body, c.Download});
        Check();
        ASSERT_EQ(Host.Errors.size(), 1) << c.Name;
        EXPECT_TRUE(Host.Errors[0].startsWith("Unable to update!\n\n")) << c.Name;
        EXPECT_TRUE(Host.Errors[0].contains(c.Why)) << c.Name << ": " << Host.Errors[0].toStdString();
        EXPECT_TRUE(Host.Started.isEmpty()) << c.Name;
        // Each refusal cleans the staging folder, leaves nothing outside it and keeps the old
        // program.
        EXPECT_FALSE(QFileInfo::exists(Context.Paths.TmpDir)) << c.Name; // the staging folder is cleaned
        EXPECT_FALSE(QFileInfo::exists(Root.filePath("evil"))) << c.Name;
        EXPECT_EQ(testutil::readFile(ProgramFile), "old program") << c.Name;
    }
}

TEST_F(UpdateTest, DownloadFailuresAreSaidInWords)
{
    const QList<ZipItem> items = NewItems();
    const QByteArray zip = MakeZip(items);
    struct Case {
        TestServer::Reply Reply;
        const char* Why;
    };
    const Case cases[] = {
        {{TestServer::Kind::CutOff, zip.left(zip.size() / 2)}, "closed the connection before it had sent everything"},
        {{TestServer::Kind::Redirect, "http://10.255.255.1/release.zip"}, "which is refused"},
        {{TestServer::Kind::Body, zip + zip}, "more than the"},
    };
    for (const Case& c : cases) {
        Host = FakeHost();
        Publish(QStringLiteral("1.12"), zip, FilesOf(items));
        Http.Set(DownloadPath(), c.Reply);
        Check();
        ASSERT_EQ(Host.Errors.size(), 1) << c.Why;
        EXPECT_TRUE(Host.Errors[0].startsWith("Unable to update!\n\nThe update server"))
            << Host.Errors[0].toStdString();
        EXPECT_TRUE(Host.Errors[0].contains(c.Why)) << Host.Errors[0].toStdString();
        // Each failure leaves no staging folder.
        EXPECT_FALSE(QFileInfo::exists(Context.Paths.TmpDir));
    }

    // Cancel during a download that never ends: no error, nothing staged, the program carries on.
    Host = FakeHost();
    Host.CancelAtOnce = true;
    Publish(QStringLiteral("1.12"), zip, FilesOf(items));
    // A download that trickles on without end, cancelled as soon as it starts.
    Http.Set(DownloadPath(), {TestServer::Kind::Trickle, {}});
    Check();
    // DownloadEnded is still called once, so the host can end whatever it showed when the download
    // began.
    EXPECT_EQ(Host.Ended, 1);
    EXPECT_TRUE(Host.Errors.isEmpty());
    EXPECT_TRUE(Host.Started.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Context.Paths.TmpDir));
    EXPECT_EQ(testutil::readFile(ProgramFile), "old program");
}

TEST_F(UpdateTest, PackageManagedProgramOnlyTellsTheUser)
{
    // A program managed by the package system is only told of the release, then asked whether to
    // ignore it, and nothing is downloaded.
    Program.PackageManaged = true;
    Publish(QStringLiteral("1.12"));
    Check();
    ASSERT_EQ(Host.Infos.size(), 1);
    EXPECT_TRUE(Host.Infos[0].startsWith("New version 1.12 was released on 01 Mar 2022."));
    EXPECT_TRUE(Host.Infos[0].endsWith("Please install it with your system's package manager."));
    EXPECT_EQ(Host.Asked, QStringList{"Ignore this version?"});
    EXPECT_FALSE(Http.Requests.contains(DownloadPath()));
    // A program under /usr/bin counts as package-managed; /usr/local/bin and the test's prefix do
    // not.
    EXPECT_TRUE(PackageManagedProgram("/usr/bin/tarnbrook"));
    EXPECT_FALSE(PackageManagedProgram("/usr/local/bin/tarnbrook"));
    EXPECT_FALSE(PackageManagedProgram(ProgramFile));
}

TEST_F(UpdateTest, UpdaterRolesAreRefusedOutsideTheirStagedRelease)
{
    // A shared folder with files of its own, and a program in it started with the updater's switches.
    const QString shared = Root.filePath("shared");
    QDir().mkpath(shared + "/bin");
    testutil::writeFile(shared + "/bin/tarnbrook", "a program someone runs");
    testutil::writeFile(shared + "/bin/notes.txt", "somebody's notes");
    TUpdateContext fromShared = Context;
    fromShared.ProgramFile = shared + "/bin/tarnbrook";
    const QStringList args{"/AUTOUPDATE=" + ProgramFile};
    const auto Untouched = [&] {
        return testutil::readFile(ProgramFile) == "old program" &&
               testutil::readFile(shared + "/bin/notes.txt") == "somebody's notes" &&
               !QFileInfo::exists(Prefix + "/bin/notes.txt");
    };

    FakeUpdater updater;
    // An empty address is a build that does not update itself; both switches are refused with exit
    // code 2.
    TUpdateServer none = Server;
    none.Address.clear();
    EXPECT_EQ(AutoUpdateStartup(args + QStringList{"/ELEVATED"}, none, "1.12", fromShared, updater.Make()), 2);
    EXPECT_EQ(updater.Reports, QStringList{"Unable to update! This build does not update itself: /AUTOUPDATE and "
                                           "/ELEVATED are refused."});
    EXPECT_TRUE(Untouched());

    updater = FakeUpdater();
    // Even with administrator rights, a copy outside its staging folder is refused.
    updater.Admin = true;
    EXPECT_EQ(AutoUpdateStartup(args + QStringList{"/ELEVATED"}, Server, "1.12", fromShared, updater.Make()), 2);
    ASSERT_EQ(updater.Reports.size(), 1);
    EXPECT_TRUE(updater.Reports[0].startsWith("Unable to update! The updater runs only as "));
    EXPECT_TRUE(Untouched());
    EXPECT_TRUE(updater.Started.isEmpty());

    // From its real staging folder, but: /ELEVATED without the rights, a folder others may enter, a staged file
    // that was changed, a file that the manifest does not name.
    Publish(QStringLiteral("1.12"));
    Check();
    ASSERT_EQ(Host.Started.size(), 1);
    const QStringList handOver = Host.Started[0].Args;
    updater = FakeUpdater();
    // /ELEVATED without administrator rights is refused, even from the real staging folder.
    EXPECT_EQ(AutoUpdateStartup(handOver + QStringList{"/ELEVATED"}, Server, "1.12", NewCopy(), updater.Make()), 2);
    EXPECT_EQ(testutil::readFile(ProgramFile), "old program");

    // Mode 0755 lets others enter the staging folder, so the role refuses it; 0700 afterwards lets
    // the next call past this check.
    chmod(QFile::encodeName(Context.Paths.TmpDir).constData(), 0755);
    EXPECT_EQ(AutoUpdateStartup(handOver, Server, "1.12", NewCopy(), updater.Make()), 2);
    EXPECT_TRUE(updater.Reports.last().contains("is not the user's own")) << updater.Reports.last().toStdString();
    chmod(QFile::encodeName(Context.Paths.TmpDir).constData(), 0700);

    const QString staged = Context.Paths.TmpDir + "release/";
    // An extra file, and a staged file changed after the download, make the staged tree differ
    // from the manifest.
    testutil::writeFile(staged + "bin/notes.txt", "not in the manifest");
    testutil::writeFile(staged + "bin/tarnbrook-cli", "changed after the download");
    updater = FakeUpdater();
    // The role still returns 0: it installs nothing, starts the installed program, removes the
    // staging folder and keeps the failure for TakeUpdateFailure.
    EXPECT_EQ(AutoUpdateStartup(handOver, Server, "1.12", NewCopy(), updater.Make()), 0);
    EXPECT_EQ(testutil::readFile(ProgramFile), "old program");
    EXPECT_FALSE(QFileInfo::exists(Prefix + "/bin/notes.txt"));
    ASSERT_EQ(updater.Started.size(), 1); // the installed program carries on
    EXPECT_EQ(updater.Started[0].Program, ProgramFile);
    EXPECT_FALSE(QFileInfo::exists(Context.Paths.TmpDir));
    EXPECT_TRUE(TakeUpdateFailure(Context).contains("does not match the signed manifest"));
    // TakeUpdateFailure gives the failure once; the next call returns an empty string.
    EXPECT_EQ(TakeUpdateFailure(Context), ""); // said once
}

TEST_F(UpdateTest, ProtectedFolderAsksForElevationAndFailsLoudly)
{
    Publish(QStringLiteral("1.12"));
    Check();
    ASSERT_EQ(Host.Started.size(), 1);
    const QStringList handOver = Host.Started[0].Args;

    FakeUpdater user, admin;
    // Both roles see a protected folder; only admin has the rights.
    user.Protected = admin.Protected = true;
    admin.Admin = true;
    QStringList elevatedArgs;
    // The user's role asks for elevation with the staged program and the hand-over arguments plus
    // /ELEVATED. The lambda runs the elevated role in-process, and value_or(99) turns a
    // std::nullopt into a code other than 0.
    user.Elevate = [&](const QString& P, const QStringList& A) {
        elevatedArgs = A;
        EXPECT_EQ(P, Context.StagedProgram());
        return AutoUpdateStartup(A, Server, "1.12", NewCopy(), admin.Make()).value_or(99);
    };
    EXPECT_EQ(AutoUpdateStartup(handOver, Server, "1.12", NewCopy(), user.Make()), 0);
    EXPECT_EQ(elevatedArgs, handOver + QStringList{"/ELEVATED"});
    EXPECT_EQ(testutil::readFile(ProgramFile), "new program");
    // The elevated role installs but starts nothing; the user's role restarts the program with the
    // user's arguments.
    EXPECT_TRUE(admin.Started.isEmpty()); // only the user's copy starts the program
    ASSERT_EQ(user.Started.size(), 1);
    EXPECT_EQ(user.Started[0].Program, ProgramFile);
    EXPECT_EQ(user.Started[0].Args, Program.Arguments);

    // Declined, or no pkexec: said in words, staging cleaned, the installed program carries on.
    for (const auto& [code, why] : {std::pair{ElevationDeclined, "The administrator's permission was not given."},
                                    std::pair{ElevationMissing, "pkexec, which asks for the administrator's "
                                                                "permission, is not installed."}}) {
        // The previous round installed the new program, so the old one is written back, and Check
        // stages the release again, since that round removed the staging folder.
        testutil::writeFile(ProgramFile, "old program");
        Host = FakeHost();
        Check();
        ASSERT_EQ(Host.Started.size(), 1);
        user.Started.clear();
        // code = code copies the value; in C++17 a lambda cannot capture a structured binding.
        user.Elevate = [code = code](const QString&, const QStringList&) { return code; };
        EXPECT_EQ(AutoUpdateStartup(handOver, Server, "1.12", NewCopy(), user.Make()), 0);
        EXPECT_EQ(testutil::readFile(ProgramFile), "old program");
        ASSERT_EQ(user.Started.size(), 1);
        EXPECT_EQ(user.Started[0].Program, ProgramFile);
        EXPECT_EQ(user.Started[0].Args, Program.Arguments);
        EXPECT_FALSE(QFileInfo::exists(Context.Paths.TmpDir));
        EXPECT_EQ(TakeUpdateFailure(Context), QString::fromUtf8(why));
    }
}

TEST_F(UpdateTest, InstalledFilesKeepTheOwnersOfTheFilesTheyReplace)
{
    // chown to other users needs root, so the test is skipped otherwise.
    if (geteuid() != 0)
        GTEST_SKIP() << "changing owners needs root (CI runs as root)";
    // The staged files belong to the user who asked; the installation to others.
    const uid_t user = 4321, folderOwner = 2000, fileOwner = 3000;
    const QString staged = Root.filePath("staged");
    QDir().mkpath(staged + "/bin");
    QDir().mkpath(staged + "/share/doc/tarnbrook");
    const QMap<QString, QByteArray> files{{"bin/tarnbrook", Sha("new program")},
                                          {"bin/tarnbrook-cli", Sha("new cli")},
                                          {"share/doc/tarnbrook/README", Sha("read me")}};
    testutil::writeFile(staged + "/bin/tarnbrook", "new program");
    testutil::writeFile(staged + "/bin/tarnbrook-cli", "new cli");
    testutil::writeFile(staged + "/share/doc/tarnbrook/README", "read me");
    chmod(QFile::encodeName(staged + "/bin/tarnbrook").constData(), 0777);
    chmod(QFile::encodeName(staged + "/bin/tarnbrook-cli").constData(), 0775);
    for (const QString& f : files.keys())
        ASSERT_EQ(chown(QFile::encodeName(staged + '/' + f).constData(), user, user), 0);

    for (const QString& d : {Prefix, Prefix + "/bin", Prefix + "/share"}) {
        ASSERT_EQ(chown(QFile::encodeName(d).constData(), folderOwner, folderOwner), 0);
        chmod(QFile::encodeName(d).constData(), 0755);
    }
    ASSERT_EQ(chown(QFile::encodeName(ProgramFile).constData(), fileOwner, fileOwner), 0);
    chmod(QFile::encodeName(ProgramFile).constData(), 0750);

    QString error;
    ASSERT_TRUE(MoveFiles(staged, Prefix, files, Context, error)) << error.toStdString();
    // lstat looks at a link itself, not its target; the mode keeps only permission and special
    // bits.
    const auto Owner = [](const QString& Path) {
        struct stat st {};
        lstat(QFile::encodeName(Path).constData(), &st);
        return std::tuple{st.st_uid, st.st_gid, st.st_mode & 07777};
    };
    EXPECT_EQ(testutil::readFile(ProgramFile), "new program");
    // A replaced file keeps its owner and mode, here 3000 and 0750, not the staged 0777.
    EXPECT_EQ(Owner(ProgramFile), std::tuple(fileOwner, fileOwner, 0750u)); // as the file it replaced
    // A new file takes its folder's owner, with 0755 when it was executable and 0644 when not (the
    // README below).
    EXPECT_EQ(Owner(Prefix + "/bin/tarnbrook-cli"), std::tuple(folderOwner, folderOwner, 0755u)); // as its folder
    // New folders, share/doc and below, take the owner of the folder they are made in, with mode
    // 0755.
    EXPECT_EQ(Owner(Prefix + "/share/doc"), std::tuple(folderOwner, folderOwner, 0755u));
    EXPECT_EQ(Owner(Prefix + "/share/doc/tarnbrook"), std::tuple(folderOwner, folderOwner, 0755u));
    EXPECT_EQ(Owner(Prefix + "/share/doc/tarnbrook/README"), std::tuple(folderOwner, folderOwner, 0644u));
    // No file matching *.tb-new, hidden ones included, is left in bin.
    EXPECT_TRUE(QDir(Prefix + "/bin").entryList({"*.tb-new"}, QDir::Hidden | QDir::Files).isEmpty());
}

TEST_F(UpdateTest, FolderHelpers)
{
    // KillTree keeps the log file.
    QDir().mkpath(Context.Paths.BaseDir + "sub/deeper");
    testutil::writeFile(Context.Paths.BaseDir + "a", "1");
    testutil::writeFile(Context.Paths.BaseDir + "sub/deeper/b", "2");
    testutil::writeFile(Context.Paths.LogFile, "log");
    // The tree below BaseDir is removed, all but the log file.
    EXPECT_TRUE(KillTree(Context.Paths.BaseDir, false, Context));
    EXPECT_EQ(QDir(Context.Paths.BaseDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"AutoUpdate.LOG"});

    // A file that already holds the new bytes stays as it is; a link in the way is not written through.
    const QString src = Root.filePath("src");
    testutil::writeFile(src, "same");
    QString error;
    EXPECT_TRUE(MoveFile(src, ProgramFile + "-copy", Sha("same"), Context, error));
    // A second move to the same target succeeds, since it already holds the expected bytes.
    EXPECT_TRUE(MoveFile(src, ProgramFile + "-copy", Sha("same"), Context, error));
    QFile::link(Root.filePath("src"), Prefix + "/bin/link");
    // A link in the way is refused, not written through.
    EXPECT_FALSE(MoveFile(src, Prefix + "/bin/link", Sha("same"), Context, error));
    // A source whose hash differs is refused, and no target file is left.
    EXPECT_FALSE(MoveFile(src, Prefix + "/bin/other", Sha("different"), Context, error));
    EXPECT_FALSE(QFileInfo::exists(Prefix + "/bin/other"));

    // A folder that does not exist counts as protected; the writable Root does not.
    EXPECT_TRUE(ProtectedDirectory(Root.filePath("missing")));
    EXPECT_FALSE(ProtectedDirectory(Root.path()));
    // Probing Root leaves no file matching "*.$$$" behind.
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
    // A zip local header takes 30 bytes, and the name "a" one more, so offset 31 is the first byte
    // of "hello", and changing it breaks the CRC.
    damagedCrc[30 + 1] = 'E'; // the stored data
    const QByteArray whole = MakeZip({{"a", "hello"}});
    // Names that climb out, with '/' or '\', absolute or drive paths, links, a file of 2000 bytes
    // over the limit of 1000, a bad CRC, a cut-off end, no zip and empty input are all refused.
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
    // The refusal leaves the folder empty, even though a good entry comes before the bad one.
    EXPECT_THROW(ExtractUpdateArchive(MakeZip({{"good", "g"}, {"../evil", "e"}}), dir.path()), EUpdateArchiveError);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(SignRelease, ScriptSignsTheManifestTheProgramChecks)
{
    if (QStandardPaths::findExecutable("openssl").isEmpty() || QStandardPaths::findExecutable("unzip").isEmpty())
        GTEST_SKIP() << "openssl or unzip is not installed";
    QTemporaryDir dir;
    const QString archive = dir.filePath("tarnbrook-1.12.zip");
    const QList<ZipItem> items = NewItems();
    const QByteArray release = MakeZip(items);
    testutil::writeFile(archive, release);
    // Runs the script with a key folder, the product id in lower case, the archive and the
    // version; its standard output is a query answer.
    const auto Sign = [&](const QString& File) {
        QProcess p;
        p.start("bash", {TB_SOURCE_DIR "/scripts/sign-release.sh", "--keys", dir.filePath("keys"), "--product",
                         GUID.toLower(), File, "1.12"});
        // Waits at most 60 seconds for the script.
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::pair{p.exitCode(), p.readAllStandardOutput()};
    };
    const auto [code, out] = Sign(archive);
    ASSERT_EQ(code, 0);
    // The public key the script left in the key folder, stored as base64.
    const QByteArray publicKey =
        QByteArray::fromBase64(testutil::readFile(dir.filePath("keys/update-public.b64")).trimmed());
    TQueryAnswer answer;
    ASSERT_EQ(ReadQueryAnswer(out, answer), TAnswerRead::Ok);
    EXPECT_TRUE(VerifySignature(answer.Manifest, answer.Signature, publicKey));
    TReleaseManifest m;
    QString error;
    ASSERT_TRUE(ReadManifest(answer.Manifest, m, error)) << error.toStdString();
    EXPECT_EQ(m.Product, GUID);
    EXPECT_EQ(m.Version, "1.12");
    EXPECT_EQ(m.Size, quint64(release.size()));
    EXPECT_EQ(m.SHA256, Sha(release));
    EXPECT_EQ(m.Files, FilesOf(items));
    QByteArray changed = answer.Manifest;
    // Changing the version inside the signed manifest must make the signature fail.
    changed.replace("1.12", "9.12");
    EXPECT_FALSE(VerifySignature(changed, answer.Signature, publicKey));

    // An archive that does not hold the tree below the prefix is not signed.
    testutil::writeFile(archive, MakeZip({{"tarnbrook", "program", 0100755}}));
    // An archive with the program at its top instead of under bin is not signed.
    EXPECT_NE(Sign(archive).first, 0);
}
