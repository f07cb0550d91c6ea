#pragma once
// The ZIP archive an update arrives in, read with suspicion: every entry is checked before anything is written,
// and an archive with an entry that could land outside the target folder, a link, an enciphered or unknown
// entry, or more bytes than the limit is refused whole. Headless: QtCore and zlib.
#include <QByteArray>
#include <QList>
#include <QString>

#include "core/exceptions.h"

TB_DECLARE_EXCEPTION(EUpdateArchiveError, TException);

// An update never unpacks to more than this.
inline constexpr qint64 MaxUpdateSize = qint64(256) << 20;

struct TUpdateArchiveEntry {
    QString Name;    // relative path with '/' between its parts; a folder ends in '/'
    QByteArray Data; // the entry's bytes (empty for a folder)
    bool Executable; // the archive marks the file as executable
};

// True when Bytes start with a ZIP local header (50 4B 03 04).
bool IsZipData(const QByteArray& Bytes);

// Every entry of the archive, inflated and checked against its CRC. Throws EUpdateArchiveError on damage, on an
// entry name that is absolute, has a drive letter or a ".." part, on symbolic links, enciphered entries or
// methods other than stored and deflated, and when the entries together hold more than Limit bytes.
QList<TUpdateArchiveEntry> ReadUpdateArchive(const QByteArray& Zip, qint64 Limit = MaxUpdateSize);

// Writes Entries below Dir (which must exist), folders included; executable entries get mode 0755, others 0644.
// Throws EUpdateArchiveError when a file cannot be written.
void WriteUpdateEntries(const QList<TUpdateArchiveEntry>& Entries, const QString& Dir);

// Reads the archive as above and only then writes its entries below Dir (which must exist), folders included;
// executable entries get mode 0755, others 0644. Throws EUpdateArchiveError; on a refusal nothing is written.
void ExtractUpdateArchive(const QByteArray& Zip, const QString& Dir, qint64 Limit = MaxUpdateSize);
