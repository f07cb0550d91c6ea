#include "viewer/display.h"

#include "render/htmlbuilder.h"
#include "render/picturestore.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCursor>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

TDisplay::TDisplay(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    document()->setDocumentMargin(8);
    document()->setUndoRedoEnabled(false);
    setMouseTracking(true);

    // Courier New at 13 pixels (10 points) where it exists; otherwise the nearest monospaced font.
    SetPageFont(DisplayFont(10));

    connect(this, qOverload<const QUrl&>(&QTextBrowser::highlighted), this, &TDisplay::OnHighlighted);
    connect(this, &QTextBrowser::anchorClicked, this, &TDisplay::OnClicked);
    SetPageColor(FPageColor);
}

TDisplay::~TDisplay()
{
    ClearPictures();
}

QFont TDisplay::PageFont() const
{
    // Without shaping, as DisplayFont gives it: the font may be another (the editor's), chosen by the user.
    QFont f = font();
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

void TDisplay::SetPageFont(const QFont& font)
{
    setFont(font);
    document()->setDefaultFont(PageFont());
}

int TDisplay::FontPointSize() const
{
    const int pt = font().pointSize();
    return pt > 0 ? pt : qRound(font().pointSizeF());
}

void TDisplay::SetFontPointSize(int points)
{
    QFont f = font();
    f.setPointSize(points);
    SetPageFont(f);
}

void TDisplay::SetHTML(const QString& html)
{
    const QString before = FHTML;
    FHTML = html;
    FPlain = QString();
    FChangedPosition = -1;
    SetHovered(QString());
    FHover.clear();
    // Extra selections hold cursors into the page: the view lets go of them while that page still exists, and
    // the marks are found again on the new one.
    FMarks.clear();
    UpdateExtraSelections();
    if (PatchPage(before, html)) {
        FindHits();
        FindMarks();
        return;
    }
    // A fresh document, filled before the view sees it, so that nothing is laid out twice.
    auto* doc = new QTextDocument(this);
    doc->setUndoRedoEnabled(false);
    doc->setDocumentMargin(8);
    doc->setDefaultFont(PageFont());
    // Guide text runs left to right; said once here, the layout need not look through every block for its
    // direction each time a patched page is laid out again.
    QTextOption option = doc->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    doc->setDefaultTextOption(option);
    BuildHTMLDocument(doc, html, PageStyle());
    FBuiltStyle = PageStyleKey();
    FBuiltPictures = ShownPictures();
    // The view deletes a document it made itself; the ones made here are deleted here.
    QTextDocument* old = document();
    const bool ours = old && old->parent() == this;
    setDocument(doc);
    if (ours)
        old->deleteLater();
    FindHits();
    FindMarks();
}

int TDisplay::SetMarks(const QStringList& words)
{
    FMarkWords = words;
    FMarkWords.removeAll(QString());
    FindMarks();
    int first = -1;
    for (const QTextEdit::ExtraSelection& s : FMarks)
        if (first < 0 || s.cursor.selectionStart() < first)
            first = s.cursor.selectionStart();
    return first;
}

void TDisplay::FindMarks()
{
    FMarks.clear();
    QTextDocument* doc = document();
    for (const QString& w : std::as_const(FMarkWords))
        for (QTextCursor c = doc->find(w); !c.isNull(); c = doc->find(w, c)) {
            QTextEdit::ExtraSelection s;
            s.cursor = c;
            s.format.setBackground(QColor(255, 230, 0));
            s.format.setForeground(Qt::black);
            FMarks.push_back(s);
        }
    UpdateExtraSelections();
}

QString TDisplay::SelectedText() const
{
    QString text = textCursor().selection().toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    text.replace(QChar::Nbsp, u' ');
    return text;
}

QMimeData* TDisplay::createMimeDataFromSelection() const
{
    // Plain text only: the page's fonts and colours are the viewer's, not the Guide's.
    auto* data = new QMimeData;
    data->setText(SelectedText());
    return data;
}

void TDisplay::ExtendSelection(QTextCursor::MoveOperation op)
{
    QTextCursor c = textCursor();
    if (!c.hasSelection() && !viewport()->rect().contains(cursorRect(c).center()))
        c = cursorForPosition(QPoint(0, 0)); // a caret out of sight starts at the top of the view
    c.movePosition(op, QTextCursor::KeepAnchor);
    setTextCursor(c);
    ensureCursorVisible();
}

int TDisplay::FindText(const QString& text, bool matchCase)
{
    FFindText = text;
    FFindCase = matchCase;
    FindHits();
    return HitCount();
}

void TDisplay::FindHits()
{
    FHits.clear();
    FCurrentHit = -1;
    if (!FFindText.isEmpty()) {
        // The plain text has one character for each document position (blocks end in one separator); it is
        // made once per page.
        if (FPlain.isNull())
            FPlain = document()->toPlainText();
        const Qt::CaseSensitivity cs = FFindCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
        QString needle = FFindText;
        needle.replace(QChar::Nbsp, u' ');
        for (qsizetype at = FPlain.indexOf(needle, 0, cs); at >= 0; at = FPlain.indexOf(needle, at + needle.size(), cs))
            FHits.push_back(int(at));
    }
    viewport()->update();
}

int TDisplay::PositionAtHeight(int y) const
{
    // Blocks lie one below the other: a binary search over them instead of the layout's walk through all.
    const QTextDocument* doc = document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    int lo = 0, hi = doc->blockCount() - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (layout->blockBoundingRect(doc->findBlockByNumber(mid)).top() <= y)
            lo = mid;
        else
            hi = mid - 1;
    }
    return doc->findBlockByNumber(lo).position();
}

