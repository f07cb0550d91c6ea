// File > Print... and File > Export as PDF...: the menu items, the choice between the node and the whole Guide,
// and the PDF file the window writes (its pages are tested headless in tests/render/test_print.cpp).
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "core/document.h"
#include "mainform_fixture.h"
#include "modal.h"
#include "render/printpages.h"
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
    ASSERT_TRUE(form.Execute("Export as PDF", "What goes into the PDF file?", "Main Menu", 4));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Export as PDF"));
    EXPECT_EQ(form.QuestionLbl->text(), QStringLiteral("What goes into the PDF file?"));
    EXPECT_EQ(form.NodeBtn->text(), QStringLiteral("The node shown: Main Menu"));
    EXPECT_EQ(form.GuideBtn->text(), QStringLiteral("The whole Guide (4 nodes)"));
    EXPECT_TRUE(form.WholeGuide());
    // Cancelled: nothing to print; the choice stays for the next time.
    QTimer::singleShot(0, &form, [&form] { form.reject(); });
    EXPECT_FALSE(form.Execute("Print", "What do you want to print?", "A", 4));
    EXPECT_TRUE(form.GuideBtn->isChecked());
}

// Print... draws on the printer the print dialog set up, on its paper: here a printer that writes a
// PDF file, as "Print to file" does.
// File > Print loads the print module (lib/tarnbrook/modules beside the program's bin folder) and prints on the
// printer its dialog sets up: here a PDF file.
TEST_F(MainFormTest, PrintGoesThroughThePrintModule)
{
    TestForm& f = Start();
    f.Load(testutil::data(QStringLiteral("viewer/noindex.gde")), QString());
    QTemporaryDir dir;
    const QString pdf = dir.filePath("printed.pdf");
    QStringList shown;
    testutil::WhenShown([&](QWidget* choice) {
        shown << choice->windowTitle();
        testutil::WhenShown([&](QWidget* dialog) {
            auto* print = qobject_cast<QPrintDialog*>(dialog);
            ASSERT_NE(print, nullptr) << dialog->metaObject()->className();
            shown << QStringLiteral("print dialog");
            EXPECT_EQ(print->printer()->docName(), "noindex.gde");
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(pdf);
            print->done(QDialog::Accepted);
        });
        static_cast<QDialog*>(choice)->accept();
    });
    f.PrintItem->trigger();
    EXPECT_TRUE(testutil::WaitFor([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown, (QStringList{"Print", "print dialog"}));
    EXPECT_TRUE(testutil::readFile(pdf).startsWith("%PDF-"));
}

// Without its print module the program says so when asked to print, and nothing else fails: Export as PDF needs
// no module. The test runs a copy of its own program from a folder without the module.
TEST_F(MainFormTest, PrintWithoutThePrintModule)
{
    if (!qEnvironmentVariableIsSet("TB_TEST_WITHOUT_PRINT_MODULE")) {
        const testutil::RunResult r = testutil::runThisTestWithoutModules("MainFormTest.PrintWithoutThePrintModule",
                                                                          "TB_TEST_WITHOUT_PRINT_MODULE", "1");
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_TRUE(r.err.contains("[  PASSED  ] 1 test")) << r.err.constData();
        return;
    }
    TestForm& f = Start();
    f.Load(testutil::data(QStringLiteral("viewer/noindex.gde")), QString());
    QStringList said;
    testutil::WhenShown([&](QWidget* choice) {
        testutil::WhenShown([&](QWidget* box) {
            auto* message = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(message, nullptr) << box->metaObject()->className();
            said << message->text();
        });
        static_cast<QDialog*>(choice)->accept();
    });
    f.PrintItem->trigger();
    EXPECT_TRUE(testutil::WaitFor([&] { return !said.isEmpty(); }));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith("Printing is not possible: the module tarnbrook-print.so cannot be loaded: "))
        << said[0].toStdString();
    QTemporaryDir dir;
    EXPECT_TRUE(f.ExportPDFTo(dir.filePath("node.pdf"), false));
    EXPECT_TRUE(testutil::readFile(dir.filePath("node.pdf")).startsWith("%PDF-"));
}

TEST_F(MainFormTest, PrintingOnAPrinterTakesItsPaper)
{
    TestForm& f = Start();
    f.Load(testutil::data(QStringLiteral("viewer/noindex.gde")), QString());
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageMargins(QMarginsF(25, 20, 25, 20), QPageLayout::Millimeter);
    TPrintOptions o;
    o.NodeTitles = true;
    const TPrintResult r = PrintNodes(printer, *f.Document(), PrintOrder(*f.Document()), o);
    EXPECT_EQ(r.Pages, 1);
    ASSERT_EQ(r.Starts.size(), 4);
    const QByteArray pdf = testutil::readFile(dir.filePath("printed.pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 612.000000 792.000000]")) << "Letter paper";
    // No links between nodes on paper: the printer cannot point into its own pages.
    EXPECT_FALSE(pdf.contains("/URI (#"));
}

// A long job shows its progress with Cancel once it takes longer than the window's delay (none here); Cancel
// stops it quietly and writes nothing.
TEST_F(MainFormTest, ALongPrintShowsItsProgressAndCancelStopsIt)
{
    QTemporaryDir dir;
    QByteArray text = "@NODE Long\n";
    for (int i = 0; i < 3000; ++i)
        text += "A line of a very long node, line " + QByteArray::number(i) + ".\n";
    const QString guide = dir.filePath("long.gde");
    ASSERT_TRUE(testutil::writeFile(guide, text));
    TestForm& f = Start();
    f.Load(guide, QString());
    f.PrintProgressDelay = 0;

    QStringList shown;
    QTimer cancel;
    cancel.setInterval(5);
    QObject::connect(&cancel, &QTimer::timeout, [&f, &shown] {
        for (QProgressDialog* p : f.findChildren<QProgressDialog*>())
            if (p->isVisible() && !p->wasCanceled()) {
                shown << p->labelText();
                QTest::mouseClick(p->findChild<QPushButton*>(), Qt::LeftButton);
            }
    });
    cancel.start();
    const QString pdf = dir.filePath("long.pdf");
    EXPECT_FALSE(f.ExportPDFTo(pdf, false));
    cancel.stop();
    EXPECT_EQ(shown, QStringList{"Writing the PDF file..."});
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(f.Errors.isEmpty());

    // Without a cancel the file is written.
    EXPECT_TRUE(f.ExportPDFTo(pdf, false));
    EXPECT_TRUE(testutil::readFile(pdf).startsWith("%PDF-"));
}
