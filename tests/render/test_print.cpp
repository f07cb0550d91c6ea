// Printing and PDF export: the text of the printed nodes (read back with pdftotext when it is installed), 80
// columns to a line, pages broken between lines, links kept, and a file written whole or not at all.
#include "core/document.h"
#include "render/printpages.h"
#include "services/fonts.h"
#include "testutil.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QPageRanges>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "tests_render";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    new QGuiApplication(argc, argv);
    InstallFonts();
}

// A Guide of three nodes: MAIN links to the others and to the web, LONG is 150 numbered lines (three pages or
// more), SHORT holds an 80-character line.
std::unique_ptr<TDocument> Sample()
{
    QStringList lines = {"@TITLE Print test",
                         "@NODE MAIN",
                         "Main page text here.",
                         "See @{\"the long one\" LINK LONG} and @{\"short\" LINK SHORT} and @{\"gone\" LINK NOWHERE}.",
                         "Web: https://example.com/tarnbrook for more.",
                         "@ENDNODE",
                         "@NODE LONG"};
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("Long line number %1 of the long node.").arg(i, 3, 10, QLatin1Char('0'));
    lines << "@ENDNODE"
          << "@NODE SHORT"
          << "0123456789ABCDEFGHIJ0123456789abcdefghij0123456789KLMNOPQRST0123456789klmnopqrsX"
          << "@{\"Back to main\" LINK MAIN}"
          << "@ENDNODE";
    return std::make_unique<TDocument>(lines, QStringLiteral("print.gde"));
}

