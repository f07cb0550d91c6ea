#pragma once
// The text operations of the node editor: re-flowing a paragraph to the 80 columns of the Next's text screen,
// tagging lines with alignment and heading codes, bold and italic spans, and links. Every operation reads the
// whole text of the editing area, rebuilds it and writes it back in one assignment.
#include "editor/editorinterface.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <functional>

class TDocument;

// Working texts of the re-flow. Off by default; QT_LOGGING_RULES="tarnbrook.editor.reflow.debug=true" shows them.
Q_DECLARE_LOGGING_CATEGORY(lcReflow)

// Visible width of a Guide line.
inline constexpr int LineWidth = 80;

// True for a line that starts with "@" but not with "@{R}", "@{C}", "@{J}" (any case) or "@@".
bool StartsWithNodeDirective(const QString& s);
// True when s starts with "@{B}", "@{I}", "@{UB}" or "@{UI}" (any case).
bool StartsWithStyleDirective(const QString& s);

// The pieces of the re-flow, open for tests.
// Takes the next word of t from pos on and moves pos past it (and past the spaces that follow it).
QString GetWord(const QString& t, qsizetype& pos);
// Merges spans of format x ('B' or 'I') separated only by up to five spaces and removes empty ones.
void TidyUp(QString& r, QChar x);

// The refusal sound. Tests and the windowing layer replace it; the headless default is silent.
using TBeepHandler = std::function<void()>;
void SystemBeep();
// Installs handler (an empty one restores the silent default) and returns the one it replaces.
TBeepHandler SetBeepHandler(TBeepHandler handler);

// The questions of Anchor, answered by the caller (the window passes its message boxes).
struct TAnchorPrompts {
    // A box with one button per entry of buttons: the index of the chosen button, or -1 when the box was closed.
    std::function<int(const QString& caption, const QString& message, const QStringList& buttons)> AskButtons;
    // A prompt with a drop-down list that takes only an entry of values: true on OK with value set.
    std::function<bool(const QString& caption, const QString& prompt, QString& value, const QStringList& values)>
        AskList;
    // Tells the user why the selection cannot become a link (after the beep); may be empty.
    std::function<void(const QString& message)> Refused;
};

// Why a selection with a double quote or a line break cannot become a link: its link code would not read back.
inline const QString AnchorRefusal = QStringLiteral("The text of a link cannot hold a double quote or a line break.");

class TTextEngine {
public:
    explicit TTextEngine(TEditorInterface& editor) : FEditor(editor) {}

    // The caret's paragraph, its last line break included; false on a blank or directive caret line.
    bool GetParagraph(int& start, int& len) const;
    // The whole lines touched by the selection (or the caret line), the last line break included.
    bool GetMarkedLines(int& start, int& len) const;
    // The selection, start counted from 1; false with start 0 when nothing is selected.
    bool GetMarkedText(int& start, int& len) const;

    // Re-flows the caret's paragraph.
    void Wrap();
    // The re-flow of Wrap on its own: the lines of paragraph (separated by CR LF or lone CRs) as running text
    // broken into lines of at most width visible characters, each followed by CR LF, with bold and italic
    // carried over line breaks and the paragraph's alignment code kept. Converters lay out text with it.
    static QString Reflow(const QString& paragraph, int width = LineWidth);
    // Tags the marked lines with "@{c}", "@{r}" or "@{j}" (token 'C', 'R' or 'J').
    void Justify(QChar token);
    // Tags the marked lines with the heading code of level tag (1 to 4).
    void HeaderBtnClick(int tag);
    // A menu item captioned "Mark Header n": the last character of the caption is the level.
    void HeaderItemClick(const QString& caption);
    // Surrounds the selection with bold (token 'B') or italic ('I') codes.
    void Mark(QChar token);
    // Turns the selection into a link to one of nodeNames.
    void Anchor(const QStringList& nodeNames, const TAnchorPrompts& prompts);
    // The same with the names of every node of doc, in the order its node map yields them.
    void Anchor(const TDocument& doc, const TAnchorPrompts& prompts);
    // Selects selLength characters from caretPos, caret at the end, then runs the change handler.
    void MoveTo(int caretPos, int selLength);

    // Removes the code t from the run of codes at the start of s.
    static void Strip(QString& s, const QString& t);
    // Number of characters the viewer shows for s: "@@" is one, an inline code shows only its quoted text.
    // (A member, so that it cannot be mistaken for the renderer's count of characters outside HTML tags.)
    static int CharCount(const QString& s);

private:
    void TagLines(const QString& code, const QStringList& replaced, bool placeCaret);

    TEditorInterface& FEditor;
};
