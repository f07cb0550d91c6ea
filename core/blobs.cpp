/*
 * Keeps a document's BLOBs and the image lines that show them in step. Each rename, single through
 * RenameBLOB or batched through ApplyBLOBChanges, first rewrites every node line that RefersToBLOB
 * the old name into the canonical ImageLine, then sets Name and refiles the BLOB. The window's
 * pending work lives in each BLOB's NewName and NewData: BLOBRenameClash checks it,
 * ApplyBLOBChanges commits it and ClearBLOBWork empties it.
 */
#include "core/blobs.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QUuid>

QString SizeStr(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" bytes");
    // Powers of 1024: the binary prefixes (KiB, MiB, ...); a value that would round to 1024.00 takes the next unit.
    static const char units[] = "KMGTPE";
    double value = double(bytes);
    int divisions = 0;
    // Two decimals would print 1023.995 or more as 1024.00, so such a value is divided once more:
    // 1048575 bytes shows as 1.00 MiB, not 1024.00 KiB. The cap of 6 stops at E, the last unit.
    while ((value >= 1024 || (divisions > 0 && value >= 1023.995)) && divisions < 6) {
        value /= 1024;
        ++divisions;
    }
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 2) + u' ' + QLatin1Char(units[divisions - 1]) + QStringLiteral("iB");
}

QString BLOBRow(const QString& name, qint64 size)
{
    return name + u'\t' + RightJustBox + SizeStr(size);
}

QString BLOBRowName(const QString& row)
{
    const qsizetype tab = row.indexOf(u'\t');
    return tab < 0 ? row : row.left(tab);
}

QString ImageLine(const QString& name)
{
    return QStringLiteral("@IMAGE \"DATA:") + name + u'"';
}

namespace {

QString Quoted(const QString& s)
{
    return u'"' + s + u'"';
}

// The name a BLOB will carry once the window is applied; an empty NewName means no rename is
// pending.
QString EffectiveName(const TBLOB* b)
{
    return b->NewName.isEmpty() ? b->Name : b->NewName;
}

QString ClashMessage(const QString& oldName, const QString& newName)
{
    return QStringLiteral("Cannot rename BLOB %1 to %2: the document already has a BLOB with that name")
        .arg(Quoted(oldName), Quoted(newName));
}

// Rewrites the image lines of every node at once: a line showing one of the old names gets the canonical line
// of that BLOB's new name. Doing them together keeps chains (A to B while B goes to C) apart.
void RewriteImageLines(TDocument& doc, const QList<std::pair<QString, QString>>& renames)
{
    for (TNode* node : doc.Nodes)
        for (QString& line : node->Text)
            for (const auto& [from, to] : renames)
                if (RefersToBLOB(line, from)) {
                    line = ImageLine(to);
                    // Stop at the first match: the line now shows a new name, and testing it
                    // against the remaining old names could move it along the chain a second time.
                    break;
                }
}

} // namespace

void RenameBLOB(TDocument& doc, TBLOB* B, const QString& NewName)
{
    // The comparison is exact, so a change of letter case alone still rewrites the lines and
    // refiles B.
    if (NewName == B->Name)
        return;
    if (const TBLOB* other = doc.GetBLOB(NewName); other && other != B)
        throw EBLOBNameError(ClashMessage(B->Name, NewName));
    RewriteImageLines(doc, {{B->Name, NewName}});
    const QString oldName = B->Name;
    B->Name = NewName;
    doc.RefileBLOB(B, oldName);
}

