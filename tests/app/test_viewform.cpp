// The node editor window under the offscreen platform: the node panel filled from a node and read back, the Ctrl
// keys and where they do nothing, the name filter, the timer's button rules and the menu caption, the graphics
// picker, the font check, pictures outside advanced mode, one undo step per operation, and the live preview.
#include "viewer/viewform.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app_env.h"
#include "core/document.h"
#include "editor/nodetext.h"
#include "editor/textengine.h"
#include "looks.h"
#include "mainform_fixture.h"
#include "services/fonts.h"
#include "services/inifiles.h"
#include "viewer/graphform.h"

// GoogleTest finds this overload for QString and prints values quoted in failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace apptest;

namespace {

// The editor shows "@(" as this sign and writes it back as "@(".
const QChar Copyright(0xA9);

class ViewFormTest : public ::testing::Test {
protected:
    // A new form is made for every test. AdvancedMode reads the Advanced field, so a test can turn
    // it on partway through. The beep handler counts beeps into Beeps, and the old handler is
    // restored in TearDown.
    void SetUp() override
    {
        apptest::App();
        ASSERT_TRUE(Dir.isValid());
        UseSettingsFile(Dir.filePath("settings.ini"));
        Form = std::make_unique<TViewForm>();
        Form->AdvancedMode = [this] { return Advanced; };
        OldBeep = SetBeepHandler([this] { ++Beeps; });
        // Main links NEXT to Second_One and TOC to Contents, and its body holds "@(". The node
        // alpha is lowercase, so sorting can be seen to ignore case.
        Doc = std::make_unique<TDocument>(QStringList{"@TITLE t", "@NODE Main", "@NEXT Second_One", "@TOC Contents",
                                                      "Body @(1986", "", "second paragraph", "@NODE Second_One", "x",
                                                      "@NODE Contents", "y", "@NODE alpha", "z"},
                                          QString());
    }
    void TearDown() override
    {
        Form.reset();
        SetBeepHandler(OldBeep);
    }

    // Runs check inside the editor's modal loop, then closes it with OK (or Cancel); returns Execute's result.
    QString Run(TNode* n, const std::function<void()>& check, bool ok = true, TViewForm::TChangeCallback onChange = {})
    {
        // The timer fires inside the modal loop of Execute, which returns only after the button
        // click, so capturing by reference is sound. Cancel makes Execute return an empty string.
        QTimer::singleShot(0, [&] {
            check();
            (ok ? Form->OkBtn : Form->CancelBtn)->click();
        });
        return Form->Execute(n, std::move(onChange));
    }
    QString RunText(const QString& s, bool isHTML, const std::function<void()>& check)
    {
        QTimer::singleShot(0, [&] {
            check();
            Form->OkBtn->click();
        });
        // Doc supplies the node names for the link lists, and isHTML chooses HTML mode.
        return Form->Execute(s, isHTML, Doc.get(), {});
    }
    void Select(int from, int to)
    {
        // The anchor is set at from and the caret at to. Select(0, 4) on "Body ..." therefore
        // selects "Body".
        QTextCursor c(Form->Memo->document());
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        Form->Memo->setTextCursor(c);
    }
    void Ctrl(QWidget* w, Qt::Key key) { QTest::keyClick(w, key, Qt::ControlModifier); }

