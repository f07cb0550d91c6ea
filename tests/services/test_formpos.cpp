// Placements on the test program's two offscreen monitors: One 1024x768 at 0,0 and Two 800x600 at 1024,0.
#include "services/formpos.h"
#include "services/inifiles.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "testutil.h"

namespace {

// This Q_OBJECT class is left without an object name, so LoadWindowPos names it after its class,
// giving "PickerForm".
class TPickerForm : public QWidget {
    Q_OBJECT
};

// Each test gets a fresh INI file in a temporary directory and needs exactly two screens. Store
// and Stored use the key name + "Pos" in the section for the current desktop size.
struct Placement : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<TIniFile> ini;
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        ini = std::make_unique<TIniFile>(std::make_unique<QSettings>(dir.filePath("t.ini"), QSettings::IniFormat));
    }
    void Store(const QString& name, const QString& record)
    {
        ini->WriteString(ScreenConfigSection(), name + "Pos", record);
    }
    QString Stored(const QString& name) { return ini->ReadString(ScreenConfigSection(), name + "Pos", "<none>"); }
};

std::unique_ptr<QWidget> Sizeable(const QString& name)
{
    auto w = std::make_unique<QWidget>();
    w->setObjectName(name);
    w->resize(320, 240);
    return w;
}

std::unique_ptr<QDialog> Fixed(const QString& name)
{
    auto d = std::make_unique<QDialog>();
    d->setObjectName(name);
    // A fixed size means a loaded record can move the dialog but never resize it.
    d->setFixedSize(300, 200);
    return d;
}

} // namespace

TEST_F(Placement, SectionNamesTheDesktopSize)
{
    // The width is the sum of the two monitor widths (1024+800=1824), and the height is the taller
    // one, 768.
    EXPECT_EQ(ScreenSizeStr(), "1824x768");
    EXPECT_EQ(ScreenConfigSection(), "CONFIG.1824x768");
}

TEST_F(Placement, RoundTripsOnEitherMonitor)
{
    struct Case {
        QRect rect;
        QString record;
    };
    // A record reads monitor:x,y,w,h, with x and y relative to that monitor: 1100 on Two, which
    // starts at 1024, is stored as 76.
    const Case cases[] = {
        {{100, 80, 500, 400}, "1:100,80,500,400"},
        {{1100, 50, 600, 450}, "2:76,50,600,450"},
    };
    for (const Case& k : cases) {
        auto w = Sizeable("ViewForm");
        w->setGeometry(k.rect);
        w->show();
        SaveWindowPos(w.get(), ini.get());
        EXPECT_EQ(Stored("ViewForm"), k.record);
        // Destroying the window first means the new one gets its geometry only from the INI.
        w.reset();

        auto again = Sizeable("ViewForm");
        LoadWindowPos(again.get(), ini.get());
        EXPECT_EQ(again->geometry(), k.rect);
        EXPECT_EQ(again->windowState(), Qt::WindowNoState);
    }
}

TEST_F(Placement, RecordsAsRead)
{
    struct Case {
        QString record;
        bool fixed;
        QRect expected;
        Qt::WindowStates state;
    };
    const QRect designedSizeable(QPoint(7, 9), QSize(320, 240));
    // The rows pin these rules. A missing monitor (3) or 0 means desktop coordinates. A
    // non-numeric field reads as 0. Fewer than four numbers, or an empty record, leave the window
    // as designed. A MIN or MAX suffix sets the state, and any other suffix is ignored.
    const Case cases[] = {
        {"3:10,10,800,600", false, {10, 10, 800, 600}, Qt::WindowNoState}, // no third monitor: desktop coordinates
        {"2:10,20,400,300", false, {1034, 20, 400, 300}, Qt::WindowNoState},
        {"0:10,20,400,300", false, {10, 20, 400, 300}, Qt::WindowNoState},
        {"x,20,400,300", false, {0, 20, 400, 300}, Qt::WindowNoState},
        {"1,2,3", false, designedSizeable, Qt::WindowNoState},
        {"", false, designedSizeable, Qt::WindowNoState},
        {"100,100,640,480", true, {100, 100, 300, 200}, Qt::WindowNoState}, // a fixed dialog keeps its size
        {"1:50,60,640,480,MIN", false, {50, 60, 640, 480}, Qt::WindowMinimized},
        {"50,60,640,480,MAX", true, {50, 60, 300, 200}, Qt::WindowMaximized},
        {"50,60,640,480,OTHER", false, {50, 60, 640, 480}, Qt::WindowNoState},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record.toStdString());
        Store("Form", k.record);
        std::unique_ptr<QWidget> w;
        if (k.fixed)
            w = Fixed("Form");
        else
            w = Sizeable("Form");
        // Setting the designed geometry first lets the rows with unusable records check that it
        // survived.
        w->setGeometry(designedSizeable);
        LoadWindowPos(w.get(), ini.get());
        if (k.fixed)
            EXPECT_EQ(w->geometry().topLeft(), k.expected.topLeft());
        else
            EXPECT_EQ(w->geometry(), k.expected);
        EXPECT_EQ(w->size(), k.expected.size());
        EXPECT_EQ(w->windowState(), k.state);
    }
}

