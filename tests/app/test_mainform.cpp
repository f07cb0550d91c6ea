/*
 * Tests the main window from outside: the state it starts in, command-line arguments that open a
 * plain viewer, history and navigation by buttons, keys, links and mouse, loads that fail and keep
 * the old document, drag and drop, the font check for block graphics, the highlight buttons and
 * the setup window. Each test builds the window through the fixture's Start, after any
 * SetArguments or CFG changes it needs, and form.reset() discards a window so Start can build
 * another. Messages are read from the window's Errors and Questions, or from a ModalAnswerer for
 * modal boxes.
 */
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/document.h"
#include "core/zipstream.h"
#include "mainform_fixture.h"
#include "services/fonts.h"
#include "tarnbrook_version.h"
#include "testutil.h"
#include "viewer/display.h"
#include "viewer/setupform.h"

using namespace apptest;

namespace {

// Resolves a file name in the viewer folder of the test data.
QString Fixture(const char* name)
{
    return testutil::data(QStringLiteral("viewer/") + QLatin1String(name));
}

QString Name(TNode* n)
{
    return n ? n->NodeName : QStringLiteral("<none>");
}

// Lists the nodes of the Back history, oldest first; after A -> B -> C it gives A, B.
QStringList PathNames(const TMainForm& f)
{
    QStringList names;
    for (TNode* n : f.Path())
        names << Name(n);
    return names;
}

} // namespace

TEST_F(MainFormTest, StartsWithTheBuiltInGuide)
{
    TestForm& f = Start();
    ASSERT_NE(f.Document(), nullptr);
    EXPECT_EQ(f.Node(), f.Document()->FirstNode);
    EXPECT_TRUE(f.Path().isEmpty());
    EXPECT_TRUE(f.Errors.isEmpty());
    EXPECT_TRUE(f.Page()->HTML().startsWith(QStringLiteral("<BODY")));

    EXPECT_FALSE(f.BackBtn->isEnabled());
    EXPECT_FALSE(f.IndexBtn->isEnabled()); // only a loaded Guide enables it
    EXPECT_FALSE(f.MainBtn->isEnabled());
    EXPECT_TRUE(f.ContentBtn->isEnabled()); // the first help node has a contents link
    EXPECT_TRUE(f.NextBtn->isEnabled());
    EXPECT_TRUE(f.LoadBtn->isVisible());
    EXPECT_TRUE(f.SetupBtn->isVisible());
    EXPECT_TRUE(f.StyleFont->isChecked());
    EXPECT_FALSE(f.StyleColors->isChecked());
    // The editing buttons stay hidden in the starting mode; a failure names the visible button by
    // its objectName.
    for (QToolButton* b : {f.SaveBtn, f.GuideEditBtn, f.AddBtn, f.NodeEditBtn, f.LinkBtn, f.OrderBtn,
                           f.ImportImageBtn, f.ViewBLOBsBtn})
        EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
    EXPECT_TRUE(f.NewBtn->isVisible());
    EXPECT_TRUE(f.menuBar()->isVisible());
    EXPECT_TRUE(f.LinkLbl->text().isEmpty());
    // The title carries both the version and the build year.
    EXPECT_TRUE(f.windowTitle().contains(QStringLiteral(TB_VERSION)));
    EXPECT_TRUE(f.windowTitle().contains(QStringLiteral(TB_BUILD_YEAR)));
}

