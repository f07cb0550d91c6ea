#include "viewer/display.h"

#include "viewer/htmlbuilder.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCursor>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QMovie>
#include <QScrollBar>
#include <QTextBlock>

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
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Source Code Pro"),
                      QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                      QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(10);
    setFont(font);
    document()->setDefaultFont(font);

    connect(this, qOverload<const QUrl&>(&QTextBrowser::highlighted), this, &TDisplay::OnHighlighted);
    connect(this, &QTextBrowser::anchorClicked, this, &TDisplay::OnClicked);
    SetPageColor(FPageColor);
}

TDisplay::~TDisplay()
{
    ClearPictures();
}

int TDisplay::FontPointSize() const
{
    const int pt = font().pointSize();
    return pt > 0 ? pt : qRound(font().pointSizeF());
}

void TDisplay::SetHTML(const QString& html)
{
    const QString before = FHTML;
    FHTML = html;
    SetHovered(QString());
    setExtraSelections({});
    if (PatchPage(before, html))
        return;
    // A fresh document, filled before the view sees it, so that nothing is laid out twice.
    auto* doc = new QTextDocument(this);
    doc->setUndoRedoEnabled(false);
    doc->setDocumentMargin(8);
    doc->setDefaultFont(font());
    BuildHTMLDocument(doc, html, PageStyle());
    FBuiltStyle = PageStyleKey();
    FBuiltPictures = ShownPictures();
    // The view deletes a document it made itself; the ones made here are deleted here.
    QTextDocument* old = document();
    const bool ours = old && old->parent() == this;
    setDocument(doc);
    if (ours)
        old->deleteLater();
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
    if (picture.Image.isNull() && !picture.Image.loadFromData(data))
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

void TDisplay::OnClicked(const QUrl& url)
{
    // The anchor text exactly as written in the HTML, not as re-encoded by QUrl.
    QString href = anchorAt(FMousePos);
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
        setExtraSelections({});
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
    QTextEdit::ExtraSelection sel;
    sel.cursor = QTextCursor(document());
    sel.cursor.setPosition(start);
    sel.cursor.setPosition(end, QTextCursor::KeepAnchor);
    sel.format.setFontUnderline(true);
    setExtraSelections({sel});
}
