#pragma once
// Markdown and Guides in both directions. Markdown (CommonMark with GitHub's tables, task lists, strikethrough and
// autolinks) is read by md4c; this side only lays out what the parser found as Guide text. The other direction
// writes a Guide's nodes as Markdown files.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "core/exceptions.h"

class TDocument;

// A Markdown conversion that cannot go on: an input that cannot be read, an output that cannot be written.
TB_DECLARE_EXCEPTION(EMarkdownError, TException);

// One Markdown input: its file (for relative links and pictures, and the node's name when the text has no
// heading to name it) and its bytes (UTF-8).
struct TMarkdownSource {
    QString FileName;
    QByteArray Text;
};

struct TFromMarkdownOptions {
    QString Title; // empty: the first node's name
    QString Author;
    int SplitLevel = 2;    // headings of this level and above start a node
    bool Pictures = false; // import local pictures as BLOBs (only a binary Guide can hold them); else alt texts
};

// Something the conversion changed or left out; Line 0 when it has no line of its own.
struct TMarkdownWarning {
    QString File;
    int Line = 0;
    QString Message;
    QString Text() const; // "FILE:LINE: MESSAGE"
};

struct TMarkdownGuide {
    std::unique_ptr<TDocument> Doc;
    std::vector<TMarkdownWarning> Warnings;
};

// The name of the contents node every converted Guide gets.
inline const QString ContentsNodeName = QStringLiteral("Contents");

// One Guide from the sources, in their order: each source and each heading of SplitLevel or above starts a node,
// the nodes are linked Next/Prev in that order and to a contents node. The document has no file name.
TMarkdownGuide FromMarkdown(const std::vector<TMarkdownSource>& sources, const TFromMarkdownOptions& options);
// The same with the files read from disk (EMarkdownError names a file that cannot be read).
TMarkdownGuide FromMarkdownFiles(const QStringList& files, const TFromMarkdownOptions& options);

// Text the Next can show: characters it has no glyph for become their nearest ASCII form (letters without
// accents, plain quotes and dashes, "..."); those without one stay and are added to unshown.
QString NextText(const QString& text, QString* unshown = nullptr);

// A node name made from a heading: nearest ASCII, only characters the reader keeps in names (no "_", which it
// reads as a space, and no braces or quotes, which would end a link code), blanks run together; "Section" when
// nothing is left.
QString NodeNameFrom(const QString& heading);

// The anchor GitHub gives a heading: lower case, punctuation dropped, spaces as "-".
QString HeadingSlug(const QString& heading);

struct TToMarkdownOptions {
    bool Single = false; // one file for the whole Guide instead of one per node
};

// A file of the Markdown written for a Guide: its name (without folder) and bytes.
struct TMarkdownFile {
    QString Name;
    QByteArray Data;
};

// The Markdown files of a Guide: one per node (the first node "README.md", the others named from the node names)
// or, with Single, one file named single, and the pictures its image lines show as PNG files beside them.
std::vector<TMarkdownFile> ToMarkdown(const TDocument& doc, const TToMarkdownOptions& options,
                                      const QString& single = QStringLiteral("README.md"));
// Writes them into dir (created when missing); EMarkdownError when a file cannot be written.
void WriteMarkdownFiles(const std::vector<TMarkdownFile>& files, const QString& dir);
