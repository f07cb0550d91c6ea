#include "core/search.h"

#include <QRegularExpression>
#include <algorithm>

#include "core/document.h"
#include "core/readingorder.h"

QStringList SearchWords(const QString& Query)
{
    QStringList words;
    for (const QString& w : Query.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (!words.contains(w, Qt::CaseInsensitive))
            words << w;
    return words;
}

QString PlainLine(const QString& Line)
{
    if (Line.startsWith(u'@') && !Line.startsWith(QLatin1String("@{")))
        return QString();
    QString out;
    out.reserve(Line.size());
    qsizetype i = 0;
    while (i < Line.size()) {
        if (Line[i] == u'\\' && i + 1 < Line.size() && Line[i + 1] == u'@') {
            out += u'@';
            i += 2;
            continue;
        }
        if (Line[i] == u'@' && i + 1 < Line.size() && Line[i + 1] == u'{') {
            const qsizetype close = Line.indexOf(u'}', i + 2);
            if (close < 0) {
                out += QStringView(Line).mid(i);
                break;
            }
            // A link keeps its text: @{"text" LINK node}.
            const QStringView code = QStringView(Line).mid(i + 2, close - i - 2);
            if (code.startsWith(u'"')) {
                const qsizetype quote = code.indexOf(u'"', 1);
                if (quote > 0)
                    out += code.mid(1, quote - 1);
            }
            i = close + 1;
            continue;
        }
        out += Line[i++];
    }
    return out;
}

QList<TSearchMark> FindWords(const QString& Text, const QStringList& Words)
{
    QList<TSearchMark> marks;
    for (const QString& w : Words)
        for (qsizetype at = Text.indexOf(w, 0, Qt::CaseInsensitive); at >= 0;
             at = Text.indexOf(w, at + w.size(), Qt::CaseInsensitive))
            marks.append({int(at), int(w.size())});
    std::sort(marks.begin(), marks.end(), [](const TSearchMark& a, const TSearchMark& b) { return a.Start < b.Start; });
    return marks;
}

namespace {

bool IsHeading(const QString& Line)
{
    return Line.contains(QLatin1String("@{h"), Qt::CaseInsensitive);
}

} // namespace

QList<TSearchHit> SearchGuide(const TDocument& Doc, const QStringList& Words)
{
    QList<TSearchHit> hits;
    if (Words.isEmpty())
        return hits;
    const QList<TNode*> order = ReadingOrder(Doc);
    QList<bool> found(Words.size());
    for (TNode* n : order) {
        TSearchHit hit;
        hit.Node = n;
        for (qsizetype w = 0; w < Words.size(); ++w) {
            found[w] = n->NodeName.contains(Words[w], Qt::CaseInsensitive);
            hit.InTitle = hit.InTitle || found[w];
        }
        for (qsizetype l = 0; l < n->Text.size(); ++l) {
            const QString& raw = n->Text[l];
            // Most lines hold none of the words: a quick look at the raw line before stripping its codes.
            bool any = false;
            for (const QString& w : Words)
                if (raw.contains(w, Qt::CaseInsensitive)) {
                    any = true;
                    break;
                }
            if (!any)
                continue;
            const QString plain = PlainLine(raw);
            int lineHits = 0;
            for (qsizetype w = 0; w < Words.size(); ++w) {
                const int c = int(plain.count(Words[w], Qt::CaseInsensitive));
                if (c > 0) {
                    found[w] = true;
                    lineHits += c;
                }
            }
            if (lineHits == 0)
                continue;
            hit.Hits += lineHits;
            hit.InTitle = hit.InTitle || IsHeading(raw);
            if (hit.Line == 0) {
                hit.Line = int(l) + 1;
                hit.Text = plain;
                hit.Marks = FindWords(plain, Words);
            }
        }
        if (std::all_of(found.begin(), found.end(), [](bool f) { return f; }))
            hits << hit;
    }
    std::stable_sort(hits.begin(), hits.end(), [](const TSearchHit& a, const TSearchHit& b) {
        if (a.InTitle != b.InTitle)
            return a.InTitle;
        return a.Hits > b.Hits;
    });
    return hits;
}
