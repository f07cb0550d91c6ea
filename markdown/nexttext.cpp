// Characters of Markdown text against the characters the Next can show.
#include <QHash>
#include <algorithm>

#include "core/document.h"
#include "markdown/markdown.h"

namespace {

// Typography that has no decomposition to ASCII.
const QHash<char32_t, QString>& Nearest()
{
    static const QHash<char32_t, QString> table = {
        {0x00A0, " "},   {0x00A1, "!"},   {0x00A2, "c"},   {0x00A3, "GBP"}, {0x00A4, "$"},   {0x00A5, "JPY"},
        {0x00A6, "|"},   {0x00A7, "S"},   {0x00AB, "<<"},  {0x00AD, ""},    {0x00AE, "(R)"}, {0x00B0, " deg"},
        {0x00B1, "+/-"}, {0x00B5, "u"},   {0x00B6, "P"},   {0x00B7, "."},   {0x00BB, ">>"},  {0x00BF, "?"},
        {0x00C6, "AE"},  {0x00D0, "D"},   {0x00D7, "x"},   {0x00D8, "O"},   {0x00DE, "Th"},  {0x00DF, "ss"},
        {0x00E6, "ae"},  {0x00F0, "d"},   {0x00F7, "/"},   {0x00F8, "o"},   {0x00FE, "th"},  {0x0110, "D"},
        {0x0111, "d"},   {0x0141, "L"},   {0x0142, "l"},   {0x0152, "OE"},  {0x0153, "oe"},  {0x2010, "-"},
        {0x2011, "-"},   {0x2012, "-"},   {0x2013, "-"},   {0x2014, "--"},  {0x2015, "--"},  {0x2018, "'"},
        {0x2019, "'"},   {0x201A, ","},   {0x201B, "'"},   {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},
        {0x2020, "+"},   {0x2022, "*"},   {0x2026, "..."}, {0x2030, "%o"},  {0x2032, "'"},   {0x2033, "\""},
        {0x2039, "<"},   {0x203A, ">"},   {0x2044, "/"},   {0x20AC, "EUR"}, {0x2122, "TM"},  {0x2190, "<-"},
        {0x2192, "->"},  {0x2194, "<->"}, {0x21D0, "<="},  {0x21D2, "=>"},  {0x2212, "-"},   {0x2215, "/"},
        {0x2248, "~"},   {0x2260, "!="},  {0x2264, "<="},  {0x2265, ">="},  {0x2502, "|"},   {0x2500, "-"},
        {0x25CF, "*"},   {0x25E6, "o"},   {0x2713, "v"},   {0x2714, "v"},   {0x2717, "x"},   {0x2718, "x"},
        {0x200B, ""},    {0x200C, ""},    {0x200D, ""},    {0xFEFF, ""},    {0x2002, " "},   {0x2003, " "},
        {0x2009, " "},   {0x202F, " "},
    };
    return table;
}

bool NextShows(char32_t c)
{
    if (c >= 32 && c <= 126)
        return true;
    // The copyright sign, the block graphics and the user-defined graphics as the reader gives them.
    if (c == 0x00A9 || (c >= 0x24B6 && c <= 0x24CA))
        return true;
    static const char32_t blocks[] = {0x2591, 0x259D, 0x2598, 0x2580, 0x2597, 0x2590, 0x259A, 0x259C,
                                      0x2596, 0x259E, 0x258C, 0x259B, 0x2584, 0x259F, 0x2599, 0x2588};
    return std::find(std::begin(blocks), std::end(blocks), c) != std::end(blocks);
}

bool AllAscii(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 32 && c.unicode() <= 126; });
}

} // namespace

// Text made only of printable ASCII is returned as it is and leaves unshown untouched. Anything
// else, including a newline or tab, takes the character-by-character path below.
QString NextText(const QString& text, QString* unshown)
{
    if (AllAscii(text))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        // Joins a surrogate pair into one code point and steps over both units (n is 2 above
        // 0xFFFF). A high surrogate in the last position is taken as its own unit value.
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : text.at(i).unicode();
        const qsizetype n = c > 0xFFFF ? 2 : 1;
        const QString one = text.mid(i, n);
        i += n;
        if (c == u'\n') { // between the lines of a code block
            out += u'\n';
            continue;
        }
        // A tab becomes exactly one space, not a run up to a tab stop.
        if (c == u'\t') {
            out += u' ';
            continue;
        }
        // The checks run in order: glyphs the Next shows, then the Nearest table, then
        // decomposition. So U+00A9 stays as it is, even though it could be decomposed.
        if (NextShows(c)) {
            out += one;
            continue;
        }
        if (auto it = Nearest().constFind(c); it != Nearest().constEnd()) {
            out += *it;
            continue;
        }
        // Accents and compatibility forms: the decomposition without its combining marks.
        QString plain;
        // Example: "é" decomposes under NFKD to "e" plus a combining accent, and the accent is
        // dropped, leaving "e". Each remaining character is also looked up in Nearest. The result
        // is used only when it is non-empty and entirely printable ASCII.
        for (QChar d : one.normalized(QString::NormalizationForm_KD))
            if (d.category() != QChar::Mark_NonSpacing && d.category() != QChar::Mark_SpacingCombining)
                plain += Nearest().value(d.unicode(), QString(d));
        if (!plain.isEmpty() && AllAscii(plain)) {
            out += plain;
            continue;
        }
        // Control characters other than newline and tab are dropped without being recorded in
        // unshown.
        if (c < 32)
            continue; // control characters show nothing
        out += one;
        // unshown gets each unmapped character once, in the order first met. A surrogate pair is
        // stored as its two units.
        if (unshown && !unshown->contains(one))
            *unshown += one;
    }
    return out;
}

QString NodeNameFrom(const QString& heading)
{
    const QString ascii = NextText(heading);
    QString name;
    for (QChar c : ascii) {
        // Example: "  Foo__Bar " gives "Foo Bar". Leading blanks are skipped while name is empty,
        // the second "_" is skipped because name already ends in a space, and the trailing space
        // is trimmed.
        if (c == u'_' || c == u'"' || c == u'{' || c == u'}' || c.unicode() <= 32)
            c = u' ';
        if (!ValidNameChar(c))
            continue;
        if (c == u' ' && (name.isEmpty() || name.endsWith(u' ')))
            continue;
        name += c;
    }
    // The name is cut to 60 characters and trimmed again, because the cut can end on a space.
    name = name.trimmed().left(60).trimmed();
    return name.isEmpty() ? QStringLiteral("Section") : name;
}

QString HeadingSlug(const QString& heading)
{
    QString slug;
    // Letters and digits of any script are kept, along with "-" and "_". Each space becomes "-"
    // with no collapsing, and tabs and punctuation are dropped. Example: "Hello, World!" gives
    // "hello-world", and "A  B" gives "a--b".
    for (QChar c : heading.toLower()) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'_')
            slug += c;
        else if (c == u' ')
            slug += u'-';
    }
    return slug;
}
