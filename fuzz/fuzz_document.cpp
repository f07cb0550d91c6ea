// The Guide reader on arbitrary bytes. Besides never crashing, a document that reads must survive the writer: its
// text reads again without error and with the same nodes, first node and BLOBs. A lenient reading gets past every
// unknown directive that stops the strict one, and what it kept is written and read back unchanged.
#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/document.h"
#include "roundtrip.h"

namespace {

TReadOptions Leniently()
{
    TReadOptions o;
    o.Lenient = true;
    return o;
}

// The directive lines of a node other than the ones the writer makes from its fields.
QStringList Kept(const TNode* n)
{
    QStringList kept;
    for (const QString& cmd : n->CMDs) {
        const QString word = cmd.section(u' ', 0, 0).toUpper();
        if (word != u"@NODE" && word != u"@NEXT" && word != u"@PREV" && word != u"@TOC")
            kept << cmd;
    }
    return kept;
}

void Lenient(const QByteArray& bytes)
{
    std::unique_ptr<TDocument> doc;
    try {
        doc = TDocument::FromBytes(bytes, QString(), nullptr, Leniently());
    } catch (const EUnknownDirective&) {
        std::abort(); // nothing unknown stops a lenient reading
    } catch (const EParserError&) {
        return;
    }
    const std::unique_ptr<TDocument> again = WrittenAndReadBack(*doc, Leniently());
    if (again->NodeCount() != doc->NodeCount() || again->HeaderCMDs.size() != doc->HeaderCMDs.size())
        std::abort();
    for (TNode* n : doc->Nodes) {
        TNode* m = again->GetNode(n->NodeName);
        if (!m)
            std::abort();
        n->Trim();
        m->Trim();
        if (Kept(m) != Kept(n))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<TDocument> doc;
    TReadLog log;
    try {
        doc = TDocument::FromBytes(bytes, QString(), &log);
    } catch (const EUnknownDirective&) {
        Lenient(bytes);
        return 0;
    } catch (const EParserError&) {
        return 0;
    }
    // A text the strict reader takes has no unknown directive: read leniently it is the same document, which the
    // round trip below checks.

    // The node reader on the same text must fail cleanly or give a node.
    try {
        TNode node;
        node.Parse(DecodeGuideText(bytes).split(u'\n'), true);
    } catch (const EParserError&) {
    }

    const std::unique_ptr<TDocument> again = WrittenAndReadBack(*doc);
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
