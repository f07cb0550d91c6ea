// An edited page (the display patches only the lines that changed) must look exactly like the same page loaded
// afresh: the same blocks, texts and formats, and the same pixels.
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "app_env.h"
#include "viewer/display.h"
#include "looks.h"

using namespace apptest;

namespace {

// Joins the lines with <BR>\r\n inside the same BODY and FONT wrapper, so entry i of the list is
// line i of the page.
QString Page(const QStringList& lines)
{
    return "<BODY BGCOLOR=\"#ffffff\"><FONT COLOR=\"#000000\">" + lines.join("<BR>\r\n") + "</FONT></BODY>";
}

// Builds 17 lines: a heading, an empty line, an H2 broken by a BR, 12 lines with bold, italic and
// a link, a Spectrum-font line with an entity, and a last line.
QStringList BaseLines()
{
    QStringList lines{"<H1>A heading</H1>", "", "<H2>Split heading<BR>\r\nstill big</H2>"};
    for (int i = 0; i < 12; ++i)
        lines << QString("Line %1 with <B>bold</B>, <I>italic</I> and a <A HREF=\"#Other\">link</A>.").arg(i);
    lines << "<FONT FACE=\"ZXSpectrumNext\" SIZE=9>Spectrum text</FONT> a &lt; b" << "last line";
    return lines;
}

QImage Look(TDisplay& page)
{
    // Both widgets are grabbed at the same 700×500 size so their images can be compared pixel for
    // pixel.
    page.resize(700, 500);
    return page.grab().toImage();
}

struct TEdit {
    const char* Name;
    std::function<void(QStringList&)> Change;
    bool Patched; // a small change keeps the document and rebuilds only its lines
};

} // namespace

TEST(DisplayPatch, EditedPageLooksLikeAFreshOne)
{
    apptest::App();
    // Edits that leave a tag or link open across lines are not expected to patch. Every other edit
    // must keep the same document.
    const std::vector<TEdit> edits{
        {"word in the middle", [](QStringList& l) { l[8].replace("bold", "bolder"); }, true},
        {"lines inserted", [](QStringList& l) { l.insert(6, QString()); l.insert(6, "new <B>one</B>"); }, true},
        {"lines deleted", [](QStringList& l) { l.erase(l.begin() + 5, l.begin() + 7); }, true},
        {"first line", [](QStringList& l) { l[0] = "<H1>Another heading</H1>"; }, true},
        {"last line", [](QStringList& l) { l.last() += " <A HREF=\"#x\">more</A>"; }, true},
        {"heading split line", [](QStringList& l) { l[2] = "<H2>Split heading</H2><BR>\r\nstill big"; }, true},
        {"empty line after heading", [](QStringList& l) { l.insert(1, ""); }, true},
        {"bold left open", [](QStringList& l) { l[9] += " <B>open"; }, false},
        {"unclosed less-than", [](QStringList& l) { l[10] += " a <b"; }, false},
        {"link opened across lines", [](QStringList& l) { l[4] += "<A HREF=\"#y\">"; l[6] += "</A>"; }, false},
        {"nothing", [](QStringList&) {}, true},
    };
    for (const TEdit& edit : edits) {
        SCOPED_TRACE(edit.Name);
        QStringList lines = BaseLines();
        edit.Change(lines);
        TDisplay edited, fresh;
        // The page is first shown with the base lines, and its document pointer is kept to check
        // for a patch later.
        edited.SetHTML(Page(BaseLines()));
        const QTextDocument* before = edited.document();
        Look(edited); // laid out before the edit, as on screen
        edited.SetHTML(Page(lines));
        fresh.SetHTML(Page(lines));
        if (edit.Patched) {
            // A patch keeps the same QTextDocument object. The unpatched cases do not check the
            // pointer.
            EXPECT_EQ(edited.document(), before);
        }
        EXPECT_EQ(edited.HTML(), Page(lines));
        // Dump from looks.h compares the blocks, texts and formats, and Look compares the pixels.
        EXPECT_EQ(Dump(edited.document()), Dump(fresh.document()));
        EXPECT_EQ(Look(edited), Look(fresh));
        // A second edit patches the patched page.
        lines[3] += " again";
        edited.SetHTML(Page(lines));
        fresh.SetHTML(Page(lines));
        EXPECT_EQ(Dump(edited.document()), Dump(fresh.document()));
        EXPECT_EQ(Look(edited), Look(fresh));
    }
}

TEST(DisplayPatch, NewLookOrPicturesRebuildThePage)
{
    apptest::App();
    TDisplay page;
    page.SetHTML(Page(BaseLines()));
    const QTextDocument* first = page.document();
    // A new link colour makes the next SetHTML build a new document instead of patching, even for
    // a one-character change.
    page.SetLinkColor(QColor(255, 0, 0));
    QStringList lines = BaseLines();
    lines[5] += "!";
    page.SetHTML(Page(lines));
    EXPECT_NE(page.document(), first);
    TDisplay fresh;
    fresh.SetLinkColor(QColor(255, 0, 0));
    fresh.SetHTML(Page(lines));
    EXPECT_EQ(Dump(page.document()), Dump(fresh.document()));

    const QTextDocument* second = page.document();
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Adding a picture also forces a rebuild on the next SetHTML.
    page.Add("pic", TPicture{red, {}});
    lines[5] += "!";
    page.SetHTML(Page(lines));
    EXPECT_NE(page.document(), second);
}
