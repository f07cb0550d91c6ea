// Copying from the page, find in page, zoom, and links that lead nowhere or to the web.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "core/document.h"
#include "mainform_fixture.h"
#include "testutil.h"
#include "viewer/display.h"
#include "viewer/elidedlabel.h"

using namespace apptest;

namespace {

// Joins a name to the viewer test data folder, so Fixture("reading.gde") asks testutil::data for
// "viewer/reading.gde".
QString Fixture(const char* name)
{
    return testutil::data(QStringLiteral("viewer/") + QLatin1String(name));
}

// Records the web addresses the window would open.
class WebForm : public TestForm {
public:
    // Every web address a click would open, in click order; the tests read its size to see that
    // exactly one was opened.
    QList<QUrl> Opened;
    // This body only appends the address and does not call the base method, so clicking a web link
    // in a test only records it.
    void OpenWebLink(const QUrl& Url) override { Opened << Url; }
};

class ReadingTest : public MainFormTest {
protected:
    // Replaces the fixture's form with a WebForm, shows and activates it, then loads reading.gde.
    // The returned reference stays valid only until form is reset or StartReading runs again.
    WebForm& StartReading()
    {
        auto* f = new WebForm;
        form.reset(f);
        f->show();
        f->FormActivate();
        f->Load(Fixture("reading.gde"), QString());
        return *f;
    }
    // Sends a single key click to the page unless another widget is given, so the window's
    // shortcuts are exercised while the page has focus. The find box tests pass f.FindEdit as the
    // target.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget* to = nullptr)
    {
        QTest::keyClick(to ? to : form->Page(), Qt::Key(key), mods);
    }
};

// Returns the character format of the first character of the first match. QTextCursor::charFormat
// gives the format of the character before the cursor, so the cursor is placed one past the start
// of the match.
QTextCharFormat FormatAt(const QTextDocument* doc, const QString& text)
{
    const QTextCursor found = doc->find(text);
    // QTextCursor needs a non-const document; the cursor is only used to read the format.
    QTextCursor at(const_cast<QTextDocument*>(doc));
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

} // namespace

TEST_F(ReadingTest, SelectAllAndCopyGivePlainTextWithTheGuidesLines)
{
    WebForm& f = StartReading();
    // Clearing first means text left on the clipboard by an earlier run cannot make the check
    // pass.
    QApplication::clipboard()->clear();
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_C, Qt::ControlModifier);
    const QString text = QApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("First line with Apple\nsecond line: apple pie, APPLE juice\nsee the "
                                               "lost page or Far\n")))
        << text.toStdString();
    // Spaces must be copied as plain spaces, not as U+00A0.
    EXPECT_FALSE(text.contains(QChar::Nbsp));
    // Only plain text goes to the clipboard, no HTML of the page.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    EXPECT_FALSE(data->hasHtml());

    // Shift+arrows select from the caret; the context menu's Copy copies the selection.
    QTextCursor c = f.Page()->textCursor();
    // The caret goes to the very start so that the Shift+arrow selection begins at position 0.
    c.setPosition(0);
    f.Page()->setTextCursor(c);
    for (int i = 0; i < 5; ++i)
        Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(f.Page()->SelectedText(), QStringLiteral("First"));
    Key(Qt::Key_Down, Qt::ShiftModifier);
    // Shift+Down keeps column 5, so the selection becomes all of line one, its line break, and the
    // first five letters of line two.
    EXPECT_EQ(f.Page()->SelectedText(), QStringLiteral("First line with Apple\nsecon"));
    // Copy must be the first entry of the page's context menu.
    ASSERT_EQ(f.PageMenu->actions().value(0), f.CopyItem);
    EXPECT_EQ(f.CopyItem->text(), QStringLiteral("Copy"));
    f.CopyItem->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("First line with Apple\nsecon"));
    // Plain arrows still scroll and keep the selection; letters still work the buttons.
    Key(Qt::Key_Down);
    EXPECT_TRUE(f.Page()->textCursor().hasSelection());
}

