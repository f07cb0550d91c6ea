/*
 * Turns a chosen file, stored BLOB bytes or a pasted bitmap into a TLoadedPicture: the bytes to
 * show, their first frame, a proposed name and the file the document will store. Spectrum and Next
 * data goes through ImportScreen, ConvertScreen or Convert, and StoredFile decides whether the
 * original file or a temporary one in TTempFolder is kept. Ordinary pictures go through ReadFrom,
 * which refuses unreadable, oversized or truncated data with EImageConvertError. AllowOK holds the
 * import window's OK rule, and ConvertPickedScreen adds a converted screen as a new BLOB under a
 * free name from ConvertedName.
 */
#include "zx/imageimport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "core/document.h"
#include "core/inputfile.h"
#include "zx/makescreen.h"
#include "zx/screen.h"
#include "zx/tempfolder.h"

namespace zx {

namespace {

QString Native(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName);
}

// A JPEG that ends before the end-of-image marker of its last scan: decoders fill the rest with grey and only
// warn, so it is caught here.
bool JpegEndsEarly(const QByteArray& data)
{
    const qsizetype scan = data.lastIndexOf(QByteArrayView("\xFF\xDA", 2));
    const qsizetype end = data.lastIndexOf(QByteArrayView("\xFF\xD9", 2));
    // Having no scan marker at all also counts as ending early; otherwise the data is complete
    // only when an end marker follows the last scan marker.
    return scan < 0 || end < scan;
}

QImage ReadFrom(QIODevice& device, const QString& what)
{
    QImageReader reader(&device);
    // The content, not the file suffix, picks the decoder.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true); // a photo's EXIF orientation, as browsers show it
    if (!reader.canRead())
        throw EImageConvertError(QStringLiteral("%1 is not a picture that can be imported").arg(what));
    const QSize size = reader.size();
    // When the reader cannot tell the size before decoding, size is invalid and the limit is not
    // applied here. The product is taken in 64 bits so it cannot overflow int: 8192 x 8192 is
    // exactly 64 Mi pixels and passes, while 8193 x 8192 is refused.
    if (size.isValid() && qint64(size.width()) * size.height() > MaxImportPixels)
        throw EImageConvertError(
            QStringLiteral("The picture %1 is too large to import (%2 x %3 pixels; at most %4 million pixels)")
                .arg(what)
                .arg(size.width())
                .arg(size.height())
                .arg(MaxImportPixels / (1024 * 1024)));
    if (reader.format() == "jpeg") {
        // The whole device is read to look for the markers, then the position is restored so the
        // reader carries on from where probing the format left it.
        const qint64 at = device.pos();
        device.seek(0);
        const QByteArray all = device.readAll();
        device.seek(at);
        if (JpegEndsEarly(all))
            throw EImageConvertError(
                QStringLiteral("The JPEG picture %1 is incomplete: the file ends early").arg(what));
    }
    QImage image = reader.read();
    if (image.isNull())
        throw EImageConvertError(QStringLiteral("The picture %1 cannot be read: %2").arg(what, reader.errorString()));
    return image;
}

QByteArray ReadWhole(const QString& fileName)
{
    // A non-empty message from InputFileProblem reaches the user unchanged.
    if (const QString problem = InputFileProblem(fileName); !problem.isEmpty())
        throw EImageConvertError(problem);
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EImageConvertError(QStringLiteral("Cannot open file \"%1\"").arg(Native(fileName)));
    return f.readAll();
}

QString WriteTemp(TTempFolder& temp, const QString& extension, const QByteArray& data)
{
    const QString name = temp.TmpFile(extension);
    QFile f(name);
    // A short write counts as a failure, just as a failed open does.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        throw EImageConvertError(QStringLiteral("Cannot write the temporary file \"%1\"").arg(Native(name)));
    return name;
}

bool IsGifAnimation(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Only GIFs qualify, and any frame count other than one marks the GIF as animated.
    return reader.format() == "gif" && reader.imageCount() != 1;
}

// A Next picture of one of the sizes the program stores, as its picture; empty for other sizes.
QByteArray NextPicture(const QByteArray& data)
{
    try {
        // The byte count alone picks the layout, and any 512-byte or 32-byte prefix is split off
        // and passed as the palette. With the header's sizes, 49664 bytes become a 512-byte
        // palette and 49152 bytes for LayerL2.
        switch (data.size()) {
        case L2Size:
            return Convert(data, LayerL2);
        case L2Size + 512:
            return Convert(data.mid(512), LayerL2, data.left(512));
        case L2BigSize + 32:
            return Convert(data.mid(32), LayerL2_640x256, data.left(32));
        case L2BigSize + 512:
            return Convert(data.mid(512), LayerL2_320x256, data.left(512));
        case L2BigSize:
            // Stored without a palette only by the 320x256 target of fixed colours.
            return Convert(data, LayerL2_320x256);
        }
    } catch (const TException&) {
    }
    return {};
}

// What the document stores for a screen found in a Spectrum or Next file: the file itself when it is the
// picture already, else the picture's bytes in a temporary file of its kind.
QString StoredFile(const QString& fileName, const TImportScreen& s, TTempFolder& temp)
{
    // The SCR kind is tested first, so a Spectrum screen is always written out as its bytes,
    // whatever file it came from.
    if (s.Kind == u"SCR")
        return WriteTemp(temp, QStringLiteral("SCR"), s.Data);
    if (s.Kind == u"NXI")
        return fileName;
    const QString suffix = QFileInfo(fileName).suffix().toUpper();
    if (suffix != u"NEX") {
        // A plain screen file; one with a +3DOS header loses the header.
        return s.Offset == 0 ? fileName : WriteTemp(temp, s.Kind, s.Data);
    }
    // The loading screen of a Next executable, never the whole program.
    if (s.Layer == LayerL2 && s.Palette.isEmpty())
        return WriteTemp(temp, QStringLiteral("SL2"), s.Data);
    if (s.Layer == LayerL2 || s.Layer == LayerL2_320x256 || s.Layer == LayerL2_640x256) {
        // A missing palette gets the default one. The 640x256 layer keeps only the first 32 bytes,
        // the prefix size that NextPicture splits off before 640x256 pixels.
        QByteArray palette = s.Palette.isEmpty() ? DefaultPalette() : s.Palette;
        if (s.Layer == LayerL2_640x256)
            palette = palette.left(32);
        // The palette goes in front of the pixels, which is the layout NextPicture takes apart
        // again with data.left.
        return WriteTemp(temp, QStringLiteral("NXI"), palette + s.Data);
    }
    return WriteTemp(temp, s.Kind, s.Data);
}

} // namespace

