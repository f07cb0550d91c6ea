// Recent Guides in the File menu and the open Guide's name in the title.
#include <QAction>
#include <QFile>
#include <QMenuBar>

#include "core/document.h"
#include "mainform_fixture.h"
#include "testutil.h"

using namespace apptest;

namespace {

QString Copy(const QTemporaryDir& dir, const QString& name)
{
    const QString to = dir.filePath(name);
    QFile::copy(testutil::data(QStringLiteral("viewer/noindex.gde")), to);
    return to;
}

QStringList Captions(const TMainForm& f)
{
    QStringList c;
    for (QAction* a : f.RecentItems())
        c << a->text();
    return c;
}

} // namespace

TEST_F(MainFormTest, RecentGuidesKeepTheLastEightMostRecentFirst)
{
    TestForm& f = Start();
    EXPECT_TRUE(f.RecentItems().isEmpty());
    const QString base = f.windowTitle();
    QTemporaryDir dir;
    for (int i = 1; i <= 9; ++i)
        f.Load(Copy(dir, QStringLiteral("g%1.gde").arg(i)), QString());
    EXPECT_EQ(f.windowTitle(), base + QStringLiteral(" - g9.gde"));
    EXPECT_EQ(Captions(f), (QStringList{"&1 g9.gde", "&2 g8.gde", "&3 g7.gde", "&4 g6.gde", "&5 g5.gde", "&6 g4.gde",
                                        "&7 g3.gde", "&8 g2.gde"}));

    // Opening one again moves it to the top; the menu item opens it.
    f.RecentItems()[3]->trigger();
    EXPECT_EQ(f.Document()->FileName, dir.filePath(QStringLiteral("g6.gde")));
    EXPECT_EQ(f.windowTitle(), base + QStringLiteral(" - g6.gde"));
    EXPECT_EQ(Captions(f).first(), QStringLiteral("&1 g6.gde"));

    // A missing file is dropped with a message; the open Guide stays.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("g8.gde"))));
    f.RecentItems()[2]->trigger();
    ASSERT_EQ(f.Errors.size(), 1);
    EXPECT_TRUE(f.Errors[0].contains(QStringLiteral("g8.gde"))) << f.Errors[0].toStdString();
    EXPECT_EQ(f.RecentItems().size(), 7);
    EXPECT_FALSE(Captions(f).join(u' ').contains(QStringLiteral("g8.gde")));
    EXPECT_EQ(f.Document()->FileName, dir.filePath(QStringLiteral("g6.gde")));

    // Remembered by the next window; the built-in Guide has no file name in the title.
    form.reset();
    TestForm& g = Start();
    EXPECT_EQ(g.RecentItems().size(), 7);
    EXPECT_EQ(g.windowTitle(), base);
}

// Started as a plain viewer of a Guide that is among the recent ones already: the menu bar is out of sight but
// its menus live on, so the recent Guides and printing keep working behind it.
TEST_F(MainFormTest, PlainViewerOfARecentGuideKeepsItsMenus)
{
    QTemporaryDir dir;
    const QString file = Copy(dir, QStringLiteral("again.gde"));
    {
        TestForm& first = Start();
        first.Load(file, QString());
        ASSERT_EQ(first.RecentItems().size(), 1);
        form.reset();
    }
    SetArguments({file});
    TestForm& f = Start();
    ASSERT_NE(f.Document(), nullptr);
    EXPECT_EQ(f.Document()->FileName, file);
    EXPECT_FALSE(f.menuBar()->isVisible());
    QStringList menus;
    for (QAction* a : f.menuBar()->actions())
        menus << QString(a->text()).remove(u'&'); // the caption without its mnemonic
    EXPECT_TRUE(menus.contains("File")) << menus.join(u',').toStdString();
    EXPECT_EQ(Captions(f), QStringList{"&1 again.gde"});
    f.Load(file, QString()); // the recent items are made again
    EXPECT_EQ(Captions(f), QStringList{"&1 again.gde"});
}