TEST_F(Placement, MainWindowNeverComesBackMinimised)
{
    Store("MainForm", "100,100,640,480,MIN");
    QMainWindow main;
    main.setObjectName("MainForm");
    LoadWindowPos(&main, ini.get());
    // A QMainWindow stored as minimised comes back in the normal state with the stored rectangle.
    EXPECT_EQ(main.windowState(), Qt::WindowNoState);
    EXPECT_EQ(main.geometry(), QRect(100, 100, 640, 480));

    auto other = Sizeable("MainForm"); // any other window stored with ,MIN comes back minimised
    LoadWindowPos(other.get(), ini.get());
    EXPECT_EQ(other->windowState(), Qt::WindowMinimized);

    // Registering an ordinary widget as the main form gives it the same treatment; clearing the
    // registration afterwards keeps later tests unaffected.
    SetApplicationMainForm(other.get()); // the registered main window wins over the class
    LoadWindowPos(other.get(), ini.get());
    EXPECT_EQ(other->windowState(), Qt::WindowNoState);
    SetApplicationMainForm(nullptr);
}

TEST_F(Placement, MaximisedKeepsItsRestoredRectangle)
{
    auto w = Sizeable("LinkForm");
    w->setGeometry(150, 120, 400, 300);
    w->show();
    w->setWindowState(Qt::WindowMaximized);
    (void)QTest::qWaitFor([&] { return w->isMaximized(); }, testutil::PatientWaitMs);
    SaveWindowPos(w.get(), ini.get());
    EXPECT_EQ(Stored("LinkForm"), "1:150,120,400,300,MAX");

    auto again = Sizeable("LinkForm");
    LoadWindowPos(again.get(), ini.get());
    EXPECT_EQ(again->windowState(), Qt::WindowMaximized);
    again->show();
    again->setWindowState(Qt::WindowNoState);
    (void)QTest::qWaitFor([&] { return !again->isMaximized(); }, testutil::PatientWaitMs);
    // Restoring after the load gives back the stored normal rectangle.
    EXPECT_EQ(again->geometry(), QRect(150, 120, 400, 300));
}

TEST_F(Placement, PlacementsOffTheMonitorsComeBackOn)
{
    const struct {
        QString record;
        QRect expected;
    } cases[] = {
        {"3000,100,400,300", {624, 100, 400, 300}},   // a monitor that has gone: onto the primary one
        {"2:700,500,400,300", {1424, 300, 400, 300}}, // past the edge of Two: back inside it
        {"-2000,-900,1200,900", {0, 0, 1024, 768}},   // larger than any monitor: the primary one's size
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.record.toStdString());
        Store("Form", k.record);
        auto w = Sizeable("Form");
        LoadWindowPos(w.get(), ini.get());
        EXPECT_EQ(w->geometry(), k.expected);
    }
}

TEST_F(Placement, SizeConstraintsClamp)
{
    Store("SetupForm", "5,5,100,2000");
    auto w = Sizeable("SetupForm");
    w->setMinimumSize(400, 300);
    w->setMaximumHeight(500);
    LoadWindowPos(w.get(), ini.get());
    // A minimum of 400x300 and a maximum height of 500 turn the stored 100x2000 into 400x500.
    EXPECT_EQ(w->geometry(), QRect(5, 5, 400, 500));
}