int TDisplay::NextHit(bool forward)
{
    if (FHits.empty())
        return -1;
    const int n = HitCount();
    if (FCurrentHit >= 0) {
        FCurrentHit = (FCurrentHit + (forward ? 1 : n - 1)) % n;
    } else {
        const int top = PositionAtHeight(verticalScrollBar()->value());
        const auto it = std::lower_bound(FHits.begin(), FHits.end(), top);
        const int first = int(it - FHits.begin());
        FCurrentHit = forward ? (first < n ? first : 0) : (first > 0 ? first - 1 : n - 1);
    }
    ScrollToPosition(FHits[size_t(FCurrentHit)]);
    viewport()->update();
    return FCurrentHit;
}

void TDisplay::ScrollToPosition(int position)
{
    QTextCursor c(document());
    c.setPosition(position);
    const QRect r = cursorRect(c);
    const QRect view = viewport()->rect();
    if (r.top() >= 0 && r.bottom() < view.height())
        return;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + r.center().y() - view.height() / 2);
}

void TDisplay::UpdateExtraSelections()
{
    QList<QTextEdit::ExtraSelection> all(FMarks.begin(), FMarks.end());
    all.append(QList<QTextEdit::ExtraSelection>(FHover.begin(), FHover.end()));
    setExtraSelections(all);
}

void TDisplay::paintEvent(QPaintEvent* event)
{
    QTextBrowser::paintEvent(event);
    if (FKeyboardFocus && hasFocus()) {
        // Focus from the keyboard shows as an outline round the page (the link Tab is on has its dotted frame).
        QPainter p(viewport());
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
    }
    if (FHits.empty())
        return;
    // Only the hits in view are drawn, over the text in see-through colours; a page may hold tens of thousands.
    const int length = int(FFindText.size());
    const int top = PositionAtHeight(verticalScrollBar()->value());
    const int bottom = PositionAtHeight(verticalScrollBar()->value() + viewport()->height());
    const int lastBlockEnd = document()->findBlock(bottom).position() + document()->findBlock(bottom).length();
    QPainter p(viewport());
    const QColor hit(255, 210, 0, 110), current(255, 120, 0, 150);
    QTextCursor c(document());
    for (auto it = std::lower_bound(FHits.begin(), FHits.end(), top - length); it != FHits.end() && *it <= lastBlockEnd;
         ++it) {
        c.setPosition(*it);
        const QRect a = cursorRect(c);
        c.setPosition(*it + length);
        const QRect b = cursorRect(c);
        const QColor& colour = int(it - FHits.begin()) == FCurrentHit ? current : hit;
        if (a.top() == b.top())
            p.fillRect(QRect(QPoint(a.left(), a.top()), QPoint(b.left(), a.bottom())), colour);
        else // a hit broken over two screen lines: its start to the end of the first
            p.fillRect(QRect(QPoint(a.left(), a.top()), QPoint(viewport()->width(), a.bottom())), colour);
    }
}

