// Marks, selections and the find bar hold positions into the page; a page built anew (zoom) must not leave them
// pointing into the page it replaced.
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include "core/document.h"
#include "mainform_fixture.h"
#include "testutil.h"
#include "viewer/searchform.h"

using namespace apptest;

namespace {

// Types a key into the widget of Window that has the keyboard focus, as a person would.
void Press(QWidget* Window, int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier)
{
    QWidget* target = Window->focusWidget();
    QTest::keyClick(target ? target : Window, Qt::Key(Key), Mods);
    QApplication::processEvents();
}

// Every extra selection of the page lies in the page shown.
void ExpectMarksOnPage(TDisplay* Page)
{
    for (const QTextEdit::ExtraSelection& s : Page->extraSelections()) {
        EXPECT_EQ(s.cursor.document(), Page->document());
        EXPECT_FALSE(s.cursor.isNull());
    }
}

} // namespace

TEST_F(MainFormTest, SearchMarksSurviveAZoomAndTheNextNode)
{
    TestForm& f = Start(); // the built-in help
    ASSERT_NE(f.Document(), nullptr);
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.Page()->setFocus();

    // Ctrl+Shift+F, "link", Enter, Tab, Tab, Enter, Esc, Ctrl+-, then B.
    Press(&f, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    TSearchForm* s = f.SearchForm;
    ASSERT_TRUE(s->isVisible());
    ASSERT_EQ(s->focusWidget(), s->Query);
    QTest::keyClicks(s->Query, QStringLiteral("link"));
    Press(s, Qt::Key_Return);
    ASSERT_GT(s->Results->topLevelItemCount(), 0);
    Press(s, Qt::Key_Tab);
    Press(s, Qt::Key_Tab);
    ASSERT_EQ(s->focusWidget(), s->Results);
    Press(s, Qt::Key_Return);
    TNode* shown = f.Node();
    const int marks = f.Page()->MarkCount();
    EXPECT_GT(marks, 0);
    Press(s, Qt::Key_Escape);
    EXPECT_FALSE(s->isVisible());
    QApplication::setActiveWindow(&f);
    f.Page()->setFocus();
    const int points = f.Page()->FontPointSize();
    Press(&f, Qt::Key_Minus, Qt::ControlModifier);
    ASSERT_LT(f.Page()->FontPointSize(), points);
    EXPECT_EQ(f.Node(), shown);
    // The marks are on the new page, as many as before.
    EXPECT_EQ(f.Page()->MarkCount(), marks);
    ExpectMarksOnPage(f.Page());

    // The find bar's hits, a selection and the marks again, then a zoom back and another node.
    Press(&f, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(f.FindEdit, QStringLiteral("the"));
    Press(&f, Qt::Key_Return);
    const int hits = f.Page()->HitCount();
    EXPECT_GT(hits, 0);
    f.Page()->setFocus();
    Press(&f, Qt::Key_End, Qt::ShiftModifier);
    Press(&f, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(f.Page()->HitCount(), hits);
    ExpectMarksOnPage(f.Page());
    f.Page()->grab(); // drawn with the hits and marks of the new page
    Press(&f, Qt::Key_Escape);
    f.Page()->setFocus();
    Press(&f, Qt::Key_B);
    Press(&f, Qt::Key_I);
    EXPECT_EQ(f.Page()->MarkCount(), 0); // another node: the marks belonged to the last one
    EXPECT_TRUE(f.Page()->extraSelections().isEmpty());
    f.Page()->grab();
}

TEST_F(MainFormTest, SearchHitsOfAGuideNoLongerOpenLeadNowhere)
{
    TestForm& f = Start();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("other.gde"));
    ASSERT_TRUE(testutil::writeFile(file, "@NODE Only\r\nA link to nowhere.\r\n"));
    f.SearchItem->trigger();
    f.SearchForm->Query->setText(QStringLiteral("link"));
    QTest::keyClick(f.SearchForm->Query, Qt::Key_Return);
    ASSERT_GT(f.SearchForm->Results->topLevelItemCount(), 1);
    // Another Guide while the list still shows the hits of the help.
    f.Load(file, QString());
    f.SearchForm->Results->setFocus();
    f.SearchForm->Results->setCurrentItem(f.SearchForm->Results->topLevelItem(1));
    QTest::keyClick(f.SearchForm->Results, Qt::Key_Return);
    EXPECT_EQ(f.Node()->NodeName, QStringLiteral("Only"));
    // The list is the open Guide's now.
    EXPECT_EQ(f.SearchForm->Results->topLevelItemCount(), 1);
    EXPECT_EQ(f.SearchForm->Results->topLevelItem(0)->text(0), QStringLiteral("Only"));
}
