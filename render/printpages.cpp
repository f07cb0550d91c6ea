#include "render/printpages.h"

#include "core/document.h"
#include "core/readingorder.h"
#include "render/config.h"
#include "render/htmlbuilder.h"
#include "render/picturestore.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageRanges>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString NodeHrefPrefix = QStringLiteral("#node-");

// One line of a node as laid out: where it lies in the node's text document and where it goes on paper.
struct TPrintLine {
    qreal Height = 0;  // the line's own height
    qreal Advance = 0; // from its top to the top of the next line of the node
    int Page = 0;
    qreal Top = 0; // in the page's body
};

struct TPrintNode {
    std::vector<TPrintLine> Lines;
    std::vector<THTMLSlice> Slices;
    std::vector<size_t> SliceEnds; // for each slice, the end of its lines in Lines (a line of text can wrap)
    int TitlePage = 0;             // where the node's name is printed (with titles)
    qreal TitleTop = 0;
    TPrintPlace Start;
};

// Text of the page frame, laid out as the nodes' text is (at the screen's resolution, in the units the painter is
// scaled from), so that its size keeps to theirs.
void DrawLine(QPainter& p, const QString& text, const QFont& font, const QRectF& box, Qt::Alignment align)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid())
        return;
    line.setLineWidth(1e6);
    layout.endLayout();
    const qreal width = line.naturalTextWidth();
    qreal x = box.left();
    if (align & Qt::AlignRight)
        x = box.right() - width;
    else if (align & Qt::AlignHCenter)
        x = box.left() + (box.width() - width) / 2;
    layout.draw(&p, QPointF(x, box.top() + (box.height() - line.height()) / 2));
}

