#include "core/search.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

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

// Whether a word occurs in a line, letter case ignored, as QString::contains(Word, Qt::CaseInsensitive) answers,
// but faster on the many lines without it: the line is scanned (vectorised) for each character that folds to the
// word's first one, and only there compared in full.
class TWordFinder {
public:
    explicit TWordFinder(const QString& Word) : FWord(Word)
    {
        if (Word.isEmpty() || Word[0].isSurrogate())
            return;
        // The characters that fold to the word's first one (for "k" also the Kelvin sign): one pass over the basic
        // plane, cheaper than a table of every fold for the few words of a search.
        const char16_t first = Word[0].toCaseFolded().unicode();
        for (uint u = 0; u < 0x10000; ++u) {
            const QChar c{char16_t(u)};
            if (!c.isSurrogate() && c.toCaseFolded().unicode() == first)
                FFirst.append(char16_t(u));
        }
    }

    bool In(QStringView Line) const
    {
        if (FFirst.isEmpty())
            return Line.contains(FWord, Qt::CaseInsensitive);
        return Scan(Line, true) > 0;
    }

    // The occurrences in Line, overlapping ones too, as QString::count counts them.
    int Count(QStringView Line) const
    {
        if (FFirst.isEmpty())
            return int(Line.count(FWord, Qt::CaseInsensitive));
        return Scan(Line, false);
    }

private:
    int Scan(QStringView Line, bool first) const
    {
        int n = 0;
        const qsizetype last = Line.size() - FWord.size();
        for (const char16_t c : FFirst)
            for (qsizetype at = Line.indexOf(QChar(c)); at >= 0 && at <= last; at = Line.indexOf(QChar(c), at + 1))
                if (Line.mid(at, FWord.size()).compare(FWord, Qt::CaseInsensitive) == 0) {
                    ++n;
                    if (first)
                        return n;
                }
        return n;
    }

    QString FWord;
    QList<char16_t> FFirst; // empty: no shortcut, ask QString
};

bool IsHeading(const QString& Line)
{
    static const TWordFinder heading(QStringLiteral("@{h"));
    return heading.In(Line);
}

} // namespace

QList<TSearchHit> SearchGuide(const TDocument& Doc, const QStringList& Words)
{
    QList<TSearchHit> hits;
    if (Words.isEmpty())
        return hits;
    const QList<TNode*> order = ReadingOrder(Doc);
    std::vector<TWordFinder> finders;
    for (const QString& w : Words)
        finders.emplace_back(w);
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
            for (const TWordFinder& f : finders)
                if (f.In(raw)) {
                    any = true;
                    break;
                }
            if (!any)
                continue;
            const QString plain = PlainLine(raw);
            int lineHits = 0;
            for (qsizetype w = 0; w < Words.size(); ++w) {
                const int c = finders[size_t(w)].Count(plain);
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