TEST_F(MainFormTest, ControlsCarryTheirCaptionsHintsAndIcons)
{
    TestForm& f = Start();
    struct Case {
        QAbstractButton* button;
        const char* caption;
        const char* hint;
    } cases[] = {
        {f.LoadBtn, "Load Guide", "Load a Guide File from disk"},
        {f.SaveBtn, "Save Guide", "Save edited Guide File to disk"},
        {f.ViewBLOBsBtn, "View BLOBs", "View imported BLOBs (Binary Large OBjects - Images)"},
        {f.SetupBtn, "Setup", "Configure the Viewer"},
        {f.BackBtn, "Back", "Go Back in History"},
        {f.IndexBtn, "Index", "Go to Index Page"},
        {f.ContentBtn, "Contents", "Go to Table of Contents"},
        {f.MainBtn, "Main", "Go to Main Page"},
        {f.PrevBtn, "<<", "Previous Page"},
        {f.NextBtn, ">>", "Next Page"},
        {f.StyleFont, "Font Styles", "Rendering uses Font Styles to signify Bold/Italic/Link"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.button->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(c.button->toolTip(), QString::fromUtf8(c.hint));
    }
    for (QAbstractButton* b :
         std::initializer_list<QAbstractButton*>{f.LoadBtn, f.SetupBtn, f.BackBtn, f.MainBtn, f.ContextMenuBtn})
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
    // 80 characters of the display font fit beside the scroll bar.
    const int text = QFontMetrics(f.Page()->font()).horizontalAdvance(QString(80, u' '));
    // The page's viewport must be at least 16 pixels wider than 80 spaces of its font.
    EXPECT_GE(f.Page()->viewport()->width(), text + 16);
    // Equal minimum and maximum widths keep the window from being resized horizontally.
    EXPECT_EQ(f.minimumWidth(), f.maximumWidth());
}

TEST_F(MainFormTest, GuideArgumentStartsAPlainViewerAtTheNamedNode)
{
    // The second argument names the node to show; a lowercase "c" reaching node C shows that the
    // name is matched regardless of case.
    SetArguments({Fixture("noindex.gde"), QStringLiteral("c")});
    TestForm& f = Start();
    ASSERT_NE(f.Document(), nullptr);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("C"));
    // Started on a file, the window is a plain viewer: no action panel, Load disabled, no menu
    // bar, no update question and an empty history.
    EXPECT_TRUE(f.ActionPanel->isHidden());
    EXPECT_FALSE(f.LoadBtn->isEnabled());
    EXPECT_FALSE(f.menuBar()->isVisible());
    EXPECT_FALSE(f.AskUpdate());
    EXPECT_TRUE(f.Path().isEmpty());
}

TEST_F(MainFormTest, NodeArgumentNamingNoNodeShowsTheFirst)
{
    SetArguments({Fixture("noindex.gde"), QStringLiteral("Nowhere")});
    TestForm& f = Start();
    EXPECT_EQ(Name(f.Node()), QStringLiteral("A"));
    EXPECT_EQ(f.Errors, QStringList{"There is no node \"Nowhere\" in noindex.gde."});
    // Discards the first window so Start builds a new one with the new arguments.
    form.reset();
    SetArguments({Fixture("noindex.gde"), QStringLiteral("main_MENU")}); // as the file writes it
    EXPECT_EQ(Name(Start().Node()), QStringLiteral("Main Menu"));
}

TEST_F(MainFormTest, OtherArgumentsStartNormally)
{
    // Any file that exists opens in the plain viewer (tests/app/test_start.cpp); one that does not starts normally.
    for (const QString& arg : {Fixture("missing.gde")}) {
        SetArguments({arg});
        TestForm& f = Start();
        EXPECT_FALSE(f.ActionPanel->isHidden()) << arg.toStdString();
        ASSERT_NE(f.Document(), nullptr);
        // A missing file gives a window with the built-in Guide, whose FileName is empty.
        EXPECT_TRUE(f.Document()->FileName.isEmpty()); // the built-in Guide
        form.reset();
    }
}

TEST_F(MainFormTest, HistoryFollowsLinksAndGoesBack)
{
    TestForm& f = Start();
    f.Load(Fixture("noindex.gde"), QString());
    ASSERT_EQ(Name(f.Node()), QStringLiteral("A"));

    // A -> B (link) -> C (>>) -> Back shows B -> Back shows A -> Back disabled.
    f.PageAnchorClick(QStringLiteral("#B"));
    f.NextBtn->click();
    EXPECT_EQ(Name(f.Node()), QStringLiteral("C"));
    EXPECT_EQ(PathNames(f), (QStringList{"A", "B"}));
    f.BackBtn->click();
    EXPECT_EQ(Name(f.Node()), QStringLiteral("B"));
    f.BackBtn->click();
    EXPECT_EQ(Name(f.Node()), QStringLiteral("A"));
    EXPECT_FALSE(f.BackBtn->isEnabled());
    // B at A with an empty history leaves the node as it is.
    QTest::keyClick(f.Page(), Qt::Key_B);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("A"));

    // A -> B -> A by a link: B's push is undone.
    f.PageAnchorClick(QStringLiteral("#B"));
    f.PageAnchorClick(QStringLiteral("#A"));
    EXPECT_TRUE(f.Path().isEmpty());
    EXPECT_FALSE(f.BackBtn->isEnabled());

    // A -> B -> Back -> B again: the history holds A only.
    f.PageAnchorClick(QStringLiteral("#B"));
    f.BackBtn->click();
    f.PageAnchorClick(QStringLiteral("#B"));
    // Back removed A from the history, so the second link to B pushes only A again.
    EXPECT_EQ(PathNames(f), (QStringList{"A"}));
}

