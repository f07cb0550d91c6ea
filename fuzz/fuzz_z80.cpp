// Z80 snapshots: headers of every version and compressed data that ends anywhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zx/containers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray screen = zx::Z80SCR(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!screen.isEmpty() && screen.size() != 6912)
        std::abort(); // a screen or nothing
    return 0;
}
