#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "app_env.h"
#include "viewer/display.h"

namespace {

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::App();
        page = std::make_unique<TDisplay>();
    }
    std::unique_ptr<TDisplay> page;
};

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

QString AnchorOf(const QTextDocument* doc, const QString& text)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(text))
                return it.fragment().charFormat().anchorHref();
    return "<none>";
}

} // namespace

TEST(DisplayTranslate, RewritesWhatTheBrowserReadsDifferently)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"<FONT Face=\"ZXSpectrumNext\" SIZE=9>x</FONT>",
         "<FONT Face=\"ZXSpectrumNext\" style=\"font-size:9pt\">x</FONT>"},
        {"<FONT Face=\"ZXSpectrumNext\" COLOR=\"#b6b6b6\">x", "<FONT Face=\"ZXSpectrumNext\" COLOR=\"#b6b6b6\">x"},
        {"a<BR>\r\nb<BR>\r\n", "a<BR>b<BR>"},
        {"<H1>T</H1><BR>", "<span style=\"font-size:16pt; font-weight:bold\">T</span><BR>"},
        {"<h4>T</h4>", "<span style=\"font-size:11pt; font-weight:bold\">T</span>"},
        {"<A HREF=\"#MAIN MENU\">Go</A>", "<A HREF=\"#MAIN MENU\">Go</A>"},
        {"1 < 2", "1 &lt; 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDisplay::TranslateHTML(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(DisplayTest, KeepsSpacesAndLineBreaksAsWritten)
{
    page->SetHTML(
        "<BODY BGCOLOR=\"#ffffff\"><FONT COLOR=\"#000000\">a   b<BR>\r\n&nbsp;&nbsp;c d<BR>\r\n</FONT></BODY>");
    const QString text = page->document()->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("a   b\n")) || text.startsWith(QStringLiteral("a   b\u2028")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n  c d"))) << text.toStdString();
    EXPECT_EQ(page->HTML().left(5), QStringLiteral("<BODY"));
}

TEST_F(DisplayTest, LinksKeepTheirTargetAsWritten)
{
    page->SetHTML("<BODY><A HREF=\"#MAIN MENU\">Go there</A> <A HREF=\"#100%\">pct</A></BODY>");
    EXPECT_EQ(AnchorOf(page->document(), "Go there"), QStringLiteral("#MAIN MENU"));
    EXPECT_EQ(AnchorOf(page->document(), "pct"), QStringLiteral("#100%"));
}

TEST_F(DisplayTest, PicturesComeFromTheStoreOnly)
{
    ASSERT_TRUE(page->AddPicture("screen one", Png(20, 10, Qt::red)));
    EXPECT_FALSE(page->AddPicture("junk", "not a picture"));
    EXPECT_TRUE(page->HasPicture("screen one"));
    EXPECT_FALSE(page->HasPicture("junk"));
    page->SetHTML("<BODY><IMG SRC=\"screen one\"><IMG SRC=\"missing\"><IMG SRC=\"/etc/passwd\"></BODY>");
    const QVariant pic = page->document()->resource(QTextDocument::ImageResource, QUrl("screen one"));
    ASSERT_TRUE(pic.canConvert<QImage>());
    EXPECT_EQ(pic.value<QImage>().size(), QSize(20, 10));
    EXPECT_TRUE(page->document()->resource(QTextDocument::ImageResource, QUrl("/etc/passwd")).value<QImage>().isNull());
    page->ClearPictures();
    EXPECT_EQ(page->PictureCount(), 0);
}