qreal LineHeight(const QFont& font)
{
    QTextLayout layout(QStringLiteral("X"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line.height();
}

class TPrintJob {
public:
    TPrintJob(QPagedPaintDevice& Device, TDocument& Doc, const QList<TNode*>& Nodes, const TPrintOptions& Options)
        : Dev(Device), D(Doc), N(Nodes), O(Options), Colours(Options.Config ? *Options.Config : CFG)
    {
        Font = DisplayFont(10);
        if (!O.FontFamilies.isEmpty())
            Font.setFamilies(O.FontFamilies);
        Column = QFontMetricsF(Font).horizontalAdvance(QLatin1Char(' '));
        TextWidth = 80 * Column;
        Scale = Dev.width() / TextWidth;
        Small.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                           QStringLiteral("Helvetica")});
        Small.setStyleHint(QFont::SansSerif);
        Small.setPointSizeF(7.5);
        TitleFont = Small;
        TitleFont.setPointSizeF(12);
        TitleFont.setBold(true);
        const qreal small = LineHeight(Small);
        HeaderHeight = 2.2 * small;
        FooterHeight = 2.2 * small;
        TitleHeight = 1.9 * LineHeight(TitleFont);
        TitleGap = 1.5 * LineHeight(Font);
        BodyHeight = Dev.height() / Scale - HeaderHeight - FooterHeight;
        if (!(BodyHeight > 0) || !(Scale > 0))
            throw EPrintError(QStringLiteral("The paper has no room to print on"));
        R.Style = O.Style;
        R.Config = &Colours;
        R.FontSize = 10;
        R.DisplayWidth = int(TextWidth);
        R.Pictures = &Store;
        Look = DisplayLook(R);
        for (int k = 0; k < N.size(); ++k)
            Index.insert(N[k], k);
        GuideName = D.Title.trimmed();
        if (GuideName.isEmpty())
            GuideName = D.FileName.isEmpty() ? QStringLiteral("untitled") : QFileInfo(D.FileName).fileName();
    }

    TPrintResult Run()
    {
        Paginate();
        QPainter p;
        if (!p.begin(&Dev))
            throw EPrintError(QStringLiteral("Cannot print: the printer or file could not be opened"));
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(Scale, Scale);
        // The pages asked for in the print dialog (all when none are).
        const QPageRanges ranges = Dev.pageRanges();
        const QList<QPageRanges::Range> rangeList = ranges.toRangeList();
        int page = -1, printed = 0;
        bool shown = false; // the page is printed
        for (int k = 0; k < N.size(); ++k) {
            const TPrintNode& pn = Pages[size_t(k)];
            auto to = [&](int target) {
                while (page < target) {
                    ++page;
                    Report(0.5 + 0.5 * page / TotalPages);
                    shown = ranges.isEmpty() || ranges.contains(page + 1);
                    if (!shown)
                        continue;
                    if (printed > 0 && !Dev.newPage())
                        throw EPrintError(QStringLiteral("Cannot print: the printer did not take a new page"));
                    ++printed;
                    PageFrame(p, page, N[k]);
                }
            };
            if (O.NodeTitles) {
                to(pn.TitlePage);
                if (shown)
                    DrawTitle(p, N[k], pn.TitleTop);
            }
            const int last = pn.Lines.empty() ? pn.Start.Page : pn.Lines.back().Page;
            if (!ranges.isEmpty() &&
                std::none_of(rangeList.cbegin(), rangeList.cend(), [&](const QPageRanges::Range& r) {
                    return r.from <= last + 1 && r.to >= pn.Start.Page + 1;
                })) {
                to(last); // none of the node's pages is printed: no need to build it
                continue;
            }
            if (pn.Lines.empty()) {
                to(pn.Start.Page);
                continue;
            }
            // The first node was laid out once already, while the pages were counted.
            std::unique_ptr<QTextDocument> first = k == 0 && First ? std::move(First) : nullptr;
            const QString html = first ? QString() : ToHTML(N[k], R);
            size_t i = 0;
            for (size_t s = 0; s < pn.Slices.size(); ++s) {
                const THTMLSlice& slice = pn.Slices[s];
                if (i >= pn.Lines.size())
                    break;
                const size_t end = std::min(pn.Lines.size(), pn.SliceEnds[s]);
                if (!ranges.isEmpty() && end > i) {
                    // A slice none of whose pages is printed is passed over without being built.
                    const int from = pn.Lines[i].Page, upto = pn.Lines[end - 1].Page;
                    if (std::none_of(rangeList.cbegin(), rangeList.cend(), [&](const QPageRanges::Range& r) {
                            return r.from <= upto + 1 && r.to >= from + 1;
                        })) {
                        to(upto);
                        i = end;
                        continue;
                    }
                }
                const std::unique_ptr<QTextDocument> doc = first ? std::move(first) : Build(html, slice);
                ForLines(*doc, slice, [&](const QTextLayout* layout, int j) {
                    if (i >= pn.Lines.size())
                        return false;
                    const TPrintLine& line = pn.Lines[i++];
                    to(line.Page);
                    if (!shown)
                        return true;
                    const QTextLine l = layout->lineAt(j);
                    p.save();
                    // A line taller than the page (a big picture) is cut at the page's foot.
                    p.setClipRect(QRectF(0, HeaderHeight, TextWidth + Column, BodyHeight));
                    l.draw(&p, QPointF(0, HeaderHeight + line.Top - l.y()));
                    p.restore();
                    return true;
                });
            }
        }
        if (page < 0 && ranges.isEmpty()) {
            page = 0;
            PageFrame(p, 0, nullptr);
        }
        p.end();
        TPrintResult result;
        result.Pages = TotalPages;
        const qreal points = 72.0 / Dev.logicalDpiY();
        const qreal top = Dev.pageLayout().paintRect(QPageLayout::Point).top();
        for (const TPrintNode& pn : Pages)
            result.Starts.append({pn.Start.Page, top + (HeaderHeight + pn.Start.Top) * Scale * points});
        return result;
    }

private:
    void Report(double Done)
    {
        if (O.Progress && !O.Progress(Done))
            throw EPrintCancelled(QStringLiteral("Printing cancelled"));
    }

    std::unique_ptr<QTextDocument> First; // the first node's layout (when it is one slice), from Paginate to Run

    // Calls Line(layout, j) for each line of the slice's own blocks, in order, until it returns false: the empty
    // block that opens a later slice is left out. Afterwards, Next is the top of the line after the slice (the
    // first line of the overlap), or -1 when the slice is the node's last.
    template <class F>
    static void ForLines(const QTextDocument& doc, const THTMLSlice& slice, F&& Line, qreal* Next = nullptr)
    {
        QTextBlock b = doc.begin();
        if (slice.FirstLine > 0)
            b = b.next();
        if (Next)
            *Next = -1;
        for (int n = 0; b.isValid(); b = b.next(), ++n) {
            const QTextLayout* layout = b.layout();
            if (n == slice.Lines) {
                if (Next && layout->lineCount() > 0)
                    *Next = layout->position().y() + layout->lineAt(0).y();
                return;
            }
            for (int j = 0; j < layout->lineCount(); ++j)
                if (!Line(layout, j))
                    return;
        }
    }

    // A slice of the node's page (its HTML from ToHTML) as a text document of 80 columns, as the display builds it.
    std::unique_ptr<QTextDocument> Build(const QString& page, const THTMLSlice& slice)
    {
        auto doc = std::make_unique<QTextDocument>();
        doc->setUndoRedoEnabled(false);
        doc->setDocumentMargin(0);
        doc->setDefaultFont(Font);
        const QString html = slice.Text(page);
        THTMLBuildStyle style;
        style.Font = Font;
        style.Link = QColor::fromRgb(Look.Link);
        style.UnderlineLinks = true; // paper has no mouse to show them
        style.WebLinks = true;
        style.LinkProblem = [this](const QString& href) {
            if (!href.startsWith(QLatin1Char('#')) || D.GetNode(QStringView(href).mid(1)))
                return QString();
            return QStringLiteral("No node called %1").arg(href.mid(1));
        };
        style.LinkHref = [this](const QString& href) {
            // Qt writes a web address into the PDF as it stands, and a lone bracket in it would end the string.
            if (!href.startsWith(QLatin1Char('#')))
                return QString(href).replace(u'(', QLatin1String("%28")).replace(u')', QLatin1String("%29"));
            if (!O.NodeLinks)
                return QString();
            const auto it = Index.constFind(D.GetNode(QStringView(href).mid(1)));
            return it == Index.constEnd() ? QString() : NodeHrefPrefix + QString::number(*it);
        };
        BuildHTMLDocument(doc.get(), html, style);
        // Pictures after the build, which empties the document's resources; the layout below takes them.
        for (const QString& name : Store.Names())
            if (const TPicture* pic = Store.Find(name))
                doc->addResource(QTextDocument::ImageResource, QUrl(name), pic->Image);
        doc->setTextWidth(TextWidth + Column / 2); // a line of 80 characters must not wrap
        doc->size();                               // lays out the whole document
        return doc;
    }

    // Where every line of every node goes: a page breaks before a line that does not fit, a node's name
    // stays with its first lines.
    void Paginate()
    {
        Pages.assign(size_t(N.size()), {});
        int page = 0;
        qreal y = 0;
        for (int k = 0; k < N.size(); ++k) {
            Report(0.5 * k / N.size());
            TPrintNode& pn = Pages[size_t(k)];
            {
                const QString html = ToHTML(N[k], R);
                pn.Slices = SliceHTML(html, O.SliceLines);
                for (const THTMLSlice& slice : pn.Slices) {
                    std::unique_ptr<QTextDocument> doc = Build(html, slice);
                    qreal previous = -1, next = -1;
                    ForLines(
                        *doc, slice,
                        [&](const QTextLayout* layout, int j) {
                            const QTextLine l = layout->lineAt(j);
                            const qreal top = layout->position().y() + l.y();
                            if (previous >= 0)
                                pn.Lines.back().Advance = top - previous;
                            pn.Lines.push_back({l.height(), l.height(), 0, 0});
                            previous = top;
                            return true;
                        },
                        &next);
                    // The slice after this one starts where its first line lies in this one's overlap.
                    if (next >= 0 && previous >= 0)
                        pn.Lines.back().Advance = next - previous;
                    pn.SliceEnds.push_back(pn.Lines.size());
                    // Printing starts with the first node: kept rather than laid out a second time when it is
                    // short. The rest is built again as its pages come, so that no more than the first node's
                    // layout and one slice are held at a time.
                    if (k == 0 && pn.Slices.size() == 1)
                        First = std::move(doc);
                }
            }
            if (O.NodeTitles) {
                qreal need = (y > 0 ? TitleGap : 0) + TitleHeight;
                for (size_t i = 0; i < pn.Lines.size() && i < 2; ++i)
                    need += pn.Lines[i].Height;
                if (y > 0 && y + need > BodyHeight) {
                    ++page;
                    y = 0;
                }
                if (y > 0)
                    y += TitleGap;
                pn.TitlePage = page;
                pn.TitleTop = y;
                pn.Start = {page, y};
                y += TitleHeight;
            } else {
                pn.Start = {page, y};
            }
            for (size_t i = 0; i < pn.Lines.size(); ++i) {
                TPrintLine& line = pn.Lines[i];
                if (y > 0 && y + line.Height > BodyHeight) {
                    ++page;
                    y = 0;
                }
                line.Page = page;
                line.Top = y;
                y += line.Advance;
                if (i == 0 && !O.NodeTitles)
                    pn.Start = {page, line.Top};
            }
        }
        TotalPages = page + 1;
    }

    // The page's colour, its header (the Guide and the node at the top of the page) and its number.
    void PageFrame(QPainter& p, int page, const TNode* node)
    {
        const QRectF all(0, 0, Dev.width() / Scale, Dev.height() / Scale);
        if (O.Style == THighlightStyle::Colours) {
            // The whole sheet, margins too, as far as the device draws there.
            const QPageLayout layout = Dev.pageLayout();
            const int dpi = Dev.logicalDpiX();
            const QRect full = layout.fullRectPixels(dpi), paint = layout.paintRectPixels(dpi);
            p.fillRect(QRectF((full.left() - paint.left()) / Scale, (full.top() - paint.top()) / Scale,
                              full.width() / Scale, full.height() / Scale),
                       QColor::fromRgb(Look.Background));
        }
        const QColor text = O.Style == THighlightStyle::Colours ? QColor::fromRgb(Colours.TextColor) : Qt::black;
        p.save();
        p.setPen(text);
        const qreal h = LineHeight(Small);
        const QRectF head(0, 0, all.width(), h);
        // Long names are cut short rather than run into each other.
        const QFontMetricsF metrics(Small);
        const qreal half = 0.48 * all.width();
        DrawLine(p, metrics.elidedText(GuideName, Qt::ElideRight, half), Small, head, Qt::AlignLeft);
        if (node)
            DrawLine(p, metrics.elidedText(node->NodeName, Qt::ElideRight, half), Small, head, Qt::AlignRight);
        QPen rule(text, 0.5);
        p.setPen(rule);
        p.drawLine(QPointF(0, 1.4 * h), QPointF(all.width(), 1.4 * h));
        p.setPen(text);
        DrawLine(p, QStringLiteral("Page %1 of %2").arg(page + 1).arg(TotalPages), Small,
                 QRectF(0, all.height() - h, all.width(), h), Qt::AlignHCenter);
        p.restore();
    }

    void DrawTitle(QPainter& p, const TNode* node, qreal top)
    {
        const QColor text = O.Style == THighlightStyle::Colours ? QColor::fromRgb(Colours.TextColor) : Qt::black;
        p.save();
        p.setPen(text);
        const qreal h = LineHeight(TitleFont);
        DrawLine(p, node->NodeName, TitleFont, QRectF(0, HeaderHeight + top, TextWidth, h), Qt::AlignLeft);
        p.setPen(QPen(text, 0.5));
        p.drawLine(QPointF(0, HeaderHeight + top + 1.15 * h), QPointF(TextWidth, HeaderHeight + top + 1.15 * h));
        p.restore();
    }

    QPagedPaintDevice& Dev;
    TDocument& D;
    const QList<TNode*>& N;
    const TPrintOptions& O;
    TConfig Colours;
    TRenderOptions R;
    TDisplayLook Look{};
    TMemoryPictureStore Store;
    QHash<const TNode*, int> Index;
    QString GuideName;
    QFont Font, Small, TitleFont;
    qreal Column = 0, TextWidth = 0, Scale = 1;
    qreal HeaderHeight = 0, FooterHeight = 0, TitleHeight = 0, TitleGap = 0, BodyHeight = 0;
    std::vector<TPrintNode> Pages;
    int TotalPages = 1;
};

