#pragma once
// Turns the body lines of a node into the small HTML subset the display draws. Headless: everything that
// comes from the window (highlight style, colours, display font, display width, picture store) arrives in
// TRenderOptions, so the main window, the command-line tool and the tests share this one renderer.
#include <QByteArray>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct TConfig;
class TPictureStore;
class TNode;

enum class THighlightStyle { FontStyles, Colours };

// The data of the BLOB with that name (looked up ignoring case and surrounding blanks), or nothing.
using TBLOBLookup = std::function<std::optional<QByteArray>(const QString& Name)>;

struct TRenderOptions {
    THighlightStyle Style = THighlightStyle::FontStyles;
    // Colours of the Colours style; null means the global CFG.
    const TConfig* Config = nullptr;
    // Size of the display font in points (its absolute value is used).
    int FontSize = 10;
    // Whether a font family is installed (any letter case). Unset: every font counts as installed, which is
    // what the program sees after it has installed its own fonts at start-up.
    std::function<bool(const QString& Family)> FontInstalled;
    // Width of the display in pixels; wider pictures are scaled down to it. 0: never scale.
    int DisplayWidth = 0;
    // True while the node editor is open: pictures are scaled without filtering, which is faster.
    bool FastScaling = false;
    // Emptied and then filled with the pictures of the image lines; may be null (no pictures kept).
    TPictureStore* Pictures = nullptr;
    // Where image lines find their BLOBs; ToHTML(TNode*) fills it from the node's document when unset.
    TBLOBLookup BLOBs;
    // The Font Styles look's text, page and link colours: black on white with blue links, unless the viewer gives
    // the desktop's own (a dark or high-contrast desktop).
    QRgb PlainText = 0x000000, PlainBackground = 0xFFFFFF, PlainLink = 0x0000FF;
};

// What the display itself must be set to for a page rendered with these options.
struct TDisplayLook {
    QRgb Background;       // colour of the scroll box behind the page
    QRgb Link;             // link colour
    bool UnderlineOnHover; // links underlined only under the mouse
};
TDisplayLook DisplayLook(const TRenderOptions& Options);

// The HTML of a node: the empty string for no node. Trims the node first (the node in memory changes).
QString ToHTML(TNode* N, const TRenderOptions& Options);
// The HTML of a list of body lines.
QString ToHTML(const QStringList& SL, const TRenderOptions& Options);

// Typed <B>, </B>, <b>, </b>, <I>, </I>, <i>, </i> back into Guide codes.
void FixHTML(QString& S);

// The HTML escape of node text.
QString EncodeHTML(const QString& S);
// The Guide style codes inside link text as HTML tags.
QString Tokenize(const QString& S);
// L no-break spaces for L from 1 to 79, otherwise nothing.
QString SPC(int L);
// Length of S without its tags, "&lt;" and "&gt;" counting as one character.
int CharCount(const QString& S);
// 1-based position of the next space between words at or after StartPos (tags skipped); 0 when none.
int NextSpace(const QString& S, int StartPos);
// The centre, right and justify passes and the space clean-up, applied to a whole rendered page.
QString AlignHTML(const QString& HTML);
// "#rrggbb" of a colour.
QString HexColor(QRgb C);
// The point size of heading level 1 to 4 for a display font of BasePoints (the display and the web pages draw
// headings this much taller).
int HeadingPointSize(int Level, int BasePoints);

// Whether the lines use any of the sixteen Spectrum block-graphics characters.
bool UsesBlockGraphics(const QStringList& Text);
// The character the display font must draw for block graphics to show (the first block graphic).
QChar BlockGraphicsProbe();
// Whether showing these lines calls for the missing-graphics-font warning: they use block graphics and the
// font, asked through FontHasGlyph, cannot draw the probe character.
bool GraphicsFontMissing(const QStringList& Text, const std::function<bool(QChar)>& FontHasGlyph);
