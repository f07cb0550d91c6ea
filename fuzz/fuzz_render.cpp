// Renders any text as node lines, in both highlight styles, and checks that the page is one BODY whose
// FONT, B, I, A and heading tags balance.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/render/htmlcheck.h"
#include "render/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (int variant = 0; variant < 4; ++variant) {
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