// What a poppler tool prints for the PDF (its options, the file, then what follows it); nothing when the tool is
// not installed.
std::optional<QString> Poppler(const QString& name, QStringList options, const QByteArray& pdf,
                               const QStringList& after = {})
{
    const QString tool = QStandardPaths::findExecutable(name);
    if (tool.isEmpty())
        return std::nullopt;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.pdf"));
    EXPECT_TRUE(testutil::writeFile(file, pdf));
    QProcess p;
    p.start(tool, options << file << after);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of a PDF, laid out as on the page; null when pdftotext is not installed.
QString PdfText(const QByteArray& pdf)
{
    return Poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout")}, pdf, {QStringLiteral("-")})
        .value_or(QString());
}

// The bookmarks of a PDF as "NAME@PAGE" in order; null when pdftohtml is not installed.
QString PdfOutline(const QByteArray& pdf)
{
    const std::optional<QString> xml = Poppler(
        QStringLiteral("pdftohtml"), {QStringLiteral("-stdout"), QStringLiteral("-xml"), QStringLiteral("-i")}, pdf);
    if (!xml)
        return QString();
    QStringList items;
    static const QRegularExpression item(QStringLiteral("<item page=\"(\\d+)\">([^<]*)</item>"));
    for (auto it = item.globalMatch(*xml); it.hasNext();) {
        const auto m = it.next();
        items << m.captured(2) + u'@' + m.captured(1);
    }
    return items.join(u' ');
}

// Every object the cross-reference table names starts where the table says.
void ExpectValidXref(const QByteArray& pdf)
{
    const qsizetype sx = pdf.lastIndexOf("startxref");
    ASSERT_GE(sx, 0);
    const qsizetype xref = pdf.mid(sx + 9, 24).trimmed().split('\n').value(0).toLongLong();
    ASSERT_TRUE(pdf.mid(xref).startsWith("xref\n0 "));
    const qsizetype line = pdf.indexOf('\n', xref + 5);
    const int count = pdf.mid(xref + 7, line - xref - 7).trimmed().toInt();
    ASSERT_GT(count, 1);
    for (int i = 1; i < count; ++i) {
        const QByteArray entry = pdf.mid(line + 1 + 20 * i, 20);
        ASSERT_TRUE(entry.endsWith(" n \n") || entry.endsWith(" n\r\n")) << i;
        const qsizetype at = entry.left(10).toLongLong();
        EXPECT_TRUE(pdf.mid(at).startsWith(QByteArray::number(i) + " 0 obj")) << "object " << i;
    }
}

int Count(const QByteArray& bytes, const QByteArray& what)
{
    return int(bytes.count(what));
}

TEST(Print, OneNodeHoldsItsTextWithWebLinksOnly)
{
    EnsureApp();
    auto doc = Sample();
    TPrintResult r;
    const QByteArray pdf = PDFBytes(*doc, {doc->GetNode(u"MAIN")}, TPrintOptions(), &r);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_EQ(r.Pages, 1);
    ExpectValidXref(pdf);
    // The web address is a link; links to nodes that are not printed keep their look but lead nowhere.
    EXPECT_EQ(Count(pdf, "/Subtype /Link"), 1);
    EXPECT_EQ(Count(pdf, "/URI (https://example.com/tarnbrook)"), 1);
    EXPECT_EQ(Count(pdf, "/S /GoTo"), 0);

    const QString text = PdfText(pdf);
    if (text.isNull())
        GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_TRUE(text.contains("Main page text here."));
    EXPECT_TRUE(text.contains("See the long one and short and gone."));
    EXPECT_TRUE(text.contains("Print test")); // the header names the Guide and the node
    EXPECT_TRUE(text.contains("Page 1 of 1"));
}

// Web addresses with brackets: a bracket the address opened belongs to it, one around it does not, and every
// bracket reaches the PDF in a form that cannot end the address's string early.
TEST(Print, WebAddressesWithBracketsStayWhole)
{
    EnsureApp();
    const struct {
        const char* line;
        const char* uri;
    } cases[] = {
        {"https://example.com/Foo_(bar) and more", "/URI (https://example.com/Foo_%28bar%29)\n"},
        {"(see https://example.com/c) and more", "/URI (https://example.com/c)\n"},
        {"https://example.com/a(b", "/URI (https://example.com/a%28b)\n"},
        {"https://example.com/x_(y)).", "/URI (https://example.com/x_%28y%29)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TDocument doc(QStringList{"@NODE MAIN", c.line}, QStringLiteral("web.gde"));
        const QByteArray pdf = PDFBytes(doc, {doc.GetNode(u"MAIN")}, TPrintOptions());
        EXPECT_EQ(Count(pdf, "/Subtype /Link"), 1);
        EXPECT_EQ(Count(pdf, c.uri), 1);
    }
}

TEST(Print, WholeGuideHoldsEveryNodeLinkedAndBrokenBetweenLines)
{
    EnsureApp();
    auto doc = Sample();
    TPrintOptions o;
    o.NodeTitles = true;
    const QList<TNode*> nodes = PrintOrder(*doc);
    ASSERT_EQ(nodes.size(), 3);
    TPrintResult r;
    const QByteArray pdf = PDFBytes(*doc, nodes, o, &r);
    ExpectValidXref(pdf);
    EXPECT_GE(r.Pages, 3);
    ASSERT_EQ(r.Starts.size(), 3);
    EXPECT_EQ(r.Starts[0].Page, 0);
    EXPECT_GT(r.Starts[2].Page, r.Starts[1].Page); // SHORT comes after the long node's pages
    // MAIN's links to LONG and SHORT and SHORT's link back lead to their nodes' places; the dangling one is
    // no link; the web address stays one.
    EXPECT_EQ(Count(pdf, "/S /GoTo"), 3);
    EXPECT_EQ(Count(pdf, "/URI (https://example.com/tarnbrook)"), 1);
    EXPECT_EQ(Count(pdf, "/URI (#"), 0);
    EXPECT_EQ(Count(pdf, "/Subtype /Link"), 4);
    // A bookmark for every node, in order, each leading to its node's page.
    EXPECT_EQ(Count(pdf, "/Type /Outlines"), 1);
    EXPECT_EQ(Count(pdf, "/Title <FEFF"), 3);
    EXPECT_TRUE(pdf.contains("/Title <FEFF004C004F004E0047>")); // LONG
    const QString outline = PdfOutline(pdf);
    if (!outline.isNull()) {
        EXPECT_EQ(outline, QStringLiteral("MAIN@1 LONG@1 SHORT@%1").arg(r.Starts[2].Page + 1));
    }

    const QString text = PdfText(pdf);
    if (text.isNull())
        GTEST_SKIP() << "pdftotext is not installed";
    for (const QString name : {"MAIN", "LONG", "SHORT"})
        EXPECT_TRUE(text.contains(QRegularExpression("^\\s*" + name + "\\s*$", QRegularExpression::MultilineOption)))
            << name.toStdString();
    EXPECT_TRUE(text.contains("Main page text here."));
    // An 80-character line stays one line.
    EXPECT_TRUE(text.contains("0123456789ABCDEFGHIJ0123456789abcdefghij0123456789KLMNOPQRST0123456789klmnopqrsX"));
    // Every line of the long node is there once and whole, in order, across the page breaks.
    qsizetype at = 0;
    for (int i = 1; i <= 150; ++i) {
        const QString line = QStringLiteral("Long line number %1 of the long node.").arg(i, 3, 10, QLatin1Char('0'));
        const qsizetype found = text.indexOf(line, at);
        ASSERT_GE(found, 0) << line.toStdString();
        EXPECT_EQ(text.count(line), 1);
        at = found + line.size();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %1").arg(r.Pages)));
    EXPECT_EQ(text.count(QChar(u'\f')), r.Pages);
}

TEST(Print, TheDisplayFontFillsEightyColumns)
{
    // Whatever the paper, a line of 80 characters spans the printable width: on Letter as on A4 it stays one
    // line, and a line of 81 characters wraps.
    EnsureApp();
    for (const QPageSize::PageSizeId size : {QPageSize::A4, QPageSize::Letter, QPageSize::A5}) {
        TDocument doc({"@NODE MAIN", QString(80, u'x'), QString(81, u'y'), "@ENDNODE"}, QString());
        TPrintOptions o;
        o.PageSize = QPageSize(size);
        const QString text = PdfText(PDFBytes(doc, {doc.FirstNode}, o));
        if (text.isNull())
            GTEST_SKIP() << "pdftotext is not installed";
        EXPECT_TRUE(text.contains(QString(80, u'x'))) << int(size);
        EXPECT_FALSE(text.contains(QString(81, u'y'))) << int(size);
        EXPECT_TRUE(text.contains(QString(80, u'y'))) << int(size);
    }
}

TEST(Print, OnlyThePagesAskedForArePrinted)
{
    // The print dialog's page range: pages 2 and 3 of the long node's pages, numbered as in the whole print.
    EnsureApp();
    auto doc = Sample();
    TPrintOptions o;
    QByteArray all, some;
    TPrintResult whole;
    for (QByteArray* bytes : {&all, &some}) {
        QBuffer buffer(bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        if (bytes == &some)
            writer.setPageRanges(QPageRanges::fromString(QStringLiteral("2-3")));
        whole = PrintNodes(writer, *doc, {doc->GetNode(u"LONG")}, o);
    }
    ASSERT_GE(whole.Pages, 3);
    EXPECT_EQ(Count(all, "/Type /Page\n"), whole.Pages);
    EXPECT_EQ(Count(some, "/Type /Page\n"), 2);
    const QString text = PdfText(some);
    if (text.isNull())
        GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_TRUE(text.contains(QStringLiteral("Page 2 of %1").arg(whole.Pages)));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 3 of %1").arg(whole.Pages)));
    EXPECT_FALSE(text.contains(QStringLiteral("Page 1 of")));
    EXPECT_FALSE(text.contains(QStringLiteral("Long line number 001 ")));
}

// The PDF with its creation time blanked: two prints of the same pages are then the same bytes.
QByteArray WithoutDate(QByteArray pdf)
{
    const qsizetype at = pdf.indexOf("/CreationDate (");
    if (at >= 0)
        pdf.replace(at, pdf.indexOf(')', at) - at, "/CreationDate (");
    return pdf;
}

TEST(Print, ALongNodePrintedInSlicesGivesTheSamePages)
{
    // A long node is laid out and drawn a slice of lines at a time; wherever the slices are cut (inside a bold
    // run, a heading, a link, a line that wraps, an empty line), the pages are those of the node laid out whole.
    EnsureApp();
    QStringList body;
    if (testutil::hasCorpus())
        for (const QString& name : QDir(testutil::corpus(QStringLiteral("guides"))).entryList({"*.gde"})) {
            const QString text = QString::fromLatin1(testutil::readFile(testutil::corpus("guides/" + name)));
            for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r?\n"))))
                if (!line.startsWith(u'@') || line.startsWith(u"@{"))
                    body << line;
        }
    const QStringList own = {"@{b}Bold from here",
                             "still bold @{\"a link\" LINK MAIN} and",
                             "",
                             "@{i}italic over bold@{ub} then italic alone",
                             "@{h1}A heading",
                             "@{ui}plain again " + QString(70, u'w') + " wrapping past the eightieth column",
                             "@{c}centred",
                             "@{r}right",
                             "   indented"};
    QStringList lines = {"@TITLE Slices", "@NODE MAIN", "@ENDNODE", "@NODE LONG"};
    for (int round = 0; lines.size() < 900; ++round)
        lines << QStringLiteral("Round %1").arg(round) << own << body;
    lines << "@ENDNODE";
    TDocument doc(lines, QStringLiteral("slices.gde"));
    TNode* node = doc.GetNode(u"LONG");
    ASSERT_TRUE(node);

    TPrintOptions whole;
    whole.SliceLines = 1 << 30;
    TPrintResult expected;
    const QByteArray reference = PDFBytes(doc, {node}, whole, &expected);
    ASSERT_GE(expected.Pages, 10);
    for (int slice : {1, 2, 7, 40, 64, 333}) {
        SCOPED_TRACE(slice);
        TPrintOptions o;
        o.SliceLines = slice;
        TPrintResult r;
        const QByteArray pdf = PDFBytes(doc, {node}, o, &r);
        EXPECT_EQ(r.Pages, expected.Pages);
        EXPECT_EQ(r.Starts.value(0).Page, expected.Starts.value(0).Page);
        EXPECT_EQ(r.Starts.value(0).Top, expected.Starts.value(0).Top);
        EXPECT_TRUE(WithoutDate(pdf) == WithoutDate(reference));
    }
    // The pages a printer is asked for: slices with none of them are passed over, and the rest come out alike.
    QByteArray some[2];
    int counts[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        QBuffer buffer(&some[k]);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageRanges(QPageRanges::fromString(QStringLiteral("3-4,9")));
        TPrintOptions ranged;
        ranged.SliceLines = k == 0 ? 1 << 30 : 40;
        counts[k] = PrintNodes(writer, doc, {node}, ranged).Pages;
    }
    EXPECT_EQ(counts[1], counts[0]);
    EXPECT_EQ(Count(some[1], "/Type /Page\n"), 3);
    EXPECT_TRUE(WithoutDate(some[1]) == WithoutDate(some[0]));
    // And read back: the same text on every page.
    TPrintOptions o;
    o.SliceLines = 50;
    const QString text = PdfText(PDFBytes(doc, {node}, o));
    if (text.isNull())
        GTEST_SKIP() << "pdftotext is not installed";
    const QStringList pages = text.split(u'\f');
    const QStringList before = PdfText(reference).split(u'\f');
    ASSERT_EQ(pages.size(), before.size());
    for (qsizetype i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages[i], before[i]) << "page " << i + 1;
}

TEST(Print, AFolderThatIsMissingIsAnErrorAndAFileIsReplacedWhole)
{
    EnsureApp();
    auto doc = Sample();
    QTemporaryDir dir;
    EXPECT_THROW(ExportPDF(*doc, {doc->FirstNode}, dir.filePath("missing/folder/out.pdf"), TPrintOptions()),
                 EPrintError);
    const QString file = dir.filePath("out.pdf");
    ASSERT_TRUE(testutil::writeFile(file, "old"));
    const TPrintResult r = ExportPDF(*doc, {doc->FirstNode}, file, TPrintOptions());
    EXPECT_EQ(r.Pages, 1);
    EXPECT_TRUE(testutil::readFile(file).startsWith("%PDF-"));
}

} // namespace
