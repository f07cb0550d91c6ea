// The nodes panel: reading order, filter, the current node selected, a click shows the node, F9 toggles.
#include <QAction>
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
