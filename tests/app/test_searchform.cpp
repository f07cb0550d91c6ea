// Search the Guide window: hits in order, choosing one shows the node with its hits highlighted.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include "core/document.h"
#include "mainform_fixture.h"
#include "testutil.h"
#include "viewer/searchform.h"

using namespace apptest;

// The 80 filler lines push the hit in Other well below the first screen, so showing that node has
// to scroll. The scroll-bar check after Choose depends on this.
TEST_F(MainFormTest, SearchWindowListsHitsAndShowsTheChosenNode)
{
    TestForm& f = Start();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.gde"));
    QByteArray text = "@node Start\nNothing.\n@node Other\n";
    for (int i = 0; i < 80; ++i)
        text += "filler line\n";
    text += "A tape and a disk.\n@node Tape\nA disk.\n";
    ASSERT_TRUE(testutil::writeFile(file, text));
    f.Load(file, QString());

    f.SearchItem->trigger();
    ASSERT_TRUE(f.SearchForm->isVisible());
    // The words are in the wrong case and in the wrong order. A node is listed only if it holds
    // both words: Start holds neither, while Other and Tape hold both.
    f.SearchForm->Query->setText(QStringLiteral("DISK tape"));
    emit f.SearchForm->Query->returnPressed();
    ASSERT_EQ(f.SearchForm->Results->topLevelItemCount(), 2);
    // The expected order puts Tape before Other. Column 1 of Other reads 2, and Other has one tape
    // and one disk on its hit line.
    EXPECT_EQ(f.SearchForm->Results->topLevelItem(0)->text(0), QStringLiteral("Tape"));
    EXPECT_EQ(f.SearchForm->Results->topLevelItem(1)->text(0), QStringLiteral("Other"));
    EXPECT_EQ(f.SearchForm->Results->topLevelItem(1)->text(1), QStringLiteral("2"));
    // Column 2 is a QLabel set as the row's item widget. It shows the hit line with each query
    // word in bold, cased as the file writes it.
    auto* line = qobject_cast<QLabel*>(f.SearchForm->Results->itemWidget(f.SearchForm->Results->topLevelItem(1), 2));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("A <b>tape</b> and a <b>disk</b>."));

    // Row 1 is Other. There is one extra selection on the page for each of its two hits.
    f.SearchForm->Choose(1);
    EXPECT_EQ(f.Node()->NodeName, QStringLiteral("Other"));
    EXPECT_EQ(f.Page()->extraSelections().size(), 2);
    // This lets the scroll to the hit take place before the bar's value is read.
    QApplication::processEvents();
    EXPECT_GT(f.Page()->verticalScrollBar()->value(), 0); // the hit at the bottom is in view
    // The picture is kept in the temporary folder for a look by eye. Nothing here checks it.
    f.SearchForm->grab().save(QDir::temp().filePath(QStringLiteral("tb_searchform.png")));

    f.SearchForm->Query->setText(QStringLiteral("floppy"));
    emit f.SearchForm->Query->returnPressed();
    // A query that no node matches empties the list, and the summary says why.
    EXPECT_EQ(f.SearchForm->Results->topLevelItemCount(), 0);
    EXPECT_EQ(f.SearchForm->Summary->text(), QStringLiteral("No node holds all the words."));
}

// The results sit beside the page in the main window, not over it; the keys go through them: the words typed
// stay in the box, Down goes into the list, Enter shows the hit with the list still there, Esc closes it.
TEST_F(MainFormTest, SearchResultsSitBesideThePageAndTheKeysGoThroughThem)
{
    TestForm& f = Start();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.gde"));
    ASSERT_TRUE(testutil::writeFile(file, "@node Start\nNothing.\n@node Disks\nAll about a disk.\n"));
    f.Load(file, QString());
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // This is the width before the panel opens. Opening the panel widens the window, and closing
    // it must give this width back.
    const int narrow = f.width();

    QTest::keyClick(f.Page(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(f.SearchForm->isVisible());
    EXPECT_EQ(f.SearchForm->window(), &f);
    // The panel's left edge lies at or past the page's right edge.
    EXPECT_GE(f.SearchForm->geometry().left(), f.Page()->geometry().right()) << "beside the page, not over it";
    EXPECT_GT(f.width(), narrow);
    EXPECT_EQ(QApplication::focusWidget(), f.SearchForm->Query);

    QTest::keyClicks(f.SearchForm->Query, QStringLiteral("disk"));
    EXPECT_EQ(f.SearchForm->Query->text(), QStringLiteral("disk"));
    // Typing into the box must not act as the single-key commands of the page, which would have
    // moved off Start.
    EXPECT_EQ(f.Node()->NodeName, QStringLiteral("Start")) << "the letters went to the box, not to the commands";
    QTest::keyClick(f.SearchForm->Query, Qt::Key_Return);
    ASSERT_EQ(f.SearchForm->Results->topLevelItemCount(), 1);
    EXPECT_EQ(f.SearchForm->Summary->text(), QStringLiteral("1 node"));

    // Down in the box hands focus to the list and makes the first row current, so that Enter there
    // shows its node.
    QTest::keyClick(f.SearchForm->Query, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), f.SearchForm->Results);
    EXPECT_EQ(f.SearchForm->Results->currentItem(), f.SearchForm->Results->topLevelItem(0));
    QTest::keyClick(f.SearchForm->Results, Qt::Key_Return);
    EXPECT_EQ(f.Node()->NodeName, QStringLiteral("Disks"));
    EXPECT_TRUE(f.SearchForm->isVisible());
    f.grab().save(QDir::temp().filePath(QStringLiteral("tb_searchpanel.png")));

    // Esc in the list hides the panel, shrinks the window back and returns focus to the page.
    QTest::keyClick(f.SearchForm->Results, Qt::Key_Escape);
    EXPECT_FALSE(f.SearchForm->isVisible());
    EXPECT_EQ(f.width(), narrow);
    EXPECT_EQ(QApplication::focusWidget(), f.Page());
}