QString DeleteBLOBQuestion(const QString& blobName, const QStringList& nodeNames)
{
    const QString crlf = QStringLiteral("\r\n");
    const qsizetype n = nodeNames.size();
    QString q;
    if (n == 0) {
        q = QStringLiteral("Delete unreferenced BLOB ") + Quoted(blobName);
    } else {
        q = QStringLiteral("BLOB ") + Quoted(blobName);
        if (n == 1) {
            q += QStringLiteral(" is referenced in node ") + Quoted(nodeNames[0]) + u'.';
        } else if (n <= 6) {
            q += QStringLiteral(" is referenced in nodes ");
            for (qsizetype i = 0; i < n; ++i) {
                if (i == n - 1)
                    q += QStringLiteral("and ");
                q += Quoted(nodeNames[i]);
                if (i < n - 1)
                    q += n >= 3 ? QStringLiteral(", ") : QStringLiteral(" ");
            }
            q += u'.';
        } else {
            q += QStringLiteral(" is referenced in ") + QString::number(n) + QStringLiteral(" different nodes.");
        }
        q += crlf + crlf +
             (n == 1 ? QStringLiteral("Deleting this BLOB will remove the reference.")
                     : QStringLiteral("Deleting this BLOB will remove these references.")) +
             crlf + crlf + QStringLiteral("OK");
    }
    return q + u'?';
}

QString DeleteBLOBQuestion(const TDocument& doc, const TBLOB* B)
{
    QStringList names;
    for (const TNode* node : doc.BLOBReferences(B))
        names << node->NodeName;
    return DeleteBLOBQuestion(B->Name, names);
}

QString BLOBRenameClash(const QList<TBLOB*>& listed, const TBLOB* B, const QString& NewName)
{
    // Each other BLOB is compared by NameKey under the name it will carry, so a pending rename
    // frees its old name.
    const QString key = NameKey(NewName);
    for (const TBLOB* other : listed)
        if (other != B && NameKey(EffectiveName(other)) == key)
            return QStringLiteral("Another BLOB is already named %1; choose a different name")
                .arg(Quoted(EffectiveName(other)));
    return {};
}

void ClearBLOBWork(TDocument& doc)
{
    for (TBLOB* b : doc.vBLOBs) {
        b->NewData.clear();
        b->NewName.clear();
    }
}

void ApplyBLOBChanges(TDocument& doc, const QList<TBLOB*>& kept)
{
    // Check the names the BLOBs will carry before touching anything.
    QHash<QString, const TBLOB*> finalNames;
    for (const TBLOB* b : kept) {
        const QString name = EffectiveName(b);
        // Two kept BLOBs under one key would share a name; nothing has changed yet, so only the
        // pending work is cleared.
        if (const TBLOB* other = finalNames.value(NameKey(name)); other && other != b) {
            ClearBLOBWork(doc);
            throw EBLOBNameError(ClashMessage(b->Name, name));
        }
        finalNames.insert(NameKey(name), b);
    }

    // Checked marks the kept BLOBs; every BLOB of the document left unmarked is deleted.
    for (TBLOB* b : doc.vBLOBs)
        b->Checked = false;
    for (TBLOB* b : kept)
        b->Checked = true;
    // Collected first and deleted afterwards, so vBLOBs is not changed while it is being walked.
    QList<TBLOB*> gone;
    for (TBLOB* b : doc.vBLOBs)
        if (!b->Checked)
            gone << b;
    for (TBLOB* b : gone)
        doc.Delete(b);

    QList<std::pair<QString, QString>> renames;
    QList<TBLOB*> renamed;
    for (TBLOB* b : kept) {
        if (!b->NewData.isEmpty())
            b->Data = b->NewData;
        if (!b->NewName.isEmpty() && b->NewName != b->Name) {
            renames.append({b->Name, b->NewName});
            renamed << b;
        }
    }
    // All lines are rewritten while every BLOB still has its old Name.
    RewriteImageLines(doc, renames);
    // File every renamed BLOB under a passing name first, so that names moving along a chain never meet.
    QList<QString> passing;
    for (TBLOB* b : renamed) {
        const QString old = b->Name;
        // Example: with A to B and B to C, both take passing names first, so when A is filed as B,
        // B is no longer filed there.
        b->Name = QUuid::createUuid().toString();
        doc.RefileBLOB(b, old);
        passing << b->Name;
    }
    for (qsizetype i = 0; i < renamed.size(); ++i) {
        renamed[i]->Name = renamed[i]->NewName;
        doc.RefileBLOB(renamed[i], passing[i]);
    }
    ClearBLOBWork(doc);
}
