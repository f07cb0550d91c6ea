// File > Print... and File > Export as PDF...: the menu items, the choice between the node and the whole Guide,
// and the PDF file the window writes (its pages are tested headless in tests/render/test_print.cpp).
#include <QAction>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>

#include "core/document.h"
#include "mainform_fixture.h"
#include "testutil.h"
#include "viewer/printchoiceform.h"

using namespace apptest;

TEST_F(MainFormTest, PrintAndExportAsPDFWriteTheNodeOrTheWholeGuide)
{
    TestForm& f = Start();
    f.Load(testutil::data(QStringLiteral("viewer/noindex.gde")), QString());
    ASSERT_NE(f.PrintItem, nullptr);
    EXPECT_EQ(f.PrintItem->shortcut(), QKeySequence(QKeySequence::Print));
    const QList<QAction*> file = f.FileMenu->actions();
    EXPECT_TRUE(file.contains(f.PrintItem));
    EXPECT_TRUE(file.contains(f.ExportPDFItem));
    EXPECT_LT(file.indexOf(f.ExportPDFItem), file.indexOf(f.ExitItem));

    QTemporaryDir dir;
    const QString node = dir.filePath("node.pdf"), whole = dir.filePath("whole.pdf");
    ASSERT_TRUE(f.ExportPDFTo(node, false));
    ASSERT_TRUE(f.ExportPDFTo(whole, true));
    const QByteArray one = testutil::readFile(node), all = testutil::readFile(whole);
    EXPECT_TRUE(one.startsWith("%PDF-"));
    EXPECT_TRUE(all.startsWith("%PDF-"));
    // The whole Guide links its nodes to each other; a node alone has none of them to link to.
    EXPECT_FALSE(one.contains("/S /GoTo"));
    EXPECT_TRUE(all.contains("/S /GoTo"));

    // A file that cannot be written is reported in the program's words.
    ModalAnswerer answerer;
    EXPECT_FALSE(f.ExportPDFTo(dir.filePath("missing/x.pdf"), false));
    ASSERT_EQ(answerer.Texts.size(), 1);
    EXPECT_TRUE(answerer.Texts[0].startsWith("Cannot write")) << answerer.Texts[0].toStdString();
}

TEST_F(MainFormTest, PrintChoiceNamesTheNodeAndCountsTheGuide)
{
    Start();
    TPrintChoiceForm form;
    QTimer::singleShot(0, &form, [&form] {
        form.GuideBtn->setChecked(true);
        form.accept();
    });
    ASSERT_TRUE(form.Execute("Export as PDF", "Main Menu", 4));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Export as PDF"));
    EXPECT_EQ(form.NodeBtn->text(), QStringLiteral("The node shown: Main Menu"));
    EXPECT_EQ(form.GuideBtn->text(), QStringLiteral("The whole Guide (4 nodes)"));
    EXPECT_TRUE(form.WholeGuide());
    // Cancelled: nothing to print; the choice stays for the next time.
    QTimer::singleShot(0, &form, [&form] { form.reject(); });
    EXPECT_FALSE(form.Execute("Print", "A", 4));
    EXPECT_TRUE(form.GuideBtn->isChecked());
}
