// Outside texts read by the application services: a command line, a colour text and a folder text from the
// settings store. None may crash, and each reading keeps its promises.
#include "services/commandline.h"
#include "services/inifiles.h"
#include "render/config.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    TCommandLineParser parser(text, QStringLiteral("prog"));
    // Every parameter and switch value is made of characters of the line.
    if (parser.ParamStr(0) != QLatin1String("prog") || parser.ParamCount() > text.size() + 1)
        std::abort();
    for (const QString& name : parser.Params())
        if (parser.ParamStr(name).isEmpty())
            std::abort(); // empty values are never stored
    parser.SingleCharParm(u'o');

    TColor colour = 0x123456;
    if (SetStr(colour, text)) {
        if (colour > 0xFFFFFF)
            std::abort();
        TColor back = 0;
        if (!SetStr(back, GetStr(colour)) || back != colour)
            std::abort();
    } else if (colour != 0x123456) {
        std::abort();
    }

    (void)ExpandEnvironmentVariable(text);
    (void)DecodeDir(text.left(256));
    return 0;
}