QString CutImageName(const QString& name)
{
    // Shorter names come back unchanged.
    return name.left(ImageNameMax);
}

QString AllowOK(bool editing, const QString& name, const QString& docName, bool hasFile, const TDocument* doc)
{
    // Surrounding blanks are ignored in every check below.
    const QString trimmed = name.trimmed();
    if (editing) {
        // Editing with the name unchanged and no new file leaves nothing to save. This comparison
        // is exact, whereas the duplicate check below ignores case.
        if (trimmed == docName && !hasFile)
            return QStringLiteral("No editing done");
        // A stored picture keeps a name.
        return trimmed.isEmpty() ? QStringLiteral("No Image Name") : QString();
    }
    if (!hasFile)
        return QStringLiteral("No Image Loaded");
    if (trimmed.isEmpty())
        return QStringLiteral("No Image Name");
    // The picture's own name is skipped, compared without case, so "logo" can become "LOGO"
    // without hitting its own BLOB. A null doc skips the check.
    if (trimmed.toUpper() != docName.toUpper() && doc && doc->BLOBExists(trimmed))
        return QStringLiteral("Document already has BLOB with that name");
    return {};
}

QImage ReadPicture(const QString& fileName)
{
    if (const QString problem = InputFileProblem(fileName); !problem.isEmpty())
        throw EImageConvertError(problem);
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EImageConvertError(QStringLiteral("Cannot open file \"%1\"").arg(Native(fileName)));
    // The quoted native path becomes the name that ReadFrom's messages use.
    return ReadFrom(f, u'"' + Native(fileName) + u'"');
}

QImage ReadPictureData(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // Messages refer to the data as "in memory".
    return ReadFrom(buffer, QStringLiteral("in memory"));
}