TEST_F(Placement, CentringWithoutRecord)
{
    auto w = Sizeable("AddForm");
    w->resize(401, 301);
    SetFormPosition(w.get(), poScreenCenter);
    LoadWindowPos(w.get(), ini.get());
    // Integer division: (1024-401)/2=311 and (768-301)/2=233.
    EXPECT_EQ(w->geometry(), QRect((1024 - 401) / 2, (768 - 301) / 2, 401, 301));

    QMainWindow main;
    main.setGeometry(100, 100, 600, 500);
    SetApplicationMainForm(&main);
    auto d = Sizeable("ImgPickForm");
    d->resize(200, 100);
    SetFormPosition(d.get(), poMainFormCenter);
    LoadWindowPos(d.get(), ini.get());
    // The main window's centre is 400,350; subtracting half of 200x100 gives 300,300.
    EXPECT_EQ(d->geometry(), QRect(300, 300, 200, 100));
    SetApplicationMainForm(nullptr);
}

TEST_F(Placement, NamesAndProcessStore)
{
    // Neither a null widget nor an unnamed one writes any key.
    SaveWindowPos(nullptr, ini.get()); // only a debugger message
    QWidget unnamed;
    SaveWindowPos(&unnamed, ini.get());
    EXPECT_TRUE(ini->Settings().allKeys().isEmpty());

    TPickerForm picker; // named after its class without the leading T
    LoadWindowPos(&picker, ini.get());
    EXPECT_EQ(picker.objectName(), "PickerForm");

    // Explicit names and the process's store through CommonFormCreate/CommonFormDestroy.
    auto w = Sizeable("ImageForm");
    w->setGeometry(40, 50, 333, 222);
    // CommonFormDestroy saves to the process-wide INI(), and CommonFormCreate loads from it.
    CommonFormDestroy(w.get());
    EXPECT_EQ(INI().ReadString(ScreenConfigSection(), "ImageFormPos", ""), "1:40,50,333,222");
    auto again = Sizeable("ImageForm");
    CommonFormCreate(again.get());
    EXPECT_EQ(again->geometry(), QRect(40, 50, 333, 222));
    // A third argument overrides the key name taken from the object.
    SaveWindowPos(again.get(), ini.get(), "Other");
    EXPECT_EQ(Stored("Other"), "1:40,50,333,222");
}

#include "test_formpos.moc"

TEST(FormPos, BesideTheMainWindowWhereTheScreenHasRoom)
{
    const QRect area(0, 0, 1920, 1040);
    const QSize editor(820, 600);
    // Room on the right: there, level with the main window.
    EXPECT_EQ(BesidePosition(QRect(100, 50, 700, 500), editor, area), QPoint(800, 50));
    // Room only on the left.
    EXPECT_EQ(BesidePosition(QRect(1000, 50, 700, 500), editor, area), QPoint(180, 50));
    // No room either side (1366 wide): against the edge with more room, covering as little as may be.
    const QRect small(0, 0, 1366, 728);
    // There is 466 free on the right and 200 on the left; more room on the right gives
    // 1366-820=546.
    EXPECT_EQ(BesidePosition(QRect(200, 100, 700, 500), editor, small), QPoint(546, 100));
    // There is 600 free on the left and 66 on the right, so the editor goes against the left edge
    // at 0.
    EXPECT_EQ(BesidePosition(QRect(600, 100, 700, 500), editor, small), QPoint(0, 100));
    // Kept inside the area from below.
    EXPECT_EQ(BesidePosition(QRect(100, 600, 700, 400), editor, area).y(), 440);
}

TEST(FormPos, PlacementsOffTheScreensComeBackOn)
{
    const QRect laptop(0, 0, 1366, 728), right(1366, 0, 1920, 1040);
    struct Case {
        QRect In;
        QList<QRect> Areas;
        QRect Out;
    } cases[] = {
        {{100, 50, 700, 500}, {laptop}, {100, 50, 700, 500}},            // on screen: untouched
        {{2000, 100, 700, 500}, {laptop}, {666, 100, 700, 500}},         // the right monitor was unplugged
        {{-900, -50, 700, 500}, {laptop}, {0, 0, 700, 500}},             // above and left of every screen
        {{1200, 100, 700, 500}, {laptop, right}, {1366, 100, 700, 500}}, // across both: onto the one it covers most
        {{900, 300, 700, 500}, {laptop, right}, {666, 228, 700, 500}},
        {{50, 20, 1600, 1000}, {laptop}, {0, 0, 1366, 728}}, // larger than the screen: its size
        {{100, 50, 700, 500}, {}, {100, 50, 700, 500}},      // no screens known
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnScreen(c.In, c.Areas), c.Out) << c.In.x() << "," << c.In.y();
}
