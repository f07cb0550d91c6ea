// The nodes panel: reading order, filter, the current node selected, a click shows the node, F9 toggles.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "core/document.h"
#include "mainform_fixture.h"
#include "testutil.h"
#include "viewer/nodespanel.h"

using namespace apptest;

namespace {

QStringList Names(const QList<TNode*>& nodes)
{
    QStringList names;
    for (TNode* n : nodes)
        names << n->NodeName;
    return names;
}

} // namespace

TEST_F(MainFormTest, NodesPanelListsTheNodesInReadingOrderAndShowsTheChosenOne)
{
    TestForm& f = Start();
    f.Load(testutil::data(QStringLiteral("viewer/noindex.gde")), QString());
    ASSERT_NE(f.NodesPanel, nullptr);
    EXPECT_TRUE(f.NodesPanel->isHidden());
    const int narrow = f.width();

    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(f.Page(), Qt::Key_F9);
    ASSERT_FALSE(f.NodesPanel->isHidden());
    EXPECT_GT(f.width(), narrow);
    // A's chain A -> C (C's Next names no node), then the rest in file order.
    EXPECT_EQ(Names(f.NodesPanel->Nodes()), (QStringList{"A", "C", "B", "Main Menu"}));
    EXPECT_EQ(f.NodesPanel->SelectedNode(), f.Node());

    // A click shows the node and goes into the history; going elsewhere moves the selection.
    f.NodesPanel->List->itemClicked(f.NodesPanel->List->item(2));
    EXPECT_EQ(f.Node()->NodeName, QStringLiteral("B"));
    EXPECT_EQ(f.Path().size(), 1);
    f.BackBtn->click();
    EXPECT_EQ(f.NodesPanel->SelectedNode()->NodeName, QStringLiteral("A"));

    f.NodesPanel->Filter->setText(QStringLiteral("m"));
    EXPECT_EQ(Names(f.NodesPanel->VisibleNodes()), (QStringList{"Main Menu"}));
    f.NodesPanel->Filter->clear();
    EXPECT_EQ(f.NodesPanel->VisibleNodes().size(), 4);

    // The page keeps its 80 columns beside the panel.
    f.Page()->grab().save(QDir::temp().filePath(QStringLiteral("tb_nodespanel_page.png")));
    f.grab().save(QDir::temp().filePath(QStringLiteral("tb_nodespanel.png")));
    EXPECT_GE(f.Page()->viewport()->width(), QFontMetrics(f.Page()->font()).horizontalAdvance(QString(80, u' ')));

    // Another document fills it anew; F9 hides it and the window is narrow again.
    f.Load(testutil::data(QStringLiteral("viewer/indexed.gde")), QString());
    EXPECT_EQ(f.NodesPanel->Nodes().size(), f.Document()->NodeCount());
    f.NodesPanelItem->trigger();
    EXPECT_TRUE(f.NodesPanel->isHidden());
    EXPECT_EQ(f.width(), narrow);
}

// F9 puts the keys in the filter box, so typing filters instead of running letter commands; Down goes into the
// list, Enter shows the node, F9 again gives the keys back to the page.
TEST_F(MainFormTest, F9PutsTheKeysInTheFilterAndDownGoesToTheList)
{
    TestForm& f = Start();
    f.Load(testutil::data(QStringLiteral("viewer/noindex.gde")), QString());
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    TNode* start = f.Node();

    QTest::keyClick(f.Page(), Qt::Key_F9);
    ASSERT_FALSE(f.NodesPanel->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), f.NodesPanel->Filter);
    QTest::keyClicks(f.NodesPanel->Filter, QStringLiteral("mEn"));
    EXPECT_EQ(f.NodesPanel->Filter->text(), QStringLiteral("mEn"));
    EXPECT_EQ(f.Node(), start) << "M and N did not run Main and Next";
    EXPECT_EQ(Names(f.NodesPanel->VisibleNodes()), (QStringList{"Main Menu"}));

    QTest::keyClick(f.NodesPanel->Filter, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), f.NodesPanel->List);
    QTest::keyClick(f.NodesPanel->List, Qt::Key_Return);
    EXPECT_EQ(f.Node()->NodeName, QStringLiteral("Main Menu"));

    QTest::keyClick(f.NodesPanel->List, Qt::Key_F9);
    EXPECT_TRUE(f.NodesPanel->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), f.Page());
}

// An AmigaGuide database names its nodes by their titles; the filter finds a node by title or by name.
TEST_F(MainFormTest, NodesPanelShowsTheTitlesOfAnAmigaGuideDatabase)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("db.guide"));
    ASSERT_TRUE(testutil::writeFile(file, "@DATABASE db.guide\n@NODE MAIN \"Welcome to the database\"\n"
                                          "Hello.\n@ENDNODE\n@NODE second\n@TITLE \"The second page\"\nMore.\n"
                                          "@ENDNODE\n@NODE third\nUntitled.\n@ENDNODE\n"));
    TestForm& f = Start();
    f.Load(file, QString());
    ASSERT_TRUE(f.Errors.isEmpty()) << f.Errors.join(u'\n').toStdString();
    f.NodesPanelItem->trigger();
    ASSERT_EQ(f.NodesPanel->List->count(), 3);
    EXPECT_EQ(f.NodesPanel->List->item(0)->text(), QStringLiteral("Welcome to the database"));
    EXPECT_EQ(f.NodesPanel->List->item(1)->text(), QStringLiteral("The second page"));
    EXPECT_EQ(f.NodesPanel->List->item(2)->text(), QStringLiteral("third"));
    f.NodesPanel->Filter->setText(QStringLiteral("SECOND"));
    EXPECT_EQ(Names(f.NodesPanel->VisibleNodes()), (QStringList{"second"}));
}
