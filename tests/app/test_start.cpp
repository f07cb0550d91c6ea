// Starting the program: the file and the node of the command line, the plain viewer's way on to another Guide,
// advanced mode's development folder, and a quiet terminal.
#include <QProcess>
#include <QTest>
#include <unistd.h>

#include "core/document.h"
#include "mainform_fixture.h"
#include "services/application.h"
#include "testutil.h"

using namespace apptest;

namespace {

// The node name is written with an underscore, and the viewer shows it as "ASM INLINE".
const QByteArray kGuide = "@TITLE Start\n@NODE MAIN\nThe main page.\n@NODE ASM_INLINE\nInline assembler.\n";

} // namespace

TEST_F(MainFormTest, AFileOfTheCommandLineThatIsNoFileIsSaid)
{
    QTemporaryDir dir;
    const QString absent = dir.filePath(QStringLiteral("absent.gde"));
    // There are two bad arguments: a path that does not exist, and a folder. Each has its own
    // message, which names the path.
    for (const auto& [arg, said] :
         {std::pair{absent, QStringLiteral("There is no file \"%1\".").arg(absent)},
          std::pair{dir.path(), QStringLiteral("\"%1\" is a folder, not a Guide file.").arg(dir.path())}}) {
        // SetArguments comes before Start because the form reads the command line when it starts.
        SetArguments({arg});
        TestForm& f = Start();
        EXPECT_EQ(f.Errors, QStringList{said});
        // The built-in help in the full window.
        ASSERT_NE(f.Document(), nullptr);
        EXPECT_FALSE(f.ActionPanel->isHidden());
        // The form is dropped so that the next Start builds a new one from the next arguments.
        form.reset();
    }
}

TEST_F(MainFormTest, AnyFileOpensInThePlainViewerAtTheNodeNamedAsTheFileWritesIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("wild.ugde"));
    ASSERT_TRUE(testutil::writeFile(file, kGuide));
    // The node argument differs from the file in case and is still matched.
    SetArguments({file, QStringLiteral("asm_INLINE")});
    TestForm& f = Start();
    EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join(u'\n').toStdString();
    // A hidden action panel marks the plain viewer, which is what a file on the command line opens
    // in.
    EXPECT_TRUE(f.ActionPanel->isHidden());
    ASSERT_NE(f.Node(), nullptr);
    EXPECT_EQ(f.Node()->NodeName, QStringLiteral("ASM INLINE"));
    form.reset();

    // An unknown node falls back to MAIN. The message names the node as it was typed and the file
    // without its folder.
    SetArguments({file, QStringLiteral("ASM_OUTLINE")});
    TestForm& g = Start();
    EXPECT_EQ(g.Node()->NodeName, QStringLiteral("MAIN"));
    EXPECT_EQ(g.Errors, QStringList{"There is no node \"ASM_OUTLINE\" in wild.ugde."});
}

TEST_F(MainFormTest, ThePlainViewerLoadsAnotherGuideWithLAndCtrlO)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.gde")), b = dir.filePath(QStringLiteral("b.gde"));
    ASSERT_TRUE(testutil::writeFile(a, "@NODE A\nFirst.\n"));
    ASSERT_TRUE(testutil::writeFile(b, "@NODE B\nSecond.\n"));
    SetArguments({a});
    TestForm& f = Start();
    ASSERT_TRUE(f.ActionPanel->isHidden());
    EXPECT_EQ(f.Document()->FileName, a);

    // NextFile stands in for the file the open dialog would return. L and Ctrl+O both load it, and
    // the plain viewer stays.
    f.NextFile = b;
    QTest::keyClick(f.Page(), Qt::Key_L);
    EXPECT_EQ(f.Document()->FileName, b);
    f.NextFile = a;
    QTest::keyClick(f.Page(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(f.Document()->FileName, a);
    EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(f.ActionPanel->isHidden()) << "still the plain viewer";
}

TEST_F(MainFormTest, NoToOpeningAGuideAnywayClosesThePlainViewer)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("odd.gde"));
    // @WOBBLE is not a command the reader knows, so it asks whether to open the file anyway. The
    // test expects the answer No and a window that never shows.
    ASSERT_TRUE(testutil::writeFile(file, "@NODE A\n@WOBBLE x\nText.\n"));
    SetArguments({file});
    TestForm& f = Start();
    ASSERT_EQ(f.Questions.size(), 1);
    EXPECT_TRUE(f.Questions[0].contains("Open it anyway")) << f.Questions[0].toStdString();
    EXPECT_FALSE(f.isVisible());
}

