// The AmigaGuide reader on arbitrary bytes read as the body of a database. Besides never crashing, a database that
// reads must convert to a proper Guide: the strict Guide reader reads the converted text with the same nodes, first
// node and links, and every node's text comes back as the writer codes it (the Spectrum character set with the
// pound sign as code 96) and the reader fixes link targets (trimmed, without characters no name can hold).
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/charset.h"
#include "core/document.h"
#include "core/writer.h"
#include "roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = "@DATABASE fuzz\n" + QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<TDocument> doc;
    try {
        doc = TDocument::FromBytes(bytes, QString());
    } catch (const EParserError&) {
        return 0;
    }
    const std::unique_ptr<TDocument> again = WrittenAndReadBack(*doc);
    if (again->NodeCount() != doc->NodeCount() || (doc->FirstNode == nullptr) != (again->FirstNode == nullptr))
        std::abort();
    if (doc->FirstNode && again->FirstNode != again->GetNode(doc->FirstNode->NodeName))
        std::abort();
    const auto fixed = [](QStringView target) {
        bool removed = false;
        return IsWebTarget(target) ? QString() : FixNodeName(target, removed);
    };
    for (TNode* n : doc->Nodes) {
        TNode* m = again->GetNode(n->NodeName);
        if (!m || m->NextNode != n->NextNode || m->PrevNode != n->PrevNode || m->TOCNode != n->TOCNode)
            std::abort();
        m->Trim();
        n->Trim();
        if (m->Text.size() != n->Text.size())
            std::abort();
        for (qsizetype i = 0; i < n->Text.size(); ++i)
            if (m->Text[i] != FromZX(SpectrumText(MapLinkTargets(n->Text[i], fixed))))
                std::abort();
    }
    return 0;
}
