// Guides from the wild in the main window: the offer to open a Guide anyway, and AmigaGuide databases with links
// into a Guide beside them.
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <sys/stat.h>

#include "core/document.h"
#include "looks.h"
#include "mainform_fixture.h"
#include "testutil.h"
#include "viewer/display.h"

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
    EXPECT_TRUE(html.contains(QStringLiteral("<B>Welcome</B>! Run<"))) << html.toStdString(); // never run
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

// View > Encoding, with the mouse: the open database is read again in the set chosen, which is kept for its file.
TEST_F(MainFormTest, EncodingOfAnAmigaGuideIsChosenInTheViewMenu)
{
    QTemporaryDir dir;
    const QString polish = Write(dir, "pl.guide", "@DATABASE d\n@NODE MAIN\ng\xea\xb6l\xb1 ja\xbc\xf1\n@ENDNODE\n");
    const QString guide = Write(dir, "plain.gde", "@NODE A\ncaf\xe9\n");
    TestForm& f = Start();
    f.Load(polish, QString());
    ASSERT_TRUE(f.Errors.isEmpty()) << f.Errors.join(u'\n').toStdString();
    EXPECT_EQ(f.Node()->Text, QStringList{QString::fromUtf8("g\xc3\xaa\xc2\xb6l\xc2\xb1 ja\xc2\xbc\xc3\xb1")});

    const auto choose = [&f](const QString& name) {
        QMenuBar* bar = f.menuBar();
        QAction* view = nullptr;
        for (QAction* a : bar->actions())
            if (QString(a->text()).remove(u'&') == u"View")
                view = a;
        ASSERT_NE(view, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(view).center());
        QMenu* menu = view->menu();
        QTRY_VERIFY(menu->isVisible());
        QTest::mouseMove(menu, menu->actionGeometry(f.EncodingMenu->menuAction()).center());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(f.EncodingMenu->menuAction()).center());
        QTRY_VERIFY(f.EncodingMenu->isVisible());
        QAction* item = nullptr;
        for (QAction* a : f.EncodingMenu->actions())
            if (QString(a->text()).remove(u'&') == name) // the caption without its mnemonic
                item = a;
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        QTest::mouseMove(f.EncodingMenu, f.EncodingMenu->actionGeometry(item).center());
        QTest::mouseClick(f.EncodingMenu, Qt::LeftButton, {}, f.EncodingMenu->actionGeometry(item).center());
    };
    choose(QStringLiteral("ISO-8859-2"));
    QTRY_COMPARE(f.Node()->Text, QStringList{QString::fromUtf8("gęślą jaźń")});
    EXPECT_EQ(f.GuideEncoding(polish), "ISO-8859-2");
    EXPECT_TRUE(f.Errors.isEmpty());

    // Another file and back: the choice stays with its file, and the menu shows it.
    f.Load(guide, QString());
    EXPECT_EQ(f.Node()->Text, QStringList{QString::fromUtf8("café")});
    f.Load(polish, QString());
    EXPECT_EQ(f.Node()->Text, QStringList{QString::fromUtf8("gęślą jaźń")});
    emit f.EncodingMenu->aboutToShow();
    for (QAction* a : f.EncodingMenu->actions())
        EXPECT_EQ(a->isChecked(), QString(a->text()).remove(u'&') == u"ISO-8859-2") << a->text().toStdString();

    // Back to the default forgets the choice.
    choose(QStringLiteral("ISO-8859-1"));
    QTRY_COMPARE(f.Node()->Text.size(), 1);
    QTRY_VERIFY(f.Node()->Text.first().startsWith(QString::fromUtf8("g\xc3\xaa")));
    EXPECT_TRUE(f.GuideEncoding(polish).isEmpty());
}

// A FIFO or a folder given as a Guide would make the window wait for ever: refused at once, by name, and the
// Guide that was open stays.
TEST_F(MainFormTest, FilesThatAreNoRegularFilesAreRefused)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("x.gde");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TestForm& f = Start();
    TDocument* before = f.Document();
    for (const QString& file : {fifo, dir.path()}) {
        f.Errors.clear();
        f.Load(file, QString());
        EXPECT_EQ(f.Errors, QStringList{file + " is not a regular file"});
        EXPECT_EQ(f.Document(), before);
    }
}
