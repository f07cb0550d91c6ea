// UnzipStream on arbitrary bytes: any outcome but an EZipException, a crash or a read past the end is a fault.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/zipstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray archive = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QByteArray text = UnzipStream(archive, "Fuzz.gdz", 0x46757A7Au);
        if (text.size() > MaxGuideSize)
            std::abort();
    } catch (const EZipException&) {
    }
    return 0;
}