TEST_F(MainFormTest, NavigationButtonsFollowTheNodesLinks)
{
    TestForm& f = Start();
    f.Load(Fixture("noindex.gde"), QString());
    EXPECT_FALSE(f.MainBtn->isEnabled()); // on the first node
    EXPECT_TRUE(f.ContentBtn->isEnabled());
    EXPECT_FALSE(f.PrevBtn->isEnabled());
    f.PageAnchorClick(QStringLiteral("#B"));
    f.NextBtn->click(); // C names a missing next node
    EXPECT_FALSE(f.NextBtn->isEnabled());
    EXPECT_EQ(f.Document()->GetNode(u"C")->NextNode, QStringLiteral("Nowhere"));
    // Main from C goes to A and pushes C, so the history is A, B, C.
    f.MainBtn->click();
    EXPECT_EQ(Name(f.Node()), QStringLiteral("A"));
    EXPECT_EQ(PathNames(f), (QStringList{"A", "B", "C"}));

    // Links naming no node, and anchors without "#", change nothing.
    f.PageAnchorClick(QStringLiteral("#NOWHERE"));
    f.PageAnchorClick(QStringLiteral("B"));
    EXPECT_EQ(Name(f.Node()), QStringLiteral("A"));

    // Keys act as the buttons: C for Contents (A's contents node is B).
    QTest::keyClick(f.Page(), Qt::Key_C);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("B"));
    QTest::keyClick(f.Page(), Qt::Key_M);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("A"));
}

TEST_F(MainFormTest, LinkTargetLabelNamesTheLinkUnderTheMouse)
{
    TestForm& f = Start();
    f.Load(Fixture("noindex.gde"), QString());
    // The label shows a node anchor without its "#"; an external URL is shown as it stands.
    f.PageAnchorEnter(QStringLiteral("#MAIN MENU"));
    EXPECT_EQ(f.LinkLbl->text(), QStringLiteral("MAIN MENU"));
    f.PageAnchorExit(QStringLiteral("#MAIN MENU"));
    EXPECT_TRUE(f.LinkLbl->text().isEmpty());
    f.PageAnchorEnter(QStringLiteral("http://example.org"));
    EXPECT_EQ(f.LinkLbl->text(), QStringLiteral("http://example.org"));
}

TEST_F(MainFormTest, MouseOverALinkNamesItAndAClickFollowsIt)
{
    // Set before Start so the window uses it; with underlining off, the link under the mouse is
    // underlined by one extra selection over its text.
    CFG.UnderLineLinks = false; // underlined only under the mouse
    TestForm& f = Start();
    f.Load(Fixture("noindex.gde"), QString());
    TDisplay* page = f.Page();
    const QRect link = TextRect(page, QStringLiteral("Main Menu"));
    ASSERT_TRUE(link.isValid());
    QTest::mouseMove(page->viewport(), link.center());
    EXPECT_EQ(f.LinkLbl->text(), QStringLiteral("MAIN MENU"));
    ASSERT_EQ(page->extraSelections().size(), 1);
    EXPECT_TRUE(page->extraSelections()[0].format.fontUnderline());
    EXPECT_EQ(page->extraSelections()[0].cursor.selectedText(), QStringLiteral("Main Menu"));
    // 60 pixels below the link the mouse is off it, so the label and the extra selection both
    // clear.
    QTest::mouseMove(page->viewport(), QPoint(link.center().x(), link.bottom() + 60));
    EXPECT_TRUE(f.LinkLbl->text().isEmpty());
    EXPECT_TRUE(page->extraSelections().isEmpty());

    QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, link.center());
    EXPECT_EQ(Name(f.Node()), QStringLiteral("Main Menu"));
    EXPECT_EQ(PathNames(f), (QStringList{"A"}));
}

