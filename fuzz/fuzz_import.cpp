// The import and preview rules over every Spectrum file kind: the first byte picks the extension (and, by its top
// bit, the preview instead of the import), the rest is the file. Files go to a memory folder where there is one.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "zx/containers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/fuzz_import-XXXXXX")
                                                       : QDir::tempPath() + QStringLiteral("/fuzz_import-XXXXXX"));
    static const char* const kinds[] = {"scr", "slr", "shr", "shc", "sl2", "nex", "sna", "z80", "tap", "nxi"};
    const QString path = dir.filePath(QString("input.") + kinds[data[0] % 10]);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    try {
        if (data[0] & 0x80)
            (void)zx::PreviewPicture(path);
        else
            (void)zx::ImportScreen(path, [](const QList<zx::TScreen>& screens) { return int(screens.size()) - 1; });
    } catch (const TException&) {
    }
    QFile::remove(path);
    return 0;
}
