/*
 * Exercises the page builder and the TDisplay widget. BuildHTMLDocument turns the renderer's tags
 * into a QTextDocument with their fonts, colours and links and returns the BODY colour. The corpus
 * test builds every Guide page two ways, line by line with shaping and in one edit without it, and
 * compares their text, block counts and drawn pixels. The fixture tests check TDisplay's output:
 * spaces kept as written, link targets unchanged, pictures only from its own store, and an
 * animated picture whose current frame reaches the document.
 */
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "app_env.h"
#include "core/document.h"
#include "render/htmlbuilder.h"
#include "render/render.h"
#include "testutil.h"
#include "viewer/display.h"
#include "zx/magick.h"

namespace {

// Each fixture test gets a fresh TDisplay, made only after apptest::App() has set up the
// application.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::App();
        page = std::make_unique<TDisplay>();
    }
    std::unique_ptr<TDisplay> page;
};

// Encodes a solid w×h picture as PNG bytes in memory through a QBuffer. For example, Png(20, 10,
// Qt::red) gives the bytes AddPicture accepts in PicturesComeFromTheStoreOnly.
QByteArray Png(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Walks every block and fragment in document order and returns the href of the first fragment
// whose text contains text.
QString AnchorOf(const QTextDocument* doc, const QString& text)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(text))
                return it.fragment().charFormat().anchorHref();
    // Returned when nothing matches, so a missing link fails the comparison instead of looking
    // like an empty target.
    return "<none>";
}

} // namespace

// The character format at the first occurrence of text.
static QTextCharFormat FormatOf(const QTextDocument& doc, const QString& text)
{
    // A null cursor means no match, and the caller gets a default format.
    QTextCursor c = doc.find(text);
    if (c.isNull())
        return {};
    // QTextCursor needs a non-const document. This cursor only reads.
    QTextCursor at(const_cast<QTextDocument*>(&doc));
    // A cursor reports the format of the character before its position, so it is placed one past
    // the match start to read the match's own first character. At selectionStart() the check on
    // "bold" would read the space after "plain", which is not bold.
    at.setPosition(c.selectionStart() + 1);
    return at.charFormat();
}

TEST(HTMLBuilder, GivesTheRenderersTagsTheirLook)
{
    apptest::App();
    QTextDocument doc;
    THTMLBuildStyle style;
    style.Font.setPointSize(10);
    style.Link = QColor(0xFF, 0x00, 0xFF);
    // The returned colour is the page background taken from BGCOLOR.
    const QColor page = BuildHTMLDocument(
        &doc,
        "<BODY BGCOLOR=\"#494949\"><FONT COLOR=\"#b6b6b6\">plain <B>bold <I>both</I></B> <i>ital</i><BR>\r\n"
        "<H1>head</H1><BR>\r\n<FONT Face=\"ZXSpectrumNext\" SIZE=9>zxtext</FONT> <A HREF=\"#MAIN MENU\">go</A>"
        "<BR>\r\na &lt; b &amp;&nbsp;&copy; &bogus; <BLINK>x</BLINK></FONT></BODY>",
        style);
    EXPECT_EQ(page, QColor(0x49, 0x49, 0x49));
    EXPECT_EQ(doc.blockCount(), 4); // one block per line
    // Known entities are decoded, the unknown &bogus; stays literal, and the unknown BLINK tag
    // keeps only its text.
    EXPECT_EQ(doc.findBlockByNumber(3).text(), QStringLiteral("a < b &\u00a0\u00a9 &bogus; x"));
    EXPECT_EQ(FormatOf(doc, "plain").foreground().color(), QColor(0xB6, 0xB6, 0xB6));
    EXPECT_EQ(FormatOf(doc, "bold").fontWeight(), QFont::Bold);
    EXPECT_FALSE(FormatOf(doc, "bold").fontItalic());
    EXPECT_TRUE(FormatOf(doc, "both").fontItalic());
    EXPECT_EQ(FormatOf(doc, "both").fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatOf(doc, "ital").fontItalic()); // lower-case tags too
    EXPECT_EQ(FormatOf(doc, "ital").fontWeight(), QFont::Normal);
    // A heading's size is derived from its level and the base size set at 70.
    EXPECT_EQ(FormatOf(doc, "head").fontPointSize(), HeadingPointSize(1, 10));
    EXPECT_EQ(FormatOf(doc, "zxtext").fontPointSize(), 9); // SIZE is in points
    EXPECT_EQ(FormatOf(doc, "zxtext").fontFamilies().toStringList(), QStringList{"ZXSpectrumNext"});
    const QTextCharFormat link = FormatOf(doc, "go");
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), QStringLiteral("#MAIN MENU"));
    // The link takes style.Link, not the surrounding FONT COLOR.
    EXPECT_EQ(link.foreground().color(), QColor(0xFF, 0x00, 0xFF));
    EXPECT_TRUE(link.fontUnderline());
}

