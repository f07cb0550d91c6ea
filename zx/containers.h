#pragma once
// Finding the picture inside Spectrum and Next files: snapshots, tapes, Next executables and images,
// plain screen files. Two rule sets use the same containers: the open dialog's preview and the import.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "zx/colors.h"
#include "zx/tap.h"

namespace zx {

// The 6912-byte screen of a Z80 snapshot (versions 1 to 3), or empty.
QByteArray Z80SCR(const QByteArray& data);

// Sets the attribute of a character cell; when its ink equals its paper the cell's bitmap is cleared too.
void PokeAttr(QByteArray& screen, int x, int y, uint8_t attr);
// Touches up the few known screens (by CRC) that need it; any other data is left alone.
void PATCH(QByteArray& screen);

// PATCH on a copy, then Convert as a Spectrum screen with the default palette (PNG, or GIF when flashing).
QByteArray ConvertScreen(QByteArray screen);

// A screen found on a tape.
struct TScreen {
    QString Name;        // trailing spaces removed
    qint64 Offset = 0;   // file position of the screen's first byte
    int Tag = -1;        // the picker's index for it, or -1
    bool Headed = false; // named by a header block (else "Headerless Block")
};

// The screens of a tape for the import: code headers of length 6912 followed by a 6912-byte data block
// (flag 255) first, under the header's name; then every other 6912-byte block as "Headerless Block".
// Marks the data blocks taken by a header with Tag 1.
QList<TScreen> TapeScreens(TAP& tape);

// The open dialog's preview of a file: PNG or GIF bytes to show, or empty to show nothing.
// A damaged tape raises ETapeLoadingError.
QByteArray PreviewPicture(const QString& fileName);

// The 128x120 picture that stands in for a tape with no or several screens.
QByteArray TapeBanner(int count);

// What the import found in a Spectrum or Next file and its picture.
struct TImportScreen {
    QString Kind;           // "SCR", "SLR", "SHR", "SHC", "SL2" or "NXI"
    int Layer = 0;          // layer code for Convert
    qint64 Offset = 0;      // where the data starts in the file (-1 when decoded, as for Z80 snapshots)
    QByteArray Data;        // the extracted bytes (a screen is PATCHed)
    QByteArray Palette;     // Next palette data used for the conversion, or empty for the default
    QString ProposedName;   // the name proposed for the picture
    QList<TScreen> Screens; // the screens a tape offered
    QByteArray Picture;     // Convert's result: PNG or GIF
};

// Chooses one of several tape screens; returns its index or -1 to cancel.
using TScreenPicker = std::function<int(const QList<TScreen>&)>;

// Whether a file's extension makes it a Spectrum file for the import.
bool IsSpectrumFile(const QString& fileName);

// Extracts and converts the picture of a Spectrum or Next file by the import rules. Raises
// EImageConvertError with the user's message when there is no picture or it cannot be converted,
// ETapeLoadingError for a damaged tape. Returns nothing when the picker was cancelled.
// Without a picker a tape with several screens raises EImageConvertError.
std::optional<TImportScreen> ImportScreen(const QString& fileName, const TScreenPicker& pick = {});

// The 6912 bytes at an offset of a file (a tape screen), or empty when the file is too short.
QByteArray ReadScreenAt(const QString& fileName, qint64 offset);

} // namespace zx
