// Markdown to Guide on arbitrary bytes. Besides never crashing, every Guide it makes must read back as it was
// made: the same nodes and links (names made valid and unique), and the reader finds every node a link names.
// The Guide then goes back to Markdown without a crash.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/document.h"
#include "markdown/markdown.h"
#include "roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TMarkdownGuide g = FromMarkdown({{QStringLiteral("/fuzz/a.md"), bytes}, {QStringLiteral("/fuzz/b.md"), bytes}}, {});
    const std::unique_ptr<TDocument> again = WrittenAndReadBack(*g.Doc);
    if (again->NodeCount() != g.Doc->NodeCount())
        std::abort();
    for (TNode* n : g.Doc->Nodes) {
        TNode* m = again->GetNode(n->NodeName);
        if (!m || m->NextNode != n->NextNode || m->PrevNode != n->PrevNode || m->TOCNode != n->TOCNode)
            std::abort();
        for (const QString& line : m->Text)
            MapLinkTargets(line, [&](QStringView target) {
                if (!again->HasNode(target))
                    std::abort();
                return QString();
            });
    }
    ToMarkdown(*again, {});
    ToMarkdown(*again, {true});
    return 0;
}
