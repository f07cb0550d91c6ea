// Saving with the layout kept, on arbitrary bytes. A text that reads is written back byte for byte when nothing
// changed; after one edit (chosen by the input's last byte) the saved text reads back as the edited document.
#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/document.h"
#include "core/writer.h"

namespace {

// What reads back: the header, the first node, every node trimmed (links without "<None>") and every BLOB.
QString Dump(TDocument& doc)
{
    // The writer writes header values trimmed.
    QString out;
    for (const QString* v :
         {&doc.Title, &doc.Author, &doc.Version, &doc.Build, &doc.Copyright, &doc.DateText, &doc.Index})
        out += TrimBlanks(*v).toString() + u'|';
    out += QString::number(doc.Date) + u'|' + doc.HeaderCMDs.join(u'|') + u'\n';
    out += (doc.FirstNode ? doc.FirstNode->NodeName : QStringLiteral("-")) + u'\n';
    auto link = [](const QString& v) { return v == NoneStr ? QString() : v; };
    for (TNode* n : doc.Nodes) {
        n->Trim();
        out += n->NodeName + u'|' + link(n->NextNode) + u'|' + link(n->PrevNode) + u'|' + link(n->TOCNode) + u'\n';
        for (const QString& c : n->CMDs)
            if (WriterKeepsCmd(c))
                out += c + u'\n';
        out += n->Text.join(u'\n') + u'\n';
    }
    for (const TBLOB* b : doc.BLOBs())
        out += b->Name + u'|' + QString::fromLatin1(b->Data.toBase64()) + u'\n';
    return out;
}

void Edit(TDocument& doc, uint8_t how)
{
    TNode* node = doc.Nodes.At(how % doc.Nodes.Count());
    switch (how % 7) {
    case 0:
        node->Text.insert(node->Text.size() / 2, QStringLiteral("new @{\"x\" LINK A B} \u2597"));
        break;
    case 1:
        if (!node->Text.isEmpty())
            node->Text.removeFirst();
        break;
    case 2:
        node->NextNode = node->NextNode.isEmpty() ? QStringLiteral("A") : QString();
        break;
    case 3:
        doc.AddNode(QStringLiteral("added %1").arg(doc.NodeCount()))->Text << QStringLiteral("x");
        break;
    case 4:
        if (doc.Nodes.Count() > 1 && node != doc.FirstNode)
            doc.Nodes.Remove(node->NodeName);
        break;
    case 5:
        doc.Title += QStringLiteral("!");
        doc.Index.clear();
        break;
    default:
        doc.AddBLOB(QByteArray("pic"), QStringLiteral("new blob %1").arg(doc.vBLOBs.Count()));
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto yes = [](const QString&, QChar) { return true; };
    std::unique_ptr<TDocument> doc;
    try {
        doc = TDocument::FromBytes(bytes, QString(), nullptr, TReadOptions{true, {}});
    } catch (const EParserError&) {
        return 0;
    }
    if (!doc->Layout)
        return 0;
    if (GuideText(*doc, yes, true) != bytes)
        std::abort();
    try {
        Edit(*doc, size ? data[size - 1] : 0);
    } catch (const TException&) {
        return 0; // a name the document already has
    }
    const auto saved = GuideText(*doc, yes, true);
    if (!saved)
        std::abort();
    try {
        auto again = TDocument::FromBytes(*saved, QString(), nullptr, TReadOptions{true, {}});
        if (Dump(*again) != Dump(*doc))
            std::abort();
    } catch (const EParserError&) {
        std::abort();
    }
    return 0;
}
