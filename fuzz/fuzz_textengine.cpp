// Runs every text operation of the node editor over arbitrary node text: first byte = caret/selection seed,
// the rest = the text (UTF-8). Nothing may crash or hang, a re-flow leaves the text before the paragraph alone,
// and no operation loses or alters the visible text: only line breaks, spaces and control characters, and the
// inline codes themselves may change (codes show nothing but the quoted text of a link).
#include "editor/textengine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// What the viewer shows of a text, without blanks: "@@" is one "@", an inline code shows only what stands between
// its double quotes (from "@{" to the next "}" outside quotes, or to the end), every other character itself.
QString visible(const QString& t)
{
    QString r;
    const qsizetype n = t.size();
    for (qsizetype i = 0; i < n;) {
        if (t[i] == u'@' && i + 1 < n && t[i + 1] == u'@') {
            r += u'@';
            i += 2;
        } else if (t[i] == u'@' && i + 1 < n && t[i + 1] == u'{') {
            bool quoted = false;
            for (i += 2; i < n; ++i) {
                if (t[i] == u'"')
                    quoted = !quoted;
                else if (quoted)
                    r += t[i];
                else if (t[i] == u'}')
                    break;
            }
            ++i;
        } else {
            r += t[i++];
        }
    }
    QString out;
    for (QChar c : r)
        if (c.unicode() > 32)
            out += c;
    return out;
}

// Texts whose codes all close on their own line: the property is about these. (A code left open runs on to
// the end of the text, so any code written after it becomes part of it; the engine's answer to that is to keep
// such a word whole, which is all that is checked there.)
bool wellFormed(const QString& t)
{
    for (const QString& line : t.split(QStringLiteral("\r\n"))) {
        const qsizetype n = line.size();
        for (qsizetype i = 0; i < n; ++i) {
            if (line[i] == u'\r' || line[i] == u'\n')
                return false; // a lone line break: the engine's line model and the text's disagree
            if (line[i] == u'@' && i + 1 < n && line[i + 1] == u'@') {
                ++i;
            } else if (line[i] == u'@' && i + 1 < n && line[i + 1] == u'{') {
                bool quoted = false, closed = false;
                for (i += 2; i < n && !closed; ++i) {
                    if (line[i] == u'"')
                        quoted = !quoted;
                    else if (!quoted && line[i] == u'}')
                        closed = true;
                }
                if (!closed)
                    return false;
                --i;
            }
        }
    }
    return true;
}

void check(const QString& before, const QString& after, const char* op)
{
    if (visible(before) != visible(after)) {
        std::fprintf(stderr, "%s changed the visible text:\n--- before\n%s\n--- after\n%s\n--- shown\n%s\n%s\n",
                     op, qPrintable(before), qPrintable(after), qPrintable(visible(before)),
                     qPrintable(visible(after)));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int seed = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    SetBeepHandler([] {});

    TMemoryEditor e(text);
    const bool property = wellFormed(e.Text());
    const int length = int(e.Text().size());
    const int start = length ? (seed * 7) % (length + 1) : 0;
    const int sel = (seed & 1) ? (seed % 13) : 0;

    e.Select(start, 0);
    int pStart = 0, pLen = 0;
    const bool paragraph = TTextEngine(e).GetParagraph(pStart, pLen);
    QString before = e.Text();
    TTextEngine(e).Wrap();
    // (When the paragraph re-flows to nothing, the blanks at the end of the text before it go too.)
    QString pre = before.left(pStart);
    while (!pre.isEmpty() && pre.back().unicode() <= 32)
        pre.chop(1);
    if (paragraph && !e.Text().startsWith(pre)) {
        std::fprintf(stderr, "Wrap changed the text before the paragraph:\n%s\n", qPrintable(before));
        std::abort();
    }
    if (property)
        check(before, e.Text(), "Wrap");
    before = e.Text();
    e.Select(0, 0);
    TTextEngine(e).Wrap();
    if (property)
        check(before, e.Text(), "Wrap at the start");

    TAnchorPrompts prompts;
    prompts.AskButtons = [](const QString&, const QString&, const QStringList&) { return 0; };
    prompts.AskList = [](const QString&, const QString&, QString& value, const QStringList& values) {
        value = values.value(0);
        return true;
    };
    static const char* const names[] = {"Justify", "HeaderBtnClick", "Mark", "Anchor", "Wrap"};
    for (int op = 0; op < 5; ++op) {
        const int len = int(e.Text().size());
        e.Select(std::min(start, len), std::min(sel, len - std::min(start, len)));
        before = e.Text();
        TTextEngine engine(e);
        switch (op) {
        case 0:
            engine.Justify(u'C');
            break;
        case 1:
            engine.HeaderBtnClick(1 + seed % 4);
            break;
        case 2:
            engine.Mark(u'B');
            break;
        case 3:
            engine.Anchor(QStringList{"Node"}, prompts);
            break;
        default:
            engine.Wrap();
            break;
        }
        if (property && wellFormed(before))
            check(before, e.Text(), names[op]);
    }
    return 0;
}
