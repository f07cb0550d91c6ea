#pragma once
// AmigaGuide databases read as Guides. The Guide format descends from AmigaGuide, and ".guide" files found in the
// wild are often AmigaGuide databases (their first directive is "@DATABASE"). The reader turns one into an
// ordinary document: its nodes, links, bold and italic become Guide text, so the viewer, the renderer, the web
// export and the writer need nothing of their own for it. Commands that would run something on an Amiga are
// shown as text and never run.
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

class TDocument;
struct TReadLog;

// Whether the first directive line of the text (the first line beginning with "@") is "@DATABASE", in any case.
bool IsAmigaGuide(QStringView text);
// The same for ISO 8859-1 bytes.
bool IsAmigaGuide(QByteArrayView bytes);

// Fills doc, which is empty and has its FileName set, from the text of an AmigaGuide database. Raises
// EParserError, like the Guide reader, for two nodes of the same name ("Duplicates not allowed") and for a
// database without nodes; nothing else in the text stops the reading. What was tolerated goes into log's Notes.
void ReadAmigaGuide(TDocument& doc, QStringView text, TReadLog* log);

// Text is re-flowed to this many columns under @WORDWRAP and @SMARTWRAP.
constexpr int AmigaGuideWrapWidth = 80;

// A link into another Guide file: "file/node", where the file lies in the same folder as the Guide that links.
struct TFileLink {
    QString File; // the file's path
    QString Node; // the node name in that file (empty: its first node)
};
// The file link that a link target of the Guide guideFile stands for: the target is "file/node", file is a bare
// name (no folder), and a file of that name lies beside guideFile (letter case and "_" against a space do not
// count). Nothing otherwise, also when guideFile is empty.
std::optional<TFileLink> FileLinkTarget(const QString& guideFile, QStringView target);
