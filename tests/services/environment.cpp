// The whole test program runs with its own home and configuration folders (never the user's) and one
// QApplication on the offscreen platform with two monitors side by side: 1024x768 and, right of it, 800x600.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Registered once for the whole program, so SetUp runs before the first test and TearDown after
// the last. Every test therefore shares the one application and the one temporary home made here.
class ServicesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The home and XDG variables must be set before QApplication is constructed, so that any
        // path resolved during the run lands in the temporary folder.
        home = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/tb-services-home-XXXXXX");
        ASSERT_TRUE(home->isValid());
        const QByteArray h = home->path().toUtf8();
        qputenv("HOME", h);
        qputenv("XDG_CONFIG_HOME", h + "/.config");
        qputenv("XDG_DATA_HOME", h + "/.local/share");
        qputenv("XDG_CACHE_HOME", h + "/.cache");
        QDir(home->path()).mkpath("Documents");
        QDir(home->path()).mkpath("Pictures");

        const QString screens = home->filePath("screens.json");
        QFile f(screens);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The offscreen platform reads this file for its screens; the second screen's x of 1024
        // puts it right of the first.
        f.write(R"({"screens": [
            {"name": "One", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "Two", "x": 1024, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
        ]})");
        f.close();
        platform = "offscreen:configfile=" + screens.toUtf8();
        // QApplication keeps references to argc and argv, so both, and the bytes they point at,
        // are members that outlive the application; argv[3] stays null.
        argv[0] = program.data();
        argv[1] = option.data();
        argv[2] = platform.data();
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override
    {
        // The application goes before its home folder, in the reverse order of SetUp.
        app.reset();
        home.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> home;
    QByteArray program = "tests_services", option = "-platform", platform;
    int argc = 3;
    char* argv[4] = {};
    std::unique_ptr<QApplication> app;
};

// Adding the environment at static initialisation hands it to gtest, which owns and later deletes
// it; the pointer itself is never used.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ServicesEnvironment);

} // namespace
