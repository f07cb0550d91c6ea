// The update archive reader on arbitrary bytes: a refusal (EUpdateArchiveError) or entries that are all safe to
// write below a folder; anything else, a crash or a read past the end is a fault.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "services/updatearchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray zip = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        qint64 total = 0;
        for (const TUpdateArchiveEntry& e : ReadUpdateArchive(zip, 1 << 20)) {
            if (e.Name.isEmpty() || e.Name.startsWith(u'/') || e.Name.split(u'/').contains(QStringLiteral("..")))
                std::abort();
            total += e.Data.size();
        }
        if (total > (1 << 20))
            std::abort();
    } catch (const EUpdateArchiveError&) {
    }
    return 0;
}
