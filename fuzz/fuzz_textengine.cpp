// Runs every text operation of the node editor over arbitrary node text: first byte = caret/selection seed,
// the rest = the text (UTF-8). Nothing may crash or hang, and a re-flow leaves the text before the paragraph alone.
#include "editor/textengine.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int seed = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    SetBeepHandler([] {});

    TMemoryEditor e(text);
    const int length = int(e.Text().size());
    const int start = length ? (seed * 7) % (length + 1) : 0;
    const int sel = (seed & 1) ? (seed % 13) : 0;

    e.Select(start, 0);
    int pStart = 0, pLen = 0;
    const bool paragraph = TTextEngine(e).GetParagraph(pStart, pLen);
    const QString before = e.Text();
    TTextEngine(e).Wrap();
    if (paragraph && !e.Text().startsWith(before.left(pStart)))
        std::abort();
    e.Select(0, 0);
    TTextEngine(e).Wrap();

    TAnchorPrompts prompts;
    prompts.AskButtons = [](const QString&, const QString&, const QStringList&) { return 0; };
    prompts.AskList = [](const QString&, const QString&, QString& value, const QStringList& values) {
        value = values.value(0);
        return true;
    };
    for (int op = 0; op < 5; ++op) {
        e.Select(start, sel);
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
    }
    return 0;
}
