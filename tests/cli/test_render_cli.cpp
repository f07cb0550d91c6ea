// tarnbrook-cli render and export-html, run as a user runs them.
#include "testutil.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/document.h"
#include "render/htmlexport.h"

namespace {

QByteArray pngBytes(int w, int h)
{
    // Builds a solid-colour picture of the given size and returns it PNG-encoded in memory, so the
    // export can be checked to keep its width and height (40 by 20 in ExportsAWebSite).
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(0, 128, 255));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// A small Guide: links between nodes, a link to a missing node, names that are awkward as file names,
// a PNG picture and a Spectrum screen.
QByteArray guide()
{
    QByteArray screen(6912, '\0');
    for (int i = 6144; i < 6912; ++i)
        screen[i] = char(0x38);
    // The text covers several cases. "Con" is the @INDEX node and is also a device name. "what is
    // this" reads like "What/Is:This?" once its punctuation is dropped. "main menu" names
    // Main_Menu with spaces and another letter case. "logo" is pictured twice under two spellings.
    // So the site has 4 pages but only 2 pictures.
    QByteArray g = "@TITLE Test Guide\r\n@INDEX Con\r\n"
                   "@NODE Main_Menu\r\n@NEXT What/Is:This?\r\n"
                   "@{h1}Welcome\r\n"
                   "Go @{\"there\" LINK What/Is:This?} or @{\"nowhere\" LINK Missing_Node}.\r\n"
                   "@IMAGE \"DATA:logo\"\r\n"
                   "@NODE What/Is:This?\r\n@PREV Main_Menu\r\n@TOC Main_Menu\r\n"
                   "@{b}Bold@{ub} and @{\"back\" LINK main menu}\r\n"
                   "@IMAGE DATA:LOGO\r\n@IMAGE DATA:screen\r\n"
                   "@NODE Con\r\nThe index.\r\n"
                   "@NODE what is this\r\nAnother node.\r\n"
                   "@DATA logo\r\n" +
                   MIME(pngBytes(40, 20)).toLatin1() + "\r\n\r\n@DATA screen\r\n";
    const QString s = MIME(screen);
    // The encoded screen goes into the Guide in lines of at most 80 characters, each ended by
    // CRLF.
    for (qsizetype i = 0; i < s.size(); i += 80)
        g += s.mid(i, 80).toLatin1() + "\r\n";
    return g;
}

// The temporary folder outlives every path a test makes inside it, including export folders, and
// is removed with the fixture. The Guide file exists as soon as the constructor returns.
struct Fixture {
    QTemporaryDir tmp;
    QString file;
    Fixture()
    {
        file = tmp.filePath("test.gde");
        testutil::writeFile(file, guide());
    }
};

TEST(RenderCli, RendersANode)
{
    Fixture f;
    // With no node named, render prints the first node, Main_Menu, as an HTML fragment on stdout.
    auto r = testutil::runCli({"render", f.file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("<BODY BGCOLOR=\"#ffffff\"><FONT COLOR=\"#000000\"><H1>Welcome</H1><BR>\r\n"));
    EXPECT_TRUE(r.out.contains("<A HREF=\"#WHAT/IS:THIS?\">there</A>"));
    EXPECT_TRUE(r.out.contains("<IMG SRC=\"logo\">"));
    EXPECT_TRUE(r.out.endsWith("</FONT></BODY>"));

    // The node is named in lower case here yet still found, and --style colours swaps the page and
    // text colours.
    r = testutil::runCli({"render", f.file, "what/is:this?", "--style", "colours"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("<BODY BGCOLOR=\"#494949\"><FONT COLOR=\"#b6b6b6\"><FONT COLOR=\"#b6b600\">Bold"));

    // A node named as the file writes it: underscores for spaces, any letter case.
    r = testutil::runCli({"render", f.file, "WHAT_IS_THIS"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Another node.")) << r.out.toStdString();

    // Each failure below exits with 1 and explains itself on stderr: an unknown node, an unknown
    // style, and a file that does not exist.
    r = testutil::runCli({"render", f.file, "Nope"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("no node named \"Nope\"")) << r.err.toStdString();
    r = testutil::runCli({"render", f.file, "--style", "bright"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("--style wants fonts or colours")) << r.err.toStdString();
    r = testutil::runCli({"render", f.tmp.filePath("absent.gde")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.isEmpty());
}

// Every relative link and picture of every page names a file of the site.
void expectLinksResolve(const QString& dir)
{
    // The capture stops at a quote or '#', so in-page anchors and links with a fragment never
    // match. Only plain relative targets, from body HREF/SRC and navigation href alike, are looked
    // up as files.
    static const QRegularExpression ref(R"re((?:HREF|href|SRC)="([^"#]*)")re");
    int pages = 0;
    for (QDirIterator it(dir, {"*.html"}, QDir::Files); it.hasNext();) {
        const QString page = it.next();
        ++pages;
        const QString html = QString::fromUtf8(testutil::readFile(page));
        EXPECT_TRUE(html.startsWith("<!DOCTYPE html>")) << page.toStdString();
        for (auto m = ref.globalMatch(html); m.hasNext();) {
            const QString target = m.next().captured(1);
            EXPECT_TRUE(QFileInfo::exists(QDir(dir).filePath(target)))
                << page.toStdString() << " -> " << target.toStdString();
        }
    }
    // This guards against a wrong folder or an empty export passing with nothing checked.
    EXPECT_GT(pages, 0);
}

TEST(RenderCli, ExportsAWebSite)
{
    Fixture f;
    const QString out = f.tmp.filePath("site");
    auto r = testutil::runCli({"export-html", f.file, out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The 4 pages are Main_Menu, What/Is:This?, Con and "what is this". The 2 pictures are logo,
    // named twice, and screen.
    EXPECT_EQ(r.out.trimmed(), QByteArray("4 pages and 2 pictures written to ") + out.toUtf8());

    const QDir site(out);
    const QString index = QString::fromUtf8(testutil::readFile(site.filePath("index.html")));
    EXPECT_TRUE(index.contains("<title>Test Guide - Main Menu</title>"));
    // Readable page names; the two nodes whose names read alike get "-2" on the second.
    const QString what = "what-is-this.html";
    // Con becomes con-2 because "con" is kept back as a device name, not because another node took
    // it.
    EXPECT_TRUE(QFileInfo::exists(site.filePath("what-is-this-2.html")));
    EXPECT_TRUE(QFileInfo::exists(site.filePath("con-2.html")));
    EXPECT_TRUE(index.contains("<A HREF=\"" + what + "\">there</A>")) << index.toStdString();
    // A link to a missing node is plain text.
    EXPECT_TRUE(index.contains(" or nowhere.")) << index.toStdString();
    EXPECT_TRUE(index.contains("<IMG SRC=\"pic-logo.png\" ALT=\"logo\">"));
    // Main_Menu has @NEXT but no @PREV. So Next is a link, Previous is an unlinked span, and Index
    // follows @INDEX Con.
    EXPECT_TRUE(index.contains("<a href=\"" + what + "\">Next &gt;&gt;</a>"));
    EXPECT_TRUE(index.contains("<span>&lt;&lt; Previous</span>"));
    EXPECT_TRUE(index.contains("<a href=\"con-2.html\">Index</a>"));

    const QString second = QString::fromUtf8(testutil::readFile(site.filePath(what)));
    // "main menu" resolves to Main_Menu, the first node, whose page is index.html. @TOC gives the
    // Contents link.
    EXPECT_TRUE(second.contains("<A HREF=\"index.html\">back</A>"));
    EXPECT_TRUE(second.contains("<a href=\"index.html\">Contents</a>"));
    EXPECT_TRUE(second.contains("<IMG SRC=\"pic-logo.png\""));
    EXPECT_TRUE(second.contains("<IMG SRC=\"pic-screen.png\""));
    EXPECT_EQ(QImage(site.filePath("pic-logo.png")).size(), QSize(40, 20));
    // The screen block is exported as a PNG of 256 by 192 pixels.
    EXPECT_EQ(QImage(site.filePath("pic-screen.png")).size(), QSize(256, 192));
    // The Spectrum font travels with the pages.
    EXPECT_GT(QFileInfo(site.filePath("ZXSpectrumNext.ttf")).size(), 1000);
    EXPECT_TRUE(index.contains("@font-face{font-family:ZXSpectrumNext;src:url(ZXSpectrumNext.ttf)}"));
    expectLinksResolve(out);

    // A folder that is not empty is refused unless forced.
    r = testutil::runCli({"export-html", f.file, out, "--style", "colours"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("is not empty (use --force to write into it)")) << r.err.toStdString();
    r = testutil::runCli({"export-html", f.file, out, "--style", "colours", "--force"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(testutil::readFile(site.filePath("index.html")).contains("background:#494949"));
    // An empty folder is fine.
    QDir().mkpath(f.tmp.filePath("empty"));
    EXPECT_EQ(testutil::runCli({"export-html", f.file, f.tmp.filePath("empty")}).exitCode, 0);
}

// ExportHTML is called directly here. Both image references name one blob in different letter
// case, so one picture is written. Its bytes are copied unchanged as .gif, while each IMG keeps
// its own spelling as ALT.
TEST(RenderCli, GifPicturesStayGifs)
{
    const QByteArray gif = QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c"
                                               "00000000010001000002024401003b");
    TDocument doc(QStringList{"@NODE Main", "@IMAGE DATA:Anim", "@IMAGE DATA:anim"}, QString());
    doc.AddBLOB(gif, "anim");
    QTemporaryDir tmp;
    const THTMLExportResult r = ExportHTML(doc, tmp.filePath("site"), {});
    EXPECT_EQ(r.Pages, 1);
    EXPECT_EQ(r.Pictures, 1);
    EXPECT_EQ(testutil::readFile(tmp.filePath("site/pic-anim.gif")), gif);
    const QByteArray page = testutil::readFile(tmp.filePath("site/index.html"));
    EXPECT_TRUE(page.contains("<IMG SRC=\"pic-anim.gif\" ALT=\"Anim\">"));
    EXPECT_TRUE(page.contains("<IMG SRC=\"pic-anim.gif\" ALT=\"anim\">"));
}

TEST(RenderCli, ReadablePageNames)
{
    const struct {
        const char* Name;
        const char* Stem;
    } cases[] = {{"Main Menu", "main-menu"},
                 {" main  menu ", "main-menu"},
                 {"What/Is:This?", "what-is-this"},
                 {"Über Café", "uber-cafe"},
                 {"é©█", "e"},
                 {"---", "page"},
                 {"", "page"},
                 {"Part_2", "part-2"},
                 {"INDEX", "index"}};
    // Stems are lower case, with runs of other characters turned into one hyphen and trimmed.
    // Accents are dropped, and an empty result becomes "page". For example, " main  menu " gives
    // "main-menu".
    for (const auto& c : cases)
        EXPECT_EQ(ReadableFileStem(QString::fromUtf8(c.Name)), QLatin1String(c.Stem)) << c.Name;
    // Long names are cut so a 254-character name yields a stem of at most 100 characters.
    EXPECT_LE(ReadableFileStem(QString(254, 'x')).size(), 100);

    // A node named like the index page, like a device name, or like another node: no two names equal in any
    // letter case, every name safe on any file system, and the same names on every export.
    TDocument doc(QStringList{"@NODE Start", "@NODE Index", "@NODE index 2", "@NODE Con", "@NODE a-b", "@NODE A B",
                              "@NODE a.b", "@NODE Com1", "@NODE What?"},
                  QString());
    // Names are handed out in node order, and a taken or reserved stem gets "-2", "-3" and so on.
    // For example, "Index" becomes index-2.html because the first node holds index.html. That
    // makes "index 2" index-2-2.html, and "a.b" becomes a-b-3 after a-b and "A B".
    const auto pages = PageFileNames(doc);
    const auto page = [&](const char* name) { return pages.value(doc.GetNode(QString::fromLatin1(name))); };
    EXPECT_EQ(page("Start"), "index.html");
    EXPECT_EQ(page("Index"), "index-2.html");
    EXPECT_EQ(page("index 2"), "index-2-2.html");
    EXPECT_EQ(page("Con"), "con-2.html");
    EXPECT_EQ(page("a-b"), "a-b.html");
    EXPECT_EQ(page("A B"), "a-b-2.html");
    EXPECT_EQ(page("a.b"), "a-b-3.html");
    EXPECT_EQ(page("Com1"), "com1-2.html");
    EXPECT_EQ(page("What?"), "what.html");
    QSet<QString> seen;
    const QRegularExpression safe("^[a-z0-9-]+\\.html$");
    for (const QString& file : pages) {
        EXPECT_TRUE(safe.match(file).hasMatch()) << file.toStdString();
        EXPECT_FALSE(seen.contains(file.toLower())) << file.toStdString();
        seen.insert(file.toLower());
    }
    // A second call on the same document gives the same map, so exports are repeatable.
    EXPECT_EQ(PageFileNames(doc), pages);
}

TEST(RenderCli, ExportsTheCorpusGuides)
{
    if (!testutil::hasCorpus())
        GTEST_SKIP() << "no corpus";
    QTemporaryDir tmp;
    for (QDirIterator it(testutil::corpus("guides"), {"*.gde"}, QDir::Files); it.hasNext();) {
        const QString file = it.next();
        const QString out = tmp.filePath(QFileInfo(file).baseName());
        const auto r = testutil::runCli({"export-html", file, out});
        ASSERT_EQ(r.exitCode, 0) << file.toStdString() << ": " << r.err.toStdString();
        expectLinksResolve(out);
    }
}

} // namespace