TEST_F(MainFormTest, FailedLoadKeepsTheOldDocument)
{
    TestForm& f = Start();
    f.Load(Fixture("noindex.gde"), QString());
    f.PageAnchorClick(QStringLiteral("#B"));
    TDocument* before = f.Document();
    TNode* node = f.Node();

    f.Load(Fixture("broken.gde"), QString()); // not opened anyway
    f.Load(Fixture("missing.gde"), QString());
    ASSERT_EQ(f.Questions.size(), 1);
    EXPECT_TRUE(f.Questions[0].startsWith(QStringLiteral("broken.gde, line 3: Unknown node token: BOGUS"))) << f.Questions[0].toStdString();
    ASSERT_EQ(f.Errors.size(), 1);
    EXPECT_EQ(f.Document(), before);
    EXPECT_EQ(f.Node(), node);
    EXPECT_EQ(PathNames(f), (QStringList{"A"}));
}

TEST_F(MainFormTest, ARenamedBinaryGuideSaysWhyItDoesNotOpen)
{
    QTemporaryDir dir;
    const QString renamed = dir.filePath(QStringLiteral("Renamed.gdz"));
    // An archive whose entry is named Manual.gdz is written under the name Renamed.gdz, so the
    // entry and the file name disagree.
    ASSERT_TRUE(testutil::writeFile(renamed, ZipStream("@NODE A\r\n", QStringLiteral("Manual.gdz"))));
    SetArguments({renamed}); // the plain viewer opens binary Guides
    TestForm& f = Start();
    ASSERT_EQ(f.Errors.size(), 1);
    EXPECT_EQ(f.Errors[0], QStringLiteral("The specified file was not found. The archive's entry \"Manual\" does not "
                                          "match its file name \"Renamed.gdz\": the file was renamed after packing, "
                                          "or packed under another name."));
}

TEST_F(MainFormTest, AFileThatIsNoGuideKeepsTheOldDocument)
{
    TestForm& f = Start();
    f.Load(Fixture("noindex.gde"), QString());
    f.PageAnchorClick(QStringLiteral("#B"));
    TDocument* before = f.Document();
    TNode* node = f.Node();
    const QString html = f.Page()->HTML();

    QTemporaryDir dir;
    // An empty file and two files of other bytes; each is reported as holding no nodes and leaves
    // the document, node, history and page HTML untouched.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("root:x:0:0:root:/root:/bin/bash\n"),
                                    QByteArray::fromHex("89504E470D0A1A0A0000000D49484452")}) {
        // The same name is reused and overwritten on each pass.
        const QString file = dir.filePath(QStringLiteral("x.gde"));
        ASSERT_TRUE(testutil::writeFile(file, bytes));
        f.Errors.clear();
        f.Load(file, QString());
        EXPECT_EQ(f.Errors, QStringList{QStringLiteral("x.gde holds no nodes: it is not a Guide")});
        EXPECT_EQ(f.Document(), before);
        EXPECT_EQ(f.Node(), node);
        EXPECT_EQ(PathNames(f), (QStringList{"A"}));
        EXPECT_EQ(f.Page()->HTML(), html);
    }
}

TEST_F(MainFormTest, IndexFollowsTheLoadedGuide)
{
    TestForm& f = Start();
    f.Load(Fixture("indexed.gde"), QString());
    EXPECT_TRUE(f.IndexBtn->isEnabled());
    f.IndexBtn->click();
    EXPECT_EQ(Name(f.Node()), QStringLiteral("IDX"));
    f.Load(Fixture("noindex.gde"), QString());
    EXPECT_FALSE(f.IndexBtn->isEnabled());
    EXPECT_TRUE(f.Path().isEmpty()); // loading empties the history
}