// The PDF as Qt writes it: objects, a classic cross-reference table and a trailer. Links to "#node-K" become
// links to the place where node K begins; everything else stays byte for byte, with the table's offsets moved.
class TPDFLinks {
public:
    explicit TPDFLinks(QByteArray& Bytes) : B(Bytes) {}

    // Titles: when not empty, one bookmark for each printed node, leading to its place.
    bool Apply(const TPrintResult& Result, const QList<double>& PageHeights, const QStringList& Titles)
    {
        const qsizetype startxref = B.lastIndexOf("startxref");
        if (startxref < 0)
            return false;
        bool ok = false;
        const qsizetype xref = B.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
        if (!ok || xref <= 0 || xref >= startxref || !B.mid(xref).startsWith("xref"))
            return false;
        // The table: "xref", "0 N", then N entries of 20 bytes.
        qsizetype at = B.indexOf('\n', xref) + 1;
        const qsizetype headerEnd = B.indexOf('\n', at);
        const QList<QByteArray> header = B.mid(at, headerEnd - at).trimmed().split(' ');
        if (header.size() != 2 || header[0] != "0")
            return false;
        const int count = header[1].toInt(&ok);
        if (!ok || count <= 0)
            return false;
        at = headerEnd + 1;
        std::vector<qsizetype> offsets(size_t(count), 0);
        for (int i = 0; i < count; ++i) {
            const QByteArray entry = B.mid(at + 20 * i, 20);
            if (entry.size() != 20)
                return false;
            offsets[size_t(i)] = entry.left(10).toLongLong();
        }
        // The pages in order, from the page tree.
        std::vector<int> pages;
        for (int i = 1; i < count && pages.empty(); ++i) {
            const QByteArray head = B.mid(offsets[size_t(i)], 200);
            if (!head.contains("/Type /Pages"))
                continue;
            const qsizetype kids = B.indexOf("/Kids", offsets[size_t(i)]);
            const qsizetype open = B.indexOf('[', kids), close = B.indexOf(']', open);
            if (kids < 0 || open < 0 || close < 0)
                return false;
            const QList<QByteArray> refs = B.mid(open + 1, close - open - 1).simplified().split(' ');
            for (qsizetype r = 0; r + 2 < refs.size(); r += 3)
                pages.push_back(refs[r].toInt());
        }
        if (pages.empty())
            return false;

        // The new bytes, object by object in file order.
        std::vector<std::pair<qsizetype, int>> order; // offset, object
        for (int i = 1; i < count; ++i)
            if (offsets[size_t(i)] > 0)
                order.push_back({offsets[size_t(i)], i});
        std::sort(order.begin(), order.end());
        QByteArray out;
        out.reserve(B.size() + 1024);
        std::vector<qsizetype> moved(size_t(count), 0);
        qsizetype from = 0;
        const QByteArray uri = "/S /URI\n/URI (" + NodeHrefPrefix.toLatin1();
        // Where node K begins, as a PDF destination.
        const auto destination = [&](int k) -> QByteArray {
            if (k < 0 || k >= Result.Starts.size() || Result.Starts[k].Page >= int(pages.size()))
                return QByteArray();
            const TPrintPlace place = Result.Starts[k];
            const double height = PageHeights.value(place.Page, PageHeights.value(0));
            return "[" + QByteArray::number(pages[size_t(place.Page)]) + " 0 R /XYZ null " +
                   QByteArray::number(height - place.Top, 'f', 2) + " null]";
        };
        const bool outline = !Titles.isEmpty() && Titles.size() == Result.Starts.size();
        const int outlineRoot = count; // the bookmarks are the objects after the last one
        for (size_t o = 0; o < order.size(); ++o) {
            const qsizetype start = order[o].first;
            const qsizetype end = o + 1 < order.size() ? order[o + 1].first : xref;
            out += B.mid(from, start - from);
            moved[size_t(order[o].second)] = out.size();
            QByteArray object = B.mid(start, end - start);
            const qsizetype u = object.indexOf(uri);
            if (u >= 0 && object.left(400).contains("/Subtype /Link")) {
                const qsizetype close = object.indexOf(')', u + uri.size());
                const int k = object.mid(u + uri.size(), close - u - uri.size()).toInt(&ok);
                const QByteArray dest = ok ? destination(k) : QByteArray();
                if (!dest.isEmpty())
                    object.replace(u, close + 1 - u, "/S /GoTo\n/D " + dest);
            }
            const qsizetype catalog = object.left(200).indexOf("/Type /Catalog\n");
            if (outline && catalog >= 0)
                object.insert(catalog + 15,
                              "/Outlines " + QByteArray::number(outlineRoot) + " 0 R\n/PageMode /UseOutlines\n");
            out += object;
            from = end;
        }
        // The bookmarks: one outline of the printed nodes, in order.
        std::vector<qsizetype> added;
        if (outline) {
            const int n = int(Titles.size());
            const auto ref = [](int object) { return QByteArray::number(object) + " 0 R"; };
            added.push_back(out.size());
            out += QByteArray::number(outlineRoot) + " 0 obj\n<<\n/Type /Outlines\n/First " + ref(outlineRoot + 1) +
                   "\n/Last " + ref(outlineRoot + n) + "\n/Count " + QByteArray::number(n) + "\n>>\nendobj\n";
            for (int k = 0; k < n; ++k) {
                const int object = outlineRoot + 1 + k;
                added.push_back(out.size());
                out += QByteArray::number(object) + " 0 obj\n<<\n/Title " + TextString(Titles[k]) + "\n/Parent " +
                       ref(outlineRoot) + "\n";
                if (k > 0)
                    out += "/Prev " + ref(object - 1) + "\n";
                if (k + 1 < n)
                    out += "/Next " + ref(object + 1) + "\n";
                const QByteArray dest = destination(k);
                if (!dest.isEmpty())
                    out += "/Dest " + dest + "\n";
                out += ">>\nendobj\n";
            }
        }

        // The table again, with the objects' new places.
        const qsizetype newXref = out.size();
        const int size = count + int(added.size());
        out += "xref\n0 " + QByteArray::number(size) + "\n";
        out += B.mid(headerEnd + 1, 20); // the free entry 0
        for (int i = 1; i < count; ++i) {
            QByteArray entry = B.mid(headerEnd + 1 + 20 * i, 20);
            if (offsets[size_t(i)] > 0)
                entry.replace(0, 10, QByteArray::number(moved[size_t(i)]).rightJustified(10, '0'));
            out += entry;
        }
        for (const qsizetype at : added)
            out += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
        const qsizetype tableEnd = headerEnd + 1 + 20 * qsizetype(count);
        QByteArray tail = B.mid(tableEnd);
        const qsizetype sx = tail.lastIndexOf("startxref");
        tail = tail.left(sx) + "startxref\n" + QByteArray::number(newXref) + "\n%%EOF\n";
        const qsizetype sizeAt = tail.indexOf("/Size ");
        if (sizeAt >= 0) {
            qsizetype digits = sizeAt + 6;
            while (digits < tail.size() && tail[digits] >= '0' && tail[digits] <= '9')
                ++digits;
            tail.replace(sizeAt + 6, digits - sizeAt - 6, QByteArray::number(size));
        }
        out += tail;
        B = out;
        return true;
    }

private:
    // A PDF text string: UTF-16 with its byte-order mark, in hex.
    static QByteArray TextString(const QString& Text)
    {
        QByteArray hex = "<FEFF";
        for (const QChar c : Text)
            hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
        return hex + ">";
    }

