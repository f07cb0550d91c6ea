// The release manifest reader on arbitrary bytes: a refusal with its reason, or a manifest whose every file lies
// below the installation prefix with a 32-byte SHA-256; anything else, a crash or a read past the end is a fault.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "services/autoupdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    TReleaseManifest m;
    QString error;
    if (!ReadManifest(bytes, m, error)) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    if (m.Product.isEmpty() || m.SHA256.size() != 32 || m.Files.isEmpty())
        std::abort();
    for (auto it = m.Files.begin(); it != m.Files.end(); ++it)
        if (it.key().isEmpty() || it.key().startsWith(u'/') || it.key().split(u'/').contains(QStringLiteral("..")) ||
            it.value().size() != 32)
            std::abort();
    TQueryAnswer answer;
    ReadQueryAnswer(bytes, answer);
    return 0;
}
