// Showing an edited page: only the lines that changed are built and laid out again, so that the live preview
// of a long node keeps up with typing.
#include "viewer/display.h"

#include "render/htmlbuilder.h"

#include <QHash>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <vector>

// Where each block of the built page starts in the HTML and, for each, the opening tags still open there. Reads
// the tags exactly as BuildHTMLDocument does (only BR, B, I, H1-H4, FONT and A matter here). A page has few
// distinct sets of open tags, so each line keeps the number of its set rather than a string of its own.
struct TPageLines {
    std::vector<qsizetype> Start;
    std::vector<int> Open;
    std::vector<QString> States;
    qsizetype Size = 0;
    QString Html; // the page they are the lines of
    size_t Count() const { return Start.size(); }
    QStringView Line(const QString& html, size_t k) const
    {
        const qsizetype end = k + 1 < Start.size() ? Start[k + 1] : Size;
        return QStringView(html).mid(Start[k], end - Start[k]);
    }
    const QString& OpenAt(size_t k) const { return States[size_t(Open[k])]; }
};

namespace {

TPageLines SplitLines(const QString& html)
{
    struct TOpenTag {
        QStringView Name;
        QStringView Text;
    };
    std::vector<TOpenTag> open;
    std::vector<QStringView> stateTags; // the open tags of the last set recorded
    QHash<QString, int> stateIndex;
    int state = 0;
    TPageLines lines;
    lines.Size = html.size();
    lines.Html = html;
    lines.States.emplace_back();
    stateIndex.insert(QString(), 0);
    lines.Start.push_back(0);
    lines.Open.push_back(0);
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        i = html.indexOf(u'<', i);
        if (i < 0)
            break;
        const qsizetype end = html.indexOf(u'>', i + 1);
        if (end < 0)
            break; // no tag from here on
        const QStringView tag(html.constData() + i + 1, end - i - 1);
        const QStringView text(html.constData() + i, end - i + 1);
        i = end + 1;
        const THTMLTagName tagName = HTMLTagName(tag);
        const QStringView name = tagName.Name;
        const bool closing = tagName.Closing;
        auto is = [&](QStringView what) { return name.compare(what, Qt::CaseInsensitive) == 0; };
        if (closing) {
            for (auto it = open.rbegin(); it != open.rend(); ++it)
                if (name.compare(it->Name, Qt::CaseInsensitive) == 0) {
                    open.erase(std::next(it).base());
                    break;
                }
        } else if (is(u"BR")) {
            lines.Start.push_back(i);
            const bool same = std::equal(open.begin(), open.end(), stateTags.begin(), stateTags.end(),
                                         [](const TOpenTag& o, QStringView t) { return o.Text == t; });
            if (!same) {
                QString text;
                stateTags.clear();
                for (const TOpenTag& o : open) {
                    text += o.Text;
                    stateTags.push_back(o.Text);
                }
                auto at = stateIndex.constFind(text);
                if (at == stateIndex.constEnd()) {
                    at = stateIndex.insert(text, int(lines.States.size()));
                    lines.States.push_back(text);
                }
                state = *at;
            }
            lines.Open.push_back(state);
        } else if (is(u"B") || is(u"I") || is(u"FONT") || is(u"A") ||
                   (name.size() == 2 && (name[0] == u'H' || name[0] == u'h') && name[1] >= u'1' && name[1] <= u'4')) {
            open.push_back({name, text});
        }
    }
    return lines;
}

} // namespace

QHash<QUrl, QImage> TDisplay::ShownPictures() const
{
    QHash<QUrl, QImage> shown;
    for (auto it = FPictures.constBegin(); it != FPictures.constEnd(); ++it)
        shown.insert(it.key(), it->Image);
    return shown;
}

THTMLBuildStyle TDisplay::PageStyle() const
{
    THTMLBuildStyle style;
    style.Font = PageFont();
    style.Link = FLinkColor;
    style.UnderlineLinks = !FHoverUnderline;
    style.LinkProblem = FLinkProblem;
    style.WebLinks = true;
    return style;
}

QString TDisplay::PageStyleKey() const
{
    const THTMLBuildStyle style = PageStyle();
    return style.Font.key() + u'/' + style.Link.name(QColor::HexArgb) + (style.UnderlineLinks ? u'u' : u'n');
}

bool TDisplay::PatchPage(const QString& before, const QString& html)
{
    QTextDocument* doc = document();
    auto cached = std::move(FShownLines);
    FShownLines.reset();
    // Only a page built here from Before, with the same look and pictures, can be patched.
    if (before.isEmpty() || html.isEmpty() || !doc || doc->parent() != this || FBuiltPictures != ShownPictures() ||
        FBuiltStyle != PageStyleKey())
        return false;
    // The lines of the shown page are kept from the last patch.
    const auto shown = cached && cached->Html == before ? cached : std::make_shared<TPageLines>(SplitLines(before));
    auto next = std::make_shared<TPageLines>(SplitLines(html));
    FShownLines = next;
    const TPageLines& a = *shown;
    const TPageLines& b = *next;
    if (a.Count() != size_t(doc->blockCount()))
        return false;
    const size_t na = a.Count(), nb = b.Count();
    size_t p = 0;
    while (p < na && p < nb && a.Line(before, p) == b.Line(html, p))
        ++p;
    // A line of the end that is alike shows alike only when the same tags are open at its start.
    size_t s = 0;
    const size_t most = std::min(na, nb) - std::min(p, std::min(na, nb));
    while (s < most && a.Line(before, na - 1 - s) == b.Line(html, nb - 1 - s))
        ++s;
    while (s > 0 && a.OpenAt(na - s) != b.OpenAt(nb - s))
        --s;
    if (p == na && p == nb)
        return true; // the same page
    // A different page is built afresh (and starts at its top).
    if ((nb - s - p) * 2 > nb)
        return false;

    const int from = doc->findBlockByNumber(int(p)).position();
    const int to = s == 0 ? doc->characterCount() - 1 : doc->findBlockByNumber(int(na - s)).position();
    const qsizetype htmlFrom = b.Start[p];
    const qsizetype htmlTo = s == 0 ? html.size() : b.Start[nb - s];
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    InsertHTML(cursor, b.OpenAt(p) + html.mid(htmlFrom, htmlTo - htmlFrom), PageStyle());
    cursor.endEditBlock();
    FChangedPosition = from;
    return true;
}
