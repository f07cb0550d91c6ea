// The live preview of the node editor after edits of every kind (typing, a heading, a link target, a code block
// opened and closed, centring, lines split and joined, a paste, undo and redo): the editor hands on the lines it
// holds, the page is patched rather than rebuilt, and what it shows is what a full render of the text shows.
#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

#include "core/document.h"
#include "mainform_fixture.h"
#include "render/render.h"
#include "testutil.h"
#include "viewer/display.h"
#include "viewer/viewform.h"
#include "looks.h"

using namespace apptest;

namespace {

// One node Main with four copies of a section that holds each construct the edits touch, with CRLF
// line ends; the node Other exists so that its link resolves. The editor holds the node's lines
// without the @NODE line (the check at the start prepends it), so block 0 is "@{h1}Part 1" and
// block 1 is the first "Line one" line.
QByteArray Guide()
{
    QByteArray text = "@TITLE Preview\r\n@NODE Main\r\n";
    for (int part = 1; part <= 4; ++part)
        text += "@{h1}Part " + QByteArray::number(part) +
                "\r\n"
                "Line one with @{b}bold@{ub} and @{i}italic@{ui}.\r\n"
                "A @{\"link\" LINK Other} in a line.\r\n"
                "@{c}Centred text\r\n"
                "Plain line four.\r\n"
                "@{b}Bold left open\r\n"
                "runs on here.@{ub}\r\n"
                "@CODE\r\n"
                "10 PRINT \"@{b}not bold\"\r\n"
                "@ENDCODE\r\n"
                "Line after the code.\r\n"
                "@{r}Right text\r\n"
                "@{j}Justified text with enough words to be widened a little.\r\n"
                "\r\n";
    return text + "last line\r\n@NODE Other\r\nx\r\n";
}

// The page is scrolled to its top before grabbing, so two grabs show the same region.
QImage Look(TDisplay* page)
{
    page->verticalScrollBar()->setValue(0);
    return page->grab().toImage();
}

// The column is added to the block's start position without being checked against the block's
// length.
void MoveTo(QPlainTextEdit* memo, int block, int column = 0)
{
    QTextCursor c(memo->document()->findBlockByNumber(block));
    c.setPosition(c.position() + column);
    memo->setTextCursor(c);
}

void Type(QPlainTextEdit* memo, const QString& text)
{
    QTest::keyClicks(memo, text);
}

void Key(QPlainTextEdit* memo, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(memo, key, modifiers);
}

// One edit step: Name labels failures through SCOPED_TRACE, Do performs the edit on the editing
// area, and Patched demands that the page keep the same QTextDocument object.
struct TEdit {
    const char* Name;
    std::function<void(QPlainTextEdit*)> Do;
    bool Patched; // small enough for the page to be patched
};

} // namespace

