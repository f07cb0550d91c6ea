// Relinking any Guide the reader accepts: the reading order lists every node once, relinking chains them in that
// order, the saved text reads back with the same links, and each node's own lines (what the node editor shows)
// hold the same links as its fields. The link generator's rows and Auto-Link, and block moves with a selection
// taken from the input, run on the same document.
#include <QByteArray>
#include <QSet>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/document.h"
#include "core/readingorder.h"
#include "core/relink.h"
#include "roundtrip.h"

namespace {

void Require(bool ok)
{
    if (!ok)
        std::abort();
}

QStringList Chain(const TDocument& doc)
{
    QStringList names;
    for (TNode* n : ReadingOrder(doc))
        names << NameKey(n->NodeName) + u'>' + NameKey(n->NextNode) + u'<' + NameKey(n->PrevNode);
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<TDocument> doc;
    try {
        doc = TDocument::FromBytes(bytes, QString());
    } catch (const EParserError&) {
        return 0;
    }

    QList<TLinkRow> rows = LinkRows(*doc);
    Require(rows.size() == doc->NodeCount());
    AutoLink(rows);
    for (const TLinkRow& r : rows)
        Require(r.Next != r.Node && r.Prev != r.Node);

    QList<qsizetype> selected;
    for (size_t i = 0; i < size && i < 8; ++i)
        selected.append(qsizetype(data[i] % 16) - 2);
    const TBlockMove up = MoveBlockUp(doc->NodeCount(), selected);
    Require(up.Order.size() == doc->NodeCount());
    Require(QSet<qsizetype>(up.Order.begin(), up.Order.end()).size() == doc->NodeCount());

    const QList<TNode*> order = ReadingOrder(*doc);
    Require(order.size() == doc->NodeCount());
    Relink(*doc, doc->FirstNode);
    for (qsizetype i = 0; i < order.size(); ++i) {
        Require(order[i]->NextNode == (i + 1 < order.size() ? order[i + 1]->NodeName : QString()));
        Require(order[i]->PrevNode == (i > 0 ? order[i - 1]->NodeName : QString()));
    }
    for (TNode* n : doc->Nodes) {
        if (n->CMDs.isEmpty() || !n->CMDs.first().startsWith(QLatin1String("@NODE ")))
            continue;
        TNode edited;
        try {
            edited.Parse(n->CMDs + n->Text, false);
        } catch (const EParserError&) {
            continue;
        }
        Require(NameKey(edited.NextNode) == NameKey(n->NextNode) && NameKey(edited.PrevNode) == NameKey(n->PrevNode));
    }

    const std::unique_ptr<TDocument> again = WrittenAndReadBack(*doc);
    Require(Chain(*again) == Chain(*doc));
    return 0;
}
