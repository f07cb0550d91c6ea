// Runs a text operation of the node editor over arbitrary node text: first byte = the operation and the caret,
// the rest = the text (UTF-8). Nothing may crash or hang, a re-flow leaves the text before the paragraph alone,
// and no operation loses or alters the visible text: only line breaks, spaces and control characters, and the
// inline codes themselves may change (codes show nothing but the quoted text of a link).
#include "editor/textengine.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The checks below are the harness's, not the engine's: instrumenting them would only slow each input.
#if defined(__clang__)
#define NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define NO_COVERAGE
#endif

// What the viewer shows of a text, without blanks: "@@" is one "@", an inline code shows only what stands between
// its double quotes (from "@{" to the next "}" outside quotes, or to the end), every other character itself.
NO_COVERAGE QString visible(const QString& t)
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
NO_COVERAGE bool wellFormed(const QString& t)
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

NO_COVERAGE void check(const QString& before, const QString& after, const char* op)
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
    // One operation per input, chosen by the first byte: the fuzzer reaches every operation on every text, and an
    // input costs one pass of the engine instead of seven (the texts the others would leave behind are texts it
    // writes itself).
    const int seed = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    SetBeepHandler([] {});

    TMemoryEditor e(text);
    const QString before = e.Text();
    const bool property = wellFormed(before);
    const int length = int(before.size());
    const int start = length ? (seed * 7) % (length + 1) : 0;
    const int sel = (seed & 1) ? std::min(seed % 13, length - start) : 0;

    TAnchorPrompts prompts;
    prompts.AskButtons = [](const QString&, const QString&, const QStringList&) { return 0; };
    prompts.AskList = [](const QString&, const QString&, QString& value, const QStringList& values) {
        value = values.value(0);
        return true;
    };
    static const char* const names[] = {"Wrap",   "Wrap at the start", "Justify", "HeaderBtnClick",
                                        "Mark",   "Anchor",            "Wrap over a selection"};
    const int op = seed % 7;
    switch (op) {
    case 0: {
        e.Select(start, 0);
        int pStart = 0, pLen = 0;
        const bool paragraph = TTextEngine(e).GetParagraph(pStart, pLen);
        TTextEngine(e).Wrap();
        // (When the paragraph re-flows to nothing, the blanks at the end of the text before it go too.)
        QString pre = before.left(pStart);
        while (!pre.isEmpty() && pre.back().unicode() <= 32)
            pre.chop(1);
        if (paragraph && !e.Text().startsWith(pre)) {
            std::fprintf(stderr, "Wrap changed the text before the paragraph:\n%s\n", qPrintable(before));
            std::abort();
        }
        break;
    }
    case 1:
        e.Select(0, 0);
        TTextEngine(e).Wrap();
        break;
    default: {
        e.Select(start, sel);
        TTextEngine engine(e);
        if (op == 2)
            engine.Justify(u'C');
        else if (op == 3)
            engine.HeaderBtnClick(1 + seed % 4);
        else if (op == 4)
            engine.Mark(u'B');
        else if (op == 5)
            engine.Anchor(QStringList{"Node"}, prompts);
        else
            engine.Wrap();
        break;
    }
    }
    if (property)
        check(before, e.Text(), names[op]);
    return 0;
}