TEST_F(MainFormTest, LivePreviewAfterEditsShowsWhatAFullRenderShows)
{
    TestForm& f = Start();
    QTemporaryDir dir;
    const QString file = dir.filePath("preview.gde");
    ASSERT_TRUE(testutil::writeFile(file, Guide()));
    f.NextFile = file;
    f.LoadBtn->click();
    ASSERT_TRUE(f.Errors.isEmpty());
    ASSERT_EQ(f.Node()->NodeName, "Main");
    f.resize(900, 700);

    // The edits run in this order on the same text, so each block number counts the lines that
    // earlier edits added or removed.
    const std::vector<TEdit> edits{
        {"typing in a line", [](QPlainTextEdit* m) { MoveTo(m, 1, 5); Type(m, "xyz"); }, true},
        {"a heading made", [](QPlainTextEdit* m) { MoveTo(m, 4, 2); Key(m, Qt::Key_2, Qt::ControlModifier); }, true},
        {"a link target changed",
         [](QPlainTextEdit* m) {
             // The selection ends after "Other"; moving back 5 and selecting 5 forward covers
             // exactly "Other", which typing then replaces with "Main".
             QTextCursor c = m->document()->find("LINK Other");
             c.setPosition(c.selectionEnd() - 5);
             c.setPosition(c.position() + 5, QTextCursor::KeepAnchor);
             m->setTextCursor(c);
             Type(m, "Main");
         },
         true},
        {"a code block opened", [](QPlainTextEdit* m) { MoveTo(m, 16); Type(m, "@CODE"); Key(m, Qt::Key_Return); },
         false},
        {"its end taken away",
         [](QPlainTextEdit* m) {
             // The selection runs from the start of the first @ENDCODE line to the start of the
             // next block, so the line goes with its line break.
             QTextCursor c = m->document()->find("@ENDCODE");
             c.movePosition(QTextCursor::StartOfBlock);
             c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
             c.removeSelectedText();
         },
         false},
        {"centring a line", [](QPlainTextEdit* m) { MoveTo(m, 30, 3); Key(m, Qt::Key_T, Qt::ControlModifier); }, true},
        {"a line split", [](QPlainTextEdit* m) { MoveTo(m, 32, 6); Key(m, Qt::Key_Return); }, true},
        {"two lines joined", [](QPlainTextEdit* m) { MoveTo(m, 40); Key(m, Qt::Key_Backspace); }, true},
        {"bold opened and left open to the end of the node",
         [](QPlainTextEdit* m) {
             QTextCursor end(m->document());
             end.movePosition(QTextCursor::End);
             // Searching backward from the end finds the last "@{r}Right" line, so @{b} typed at
             // its start stays open to the end of the node.
             QTextCursor c = m->document()->find("@{r}Right", end, QTextDocument::FindBackward);
             c.movePosition(QTextCursor::StartOfBlock);
             m->setTextCursor(c);
             Type(m, "@{b}");
         },
         true},
        {"a paste of several lines",
         [](QPlainTextEdit* m) {
             MoveTo(m, 50, 2);
             // A single insert that adds three lines at once.
             m->insertPlainText("new @{i}one\ntwo@{ui}\n@{h3}three\n");
         },
         true},
        {"undo, undo, redo",
         [](QPlainTextEdit* m) {
             // Events are processed between the steps so the preview handles each undo on its own.
             m->undo();
             QApplication::processEvents();
             m->undo();
             QApplication::processEvents();
             m->redo();
         },
         false},
        {"the last line emptied",
         [](QPlainTextEdit* m) {
             // The last block keeps existing, but its text is removed.
             QTextCursor c(m->document()->lastBlock());
             c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
             c.removeSelectedText();
         },
         true},
    };

    TDisplay* page = f.Page();
    bool ran = false;
    // The editor opened at the end of this test is a dialog run in its own event loop (reject
    // closes it), so this zero timer fires inside it; ran proves the checks happened before the
    // click returned.
    QTimer::singleShot(0, [&] {
        auto* v = f.findChild<TViewForm*>();
        ASSERT_NE(v, nullptr);
        // The deleter runs on every exit from the lambda, including the early return an ASSERT
        // makes.
        const std::shared_ptr<void> close(nullptr, [v](void*) { v->reject(); }); // also when a check fails
        QPlainTextEdit* memo = v->Memo;
        // toRawText keeps a paragraph separator between blocks; splitting on it and joining with
        // newlines, behind the node's header, gives the lines the editor should hand on.
        const auto memoLines = [memo] {
            return ("@NODE Main\n" + memo->document()->toRawText().split(QChar::ParagraphSeparator).join(u'\n'))
                .toStdString();
        };
        EXPECT_EQ(v->CurrentLines().join(u'\n').toStdString(), memoLines()); // as opened
        int step = 0;
        for (const TEdit& edit : edits) {
            SCOPED_TRACE(edit.Name);
            // The page's document object is kept so a patched edit can be shown to have left it in
            // place.
            const QTextDocument* before = page->document();
            edit.Do(memo);
            QApplication::processEvents(); // a preview that waits for the keys queued
            // The lines handed on are the editing area's.
            EXPECT_EQ(v->CurrentLines().join(u'\n').toStdString(), memoLines());
            // The page shows the full render of those lines.
            QStringList lines = v->CurrentLines();
            for (QString& l : lines)
                FixHTML(l);
            // The expected HTML comes from the same lines through FixHTML, Parse and ToHTML, on a
            // scratch node that shares the loaded document.
            TNode temp;
            temp.Document = f.Document();
            temp.Parse(lines, false);
            const QString html = f.ToHTML(&temp);
            EXPECT_EQ(page->HTML().toStdString(), html.toStdString());
            if (edit.Patched) {
                EXPECT_EQ(page->document(), before);
            }
            // Every few edits, what the patched page looks like is compared with the page built afresh (which
            // then starts the next run of patches).
            if (++step % 3 == 0 || &edit == &edits.back()) {
                const QStringList patched = Dump(page->document());
                const QImage look = Look(page);
                // Emptying the page first means the same HTML text is not set twice in a row.
                page->SetHTML(QString());
                page->SetHTML(html);
                EXPECT_EQ(patched, Dump(page->document()));
                EXPECT_EQ(look, Look(page));
            }
        }
        ran = true;
    });
    f.NodeEditBtn->click();
    EXPECT_TRUE(ran);
}

