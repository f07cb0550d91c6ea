// A stored BLOB's bytes coming back into the import window and the image picker: the checks on ordinary
// pictures (size limit, a JPEG that ends early), the Next sizes and the screen path.
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "zx/imageimport.h"
#include "zx/tempfolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static zx::TTempFolder temp(dir.path());
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)zx::LoadPictureData(bytes, QStringLiteral("FUZZ"), temp);
    } catch (const TException&) {
    }
    (void)zx::PickerPicture(bytes);
    temp.Clear();
    return 0;
}