QString TDisplay::ToolTipAt(const QPoint& viewportPos) const
{
    const QString href = anchorAt(viewportPos);
    return href.isEmpty() ? QString() : LinkProblem(href);
}

bool TDisplay::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = ToolTipAt(viewport()->mapFrom(this, help->pos()));
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QTextBrowser::event(event);
}

void TDisplay::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QTextBrowser::wheelEvent(event);
        return;
    }
    // Ctrl+wheel zooms in whole steps (one notch is 120), whoever renders the page does the rest.
    FWheelRest += event->angleDelta().y();
    const int steps = FWheelRest / 120;
    FWheelRest -= steps * 120;
    if (steps != 0)
        emit ZoomRequested(steps);
    event->accept();
}

void TDisplay::SetLinkColor(const QColor& color)
{
    FLinkColor = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Link, color);
    setPalette(pal);
}

void TDisplay::SetHoverUnderline(bool hoverOnly)
{
    FHoverUnderline = hoverOnly;
}

void TDisplay::SetPageColor(const QColor& color)
{
    FPageColor = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color);
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
}

void TDisplay::ClearPictures()
{
    for (auto& picture : FPictures)
        if (picture.Movie)
            picture.Movie->stop();
    FPictures.clear();
}

bool TDisplay::HasPicture(const QString& name) const
{
    return FPictures.contains(QUrl(name));
}

QImage TDisplay::Picture(const QString& name) const
{
    return FPictures.value(QUrl(name)).Image;
}

bool TDisplay::AddPicture(const QString& name, const QByteArray& data)
{
    const QUrl url(name);
    TShownPicture picture;
    if (data.startsWith("GIF8")) {
        auto buffer = new QBuffer();
        buffer->setData(data);
        auto movie = std::make_shared<QMovie>(buffer);
        buffer->setParent(movie.get());
        if (movie->isValid() && movie->frameCount() != 1) {
            movie->jumpToFrame(0);
            picture.Image = movie->currentImage();
            picture.Movie = movie;
            connect(movie.get(), &QMovie::frameChanged, this, [this, url](int) {
                auto it = FPictures.find(url);
                if (it == FPictures.end() || !it->Movie)
                    return;
                it->Image = it->Movie->currentImage();
                document()->addResource(QTextDocument::ImageResource, url, it->Image);
                viewport()->update();
            });
        }
    }
    if (picture.Image.isNull() && !LoadPictureImage(picture.Image, data))
        return false;
    FPictures.insert(url, picture);
    if (picture.Movie)
        picture.Movie->start();
    return true;
}

void TDisplay::Add(const QString& Name, const TPicture& Picture)
{
    if (!Picture.Gif.isEmpty() && AddPicture(Name, Picture.Gif))
        return;
    if (Picture.Image.isNull())
        return;
    TShownPicture shown;
    shown.Image = Picture.Image;
    FPictures.insert(QUrl(Name), shown);
}

QVariant TDisplay::loadResource(int type, const QUrl& name)
{
    if (type == QTextDocument::ImageResource) {
        auto it = FPictures.constFind(name);
        if (it != FPictures.constEnd())
            return it->Image;
        return QImage(); // never fetch anything from outside the picture store
    }
    return QVariant();
}

QList<TDisplay::TLink> TDisplay::Links() const
{
    QList<TLink> links;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            if (!f.isAnchor() || f.anchorHref().isEmpty())
                continue;
            // A link in bold and plain parts is one link.
            if (!links.isEmpty() && links.last().End == frag.position() && links.last().Href == f.anchorHref()) {
                links.last().End += frag.length();
                links.last().Text += frag.text();
                continue;
            }
            links.append({frag.position(), frag.position() + frag.length(), f.anchorHref(), frag.text()});
        }
    for (TLink& l : links)
        l.Text = l.Text.trimmed();
    return links;
}

int TDisplay::FocusedLinkStart() const
{
    const QTextCursor c = textCursor();
    if (!c.hasSelection())
        return -1;
    QTextCursor at(document());
    at.setPosition(c.selectionStart() + 1);
    return at.charFormat().isAnchor() ? c.selectionStart() : -1;
}

