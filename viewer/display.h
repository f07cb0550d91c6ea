#pragma once
// The HTML display of the main window: shows the renderer's HTML in a QTextBrowser, serves the pictures of
// the picture store (animating GIFs), reports link clicks and the mouse entering and leaving links, and
// underlines links always or only under the mouse. The page is built from the renderer's HTML subset by
// BuildHTMLDocument (FONT SIZE=n means n points, white space stays as written); the HTML the display was
// given stays available unchanged through HTML().
#include <QColor>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "render/picturestore.h"

struct THTMLBuildStyle;
struct TPageLines;

class QMovie;

class TDisplay : public QTextBrowser, public TPictureStore {
    Q_OBJECT
public:
    explicit TDisplay(QWidget* parent = nullptr);
    ~TDisplay() override;

    // Display(HTML): replaces what the display shows.
    void SetHTML(const QString& html);
    const QString& HTML() const { return FHTML; }

    void SetLinkColor(const QColor& color);
    // True: links are underlined only while the mouse is over them; false: always.
    void SetHoverUnderline(bool hoverOnly);
    // The colour the scroll area is painted in outside the text (the page colour).
    void SetPageColor(const QColor& color);
    QColor PageColor() const { return FPageColor; }

    // The picture store: named pictures the IMG tags take by their SRC.
    void ClearPictures();
    bool HasPicture(const QString& name) const;
    // Data are any picture file the toolkit reads (PNG, GIF, ...); false when they are not a picture.
    bool AddPicture(const QString& name, const QByteArray& data);
    QImage Picture(const QString& name) const;
    // The renderer's view of the store: a picture with its original GIF animates, others show as they are.
    void Clear() override { ClearPictures(); }
    bool Contains(const QString& Name) const override { return HasPicture(Name); }
    void Add(const QString& Name, const TPicture& Picture) override;
    int PictureCount() const { return int(FPictures.size()); }

    // The font the page is built in: the display's font, laid out without shaping.
    QFont PageFont() const;
    // Shows the page in this font from now on, the page shown included.
    void SetPageFont(const QFont& font);
    // The display font's size in points (the renderer sizes the Spectrum font from it).
    int FontPointSize() const;
    // Zoom: the display font at points (the page is drawn again by whoever renders it).
    void SetFontPointSize(int points);

    // Selection: the selected text as plain text, one line of the Guide per line, pictures left out.
    QString SelectedText() const;
    // Moves the end of the selection (Shift+arrows); the selection starts where the text cursor was.
    void ExtendSelection(QTextCursor::MoveOperation op);

    // Find in page: every hit of text is highlighted (drawn over the page, not as extra selections) (none for empty
    // text); the count of hits. The hits are found again whenever the page changes, until the text is cleared.
    int FindText(const QString& text, bool matchCase);
    int HitCount() const { return int(FHits.size()); }
    // The current hit (-1: none yet); its highlight differs and it is scrolled into view.
    int CurrentHit() const { return FCurrentHit; }
    // Goes to the next (or previous) hit, wrapping around; from no current hit the first one from the top of
    // the view (or the last one above it) is taken. -1 without hits.
    int NextHit(bool forward);
    // The document position of hit index.
    int HitPosition(int index) const { return FHits.at(index); }

    // Where the last SetHTML changed a page patched in place (the start of the first line that differs); -1 when
    // the page was built afresh or stayed the same.
    int ChangedPosition() const { return FChangedPosition; }
    // Scrolls a document position into view (to the middle) unless it is in view already.
    void ShowPosition(int position) { ScrollToPosition(position); }

    // Search marks: every occurrence of the words (letter case ignored) is highlighted; kept as words, so they are
    // found again on the page whenever it is built anew (zoom, a new look). An empty list clears them. The position
    // of the first mark, -1 without marks.
    int SetMarks(const QStringList& words);
    int MarkCount() const { return int(FMarks.size()); }

    // Links that lead nowhere: the message for a link target ("" when it leads somewhere); applied at SetHTML.
    using TLinkProblem = std::function<QString(const QString& href)>;
    void SetLinkProblem(TLinkProblem check) { FLinkProblem = std::move(check); }
    QString LinkProblem(const QString& href) const { return FLinkProblem ? FLinkProblem(href) : QString(); }
    // The tool tip of the text at a viewport position (a dangling link's message), "" elsewhere.
    QString ToolTipAt(const QPoint& viewportPos) const;

    // The links of the page in their order: where each lies in the document, its target and its text.
    struct TLink {
        int Start = 0, End = 0;
        QString Href, Text;
    };
    QList<TLink> Links() const;
    // Follows a link as a click on it does (assistive technology's "follow" action).
    void FollowLink(const QString& href) { emit AnchorClicked(href); }
    // The document position of the link the keyboard focus is on (Tab), -1 when none.
    int FocusedLinkStart() const;

signals:
    void AnchorClicked(const QString& anchor);
    void AnchorEnter(const QString& anchor);
    void AnchorExit(const QString& anchor);
    // Ctrl+wheel: steps up (positive) or down.
    void ZoomRequested(int steps);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    struct TShownPicture {
        QImage Image;
        std::shared_ptr<QMovie> Movie; // set for animated pictures
    };
    void OnHighlighted(const QUrl& url);
    void OnClicked(const QUrl& url);
    void UnderlineAnchorAt(const QPoint& viewportPos, const QString& href);
    void SetHovered(const QString& href);
    void UpdateExtraSelections();
    void FindHits();
    void ScrollToPosition(int position);
    // The position of the start of the block at height y of the document.
    int PositionAtHeight(int y) const;
    // Page building (display_update.cpp): the look the page is built with, and patching the lines of the
    // shown page that differ from Before; false when the page must be built afresh.
    THTMLBuildStyle PageStyle() const;
    QString PageStyleKey() const;
    bool PatchPage(const QString& before, const QString& html);
    QString FBuiltStyle; // PageStyleKey() of the shown page
    QHash<QUrl, QImage> ShownPictures() const;
    QHash<QUrl, QImage> FBuiltPictures;            // the picture store when the page was built
    std::shared_ptr<const TPageLines> FShownLines; // the lines of the shown page, when known

    QString FHTML;
    int FChangedPosition = -1;
    QColor FLinkColor{0, 0, 255};
    QColor FPageColor{255, 255, 255};
    bool FHoverUnderline = false;
    QString FHovered;
    QPoint FMousePos{-1, -1}; // last mouse position in the viewport
    QHash<QUrl, TShownPicture> FPictures;
    std::vector<QTextEdit::ExtraSelection> FHover; // the link under the mouse (hover underline)
    QStringList FMarkWords;                        // the search marks, as words
    std::vector<QTextEdit::ExtraSelection> FMarks; // and where they are on the page shown
    void FindMarks();
    QString FFindText;
    QString FPlain; // the page's plain text, made at the first find
    bool FFindCase = false;
    std::vector<int> FHits; // document positions of the hits, in order
    int FCurrentHit = -1;
    int FWheelRest = 0; // Ctrl+wheel angle not yet turned into a step
    TLinkProblem FLinkProblem;
    bool FKeyClick = false;      // a link is being followed by Enter, not by the mouse
    bool FKeyboardFocus = false; // the page has the focus from Tab: its outline shows it
};
