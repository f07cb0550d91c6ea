/*
 * Keeps pictures in a hash by name, with a name list in first-added order that Add and Clear keep
 * in step. Picture bytes are read with a decoder chosen from their first bytes, falling back to
 * Qt's own detection.
 */
#include "render/picturestore.h"

#include <QBuffer>
#include <QImageReader>

void TMemoryPictureStore::Clear()
{
    FPictures.clear();
    FNames.clear();
}

bool TMemoryPictureStore::Contains(const QString& Name) const
{
    return FPictures.contains(Name);
}

void TMemoryPictureStore::Add(const QString& Name, const TPicture& Picture)
{
    // Adding a name again replaces its picture but keeps its first place in FNames.
    if (!FPictures.contains(Name))
        FNames << Name;
    FPictures.insert(Name, Picture);
}

const TPicture* TMemoryPictureStore::Find(const QString& Name) const
{
    auto it = FPictures.constFind(Name);
    // The pointer is into the hash itself, so Clear or a later Add can invalidate it.
    return it == FPictures.constEnd() ? nullptr : &it.value();
}

bool LoadPictureImage(QImage& Image, const QByteArray& File)
{
    const char* format = File.startsWith("\x89PNG")        ? "png"
                         : File.startsWith("GIF8")         ? "gif"
                         : File.startsWith("\xFF\xD8\xFF") ? "jpeg"
                         : File.startsWith("BM")           ? "bmp"
                                                           : nullptr;
    if (format) {
        QBuffer buffer;
        buffer.setData(File);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        // Keeps a wrongly named file from being offered to every plug-in here; loadFromData below
        // does that.
        reader.setAutoDetectImageFormat(false);
        if (reader.read(&Image))
            return true;
    }
    // Reached with no known signature, or when the named reader failed.
    return Image.loadFromData(File);
}
