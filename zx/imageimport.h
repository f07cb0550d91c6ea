#pragma once
// The import of a picture into a Guide without its window: what a chosen file, the clipboard or a stored BLOB
// becomes (the file the document will store, the picture shown, the proposed name), the acceptance rule of the
// import window, and the image picker's conversion of a Spectrum screen into a new BLOB.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

#include "zx/containers.h"

class TDocument;
class TBLOB;

namespace zx {

class TTempFolder;

// Image names are at most this long.
constexpr int ImageNameMax = 15;
// Ordinary pictures with more pixels than this are refused before they are decoded.
constexpr qint64 MaxImportPixels = 64LL * 1024 * 1024;

// A name proposed for a picture, cut to ImageNameMax characters.
QString CutImageName(const QString& name);

// The acceptance rule of the import window: the message that keeps OK disabled, or empty when the entries are
// acceptable. name is the name box's text, docName the name the picture had when the window opened, hasFile
// whether the view has a file name. An edited picture must keep a name, too.
QString AllowOK(bool editing, const QString& name, const QString& docName, bool hasFile, const TDocument* doc);

// A picture loaded for import.
struct TLoadedPicture {
    QString FileName;      // the file whose bytes the document will store; empty when shown from memory only
    QByteArray Picture;    // the picture file to show (PNG, GIF, JPEG...)
    QImage Image;          // its first frame
    QString ProposedName;  // not cut yet
    bool Spectrum = false; // a Spectrum or Next screen: shown at its own size
    bool Animated = false; // a GIF of a flashing screen
};

// Reads an ordinary picture file or its bytes, refusing what is not a picture, is larger than MaxImportPixels,
// or ends early. Raises EImageConvertError with the reason.
QImage ReadPicture(const QString& fileName);
QImage ReadPictureData(const QByteArray& data);

// The browse step for a chosen file. A Spectrum or Next file gives its screen: a Spectrum screen is stored as
// its 6912 bytes (a temporary SCR file), an NXI file and a plain screen file whole, the screen of a Next
// executable or of a +3DOS file without its container (a temporary file of the screen's kind). Raises
// EImageConvertError (or ETapeLoadingError) with the user's message; nothing when the tape picker was cancelled.
std::optional<TLoadedPicture> LoadPictureFile(const QString& fileName, TTempFolder& temp,
                                              const TScreenPicker& pick = {});

// The first step of editing a stored picture: a 6912-byte screen goes the screen path (a temporary SCR file);
// a Next picture of a stored size (49152, 49664, 81920, 81952 or 82432 bytes) and any ordinary picture are shown
// without a file name. Nothing when the bytes are no picture.
std::optional<TLoadedPicture> LoadPictureData(const QByteArray& data, const QString& name, TTempFolder& temp);

// A pasted bitmap, written to a temporary PNG file. Raises EImageConvertError for an empty picture.
TLoadedPicture PastePicture(const QImage& image, TTempFolder& temp);

// The picture a BLOB's bytes show in the image picker, as the page shows them: a 6912-byte screen converted, any
// ordinary picture as it is, a Next screen in the form the conversion stores; empty for anything else.
QByteArray PickerPicture(const QByteArray& data);

// The outcome of the picker's conversion of a chosen screen.
struct TPickedImage {
    QString Name;  // the BLOB to insert, empty for none
    QString Error; // a message for the user, or empty
};

// The name for a converted copy of the BLOB called name: name, "_" and the first number from 1 to 999 that no
// BLOB of the document has; empty when all are taken.
QString ConvertedName(const TDocument& doc, const QString& name);
// Converts a chosen 6912-byte screen into a PNG or GIF and adds it as a new BLOB under ConvertedName.
TPickedImage ConvertPickedScreen(TDocument& doc, const TBLOB* blob);

} // namespace zx