TEST_F(MainFormTest, LoadButtonRemembersFolderAndFile)
{
    TestForm& f = Start();
    QTemporaryDir dir;
    ASSERT_TRUE(
        testutil::writeFile(dir.filePath(QStringLiteral("manual.gde")), testutil::readFile(Fixture("indexed.gde"))));
    // A bare name is taken from the dialog's folder and gets the extension "gde".
    INI().WriteDirectory(QStringLiteral("CONFIG"), QStringLiteral("GuideDir"), dir.path());
    f.NextFile = QStringLiteral("manual");
    f.LoadBtn->click();
    EXPECT_EQ(QFileInfo(f.DialogDir).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
    ASSERT_NE(f.Document(), nullptr);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("Start"));
    EXPECT_TRUE(f.LastFile().endsWith(QStringLiteral("/manual.gde")));
    EXPECT_TRUE(f.IndexBtn->isEnabled());

    // A failed load still updates LastFile.
    f.NextFile = dir.filePath(QStringLiteral("gone.gde"));
    f.LoadBtn->click();
    EXPECT_EQ(f.LastFile(), dir.filePath(QStringLiteral("gone.gde")));
    EXPECT_EQ(f.Errors.size(), 1);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("Start"));
}

TEST_F(MainFormTest, BinaryGuidesNeedAdvancedModeFromTheDialog)
{
    TestForm& f = Start();
    TDocument* before = f.Document();
    // Collects the texts of modal messages shown while the load runs.
    ModalAnswerer answerer;
    f.NextFile = Fixture("whatever.gdz");
    f.LoadBtn->click();
    ASSERT_EQ(answerer.Texts.size(), 1);
    EXPECT_EQ(answerer.Texts[0], QStringLiteral("Loading of binary guide files are not supported in this version"));
    EXPECT_EQ(f.Document(), before);
}

TEST_F(MainFormTest, KeysWithModifiersAreSwallowed)
{
    TestForm& f = Start();
    f.Load(Fixture("noindex.gde"), QString());
    f.PageAnchorClick(QStringLiteral("#B"));
    // Shift+B and Ctrl+B do not go back; V with Save hidden does nothing.
    QTest::keyClick(f.Page(), Qt::Key_B, Qt::ShiftModifier);
    QTest::keyClick(f.Page(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(f.Page(), Qt::Key_V);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("B"));
    // N goes to the next node, C, and a plain B goes back to B.
    QTest::keyClick(f.Page(), Qt::Key_N);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("C"));
    QTest::keyClick(f.Page(), Qt::Key_B);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("B"));
}

TEST_F(MainFormTest, CtrlROpensTheLastFile)
{
    TestForm& f = Start();
    TDocument* builtIn = f.Document();
    QTest::keyClick(f.Page(), Qt::Key_R, Qt::ControlModifier); // nothing stored yet: a beep only
    EXPECT_EQ(f.Document(), builtIn);
    // With a stored last file, Ctrl+R loads indexed.gde at its Start node.
    f.SetLastFile(Fixture("indexed.gde"));
    QTest::keyClick(f.Page(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_NE(f.Document(), builtIn);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("Start"));
}

TEST_F(MainFormTest, NameFixIsReported)
{
    TestForm& f = Start();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fix.gde"));
    // A node name with a byte outside ASCII is shortened to "Caf", and one message reports that
    // names were changed.
    ASSERT_TRUE(testutil::writeFile(file, "@node Caf\xe9\r\nText\r\n"));
    ModalAnswerer answerer;
    f.Load(file, QString());
    ASSERT_EQ(answerer.Texts.size(), 1);
    EXPECT_EQ(answerer.Texts[0],
              QStringLiteral("Some Node names have been modified during load to ensure better compatibility"));
    EXPECT_EQ(Name(f.Node()), QStringLiteral("Caf"));
}

TEST_F(MainFormTest, DroppingAGuideLoadsItLikeTheLoadButton)
{
    TestForm& f = Start();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(Fixture("indexed.gde"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &enter);
    // The drop is only delivered after the drag entry has been accepted.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &drop);
    // The drop loads through the event loop, so the test waits for the node to appear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Name(f.Node()) == QStringLiteral("Start"); },
                                 testutil::PatientWaitMs));
    EXPECT_EQ(f.LastFile(), Fixture("indexed.gde"));
    EXPECT_TRUE(f.IndexBtn->isEnabled());

    // The same rules as the Load button: a binary Guide needs advanced mode.
    ModalAnswerer answerer;
    mime.setUrls({QUrl::fromLocalFile(Fixture("whatever.gdz"))});
    QDragEnterEvent enterGdz(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &enterGdz);
    QDropEvent gdz(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &gdz);
    // The binary Guide is refused with one message and the loaded Guide stays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answerer.Texts.size() == 1; }, testutil::PatientWaitMs));
    EXPECT_EQ(Name(f.Node()), QStringLiteral("Start"));
}

