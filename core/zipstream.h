#pragma once
// The binary Guide container: the Guide text, deflated and enciphered with the traditional PKWARE cipher, as the
// only entry of a ZIP archive. The password comes from the archive's file name and the build's key, so whoever has
// both can open it; nothing else travels with the archive.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/exceptions.h"

class QRandomGenerator;
#include "tarnbrook_version.h"

// Errors of reading and writing archives; the message is what the user sees.
TB_DECLARE_EXCEPTION(EZipException, TException);
TB_DECLARE_EXCEPTION(EZipNoPassword, EZipException);       // "no password"
TB_DECLARE_EXCEPTION(EZipInvalidPassword, EZipException);  // "invalid password"
TB_DECLARE_EXCEPTION(EZipInvalidOperation, EZipException); // "Invalid Stream operation!"

// Inflating never produces more than this; archives that claim more are refused before anything is allocated.
constexpr int64_t MaxGuideSize = int64_t(256) << 20;

// The archive comment every binary Guide carries (written, never checked).
inline constexpr char GuideArchiveComment[] = "Binary ZX Spectrum Next Guide";

// Packs the complete Guide text into a new archive. Name is the target file's name (folder removed, extension kept).
// Key is the container's 32-bit key. The eleven random bytes of the encryption header come from Random (the process's
// generator when null); a seeded one makes the archive's bytes, and so what a wrong key does to it, the same on
// every run.
QByteArray ZipStream(const QByteArray& text, const QString& name, uint32_t key = TB_GUIDE_KEY,
                     QRandomGenerator* random = nullptr);

// Unpacks the archive's entry: exactly its uncompressed bytes. Name is the archive's file name (folder removed,
// extension kept). Throws EZipException (or a kind of it) on any damage, a wrong name or a wrong key.
QByteArray UnzipStream(const QByteArray& archive, const QString& name, uint32_t key = TB_GUIDE_KEY);

// A key written as exactly 8 hex digits ("1234ABCD", any case); nothing for any other text.
std::optional<uint32_t> ParseGuideKey(const QString& hex);

// The eight upper-case hex digits of the archive password for a file name such as "Manual.gdz".
QByteArray ArchivePassword(const QString& name, uint32_t key = TB_GUIDE_KEY);

// The entry name an archive of this file name holds: the name without its last extension ("my.guide.gdz" ->
// "my.guide").
QString ArchiveEntryName(const QString& name);
