// The Guide reader on arbitrary bytes. Besides never crashing, a document that reads must survive the writer: its
// text reads again without error and with the same nodes, first node and BLOBs.
#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/document.h"
#include "core/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<TDocument> doc;
    TReadLog log;
    try {
        doc = TDocument::FromBytes(bytes, QString(), &log);
    } catch (const EParserError&) {
        return 0;
    }

    // The node reader on the same text must fail cleanly or give a node.
    try {
        TNode node;
        node.Parse(DecodeGuideText(bytes).split(u'\n'), true);
    } catch (const EParserError&) {
    }

    const auto text = GuideText(*doc, [](const QString&, QChar) { return true; });
    if (!text)
        std::abort();
    std::unique_ptr<TDocument> again;
    try {
        again = TDocument::FromBytes(*text, QString());
    } catch (const EParserError&) {
        std::abort(); // the writer produced a Guide the reader refuses
    }
    if (again->NodeCount() != doc->NodeCount() || again->vBLOBs.Count() != doc->vBLOBs.Count())
        std::abort();
    if ((doc->FirstNode == nullptr) != (again->FirstNode == nullptr))
        std::abort();
    if (doc->FirstNode && again->FirstNode != again->GetNode(doc->FirstNode->NodeName))
        std::abort();
    for (TNode* n : doc->Nodes) {
        TNode* m = again->GetNode(n->NodeName);
        if (!m)
            std::abort();
    }
    for (TBLOB* b : doc->vBLOBs) {
        TBLOB* c = again->GetBLOB(b->Name);
        if (!c || c->Name != b->Name || c->Data != b->Data)
            std::abort();
    }
    return 0;
}