// A page drawn whole onto an image, 80 columns wide.
QImage Drawn(QTextDocument& doc, const QFont& font)
{
    // The width is set before size() so the layout, and so the image height, follows it. The width
    // is 81 space advances of the given font.
    doc.setTextWidth(81 * QFontMetricsF(font).horizontalAdvance(u' '));
    QImage image(doc.size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    doc.drawContents(&p);
    return image;
}

TEST(HTMLBuilder, EveryCorpusPageLooksAsBeforeBuiltInOneEditAndWithoutShaping)
{
    // The page is built in one edit and laid out without shaping, which is far faster for a long node; the pages
    // of the corpus Guides (and the Spectrum's graphics and Latin-1 letters) look exactly as they did.
    apptest::App();
    if (!testutil::hasCorpus())
        GTEST_SKIP() << "no corpus";
    // The first page is a made-up line of block graphics and Latin-1 letters. It is turned into
    // HTML at 124, after the corpus pages are added.
    QStringList pages = {
        QStringLiteral("@{b}Graphics \u2598\u259D\u2580\u2596 and Latin-1: \u00E9\u00E8\u00FC\u00DF\u00A9"
                       " \u00BD@{ub} tail")};
    for (const QString& name : QDir(testutil::corpus(QStringLiteral("guides"))).entryList({"*.gde"})) {
        TDocument guide(testutil::corpus("guides/" + name));
        for (qsizetype i = 0; i < guide.Nodes.Count(); ++i)
            pages << ToHTML(guide.Nodes.At(i), TRenderOptions());
    }
    // This uses the QStringList overload of ToHTML, the same path the Guide nodes take.
    pages[0] = ToHTML(QStringList{pages[0]}, TRenderOptions());
    ASSERT_GT(pages.size(), 10);
    QFont shaped = DisplayFont(10);
    // Clearing the strategy to PreferDefault gives the shaped layout as the reference.
    shaped.setStyleStrategy(QFont::PreferDefault);
    const QFont plain = DisplayFont(10);
    // Without PreferNoShaping on the display font, the test would compare shaped text against
    // shaped text.
    ASSERT_TRUE(plain.styleStrategy() & QFont::PreferNoShaping);
    for (const QString& html : std::as_const(pages)) {
        QTextDocument before, after;
        before.setDefaultFont(shaped);
        after.setDefaultFont(plain);
        THTMLBuildStyle style;
        style.Font = shaped;
        QTextCursor cursor(&before);
        InsertHTML(cursor, html, style); // line by line, as pages were built
        style.Font = plain;
        BuildHTMLDocument(&after, html, style);
        EXPECT_EQ(after.toPlainText(), before.toPlainText());
        EXPECT_EQ(after.blockCount(), before.blockCount());
        // On a mismatch, the first 200 characters of the page are printed.
        EXPECT_TRUE(Drawn(after, plain) == Drawn(before, shaped)) << qPrintable(html.left(200));
    }
}

TEST(HTMLBuilder, SurvivesBrokenMarkup)
{
    apptest::App();
    QTextDocument doc;
    // Each broken fragment is built into the same document in turn. The test only needs them all
    // to return.
    for (const char* html : {"<B>open", "</I></B>text", "<A HREF=", "<FONT COLOR=\"nonsense\" SIZE=-3>x",
                             "&#0;&#x110000;&", "<", "<IMG>", "<IMG SRC=\"\">"})
        BuildHTMLDocument(&doc, QString::fromUtf8(html), THTMLBuildStyle());
    SUCCEED();
}

TEST_F(DisplayTest, KeepsSpacesAndLineBreaksAsWritten)
{
    page->SetHTML(
        "<BODY BGCOLOR=\"#ffffff\"><FONT COLOR=\"#000000\">a   b<BR>\r\n&nbsp;&nbsp;c d<BR>\r\n</FONT></BODY>");
    const QString text = page->document()->toPlainText();
    // The first line may end in a paragraph break or a line separator, depending on how the BR
    // became text.
    EXPECT_TRUE(text.startsWith(QStringLiteral("a   b\n")) || text.startsWith(QStringLiteral("a   b\u2028")))
        << text.toStdString();
    // The two &nbsp; entities show as the two leading spaces of the second line.
    EXPECT_TRUE(text.contains(QStringLiteral("\n  c d"))) << text.toStdString();
    // HTML() gives back the markup as set, not HTML regenerated from the document.
    EXPECT_EQ(page->HTML().left(5), QStringLiteral("<BODY"));
}

TEST_F(DisplayTest, LinksKeepTheirTargetAsWritten)
{
    // The space in the first target and the % in the second must not be encoded.
    page->SetHTML("<BODY><A HREF=\"#MAIN MENU\">Go there</A> <A HREF=\"#100%\">pct</A></BODY>");
    EXPECT_EQ(AnchorOf(page->document(), "Go there"), QStringLiteral("#MAIN MENU"));
    EXPECT_EQ(AnchorOf(page->document(), "pct"), QStringLiteral("#100%"));
}

TEST_F(DisplayTest, PicturesComeFromTheStoreOnly)
{
    ASSERT_TRUE(page->AddPicture("screen one", Png(20, 10, Qt::red)));
    // Bytes that are not a picture are refused and never stored.
    EXPECT_FALSE(page->AddPicture("junk", "not a picture"));
    EXPECT_TRUE(page->HasPicture("screen one"));
    EXPECT_FALSE(page->HasPicture("junk"));
    // Only "screen one" is in the store. The other two sources must not be loaded from anywhere
    // else.
    page->SetHTML("<BODY><IMG SRC=\"screen one\"><IMG SRC=\"missing\"><IMG SRC=\"/etc/passwd\"></BODY>");
    const QVariant pic = page->document()->resource(QTextDocument::ImageResource, QUrl("screen one"));
    ASSERT_TRUE(pic.canConvert<QImage>());
    EXPECT_EQ(pic.value<QImage>().size(), QSize(20, 10));
    // A path outside the store yields a null image.
    EXPECT_TRUE(page->document()->resource(QTextDocument::ImageResource, QUrl("/etc/passwd")).value<QImage>().isNull());
    page->ClearPictures();
    EXPECT_EQ(page->PictureCount(), 0);
}

TEST_F(DisplayTest, AnimatedGifsMove)
{
    const uint8_t red[16] = {}, blue[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const QByteArray gif = zx::EncodeFlashGIF(4, 4, {qRgb(255, 0, 0), qRgb(0, 0, 255)}, red, blue);
    ASSERT_FALSE(gif.isEmpty());
    TPicture picture;
    picture.Gif = gif;
    page->Add("flash", picture); // through the renderer's picture store
    ASSERT_TRUE(page->Contains("flash"));
    page->SetHTML("<BODY><IMG SRC=\"flash\"></BODY>");
    // Samples one pixel of the current frame, then waits, up to PatientWaitMs, for it to change.
    const QRgb first = page->Picture("flash").pixel(1, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->Picture("flash").pixel(1, 1) != first; }, testutil::PatientWaitMs));
    // The document shows the current frame.
    const QImage shown = page->document()->resource(QTextDocument::ImageResource, QUrl("flash")).value<QImage>();
    // The document's image resource must follow the frame change, not keep the first frame.
    EXPECT_EQ(shown.pixel(1, 1), page->Picture("flash").pixel(1, 1));
}