std::optional<TLoadedPicture> LoadPictureFile(const QString& fileName, TTempFolder& temp, const TScreenPicker& pick)
{
    TLoadedPicture p;
    if (IsSpectrumFile(fileName)) {
        const std::optional<TImportScreen> s = ImportScreen(fileName, pick);
        // A cancelled picker gives no screen, so nothing is returned and no error is raised.
        if (!s)
            return std::nullopt;
        p.Picture = s->Picture;
        // The shown frame comes from the converted picture, and Animated follows whether the
        // conversion produced a GIF.
        p.Image = QImage::fromData(p.Picture);
        p.Spectrum = true;
        p.Animated = IsGIF(p.Picture);
        p.ProposedName = s->ProposedName;
        p.FileName = StoredFile(fileName, *s, temp);
        return p;
    }
    // ReadPicture validates first, so a refused file is never read whole; the file is then opened
    // a second time for the stored bytes.
    p.Image = ReadPicture(fileName);
    p.Picture = ReadWhole(fileName);
    p.Animated = IsGifAnimation(p.Picture);
    // completeBaseName drops only the last suffix: "title.v2.png" proposes "title.v2".
    p.ProposedName = QFileInfo(fileName).completeBaseName();
    p.FileName = fileName;
    return p;
}

std::optional<TLoadedPicture> LoadPictureData(const QByteArray& data, const QString& name, TTempFolder& temp)
{
    TLoadedPicture p;
    p.ProposedName = name;
    // Exactly ScreenSize bytes are taken as a Spectrum screen before any other test.
    if (data.size() == ScreenSize) {
        p.Picture = ConvertScreen(data);
        // An empty result is turned into an error here, while an exception from ConvertScreen
        // passes on to the caller.
        if (p.Picture.isEmpty())
            throw EImageConvertError(QStringLiteral("Unable to process ZX Spectrum SCREEN$ file"));
        QByteArray screen = data;
        // The temporary SCR holds the PATCH-ed copy; data itself is left unchanged.
        PATCH(screen);
        p.FileName = WriteTemp(temp, QStringLiteral("SCR"), screen);
        p.Spectrum = true;
        p.Animated = IsGIF(p.Picture);
    } else if (QByteArray next = NextPicture(data); !next.isEmpty()) {
        p.Picture = next;
        p.Spectrum = true;
    } else {
        try {
            p.Image = ReadPictureData(data);
        } catch (const EImageConvertError&) {
            // Bytes that do not decode give no picture rather than an error.
            return std::nullopt;
        }
        p.Picture = data;
        p.Animated = IsGifAnimation(data);
        // The early return is needed because Image is already decoded; the other two branches
        // build Image from Picture below.
        return p;
    }
    p.Image = QImage::fromData(p.Picture);
    return p;
}

TLoadedPicture PastePicture(const QImage& image, TTempFolder& temp)
{
    // The width and height tests also reject a zero-size image that is not null.
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw EImageConvertError(QStringLiteral("The clipboard holds no picture"));
    TLoadedPicture p;
    // The buffer writes straight into p.Picture, so the bytes shown and the bytes in the temporary
    // file are the same.
    QBuffer buffer(&p.Picture);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw EImageConvertError(QStringLiteral("The picture on the clipboard cannot be stored as PNG"));
    p.FileName = WriteTemp(temp, QStringLiteral("PNG"), p.Picture);
    p.Image = image;
    return p;
}

QByteArray PickerPicture(const QByteArray& data)
{
    // The page's own order (render.cpp): a screen, an ordinary picture, a Next screen as the conversion stores it.
    if (data.size() == ScreenSize) {
        // A failed screen conversion falls through to the other readings instead of giving empty.
        try {
            return ConvertScreen(data);
        } catch (const TException&) {
        }
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // canRead only probes the format, and the bytes are returned without being decoded.
    if (reader.canRead())
        return data;
    try {
        // Last, the bytes are read as a stored Next screen; any failure there gives empty.
        return StoredPicture(data);
    } catch (const TException&) {
        return {};
    }
}

QString ConvertedName(const TDocument& doc, const QString& name)
{
    // If "LOGO_1" is taken and "LOGO_2" is free, "LOGO" gives "LOGO_2".
    for (int i = 1; i <= 999; ++i) {
        const QString candidate = name + u'_' + QString::number(i);
        if (!doc.BLOBExists(candidate))
            return candidate;
    }
    return {};
}

TPickedImage ConvertPickedScreen(TDocument& doc, const TBLOB* blob)
{
    QByteArray picture;
    try {
        // blob must not be null, since its Data and Name are read unchecked. An exception and an
        // empty result both count as failure.
        picture = ConvertScreen(blob->Data);
    } catch (const TException&) {
    }
    if (picture.isEmpty())
        return {blob->Name, QStringLiteral("Unable to convert image!")};
    const QString name = ConvertedName(doc, blob->Name);
    if (name.isEmpty())
        return {QString(), QStringLiteral("Unable to find a suitable name for converted image")};
    // The BLOB is added only once both the conversion and the naming have succeeded.
    doc.AddBLOB(picture, name);
    return {name, QString()};
}

} // namespace zx
