#pragma once
// Managing a document's BLOBs: their list rows, renaming with the image lines that show them, the delete
// question, and applying the outcome of the BLOB window to the document. No widgets here.
#include <QList>
#include <QString>
#include <QStringList>

#include "core/document.h"

// A BLOB name that another BLOB of the document already has.
TB_DECLARE_EXCEPTION(EBLOBNameError, TException);

// The character that starts a right-aligned column of a list row.
inline constexpr QChar RightJustBox = QChar(6);

// A size in bytes for people: below 1024 "N bytes", otherwise two decimals (the locale's separator) and
// KiB, MiB, GiB, TiB, PiB or EiB ("2.00 KiB").
QString SizeStr(qint64 bytes);

// A row of the BLOB list: name, TAB, RightJustBox, size.
QString BLOBRow(const QString& name, qint64 size);
// The name part of a row.
QString BLOBRowName(const QString& row);

// The canonical image line that shows the BLOB name: @IMAGE "DATA:name".
QString ImageLine(const QString& name);

// Renames B, rewriting every image line that shows it into the canonical line with the new name, and files B
// under the new name. A name equal to B's (letter case included) does nothing. A name that another BLOB of the
// document has raises EBLOBNameError and changes nothing.
void RenameBLOB(TDocument& doc, TBLOB* B, const QString& NewName);

// The question asked before a BLOB is removed from the list, naming the nodes that show it.
QString DeleteBLOBQuestion(const QString& blobName, const QStringList& nodeNames);
QString DeleteBLOBQuestion(const TDocument& doc, const TBLOB* B);

// Why the BLOB window refuses to give a row the name NewName: another row (a BLOB other than B that is still
// listed, under its pending name when it has one) already carries it. Empty when the name is free.
QString BLOBRenameClash(const QList<TBLOB*>& listed, const TBLOB* B, const QString& NewName);

// Applies the BLOB window's outcome. kept are the BLOBs left in the list, in list order, with their pending
// NewData and NewName; every other BLOB of the document is deleted with the image lines that show it. Deletions
// come first, so that a BLOB may take the name of one deleted in the same run. The names must stay unique:
// otherwise EBLOBNameError is raised before anything changes. Afterwards NewData and NewName of every BLOB are
// empty.
void ApplyBLOBChanges(TDocument& doc, const QList<TBLOB*>& kept);

// Empties the pending NewData and NewName of every BLOB (the window was cancelled).
void ClearBLOBWork(TDocument& doc);
