#pragma once
// The node editor's text, without the window: taking a node text apart into its name, its three links and the
// lines of the editing area; putting it together again as the editor's result; the lines the live preview is
// given; the link lists' entries; the name box's character filter; the picture line.
#include <QString>
#include <QStringList>
#include <optional>

class TDocument;

// Spaces where a file has underscores, and back.
QString DecodeName(QString s);
QString EncodeName(QString s);

// The lines of a text whose lines end with CR LF, CR or LF (a line break after the last line adds no line).
QStringList SplitTextLines(const QString& s);

// A node text taken apart for the editor. A link is set when the text had its line; its value then has
// underscores turned into spaces.
struct TNodeText {
    QString Name;
    std::optional<QString> Next, Prev, TOC;
    QStringList Lines; // the lines of the editing area, "@(" shown as the copyright sign
};
// Takes s apart as the editor shows it. In HTML mode only "@(" becomes the copyright sign.
TNodeText SplitNodeText(const QString& s, bool isHTML);

// The lines the live preview gets in node mode: "@NODE name" when the trimmed name is not empty, the link
// lines whose value is not empty (the caller passes "" for a list on "<None>" or without a selection), then
// the lines of the editing area.
QStringList ChangeLines(const QString& name, const QString& next, const QString& prev, const QString& toc,
                        const QStringList& memoLines);

// The editor's result in node mode: "@NODE", "@NEXT", "@PREV", "@TOC" lines for the values that are not
// empty (trimmed, spaces turned into underscores), then every line of the editing area, each line ended by
// CR LF.
QString NodeResultText(const QString& name, const QString& next, const QString& prev, const QString& toc,
                       const QStringList& memoLines);
// Every line ended by CR LF.
QString JoinTextLines(const QStringList& lines);

// The entries of a link list: "<None>", then the trimmed name of every node, sorted without regard to case.
QStringList LinkEntries(const TDocument* doc);
// Index of the first entry equal to value without regard to letter case, -1 when there is none.
int FindEntry(const QStringList& entries, const QString& value);

// Whether a character typed into the name box is taken: Ctrl+A, Ctrl+C, Backspace and Ctrl+V, and the
// characters allowed in node names.
bool NameCharAccepted(QChar c);

// The sixteen block graphics as the editor shows them (Spectrum codes 128 to 143).
QChar BlockGraphic(int code);
bool HasBlockGraphics(const QString& text);
// Which quadrants of the block graphic of code 128 + b are filled.
struct TQuadrants {
    bool TopLeft, TopRight, BottomLeft, BottomRight;
};
TQuadrants BlockQuadrants(int b);

// Inserts the picture line of the BLOB name at the start of the caret's line (text with CR LF line breaks,
// caret an offset into it). Returns the new text; lineStart is where the inserted line begins.
QString InsertPictureLine(const QString& text, int caret, const QString& name, int& lineStart);
