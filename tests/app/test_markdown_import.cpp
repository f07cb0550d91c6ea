// File > Import Markdown...: chosen through the menu with the mouse, the Markdown opens as a new, unsaved Guide;
// a file that cannot be read leaves the Guide shown as it was.
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "core/document.h"
#include "mainform_fixture.h"
#include "testutil.h"
#include "viewer/display.h"

namespace {

// Test form whose Markdown dialog returns NextMarkdown instead of asking anyone, so each test sets
// NextMarkdown before ClickImport.
class MarkdownForm : public apptest::TestForm {
public:
    QStringList NextMarkdown;
    QStringList ExecMarkdownDialog(const QString&) override { return NextMarkdown; }
};

class ImportMarkdownTest : public apptest::MainFormTest {
protected:
    MarkdownForm& StartMarkdown()
    {
        // A new form for each test; TearDown resets md before MainFormTest::TearDown, so the form
        // is destroyed before the base fixture's own cleanup.
        md = std::make_unique<MarkdownForm>();
        md->show();
        md->FormActivate();
        return *md;
    }
    void TearDown() override
    {
        md.reset();
        MainFormTest::TearDown();
    }
    // Opens File with a click on the menu bar and clicks Import Markdown... in it.
    void ClickImport(MarkdownForm& f)
    {
        QMenuBar* bar = f.menuBar();
        // Relies on File being the menu bar's first action.
        QAction* file = bar->actions().constFirst();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
        QMenu* menu = file->menu();
        // The menu appears only after the click is processed, so the item click waits for it;
        // clicking earlier would land on a hidden menu.
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, testutil::PatientWaitMs));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(f.ImportMarkdownItem).center());
    }
    std::unique_ptr<MarkdownForm> md;
    QTemporaryDir dir;
};

TEST_F(ImportMarkdownTest, OpensTheMarkdownAsANewUnsavedGuide)
{
    MarkdownForm& f = StartMarkdown();
    const QString file = dir.filePath("tool.md");
    ASSERT_TRUE(testutil::writeFile(file, "# The Tool\n\nIt **works**.\n\n## Usage\n\nRun `tool -x`.\n"));
    f.NextMarkdown = {file};
    ClickImport(f);
    // The import can complete after ClickImport returns, so this waits until the second heading,
    // Usage, exists as a node.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return f.Document() && f.Document()->HasNode(u"Usage"); }, testutil::PatientWaitMs));
    // The first heading names the node shown, and an empty FileName is what marks the Guide as not
    // yet saved.
    EXPECT_EQ(f.Node()->NodeName, "The Tool");
    EXPECT_TRUE(f.Document()->FileName.isEmpty());
    EXPECT_TRUE(f.Modified());
    EXPECT_TRUE(f.Document()->HasNode(u"Contents"));
    EXPECT_TRUE(f.Page()->toPlainText().contains("It works."));
    EXPECT_TRUE(f.Errors.isEmpty());
}

TEST_F(ImportMarkdownTest, AFileThatCannotBeReadChangesNothing)
{
    MarkdownForm& f = StartMarkdown();
    const TDocument* before = f.Document();
    const QString shown = f.Page()->toPlainText();
    f.NextMarkdown = {dir.filePath("missing.md")};
    ClickImport(f);
    // The failure arrives through Errors rather than a dialog, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Errors.isEmpty(); }, testutil::PatientWaitMs));
    EXPECT_TRUE(f.Errors.constFirst().startsWith(dir.filePath("missing.md") + ": cannot read"));
    // The same document pointer shows that no new document replaced the shown one.
    EXPECT_EQ(f.Document(), before);
    EXPECT_EQ(f.Page()->toPlainText(), shown);
    EXPECT_FALSE(f.Modified());
}

} // namespace