TEST_F(MainFormTest, AdvancedModeLooksForTheDevelopmentFolderInTheHomeOfWhoeverRunsIt)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // HOME points at an empty temporary folder so that only the folder made below can be found.
    // The old value is put back at the end.
    qputenv("HOME", home.path().toLocal8Bit());
    SetArguments({QStringLiteral("/IMAGES")});
    // /IMAGES alone is not enough: the development folder must also exist.
    EXPECT_FALSE(TMainForm::AdvancedMode());
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Tarnbrook-dev")));
    EXPECT_TRUE(TMainForm::AdvancedMode());
    SetArguments({});
    EXPECT_FALSE(TMainForm::AdvancedMode()) << "the folder alone is not enough";
    qputenv("HOME", oldHome);
}

// The program's own start prints nothing; TARNBROOK_DEBUG lets the library messages through.
TEST(ProgramStart, NothingOnTheTerminalUnlessDebugAsks)
{
    QTemporaryDir data;
    // The child process gets its own data folder and the offscreen platform. The font installation
    // it reports on then goes to the temporary folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The first run must be the quiet one, so TARNBROOK_DEBUG is removed from the environment that
    // is passed on.
    env.remove("TARNBROOK_DEBUG");
    auto run = [&env] {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(TB_APP_PATH, {"/CONTEXTMENU"});
        // The program must finish by itself within 60 seconds and exit with status 0.
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
        return p.readAllStandardError();
    };
    EXPECT_EQ(run(), "");
    env.insert("TARNBROOK_DEBUG", "1");
    EXPECT_TRUE(run().contains("Font \"ZXSpectrumNext\" installed...")) << "the fonts' notes";
}

// The filter in the process: a library's warning is dropped unless TARNBROOK_DEBUG is set.
TEST(ProgramStart, LibraryWarningsOnlyWhenDebugAsks)
{
    // App() makes the application object that qWarning goes through.
    App();
    QTemporaryDir dir;
    const QString captured = dir.filePath(QStringLiteral("stderr"));
    auto stderrOf = [&captured](const char* debug) {
        if (debug)
            qputenv("TARNBROOK_DEBUG", debug);
        else
            qunsetenv("TARNBROOK_DEBUG");
        std::fflush(stderr);
        // Descriptor 2 is saved and pointed at a file for a single warning, then put back. The
        // flushes keep earlier and later output out of the file.
        const int saved = dup(2);
        FILE* to = std::fopen(captured.toLocal8Bit().constData(), "w");
        dup2(fileno(to), 2);
        qWarning("libpng warning: iCCP: known incorrect sRGB profile");
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        std::fclose(to);
        return testutil::readFile(captured);
    };
    // The filter stays installed for all three runs. Removing the handler afterwards gives later
    // tests Qt's default output.
    InstallMessageFilter();
    // The values tried are unset, "0" and "1". Only "1" lets the warning through, so "0" counts as
    // off.
    const QByteArray quiet = stderrOf(nullptr), zero = stderrOf("0"), loud = stderrOf("1");
    qInstallMessageHandler(nullptr);
    qunsetenv("TARNBROOK_DEBUG");
    EXPECT_EQ(quiet, "");
    EXPECT_EQ(zero, "");
    EXPECT_TRUE(loud.contains("libpng warning")) << loud.constData();
}