TEST_F(ReadingTest, FindBarHighlightsEveryHitAndWrapsAround)
{
    WebForm& f = StartReading();
    EXPECT_FALSE(f.FindBar->isVisible());
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(f.FindBar->isVisible());
    EXPECT_EQ(f.focusWidget(), f.FindEdit);
    // Letters typed in the find box are text, not the window's button keys.
    QTest::keyClicks(f.FindEdit, QStringLiteral("apple"));
    EXPECT_EQ(f.FindEdit->text(), QStringLiteral("apple"));
    TDisplay* page = f.Page();
    EXPECT_EQ(page->HitCount(), 3); // letter case ignored
    EXPECT_EQ(page->CurrentHit(), 0);
    EXPECT_EQ(f.FindCountLbl->text(), QStringLiteral("1 of 3"));

    // Selects five characters from the current hit, the length of "apple", so the test can see
    // which of the differently cased hits is current.
    const auto current = [&] {
        QTextCursor c(page->document());
        c.setPosition(page->HitPosition(page->CurrentHit()));
        c.setPosition(page->HitPosition(page->CurrentHit()) + 5, QTextCursor::KeepAnchor);
        return c.selectedText();
    };
    EXPECT_EQ(current(), QStringLiteral("Apple"));
    // Return in the find box moves to the next hit, just as F3 does on the page.
    Key(Qt::Key_Return, {}, f.FindEdit);
    EXPECT_EQ(current(), QStringLiteral("apple"));
    Key(Qt::Key_F3);
    EXPECT_EQ(current(), QStringLiteral("APPLE"));
    Key(Qt::Key_F3);
    // From the third hit (index 2), F3 goes back to index 0.
    EXPECT_EQ(page->CurrentHit(), 0); // wrapped around
    Key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(page->CurrentHit(), 2); // and back
    // The label counts from one, so hit index 2 reads "3 of 3".
    EXPECT_EQ(f.FindCountLbl->text(), QStringLiteral("3 of 3"));
    // The hits are drawn: orange over the current one.
    QTextCursor at(page->document());
    at.setPosition(page->HitPosition(2));
    const QRect start = page->cursorRect(at);
    at.setPosition(page->HitPosition(2) + 5);
    // Spans from the left edge of the hit's first character to the caret after its fifth
    // character, over the height of the caret rectangle.
    const QRect hitRect(start.topLeft(), QPoint(page->cursorRect(at).left(), start.bottom()));
    // Counts the pixels in the hit's rectangle that pass the loose orange test: red above 200,
    // green between 100 and 200, blue below 150.
    const auto orange = [&] {
        const QImage shot = page->viewport()->grab().toImage();
        int n = 0;
        for (int y = hitRect.top(); y <= hitRect.bottom(); ++y)
            for (int x = hitRect.left(); x < hitRect.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                n += c.red() > 200 && c.green() > 100 && c.green() < 200 && c.blue() < 150;
            }
        return n;
    };
    EXPECT_GT(orange(), 20);

    // With letter case respected, only one of the three spellings still matches.
    f.FindCaseBox->setChecked(true);
    EXPECT_EQ(page->HitCount(), 1);
    f.FindEdit->setText(QStringLiteral("pear"));
    EXPECT_EQ(page->HitCount(), 0);
    EXPECT_EQ(f.FindCountLbl->text(), QStringLiteral("No hits"));

    // Escape hides the bar and removes the highlighting, so no orange pixels are left.
    Key(Qt::Key_Escape, {}, f.FindEdit);
    EXPECT_FALSE(f.FindBar->isVisible());
    EXPECT_EQ(orange(), 0);
}

