// Search the Guide window: hits in order, choosing one shows the node with its hits highlighted.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QTreeWidget>

#include "core/document.h"
#include "mainform_fixture.h"
#include "testutil.h"
#include "viewer/searchform.h"

using namespace apptest;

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
    f.SearchForm->Query->setText(QStringLiteral("DISK tape"));
    emit f.SearchForm->Query->returnPressed();
    ASSERT_EQ(f.SearchForm->Results->topLevelItemCount(), 2);
    EXPECT_EQ(f.SearchForm->Results->topLevelItem(0)->text(0), QStringLiteral("Tape"));
    EXPECT_EQ(f.SearchForm->Results->topLevelItem(1)->text(0), QStringLiteral("Other"));
    EXPECT_EQ(f.SearchForm->Results->topLevelItem(1)->text(1), QStringLiteral("2"));
    auto* line = qobject_cast<QLabel*>(f.SearchForm->Results->itemWidget(f.SearchForm->Results->topLevelItem(1), 2));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("A <b>tape</b> and a <b>disk</b>."));

    f.SearchForm->Choose(1);
    EXPECT_EQ(f.Node()->NodeName, QStringLiteral("Other"));
    EXPECT_EQ(f.Page()->extraSelections().size(), 2);
    QApplication::processEvents();
    EXPECT_GT(f.Page()->verticalScrollBar()->value(), 0); // the hit at the bottom is in view
    f.SearchForm->grab().save(QDir::temp().filePath(QStringLiteral("tb_searchform.png")));

    f.SearchForm->Query->setText(QStringLiteral("floppy"));
    emit f.SearchForm->Query->returnPressed();
    EXPECT_EQ(f.SearchForm->Results->topLevelItemCount(), 0);
    EXPECT_EQ(f.SearchForm->Summary->text(), QStringLiteral("No node holds all the words."));
}
