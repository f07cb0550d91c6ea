#pragma once
// Builds a text document straight from the small HTML subset of the renderer (BODY, FONT with COLOR, FACE and
// SIZE in points, B, I, H1 to H4, A with HREF, IMG with SRC, BR and the entities), without the browser's general
// HTML import, which is far too slow for nodes of tens of thousands of lines. White space is kept as written;
// each BR starts a new block; line ends in the source are ignored. Unknown tags are skipped, closing tags close
// the most recent tag of their name, and whatever is still open at the end simply ends. Every character takes
// one column of the display font, whatever its style, size or font (headings and the Spectrum font are
// condensed or spaced to it), so that a line of 80 characters fills the 80-column page and centring lines up.
#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <vector>

#include "render/render.h" // HeadingPointSize

class QTextCursor;
class QTextDocument;

struct THTMLBuildStyle {
    QFont Font;                 // the display font
    QColor Link{0, 0, 255};     // link colour
    bool UnderlineLinks = true; // false: links are underlined only under the mouse (by the display)
    // The message for a link that leads nowhere ("" for a good one): such links are grey with a dotted
    // underline and carry the message as their tool tip. Unset: every link is good.
    std::function<QString(const QString& href)> LinkProblem;
    // http:// and https:// addresses in the text become links to themselves.
    bool WebLinks = false;
    // Where a link of the page leads in the built document (unset: its HREF as written). A link mapped to ""
    // keeps its look but leads nowhere (a printed page whose target is not printed with it).
    std::function<QString(const QString& href)> LinkHref;
};

// The name of a tag from the text between its angle brackets, and whether it closes ("/B" is a closing B).
struct THTMLTagName {
    QStringView Name;
    bool Closing = false;
};
THTMLTagName HTMLTagName(QStringView Tag);

// The display font at Points: Courier New where it exists, otherwise the nearest monospaced font.
QFont DisplayFont(int Points);

// Fills Doc (emptied first) from HTML. Returns the page colour given by BODY BGCOLOR, or an invalid colour.
QColor BuildHTMLDocument(QTextDocument* Doc, const QString& HTML, const THTMLBuildStyle& Style);
// The same at Cursor, in what the document holds already, with no tag open at the start.
QColor InsertHTML(QTextCursor& Cursor, const QString& HTML, const THTMLBuildStyle& Style);

// A run of whole lines of a page's HTML (each BR ends one), so that a page of tens of thousands of lines can be
// built and laid out a piece at a time. Open is the opening tags still open where the run starts: InsertHTML of
// Open + "<BR>" + the run gives one empty block and then the run's lines exactly as the whole page has them.
// The run's text reaches to OverlapTo, one line further than its own lines, so that the distance from its last
// line to the next one can be measured.
struct THTMLSlice {
    qsizetype From = 0, OverlapTo = 0;
    int FirstLine = 0, Lines = 0;
    QString Open;
    // The HTML to build, from the page's.
    QString Text(const QString& HTML) const;
};
// The page cut into runs of LinesPerSlice lines (the last one takes the rest); one run for a short page.
std::vector<THTMLSlice> SliceHTML(const QString& HTML, int LinesPerSlice);