TEST_F(ReadingTest, FindScrollsTheCurrentHitIntoViewOnALongPage)
{
    WebForm& f = StartReading();
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << (i == 1500 ? QStringLiteral("the needle is here") : QStringLiteral("line %1").arg(i));
    // Replaces the page content with the given lines without loading a Guide.
    f.Display(f.ToHTML(lines));
    TDisplay* page = f.Page();
    EXPECT_EQ(page->verticalScrollBar()->value(), 0);
    // With false, "NEEDLE" still matches "needle".
    EXPECT_EQ(page->FindText(QStringLiteral("NEEDLE"), false), 1);
    EXPECT_EQ(page->NextHit(true), 0);
    EXPECT_GT(page->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(TextRect(page, QStringLiteral("needle")).intersects(page->viewport()->rect()));
}

TEST_F(ReadingTest, ZoomKeepsEightyColumnsAndIsRemembered)
{
    WebForm& f = StartReading();
    TDisplay* page = f.Page();
    const int standard = page->FontPointSize();
    const int width = f.width();
    // Counts the layout lines of the block that holds "0123456789"; a count of 1 means the line
    // did not wrap.
    const auto lineOf80 = [](TDisplay* p) {
        const QTextBlock b = p->document()->findBlock(p->document()->find(QStringLiteral("0123456789")).position());
        return b.layout()->lineCount();
    };
    EXPECT_EQ(lineOf80(page), 1);

    // Ctrl+Plus and Ctrl+= are both zoom-in keys, so this is two steps.
    Key(Qt::Key_Plus, Qt::ControlModifier);
    Key(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_GT(page->FontPointSize(), standard);
    // The window widens along with the font, which is why the line still fits on one row.
    EXPECT_GT(f.width(), width);
    EXPECT_EQ(lineOf80(page), 1); // still 80 columns on one line
    const QImage big = f.grab().toImage();
    EXPECT_EQ(big.width(), f.width());

    const int zoomed = page->FontPointSize();
    // The zoomed size is saved under CONFIG/ZoomPoints in the settings.
    EXPECT_EQ(INI().ReadInteger(QStringLiteral("CONFIG"), QStringLiteral("ZoomPoints"), 0), zoomed);
    // A new window starts at the remembered size.
    form.reset();
    WebForm& g = StartReading();
    EXPECT_EQ(g.Page()->FontPointSize(), zoomed);

    // Ctrl+wheel and Ctrl+- go down in steps, Ctrl+0 goes back to the standard size.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(g.Page()->viewport(), &wheel);
    EXPECT_LT(g.Page()->FontPointSize(), zoomed);
    // Twenty steps are more than enough to reach the smallest size, 6 points, where zooming stops.
    for (int i = 0; i < 20; ++i)
        Key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(g.Page()->FontPointSize(), 6);
    EXPECT_EQ(lineOf80(g.Page()), 1);
    Key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(g.Page()->FontPointSize(), standard);
    EXPECT_EQ(g.width(), width);
}

TEST_F(ReadingTest, ZoomStopsWhereTheWindowWouldLeaveTheScreen)
{
    WebForm& f = StartReading();
    TDisplay* page = f.Page();
    const int room = f.screen()->availableGeometry().width();
    for (int i = 0; i < 20; ++i)
        Key(Qt::Key_Plus, Qt::ControlModifier);
    const int largest = page->FontPointSize();
    EXPECT_GT(largest, 10);
    EXPECT_LE(f.frameGeometry().width(), room);
    // Once the window is as wide as the screen allows, one more zoom-in step leaves the font size
    // unchanged.
    Key(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(page->FontPointSize(), largest);
    EXPECT_LT(largest, 28); // the offscreen screen is too narrow for the largest step
    const QTextBlock b = page->document()->findBlock(page->document()->find(QStringLiteral("0123456789")).position());
    EXPECT_EQ(b.layout()->lineCount(), 1);
}

TEST_F(ReadingTest, ALinkThatLeadsNowhereLooksAndSaysSo)
{
    WebForm& f = StartReading();
    TDisplay* page = f.Page();
    // The href keeps the node name in capitals, "#LOST PAGE", while the page text reads "lost
    // page".
    const QTextCharFormat lost = FormatAt(page->document(), QStringLiteral("lost page"));
    EXPECT_EQ(lost.anchorHref(), QStringLiteral("#LOST PAGE"));
    EXPECT_EQ(lost.underlineStyle(), QTextCharFormat::DotLine);
    EXPECT_EQ(lost.foreground().color(), QColor(128, 128, 128));
    const QTextCharFormat good = FormatAt(page->document(), QStringLiteral("Far"));
    EXPECT_NE(good.underlineStyle(), QTextCharFormat::DotLine);
    EXPECT_NE(good.foreground().color(), QColor(128, 128, 128));

    const QRect link = TextRect(page, QStringLiteral("lost page"));
    EXPECT_EQ(page->ToolTipAt(link.center()), QStringLiteral("No node called LOST PAGE"));
    EXPECT_TRUE(page->ToolTipAt(TextRect(page, QStringLiteral("Far")).center()).isEmpty());
    QTest::mouseMove(page->viewport(), link.center());
    EXPECT_EQ(f.LinkLbl->text(), QStringLiteral("No node called LOST PAGE"));
    // The label is cleared so the next check sees the text set by the click, not by the hover.
    f.LinkLbl->clear();
    QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, link.center());
    EXPECT_EQ(f.LinkLbl->text(), QStringLiteral("No node called LOST PAGE"));
    // Clicking the dead link does not change the node.
    EXPECT_EQ(f.Node()->NodeName, QStringLiteral("Start"));
}

TEST_F(ReadingTest, WebAddressesBecomeLinksToTheBrowser)
{
    WebForm& f = StartReading();
    TDisplay* page = f.Page();
    // The full stop after the address is not part of it.
    EXPECT_EQ(FormatAt(page->document(), QStringLiteral("specnext")).anchorHref(),
              QStringLiteral("https://www.specnext.com/guides"));
    EXPECT_EQ(FormatAt(page->document(), QStringLiteral("example")).anchorHref(),
              QStringLiteral("http://example.org/a?b=1"));
    // The word "web:" in front of an address stays plain text.
    EXPECT_FALSE(FormatAt(page->document(), QStringLiteral("web:")).isAnchor());

    const QRect link = TextRect(page, QStringLiteral("example.org"));
    QTest::mouseMove(page->viewport(), link.center());
    EXPECT_EQ(f.LinkLbl->text(), QStringLiteral("http://example.org/a?b=1"));
    QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, link.center());
    // Exactly one address reaches OpenWebLink, and the page does not leave the node.
    ASSERT_EQ(f.Opened.size(), 1);
    EXPECT_EQ(f.Opened[0], QUrl(QStringLiteral("http://example.org/a?b=1")));
    EXPECT_EQ(f.Node()->NodeName, QStringLiteral("Start"));
}

// Zooming in where the grown window would leave the screen moves it back onto the screen.
TEST_F(ReadingTest, ZoomMovesTheWindowToStayOnTheScreen)
{
    WebForm& f = StartReading();
    const QRect room = f.screen()->availableGeometry();
    // Moves the window so that half of its frame sticks out past the right edge of the screen.
    f.move(room.right() - f.frameGeometry().width() / 2, room.top());
    // Waits until the window system has applied the move before zooming.
    QTRY_VERIFY(f.frameGeometry().right() > room.right());
    for (int i = 0; i < 20; ++i)
        Key(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_GT(f.Page()->FontPointSize(), 10);
    EXPECT_TRUE(room.contains(f.frameGeometry())) << f.frameGeometry().left() << "," << f.frameGeometry().right();
}

// The link label keeps both ends of a long web address, the host among them, and leaves out its middle.
TEST_F(ReadingTest, TheLinkLabelLeavesOutTheMiddleOfALongAddress)
{
    WebForm& f = StartReading();
    QTemporaryDir dir;
    // The address is 32 characters of scheme and host, 150 characters of "deep/" repeats, and
    // "end.html": 190 in all, too long for the label.
    const QByteArray address = "https://www.worldofspectrum.org/" + QByteArray("deep/").repeated(30) + "end.html";
    ASSERT_TRUE(testutil::writeFile(dir.filePath("long.gde"), "@NODE Start\nSee " + address + " there.\n"));
    f.Load(dir.filePath("long.gde"), QString());
    for (int i = 0; i < 20; ++i) // the widest window the screen takes, for the widest label
        Key(Qt::Key_Plus, Qt::ControlModifier);
    const QRect link = TextRect(f.Page(), QStringLiteral("worldofspectrum"));
    ASSERT_TRUE(link.isValid());
    QTest::mouseMove(f.Page()->viewport(), link.center());
    // The label's text holds the whole address; only ShownText is shortened.
    ASSERT_EQ(f.LinkLbl->text(), QString::fromLatin1(address));
    auto* label = qobject_cast<TElidedLabel*>(f.LinkLbl);
    ASSERT_NE(label, nullptr);
    const QString shown = label->ShownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("https://www.worldofspectrum.org/\u2026"))) << shown.toStdString();
    // Whatever follows the ellipsis must be a true ending of the address.
    EXPECT_TRUE(QString::fromLatin1(address).endsWith(shown.mid(shown.indexOf(QChar(0x2026)) + 1)));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    // The elided label must not push into the Prev button to its right.
    EXPECT_LE(f.LinkLbl->geometry().right(), f.PrevBtn->geometry().left()) << "the label stays in its place";
}