    QTemporaryDir Dir;
    std::unique_ptr<TViewForm> Form;
    std::unique_ptr<TDocument> Doc;
    TBeepHandler OldBeep;
    int Beeps = 0;
    bool Advanced = false;
};

TEST_F(ViewFormTest, NodePanelIsFilledFromTheNodeAndReadBack)
{
    TNode* n = Doc->GetNode(u"Main");
    const QString result = Run(n, [&] {
        EXPECT_TRUE(Form->TopPanel->isVisible());
        EXPECT_EQ(Form->NodeName->text(), "Main");
        // The file's underscore is shown as a space in the list.
        EXPECT_EQ(Form->NextNode->currentText(), "Second One");
        EXPECT_EQ(Form->TocNode->currentText(), "Contents");
        EXPECT_EQ(Form->PrevNode->currentText(), NoneStr);
        EXPECT_EQ(Form->NextNode->itemText(0), NoneStr);
        // Item 0 is always NoneStr. Since case is ignored in the sort, "alpha" comes before
        // "Contents" and "Second One".
        EXPECT_EQ(Form->NextNode->itemText(1), "alpha"); // sorted without regard to case
        // The link lines are not in the editing area; "@(" shows as the copyright sign.
        EXPECT_EQ(Form->Memo->toPlainText(), "Body " + QString(Copyright) + "1986\n\nsecond paragraph");
        Form->NodeName->setText("Main Page");
    });
    // Lines end in CRLF and the new name gets underscores back. All three link lines are written
    // in the order NEXT, PREV, TOC, and an empty link is written as "<None>".
    EXPECT_EQ(result, "@NODE Main_Page\r\n@NEXT Second_One\r\n@PREV <None>\r\n@TOC Contents\r\nBody " +
                          QString(Copyright) + "1986\r\n\r\nsecond paragraph\r\n");
    // The node reader takes "<None>" as no link and the sign back as "@(".
    TNode back;
    back.Parse(result.split("\r\n"), false);
    EXPECT_TRUE(back.PrevNode.isEmpty() || back.PrevNode == NoneStr);
    EXPECT_EQ(back.Text.value(0), "Body @(1986");
}

TEST_F(ViewFormTest, TextFormSelectsTheListsFromItsLinesAndCancelReturnsNothing)
{
    const QString result =
        RunText("@NODE New_Node\r\n@prev ALPHA\r\n@NEXT Nowhere\r\n@IMAGE \"x\"\r\ntext\r\n", false, [&] {
            EXPECT_EQ(Form->NodeName->text(), "New Node");
            EXPECT_EQ(Form->PrevNode->currentText(), "alpha");
            // A link to no node: no selection, empty text, and no line unless the user types one.
            EXPECT_EQ(Form->NextNode->currentIndex(), -1);
            EXPECT_EQ(Form->NextNode->currentText(), "");
            EXPECT_EQ(Form->TocNode->currentText(), NoneStr);
            EXPECT_EQ(Form->Memo->toPlainText(), "@IMAGE \"x\"\ntext");
        });
    // An empty NEXT box writes no @NEXT line, and PREV is written in the list's spelling.
    EXPECT_EQ(result, "@NODE New_Node\r\n@PREV alpha\r\n@TOC <None>\r\n@IMAGE \"x\"\r\ntext\r\n");

    EXPECT_EQ(Run(
                  Doc->GetNode(u"Main"), [] {}, false),
              "");
}

TEST_F(ViewFormTest, HtmlModeHidesTheNodePanelAndKeepsTheKeysOut)
{
    // In HTML mode "@(" still shows as the sign. The Ctrl keys change nothing and do not beep.
    const QString result = RunText("<P>a @( b</P>\n<B>x</B>\n", true, [&] {
        EXPECT_FALSE(Form->TopPanel->isVisible());
        EXPECT_TRUE(Form->IsHTML());
        Select(0, 3);
        Ctrl(Form->Memo, Qt::Key_B);
        Ctrl(Form->Memo, Qt::Key_W);
        Ctrl(Form->Memo, Qt::Key_T);
        EXPECT_EQ(Form->Memo->toPlainText(), "<P>a " + QString(Copyright) + " b</P>\n<B>x</B>");
    });
    EXPECT_EQ(result, "<P>a " + QString(Copyright) + " b</P>\r\n<B>x</B>\r\n");
    EXPECT_EQ(Beeps, 0);
}

TEST_F(ViewFormTest, CtrlKeysWorkOnlyInTheEditingAreaWithCtrlAlone)
{
    Run(Doc->GetNode(u"Main"), [&] {
        const QString before = Form->Memo->toPlainText();
        // The Ctrl keys do nothing when focus is in the name box or the NEXT list, or with Shift
        // added in the editing area.
        Select(0, 4); // "Body"
        Form->NodeName->setFocus();
        Ctrl(Form->NodeName, Qt::Key_B);
        Ctrl(Form->NextNode, Qt::Key_T);
        QTest::keyClick(Form->Memo, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(Form->Memo->toPlainText(), before);

        Select(0, 4);
        Ctrl(Form->Memo, Qt::Key_B);
        // Ctrl+B wraps the selection in @{b} and @{ub} and keeps "Body" selected, so Ctrl+T acts
        // on the same text.
        EXPECT_TRUE(Form->Memo->toPlainText().startsWith("@{b}Body@{ub} "));
        EXPECT_EQ(Form->Memo->textCursor().selectedText(), "Body");
        Ctrl(Form->Memo, Qt::Key_T);
        EXPECT_TRUE(Form->Memo->toPlainText().startsWith("@{c}@{b}Body"));
        // Centring leaves the caret on the line after the block: the heading goes there.
        EXPECT_EQ(Form->Memo->textCursor().blockNumber(), 1);
        Ctrl(Form->Memo, Qt::Key_3);
        // Block 1 then holds "@{h3}" alone.
        EXPECT_EQ(Form->Memo->document()->findBlockByNumber(1).text(), "@{h3}");
    });
}

TEST_F(ViewFormTest, EachOperationIsOneUndoStep)
{
    Run(Doc->GetNode(u"Main"), [&] {
        // The caret starts at the top, so it is moved to the end before typing. typed is the text
        // the two undos must come back to.
        QTextCursor c = Form->Memo->textCursor();
        c.movePosition(QTextCursor::End);
        Form->Memo->setTextCursor(c);
        QTest::keyClicks(Form->Memo, " more words");
        const QString typed = Form->Memo->toPlainText();
        Select(0, 4);
        Ctrl(Form->Memo, Qt::Key_I);
        Ctrl(Form->Memo, Qt::Key_J);
        EXPECT_TRUE(Form->Memo->toPlainText().startsWith("@{j}@{i}Body@{ui}"));
        Form->Memo->undo();
        EXPECT_TRUE(Form->Memo->toPlainText().startsWith("@{i}Body@{ui}"));
        Form->Memo->undo();
        EXPECT_EQ(Form->Memo->toPlainText(), typed);
        // Ctrl+Shift+Z redoes only the italic step.
        QTest::keyClick(Form->Memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); // redo
        EXPECT_TRUE(Form->Memo->toPlainText().startsWith("@{i}Body@{ui}"));
    });
}

TEST_F(ViewFormTest, ReflowInTheWindow)
{
    // Forty "word"s take 40 × 4 + 39 = 199 characters on one line.
    const QString words = QString("word ").repeated(40).trimmed();
    RunText("@NODE n\r\n" + words + "\r\n", false, [&] {
        Ctrl(Form->Memo, Qt::Key_W);
        for (const QString& line : Form->Memo->toPlainText().split('\n'))
            EXPECT_LE(line.size(), LineWidth);
        // The reflow makes three blocks, and a single undo restores the one long line.
        EXPECT_EQ(Form->Memo->document()->blockCount(), 3);
        Form->Memo->undo();
        EXPECT_EQ(Form->Memo->toPlainText(), words);
    });
}

TEST_F(ViewFormTest, LivePreviewGetsTheNodeLines)
{
    QList<QStringList> calls;
    Run(
        Doc->GetNode(u"Main"),
        [&] {
            // Each key press gives one preview. The node lines are written with spaces, not
            // underscores. The caret starts at the top, so the typed x opens the first body line.
            EXPECT_TRUE(calls.isEmpty()); // filling the window calls nothing
            QTest::keyClick(Form->Memo, Qt::Key_X);
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls[0].mid(0, 3), (QStringList{"@NODE Main", "@NEXT Second One", "@TOC Contents"}));
            EXPECT_EQ(calls[0].value(3), "xBody " + QString(Copyright) + "1986");
            // With x in front, positions 1 to 5 cover "Body". Bolding it counts as one operation
            // and gives a single preview.
            Select(1, 5);
            Ctrl(Form->Memo, Qt::Key_B);
            EXPECT_EQ(calls.size(), 2); // one operation, one preview
        },
        false, [&](const QStringList& lines) { calls << lines; });
}

TEST_F(ViewFormTest, SlowPreviewsAreDrawnOnceForTheKeysWaiting)
{
    QList<QStringList> calls;
    Run(
        Doc->GetNode(u"Main"),
        [&] {
            // Each preview takes 20 ms. QTRY_VERIFY processes events while it polls, up to its
            // default timeout. Previews that are waiting may be merged, so there are at most three
            // calls, and the last one holds all three letters.
            QTest::keyClicks(Form->Memo, "abc"); // no event processing between the keys
            QTRY_VERIFY(!calls.isEmpty() && calls.last().value(3).startsWith("abcBody"));
            EXPECT_LE(calls.size(), 3);
        },
        false,
        [&](const QStringList& lines) {
            calls << lines;
            QThread::msleep(20); // longer than a frame
        });
}

TEST_F(ViewFormTest, NameBoxFilter)
{
    Run(Doc->GetNode(u"Main"), [&] {
        // "_" is turned into a space, and "~" is dropped with one beep. "A b " is 4 characters, so
        // only 11 of the next 15 get in: "cdefghijklm", for a total of 15.
        Form->NodeName->clear();
        Form->NodeName->setFocus();
        QTest::keyClicks(Form->NodeName, "A b");
        EXPECT_EQ(Beeps, 0);
        QTest::keyClicks(Form->NodeName, "_~"); // "_" is the space it stands for in files; "~" is refused
        EXPECT_EQ(Beeps, 1);
        EXPECT_EQ(Form->NodeName->text(), "A b ");
        QTest::keyClicks(Form->NodeName, "cdefghijklmnopq");
        EXPECT_EQ(Form->NodeName->text(), "A b cdefghijklm"); // at most 15 typed
    });
}

TEST_F(ViewFormTest, TimerAndMenuFollowTheSelection)
{
    Run(Doc->GetNode(u"Main"), [&] {
        Select(0, 4);
        // The buttons follow the selection through a timer, so the checks wait for it. With
        // nothing selected, Bold, Italics and Anchor are off and Center is on. The picture button
        // stays hidden outside advanced mode.
        QTRY_VERIFY(Form->BoldBtn->isEnabled());
        EXPECT_TRUE(Form->AnchorBtn->isEnabled());
        Select(2, 2);
        QTRY_VERIFY_WITH_TIMEOUT(!Form->BoldBtn->isEnabled(), 1000);
        EXPECT_FALSE(Form->ItalicsBtn->isEnabled());
        EXPECT_FALSE(Form->AnchorBtn->isEnabled());
        EXPECT_TRUE(Form->CenterBtn->isEnabled());
        EXPECT_FALSE(Form->PictureBtn->isVisible());

        // The context menu signal is emitted directly. The anchor item's caption depends on the
        // selection, and the & of its mnemonic is removed before comparing.
        emit Form->Memo->customContextMenuRequested(QPoint(5, 5));
        EXPECT_EQ(QString(Form->AnchorItem->text()).remove(u'&'), "Select All"); // a mnemonic comes with the menu
        Form->PopupMenu->close();
        Select(0, 4);
        emit Form->Memo->customContextMenuRequested(QPoint(5, 5));
        EXPECT_EQ(QString(Form->AnchorItem->text()).remove(u'&'), "Create Anchor (Link)");
        Form->PopupMenu->close();
        // Thirteen items are expected, in this order.
        QStringList captions;
        for (QAction* a : Form->PopupMenu->actions())
            captions << QString(a->text()).remove(u'&');
        EXPECT_EQ(captions,
                  (QStringList{"Create Anchor (Link)", "Mark Bold", "Mark Italics", "Mark Center", "Mark Right Justify",
                               "Mark Full Justify", "Insert Picture", "Mark Header 1", "Mark Header 2", "Mark Header 3",
                               "Mark Header 4", "Insert graphics character", "Wrap (Reflow)"}));
        Form->Header2Item->trigger();
        EXPECT_TRUE(Form->Memo->toPlainText().startsWith("@{h2}Body"));
    });
}

TEST_F(ViewFormTest, PickerCornersGiveTheFirstAndLastBlockGraphic)
{
    // Button n gives 128 + n, so 0 gives 128 and 15 gives 143. Closing without a choice gives 0.
    const struct {
        int button, code;
    } cases[] = {{0, 128}, {15, 143}, {-1, 0}};
    for (const auto& c : cases) {
        QTimer::singleShot(0, [&] {
            if (c.button < 0)
                Form->GraphForm->reject();
            else
                Form->GraphForm->Button(c.button)->click();
        });
        EXPECT_EQ(Form->GraphForm->Execute(10, 10), c.code);
    }
    EXPECT_EQ(Form->GraphForm->windowTitle(), "Graphics Character");
    EXPECT_EQ(Form->GraphForm->size(), QSize(144, 144));
    // Top-left is empty (all white), bottom-right all black.
    const QImage first = Form->GraphForm->Button(0)->icon().pixmap(32, 32).toImage();
    const QImage last = Form->GraphForm->Button(15)->icon().pixmap(32, 32).toImage();
    const QImage two = Form->GraphForm->Button(2)->icon().pixmap(32, 32).toImage(); // bit 1: top left
    EXPECT_EQ(first.pixelColor(8, 8), Qt::white);
    EXPECT_EQ(last.pixelColor(24, 24), Qt::black);
    EXPECT_EQ(two.pixelColor(8, 8), Qt::black);
    EXPECT_EQ(two.pixelColor(24, 8), Qt::white);
}

// Installed font families with and without the block graphics.
QString FontFamily(bool withGraphics)
{
    // This returns the first family whose support for BlockGraphic(129) equals withGraphics,
    // leaving out private families. An empty string means there is no such font.
    for (const QString& f : QFontDatabase::families())
        if (FontHasGlyph(QFont(f, 10), BlockGraphic(129)) == withGraphics && !QFontDatabase::isPrivateFamily(f))
            return f;
    return QString();
}

TEST_F(ViewFormTest, GraphicsButtonInsertsTheChosenCharacter)
{
    const QString with = FontFamily(true);
    if (with.isEmpty())
        GTEST_SKIP() << "no font with block graphics";
    // The graphics button is on only while the editor's font has block graphics.
    Form->FontSelector->setCurrentFont(QFont(with));
    ASSERT_TRUE(Form->GraphBtn->isEnabled());
    Run(Doc->GetNode(u"Main"), [&] {
        // This timer fires inside the picker opened by Ctrl+G. The character of button 15 goes in
        // at the caret, which starts at 0, and the caret ends after it at 1.
        QTimer::singleShot(0, [&] { Form->GraphForm->Button(15)->click(); });
        Ctrl(Form->Memo, Qt::Key_G);
        EXPECT_TRUE(Form->Memo->toPlainText().startsWith(QString(BlockGraphic(143)) + "Body"));
        EXPECT_EQ(Form->Memo->textCursor().position(), 1);
    });
}

TEST_F(ViewFormTest, FontWithoutBlockGraphicsIsRefusedWhenTheNodeHoldsOne)
{
    const QString with = FontFamily(true), without = FontFamily(false);
    if (with.isEmpty() || without.isEmpty())
        GTEST_SKIP() << "needs fonts with and without block graphics";
    Form->FontSelector->setCurrentFont(QFont(with));
    // Choosing a font stores it under CONFIG/EditorFont.
    EXPECT_EQ(INI().ReadString("CONFIG", "EditorFont", ""), Form->Memo->font().family());
    const QString node = "@NODE g\r\n" + QString(BlockGraphic(130)) + "\r\n";
    // The answerer records the text of every message box. The node holds BlockGraphic(130), so a
    // font without block graphics is refused, and both the editor and the selector keep the old
    // font.
    apptest::ModalAnswerer answerer;
    RunText(node, false, [&] {
        Form->FontSelector->setCurrentFont(QFont(without));
        EXPECT_EQ(Form->Memo->font().family(), with);
        EXPECT_EQ(Form->FontSelector->currentFont().family(), with);
    });
    EXPECT_EQ(answerer.Texts,
              QStringList{"The selected font does not support the graphical characters used in the current node!"});

    // Without block graphics in the text the font is taken, and "G" follows it.
    RunText("@NODE g\r\nplain\r\n", false, [&] { Form->FontSelector->setCurrentFont(QFont(without)); });
    EXPECT_EQ(Form->Memo->font().family(), without);
    EXPECT_FALSE(Form->GraphBtn->isEnabled());
    EXPECT_FALSE(Form->GraphItem->isEnabled());
    RunText("@NODE g\r\nplain\r\n", false, [&] { Ctrl(Form->Memo, Qt::Key_G); });
    EXPECT_EQ(Beeps, 1);
}

TEST_F(ViewFormTest, PicturesNeedAdvancedModeBLOBsAndAPicker)
{
    // Each missing condition gives one beep: advanced mode, then a BLOB, then a picker.
    const QString node = "@NODE p\r\nfirst\r\nsecond\r\n";
    RunText(node, false, [&] { Ctrl(Form->Memo, Qt::Key_P); });
    EXPECT_EQ(Beeps, 1); // not advanced

    Advanced = true;
    RunText(node, false, [&] {
        EXPECT_TRUE(Form->PictureBtn->isVisible());
        Ctrl(Form->Memo, Qt::Key_P);
    });
    EXPECT_EQ(Beeps, 2); // no BLOBs

    Doc->AddBLOB(QByteArray("abc"), "pic.scr");
    RunText(node, false, [&] { Ctrl(Form->Memo, Qt::Key_P); });
    EXPECT_EQ(Beeps, 3); // no picker yet

    Form->SetPicturePicker([](TDocument*) { return QStringLiteral("pic.scr"); });
    const QString result = RunText(node, false, [&] {
        QTextCursor c = Form->Memo->textCursor();
        // "first" and its line end take positions 0 to 5, so 9 lies inside "second". The picture
        // line goes in before the caret's line, and the caret moves onto it.
        c.setPosition(9); // inside "second"
        Form->Memo->setTextCursor(c);
        Ctrl(Form->Memo, Qt::Key_P);
        EXPECT_EQ(Form->Memo->textCursor().blockNumber(), 1);
    });
    EXPECT_EQ(Beeps, 3);
    // Every link line is written as <None>, and the picture is named with a DATA: prefix and the
    // BLOB's name.
    EXPECT_EQ(
        result,
        "@NODE p\r\n@NEXT <None>\r\n@PREV <None>\r\n@TOC <None>\r\nfirst\r\n@IMAGE \"DATA:pic.scr\"\r\nsecond\r\n");
}

TEST_F(ViewFormTest, AnchorFromTextWithADoubleQuoteIsRefused)
{
    apptest::ModalAnswerer answerer;
    const QString result = RunText("@NODE a\r\nsay \"hi\" now\r\n", false, [&] {
        // Positions 4 to 8 cover "\"hi\"" with its quotes. Ctrl+A refuses the selection with a
        // beep and a message, and the text is left as it was.
        Select(4, 8);
        Ctrl(Form->Memo, Qt::Key_A);
    });
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(answerer.Texts, QStringList{AnchorRefusal});
    EXPECT_TRUE(result.endsWith("\r\nsay \"hi\" now\r\n"));
}

TEST_F(ViewFormTest, MarginAfterColumn80AndHtmlColouring)
{
    RunText("@NODE Look\r\n@NEXT alpha\r\n@{h1}A heading\r\n" + QString("x").repeated(100) + "\r\n", false, [&] {
        const QImage shot = Form->grab().toImage();
        Keep(shot, "viewform-node.png");
        const QImage area = Form->Memo->viewport()->grab().toImage();
        // x is the right edge of column 80: the document margin plus the width of 80 x's in the
        // editor's font. More than half the rows must be grey in one of the three pixels around x,
        // clamped to the image.
        const int x = qRound(Form->Memo->document()->documentMargin() +
                             QFontMetricsF(Form->Memo->font()).horizontalAdvance(QString(80, 'x')));
        int grey = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int dx = -1; dx <= 1; ++dx)
                grey += QColor(area.pixel(std::clamp(x + dx, 0, area.width() - 1), y)) == QColor(0xC0, 0xC0, 0xC0);
        EXPECT_GT(grey, area.height() / 2) << "the right margin line";
    });
    RunText("<P ALIGN=\"center\">Text &amp; more</P>\r\n<!-- a note -->\r\n", true, [&] {
        const QImage shot = Form->grab().toImage();
        Keep(shot, "viewform-html.png");
        // In HTML mode, a format range at the start of the first block means the opening tag is
        // coloured navy.
        const QTextLayout* layout = Form->Memo->document()->firstBlock().layout();
        bool tagColoured = false;
        for (const QTextLayout::FormatRange& r : layout->formats())
            tagColoured |= r.start == 0 && r.format.foreground().color() == QColor(0x00, 0x00, 0x80);
        EXPECT_TRUE(tagColoured);
    });
    // Back in node mode there is no colouring.
    RunText("@NODE n\r\n<P>x</P>\r\n", false,
            [&] { EXPECT_TRUE(Form->Memo->document()->firstBlock().layout()->formats().isEmpty()); });
}

} // namespace