    QByteArray& B;
};

} // namespace

QList<TNode*> PrintOrder(const TDocument& Doc)
{
    return ReadingOrder(Doc);
}

TPrintResult PrintNodes(QPagedPaintDevice& Device, TDocument& Doc, const QList<TNode*>& Nodes,
                        const TPrintOptions& Options)
{
    TPrintJob job(Device, Doc, Nodes, Options);
    return job.Run();
}

QByteArray PDFBytes(TDocument& Doc, const QList<TNode*>& Nodes, const TPrintOptions& Options, TPrintResult* Result)
{
    QByteArray bytes;
    TPrintResult result;
    QList<double> heights;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(Options.PageSize);
        writer.setPageMargins(PrintMargins, QPageLayout::Millimeter);
        QString title = Doc.Title.trimmed();
        if (Nodes.size() == 1 && Nodes[0])
            title = title.isEmpty() ? Nodes[0]->NodeName : title + QStringLiteral(" - ") + Nodes[0]->NodeName;
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Tarnbrook"));
        TPrintOptions o = Options;
        o.NodeLinks = true;
        result = PrintNodes(writer, Doc, Nodes, o);
        heights.append(writer.pageLayout().fullRect(QPageLayout::Point).height());
    }
    QStringList titles;
    if (Options.NodeTitles)
        for (const TNode* n : Nodes)
            titles << n->NodeName;
    TPDFLinks(bytes).Apply(result, heights, titles);
    if (Result)
        *Result = result;
    return bytes;
}

TPrintResult ExportPDF(TDocument& Doc, const QList<TNode*>& Nodes, const QString& FileName,
                       const TPrintOptions& Options)
{
    TPrintResult result;
    const QByteArray bytes = PDFBytes(Doc, Nodes, Options, &result);
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EPrintError(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(FileName), file.errorString()));
    return result;
}