void TDisplay::keyPressEvent(QKeyEvent* event)
{
    // Enter on the link Tab went to follows that link, wherever the mouse is.
    FKeyClick = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QTextBrowser::keyPressEvent(event);
    FKeyClick = false;
    if (FKeyboardFocus)
        viewport()->update();
}

bool TDisplay::focusNextPrevChild(bool next)
{
    // Tab within the page (from link to link) is keyboard focus as well.
    FKeyboardFocus = true;
    viewport()->update();
    return QTextBrowser::focusNextPrevChild(next);
}

void TDisplay::focusInEvent(QFocusEvent* event)
{
    FKeyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QTextBrowser::focusInEvent(event);
    viewport()->update();
}

void TDisplay::focusOutEvent(QFocusEvent* event)
{
    QTextBrowser::focusOutEvent(event);
    viewport()->update();
}

void TDisplay::OnClicked(const QUrl& url)
{
    // The anchor text exactly as written in the HTML, not as re-encoded by QUrl.
    QString href = FKeyClick ? QString() : anchorAt(FMousePos);
    if (href.isEmpty() && FKeyClick && FocusedLinkStart() >= 0) {
        QTextCursor at(document());
        at.setPosition(FocusedLinkStart() + 1);
        href = at.charFormat().anchorHref();
    }
    if (href.isEmpty())
        href = textCursor().charFormat().anchorHref();
    if (href.isEmpty())
        href = url.toString(QUrl::FullyDecoded);
    emit AnchorClicked(href);
}

void TDisplay::OnHighlighted(const QUrl& url)
{
    if (url.isEmpty()) {
        SetHovered(QString());
        return;
    }
    const QPoint pos = FMousePos;
    QString href = anchorAt(pos);
    if (href.isEmpty())
        href = url.toString(QUrl::FullyDecoded);
    SetHovered(href);
    if (FHoverUnderline)
        UnderlineAnchorAt(pos, href);
}

void TDisplay::SetHovered(const QString& href)
{
    if (href == FHovered)
        return;
    const QString old = FHovered;
    FHovered = href;
    if (!old.isEmpty()) {
        if (!FHover.empty()) {
            FHover.clear();
            UpdateExtraSelections();
        }
        emit AnchorExit(old);
    }
    if (!href.isEmpty())
        emit AnchorEnter(href);
}

void TDisplay::mouseMoveEvent(QMouseEvent* event)
{
    FMousePos = event->position().toPoint();
    QTextBrowser::mouseMoveEvent(event);
}

void TDisplay::mousePressEvent(QMouseEvent* event)
{
    FMousePos = event->position().toPoint();
    FKeyboardFocus = false;
    QTextBrowser::mousePressEvent(event);
}

void TDisplay::mouseReleaseEvent(QMouseEvent* event)
{
    FMousePos = event->position().toPoint();
    QTextBrowser::mouseReleaseEvent(event);
}

void TDisplay::leaveEvent(QEvent* event)
{
    SetHovered(QString());
    QTextBrowser::leaveEvent(event);
}

void TDisplay::UnderlineAnchorAt(const QPoint& viewportPos, const QString& href)
{
    const int pos = cursorForPosition(viewportPos).position();
    const QTextBlock block = document()->findBlock(pos);
    int start = -1, end = -1;
    // The link may be split into several fragments (bold or italic parts): take the run of fragments with
    // this target that holds the position.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        const bool isLink = frag.charFormat().isAnchor() && frag.charFormat().anchorHref() == href;
        if (!isLink) {
            if (start >= 0 && pos >= start && pos <= end)
                break;
            start = end = -1;
            continue;
        }
        if (start < 0)
            start = frag.position();
        end = frag.position() + frag.length();
    }
    if (start < 0 || pos < start || pos > end)
        return;
    if (!LinkProblem(href).isEmpty())
        return; // a link that leads nowhere keeps its dotted underline
    QTextEdit::ExtraSelection sel;
    sel.cursor = QTextCursor(document());
    sel.cursor.setPosition(start);
    sel.cursor.setPosition(end, QTextCursor::KeepAnchor);
    sel.format.setFontUnderline(true);
    FHover = {sel};
    UpdateExtraSelections();
}
