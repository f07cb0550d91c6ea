#pragma once
// The Guide writer: a document back to Guide text (ISO 8859-1 or UTF-8, CR LF line ends) or, for ".gdz", to a
// binary Guide. The dialogs around saving belong to the main window; this is the part that needs no window.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <functional>
#include <optional>

#include "core/document.h"
#include "core/exceptions.h"
#include "tarnbrook_version.h"

// Saving refused or failed; the message is what the user sees.
TB_DECLARE_EXCEPTION(EWriteError, TException);

// Asked once when the text holds a character that has no Spectrum code (FirstWithoutSpectrumCode): gets the
// question (Utf8Question) and that character; true writes UTF-8, false abandons the save. Without a function the
// text is written as UTF-8 without asking. Text that the Spectrum codes carry whole (block graphics, user-defined
// graphics, the copyright and pound signs) is written as the Spectrum's own bytes, with no question.
using TAskUtf8 = std::function<bool(const QString& question, QChar c)>;

// Text as the writer codes it: ToZX, and the pound sign as the Spectrum's own, code 96 (which reads back as the
// backtick it is in ASCII, drawn as the pound sign by the Spectrum font).
QString SpectrumText(QStringView s);

// "Text contains at least one PC character (c). Save as UTF-8?" and its footnote.
QString Utf8Question(QChar c);

// The first character of Spectrum-coded text (after ToZX) that no Spectrum code stands for (one above code 164,
// which only UTF-8 can carry); a null character when the text fits the Spectrum's bytes.
QChar FirstWithoutSpectrumCode(QStringView zx);

// The complete text of the Guide as it is written to a text file. Sets nothing but trims every node in memory.
// Returns no value when the UTF-8 question was answered no. With keepLayout, a document read from a text file
// keeps the file's layout: what still holds what it held when it was read is written as it stood there, byte for
// byte, and only the rest in the writer's form, with the file's line ends and encoding (core/layout.h).
std::optional<QByteArray> GuideText(TDocument& doc, const TAskUtf8& ask, bool keepLayout = false);

// Saves doc to fileName: a binary Guide packed under key when the extension is gdz (any case), text otherwise.
// A document with BLOBs can only go to a binary Guide (EWriteError). The document's FileName becomes fileName
// once that check passed. Returns false, writing nothing, when the UTF-8 question was answered no. The target is
// replaced only once the whole file was written, so a failed save leaves the old file as it was.
// A save in the writer's own form forgets the layout the document was read with (the file no longer has it).
bool SaveGuide(TDocument& doc, const QString& fileName, const TAskUtf8& ask, uint32_t key = TB_GUIDE_KEY,
               bool keepLayout = false);

// The writer's own form of single lines, in Unicode (the Spectrum conversion comes with the encoding), for a save
// that keeps the layout. A null string where the writer writes no line.
QString WriterDirective(QLatin1StringView token, QStringView value);
QString WriterLink(QLatin1StringView token, const QString& value);
QString WriterNodeLine(const QString& name);
QString WriterTextLine(const QString& line);
QString WriterDateLine(const TDocument& doc);
QString WriterSeparator();
// Whether the writer writes this line of a node's CMDs (the lines it does not generate from the node's fields).
bool WriterKeepsCmd(const QString& cmd);
