// Renders any text as node lines, in one of the highlight styles (with or without the Spectrum font, chosen by
// the input's length), and checks that the page is one BODY whose FONT, B, I, A and heading tags balance.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "render/render.h"
#include "tests/render/htmlcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // One rendering an input: the style is no part of the markup the fuzzer varies.
    for (int variant = int(size % 4), end = variant + 1; variant < end; ++variant) {
        TRenderOptions o;
        o.Style = variant & 1 ? THighlightStyle::Colours : THighlightStyle::FontStyles;
        if (variant & 2)
            o.FontInstalled = [](const QString&) { return false; };
        // Every image line finds a BLOB holding the input itself: not a picture, mostly.
        o.BLOBs = [&bytes](const QString&) -> std::optional<QByteArray> { return bytes; };
        const QString html = ToHTML(lines, o);
        const QString problem = htmlcheck::problem(html);
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "unbalanced page (%s):\n%s\n", qPrintable(problem), qPrintable(html));
            std::abort();
        }
    }
    return 0;
}