// Drives the editor form alone with 400 pseudo-random edits and checks after each one that the
// lines it hands on match its text.
TEST(LivePreview, EditorLinesFollowEveryKindOfChange)
{
    App();
    TViewForm form;
    // One node N of four lines, one of them empty, so edits start around an empty line.
    TDocument doc(QStringList{"@NODE N", "one", "two", "", "four"}, QString());
    bool ran = false;
    QTimer::singleShot(0, [&] {
        const std::shared_ptr<void> close(nullptr, [&form](void*) { form.reject(); }); // also when a check fails
        QPlainTextEdit* memo = form.Memo;
        QTextDocument* text = memo->document();
        const auto expected = [text] {
            return ("@NODE N\n" + text->toRawText().split(QChar::ParagraphSeparator).join(u'\n')).toStdString();
        };
        // Inserts and removals of text with and without line breaks anywhere, and undo and redo, from a fixed
        // start so that every run makes the same changes.
        quint32 seed = 12345;
        // A linear congruential step with a fixed seed; next(below) returns 0 to below-1, and
        // below is raised to at least 1 so an empty text never divides by zero.
        const auto next = [&seed](int below) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 8) % quint32(std::max(below, 1)));
        };
        const QStringList pieces{"x", "\n", "ab\ncd", "\n\n", "@{b}bold@{ub}", "tail\n"};
        for (int step = 0; step < 400; ++step) {
            // characterCount includes the document's final paragraph separator, so one less is the
            // text length and positions 0 to size are valid.
            const int size = text->characterCount() - 1;
            QTextCursor c(text);
            // next(5) chooses an insert for 0 and 1, a removal for 2, undo for 3 and redo for 4.
            switch (next(5)) {
            case 0:
            case 1:
                c.setPosition(next(size + 1));
                c.insertText(pieces[next(int(pieces.size()))]);
                break;
            case 2: {
                const int at = next(size + 1);
                c.setPosition(at);
                // Removes up to 11 characters, clipped at the end of the text.
                c.setPosition(std::min(size, at + next(12)), QTextCursor::KeepAnchor);
                c.removeSelectedText();
                break;
            }
            case 3:
                memo->undo();
                break;
            default:
                memo->redo();
                break;
            }
            // Stops at the first mismatch and prints the step number, so a failing run can be
            // replayed.
            ASSERT_EQ(form.CurrentLines().join(u'\n').toStdString(), expected()) << "step " << step;
        }
        // Cutting all text leaves only the node's header line.
        memo->selectAll();
        memo->cut();
        EXPECT_EQ(form.CurrentLines(), QStringList{"@NODE N"});
        ran = true;
    });
    // Execute opens the form, and the zero timer runs inside it.
    form.Execute(doc.GetNode(u"N"), {});
    EXPECT_TRUE(ran);
}
