/*
 * Reads quoted inline codes the way a page shows them. CodeClose finds the brace that closes a
 * code, and ReadQuotedCode splits the code's text into label, command and target. FlatLabel and
 * VisibleWidth build on both to give the text and width a page shows, and QuotedCodeWarnings
 * reports codes that would not show as written. A TQuotedCode holds views into the text it was
 * read from, so that text must outlive it.
 */
#include "core/inlinecodes.h"

#include "core/document.h"

namespace {

// The position of " LINK " (any letter case) outside double quotes, or -1.
qsizetype LinkWord(QStringView code)
{
    bool quoted = false;
    // A double quote switches between inside and outside quotes, so the word LINK inside a label
    // is ignored.
    for (qsizetype i = 0; i + 6 <= code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted || !IsBlank(c))
            continue;
        // The match ignores letter case: for `"a" link x` the blank at position 3 is returned.
        if (QStringView(code).sliced(i + 1, 4).compare(u"LINK", Qt::CaseInsensitive) == 0 &&
            (i + 5 == code.size() || IsBlank(code[i + 5])))
            return i;
    }
    return -1;
}

} // namespace

qsizetype CodeClose(QStringView s, qsizetype at)
{
    int depth = 1;
    // Scanning starts after the two characters "@{" at depth one. For `@{a{b}c}` at 0, depth rises
    // to 2 at 3, drops to 1 at 5 and reaches 0 at 7, which is returned.
    for (qsizetype j = at + 2; j < s.size(); ++j) {
        if (s[j] == u'{')
            ++depth;
        else if (s[j] == u'}' && --depth == 0)
            return j;
    }
    return -1;
}

bool ReadQuotedCode(QStringView code, TQuotedCode& out)
{
    if (code.isEmpty() || code[0] != u'"')
        return false;
    qsizetype end = -1;
    // Position 0 is the opening quote, so a match must come later. For `""Word"" LINK X` the match
    // is at 8 and the last quote before it is at 7, which gives the label `"Word"`.
    if (const qsizetype link = LinkWord(code); link > 0)
        end = code.first(link).lastIndexOf(u'"');
    // An end of 0 means only the opening quote stands before LINK, so the scan below is used
    // instead.
    if (end <= 0) {
        end = -1;
        for (qsizetype i = 1; i < code.size(); ++i) {
            // Nested codes are skipped whole, so their quotes never end the label; an unclosed
            // nested code ends the search with no label.
            if (code[i] == u'@' && i + 1 < code.size() && code[i + 1] == u'{') {
                const qsizetype close = CodeClose(code, i);
                if (close < 0)
                    break;
                i = close;
            } else if (code[i] == u'"' && (i + 1 == code.size() || IsBlank(code[i + 1]))) {
                end = i;
                break;
            }
        }
    }
    // Without a closing quote, out is left as it was.
    if (end <= 0)
        return false;
    out.Label = code.sliced(1, end - 1);
    // The first word after the label is the command and the rest is the target: `"Go" LINK Main 1`
    // gives LINK and `Main 1`.
    const QStringView rest = TrimBlanks(code.sliced(end + 1));
    qsizetype e = 0;
    while (e < rest.size() && !IsBlank(rest[e]))
        ++e;
    out.Command = rest.first(e);
    out.Target = TrimBlanks(rest.sliced(e));
    return true;
}

QString FlatLabel(QStringView label)
{
    QString out;
    out.reserve(label.size());
    for (qsizetype i = 0; i < label.size(); ++i) {
        // Only nested codes that begin with a quote are replaced by their label, recursively; any
        // other code is copied character by character as written.
        if (label[i] == u'@' && i + 2 < label.size() && label[i + 1] == u'{' && label[i + 2] == u'"') {
            const qsizetype close = CodeClose(label, i);
            TQuotedCode inner;
            if (close > 0 && ReadQuotedCode(label.sliced(i + 2, close - i - 2), inner)) {
                out += FlatLabel(inner.Label);
                i = close;
                continue;
            }
        }
        out += label[i];
    }
    return out;
}

int VisibleWidth(QStringView line)
{
    int width = 0;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Every character up to the next "@" shows as itself.
        const qsizetype at = line.indexOf(u'@', i);
        if (at < 0) {
            width += int(n - i);
            break;
        }
        width += int(at - i);
        i = at;
        // A "@" that ends the line shows as itself.
        if (i + 1 >= n) {
            ++width;
            continue;
        }
        const QChar next = line[i + 1];
        if (next == u'@' || next == u'(') {
            ++width;
            ++i;
        } else if (next == u'{') {
            // An unclosed code, or a quoted code with no closing quote, is counted with the rest
            // of the line as written, and the count stops there.
            const qsizetype close = CodeClose(line, i);
            if (close < 0) {
                width += int(n - i); // shown as written
                break;
            }
            TQuotedCode q;
            const QStringView code = TrimBlanks(line.sliced(i + 2, close - i - 2));
            // Codes that are not quoted add nothing to the width. For `ab@{"Go" LINK X}c` the
            // width is 2 + 2 + 1 = 5.
            if (code.startsWith(u'"')) {
                if (!ReadQuotedCode(code, q)) {
                    width += int(n - i);
                    break;
                }
                // A label without codes shows as it stands.
                width += q.Label.contains(u'@') ? VisibleWidth(FlatLabel(q.Label)) : int(q.Label.size());
            }
            // Jumps to the closing brace; the loop's step moves past it.
            i = close;
        } else {
            // The "@" of any other pair counts as one, and the next character is counted on the
            // next pass.
            ++width;
        }
    }
    return width;
}

std::vector<QString> QuotedCodeWarnings(QStringView line)
{
    std::vector<QString> out;
    for (qsizetype i = FindCode(line); i >= 0; i = FindCode(line, i)) {
        const qsizetype close = CodeClose(line, i);
        if (close < 0)
            break;
        const QStringView code = TrimBlanks(line.sliced(i + 2, close - i - 2));
        TQuotedCode q;
        if (code.startsWith(u'"') && ReadQuotedCode(code, q)) {
            const QStringView whole = line.sliced(i, close - i + 1);
            // A label with no command, or with LINK in any letter case, is not warned about for
            // its command.
            if (!q.Command.isEmpty() && q.Command.compare(u"LINK", Qt::CaseInsensitive) != 0)
                out.push_back(QStringLiteral("unknown command %1 in %2: its label is shown as plain text")
                                  .arg(q.Command.toString().toUpper(), whole));
            else if (q.Label.contains(u"@{\""))
                out.push_back(
                    QStringLiteral("a link inside the label of a link in %1: its text is shown, it links nowhere")
                        .arg(whole));
        }
        // Searching resumes after the closing brace, so codes nested in this one are not reported
        // a second time.
        i = close + 1;
    }
    return out;
}
