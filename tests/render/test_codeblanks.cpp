// Blanks after "@{" and before "}" carry no meaning: such a code renders as the code without them.
#include "core/document.h"
#include "htmlcheck.h"
#include "render/render.h"

#include <gtest/gtest.h>

namespace {

QString render(const QStringList& lines)
{
    return ToHTML(lines, TRenderOptions());
}

TEST(RenderCodeBlanks, CodesWithBlanksReadAsWithout)
{
    const struct {
        QString withBlanks, without;
    } cases[] = {
        {"See @{ \"Contents\" LINK NODE1 } now", "See @{\"Contents\" LINK NODE1} now"},
        {"@{\t\"a b\" LINK Two Words\t}", "@{\"a b\" LINK Two Words}"},
        {"@{ b }bold@{  ub } @{ i}it@{ui }", "@{b}bold@{ub} @{i}it@{ui}"},
        {"@{ h2 }Head", "@{h2}Head"},
        {"@{ c }Centred", "@{c}Centred"},
        {"@{ x }zx@{ ux }", "@{x}zx@{ux}"},
        {"a@{ }b@{ nonsense }c", "a@{}b@{nonsense}c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withBlanks.toStdString());
        const QString html = render({c.withBlanks});
        EXPECT_EQ(html, render({c.without}));
        EXPECT_EQ(htmlcheck::problem(html), QString());
    }
    // A quoted code is still malformed without its closing quote: the rest of the line shows as written.
    EXPECT_TRUE(render({"x @{ \"open LINK y }"}).contains("x @{ \"open LINK y }<BR>"));
}

TEST(RenderCodeBlanks, DocumentLinksReachTheirNodes)
{
    TReadLog log;
    TDocument doc({"@NODE Main", "@{ \"Contents\" LINK NODE_1 } and @{ \"Back\" LINK Main }", "@NODE NODE_1"},
                  QString(), &log);
    ASSERT_EQ(log.Refs.size(), 2u);
    EXPECT_EQ(log.Refs[0].Target, "NODE 1");
    const QString html = ToHTML(doc.GetNode(u"Main"), TRenderOptions());
    EXPECT_TRUE(html.contains("<A HREF=\"#NODE 1\">Contents</A> and <A HREF=\"#MAIN\">Back</A>")) << html.toStdString();
}

} // namespace
