// Guides from the wild in the main window: the offer to open a Guide anyway, and AmigaGuide databases with links
// into a Guide beside them.
#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>

#include "core/document.h"
#include "mainform_fixture.h"
#include "testutil.h"
#include "viewer/display.h"
#include "looks.h"

using namespace apptest;

namespace {

QString Write(const QTemporaryDir& dir, const char* name, const QByteArray& text)
{
    const QString path = dir.filePath(QLatin1String(name));
    EXPECT_TRUE(testutil::writeFile(path, text));
    return path;
}

} // namespace

TEST_F(MainFormTest, UnknownDirectiveOffersToOpenAnyway)
{
    QTemporaryDir dir;
    const QString wild = Write(dir, "level9.gde",
                               "@TITLE Level 9\r\n@NODE A\r\n@NEXT B\r\nFirst\r\n@NODE B\r\n@PREVIOUS A\r\n"
                               "@KEYWORDS adventure\r\nSecond\r\n");
    TestForm& f = Start();
    TDocument* builtIn = f.Document();

    f.Load(wild, QString());
    ASSERT_EQ(f.Questions.size(), 1);
    EXPECT_EQ(f.Questions[0], QStringLiteral("level9.gde, line 6: Unknown node token: PREVIOUS. Open it anyway, "
                                             "ignoring what Tarnbrook does not understand?"));
    EXPECT_EQ(f.Document(), builtIn); // "No" keeps what was open, without an error box
    EXPECT_TRUE(f.Errors.isEmpty());

    f.OpenAnyway = true;
    f.Load(wild, QStringLiteral("B"));
    ASSERT_NE(f.Document(), builtIn);
    EXPECT_TRUE(f.Document()->Lenient);
    ASSERT_EQ(f.Node(), f.Document()->GetNode(u"B"));
    EXPECT_TRUE(f.PrevBtn->isEnabled()); // @PREVIOUS read as @PREV
    EXPECT_TRUE(f.Node()->CMDs.contains(QStringLiteral("@KEYWORDS adventure")));
    f.PrevBtn->click();
    EXPECT_EQ(f.Node()->NodeName, QStringLiteral("A"));
    EXPECT_TRUE(f.Errors.isEmpty());
}

TEST_F(MainFormTest, AmigaGuideReadsAndFollowsLinksIntoFilesBesideIt)
{
    QTemporaryDir dir;
    const QString demo = Write(dir, "demo.guide",
                               "@DATABASE demo\n@NODE MAIN \"Demo\"\n@{b}Welcome@{ub}! @{\"Run\" SYSTEM \"c:run\"}\n"
                               "@{\"Other\" LINK Other.guide/Sub} @{\"Gone\" LINK gone.guide/main}\n@ENDNODE\n");
    const QString other =
        Write(dir, "other.guide", "@DATABASE other\n@NODE MAIN\nmain\n@ENDNODE\n@NODE Sub\nThe other file\n@ENDNODE\n");
    TestForm& f = Start();
    f.Load(demo, QString());
    ASSERT_TRUE(f.Errors.isEmpty()) << f.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(f.Questions.isEmpty());
    Keep(f.grab().toImage(), QStringLiteral("amigaguide.png"));
    const QString html = f.Page()->HTML();
    EXPECT_TRUE(html.contains(QStringLiteral("<B>Welcome</B>! @{\"Run\" SYSTEM \"c:run\"}"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<A HREF=\"#OTHER.GUIDE/SUB\">Other</A> Gone")));

    f.PageAnchorClick(QStringLiteral("#OTHER.GUIDE/SUB"));
    ASSERT_EQ(f.Document()->FileName, other);
    EXPECT_EQ(f.Node()->NodeName, QStringLiteral("Sub"));
    EXPECT_EQ(f.LastFile(), other);
    // A link into a file that is not there changes nothing.
    TDocument* now = f.Document();
    f.PageAnchorClick(QStringLiteral("#GONE.GUIDE/MAIN"));
    EXPECT_EQ(f.Document(), now);
}
