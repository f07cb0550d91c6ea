#pragma once
// What the text engine needs of an editing area. The node editor window binds its QPlainTextEdit to this;
// the tests use TMemoryEditor below.
//
// Text model: the whole content as one string in which every line, the last one included, is followed by CR LF.
// Offsets count characters from 0 with a CR LF counting as two, so a binding over a widget that keeps one
// character per line break has to translate offsets both ways.
#include <QString>
#include <QStringList>

class TEditorInterface {
public:
    virtual ~TEditorInterface() = default;

    // The whole text, each line followed by CR LF ("" for an empty editing area).
    virtual QString Text() const = 0;
    // Puts the text back as one change (the editing area's change handler runs). A lone CR or LF ends a line
    // just like CR LF. Where the caret and the view end up is the editing area's business; the engine places the
    // caret itself wherever that matters.
    virtual void SetText(const QString& text) = 0;

    virtual int SelStart() const = 0;
    virtual int SelLength() const = 0;
    // Index (from 0) of the line holding the caret.
    virtual int CaretLine() const = 0;
    // Index of the first visible line.
    virtual int TopLine() const = 0;
    virtual void SetTopLine(int line) = 0;

    // Selects length characters from start and leaves the caret at start + length. Runs no change handler.
    virtual void Select(int start, int length) = 0;
    // Runs the editing area's change handler (the live preview).
    virtual void Changed() = 0;
    // Gives the editing area the keyboard focus.
    virtual void SetFocus() = 0;
};

// A plain in-memory editing area that behaves like a freshly filled edit control whenever its text is set:
// caret and selection go to the start and the view to the first line.
class TMemoryEditor : public TEditorInterface {
public:
    TMemoryEditor() = default;
    explicit TMemoryEditor(const QString& text) { SetText(text); }

    QString Text() const override { return FText; }
    void SetText(const QString& text) override;
    int SelStart() const override { return FSelStart; }
    int SelLength() const override { return FSelLength; }
    int CaretLine() const override;
    int TopLine() const override { return FTopLine; }
    void SetTopLine(int line) override { FTopLine = line; }
    void Select(int start, int length) override;
    void Changed() override { ++ChangeCount; }
    void SetFocus() override { ++FocusCount; }

    // Text() split into its lines (without their line breaks).
    QStringList Lines() const;
    // Offset of the caret: the end of the selection.
    int CaretPos() const { return FSelStart + FSelLength; }

    // How often the change handler ran (setting the text counts) and the focus was asked for.
    int ChangeCount = 0;
    int FocusCount = 0;

private:
    QString FText;
    int FSelStart = 0;
    int FSelLength = 0;
    int FTopLine = 0;
};