TEST_F(MainFormTest, BlockGraphicsNeedAFontThatDrawsThem)
{
    TestForm& f = Start();
    QString latin;
    // Looks for an installed family that draws "A" but has no glyph for the block character
    // 0x259D; without one the test is skipped.
    for (const QString& family : QFontDatabase::families())
        if (FontHasGlyph(family, u'A') && !FontHasGlyph(family, QChar(0x259D))) {
            latin = family;
            break;
        }
    if (latin.isEmpty())
        GTEST_SKIP() << "no plain Latin font without block graphics";
    QFont font(latin);
    font.setPointSize(10);
    f.Page()->setFont(font);
    ModalAnswerer answerer;
    f.Load(Fixture("blocks.gde"), QString());
    EXPECT_EQ(Name(f.Node()), QStringLiteral("Blocks")); // shown all the same
    ASSERT_EQ(answerer.Texts.size(), 1);
    EXPECT_TRUE(answerer.Texts[0].contains(
        QStringLiteral("The current font does not support graphics characters used in this node.")))
        << answerer.Texts[0].toStdString();
    // Moving on to another node brings no second message.
    f.Show(QStringLiteral("Plain"), true);
    EXPECT_EQ(answerer.Texts.size(), 1);

    // With the Spectrum font there is no complaint.
    font.setFamily(QStringLiteral("ZXSpectrumNext"));
    f.Page()->setFont(font);
    f.BackBtn->click();
    EXPECT_EQ(answerer.Texts.size(), 1);
}

TEST_F(MainFormTest, PlainViewerLeavesCtrlRAlone)
{
    SetArguments({Fixture("noindex.gde")});
    TestForm& f = Start();
    f.PageAnchorClick(QStringLiteral("#B"));
    // In the plain viewer Ctrl+R ignores the stored LastFile, and L with Load hidden opens
    // nothing.
    INI().WriteString(QStringLiteral("CONFIG"), QStringLiteral("LastFile"), Fixture("indexed.gde"));
    QTest::keyClick(f.Page(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("B"));
    QTest::keyClick(f.Page(), Qt::Key_L); // the Load button is hidden: nothing opens
    EXPECT_EQ(Name(f.Node()), QStringLiteral("B"));
}

TEST_F(MainFormTest, HighlightButtonsRedrawTheNodeInPlace)
{
    TestForm& f = Start();
    f.Load(Fixture("noindex.gde"), QString());
    f.PageAnchorClick(QStringLiteral("#B"));
    const QString fonts = f.Page()->HTML();
    // The colour style redraws the same node with a grey background, sets the page colour to match
    // and adds no history entry; switching back to font styles restores the HTML exactly.
    f.StyleColors->click();
    EXPECT_NE(f.Page()->HTML(), fonts);
    EXPECT_TRUE(f.Page()->HTML().startsWith(QStringLiteral("<BODY BGCOLOR=\"#494949\">")));
    EXPECT_EQ(f.Page()->PageColor(), QColor(0x49, 0x49, 0x49));
    EXPECT_EQ(Name(f.Node()), QStringLiteral("B"));
    EXPECT_EQ(PathNames(f), (QStringList{"A"})); // no history entry for a redraw
    f.StyleFont->click();
    EXPECT_EQ(f.Page()->HTML(), fonts);
}

TEST_F(MainFormTest, SetupDrawsTheNodeAgainEvenWhenCancelled)
{
    TestForm& f = Start();
    TSetupForm setup(&f);
    f.StyleColors->click();
    // CFG is copied here and restored at the end so later tests start from the old settings.
    const TConfig old = CFG;
    CFG.BackgroundColor = RGB(0x12, 0x34, 0x56); // as if changed while the window was open
    // The timer rejects the modal setup window once it is open, so the cancel path is taken.
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<TSetupForm*>(QApplication::activeModalWidget()))
            d->reject();
    });
    f.SetupBtnClick();
    // Even after cancelling, the node is drawn again with the colour set in CFG.
    EXPECT_TRUE(f.Page()->HTML().contains(QStringLiteral("BGCOLOR=\"#123456\"")));
    CFG = old;
}
