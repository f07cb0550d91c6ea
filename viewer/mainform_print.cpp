// File > Print... (Ctrl+P) and File > Export as PDF...: the node shown or the whole Guide, drawn by the headless
// page maker (render/printpages.h); the window only asks what to print and where.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>

#include "core/document.h"
#include "core/programmodule.h"
#include "render/htmlexport.h"
#include "render/printpages.h"
#include "services/inifiles.h"
#include "services/prompts.h"
#include "viewer/display.h"
#include "viewer/mainform.h"
#include "viewer/printapi.h"
#include "viewer/printchoiceform.h"

void TMainForm::BuildPrintCommands()
{
    PrintItem = new QAction(QStringLiteral("Print..."), this);
    PrintItem->setShortcut(QKeySequence::Print);
    PrintItem->setShortcutContext(Qt::WindowShortcut);
    connect(PrintItem, &QAction::triggered, this, &TMainForm::PrintItemClick);
    addAction(PrintItem); // Ctrl+P works while the menus are hidden too
    ExportPDFItem = new QAction(QStringLiteral("Export as PDF..."), this);
    connect(ExportPDFItem, &QAction::triggered, this, &TMainForm::ExportPDFItemClick);
    // After Save, before the recent Guides and Exit.
    QAction* before = FileMenu->actions().value(FileMenu->actions().indexOf(FileSaveItem) + 1);
    FileMenu->insertSeparator(before);
    FileMenu->insertAction(before, PrintItem);
    FileMenu->insertAction(before, ExportPDFItem);
}

TPrintOptions TMainForm::PrintOptions(bool WholeGuide) const
{
    // Paper gets the Font Styles look (white, black text, blue links) whatever the screen shows, and the
    // display's font.
    TPrintOptions o;
    o.FontFamilies = FPage->font().families();
    o.NodeTitles = WholeGuide;
    return o;
}

QList<TNode*> TMainForm::PrintNodeList(bool WholeGuide) const
{
    if (!FDocument)
        return {};
    if (WholeGuide)
        return PrintOrder(*FDocument);
    return FNode ? QList<TNode*>{FNode} : QList<TNode*>{};
}

bool TMainForm::AskPrintChoice(const QString& Title, const QString& Question, bool& WholeGuide)
{
    if (!FDocument || !FNode) {
        QApplication::beep();
        return false;
    }
    if (!PrintChoiceForm)
        PrintChoiceForm = new TPrintChoiceForm(this);
    if (!PrintChoiceForm->Execute(Title, Question, FNode->NodeName, FDocument->NodeCount()))
        return false;
    WholeGuide = PrintChoiceForm->WholeGuide();
    return true;
}

namespace {

const char PrintModuleFile[] = "tarnbrook-print.so";

// The print module's table, loaded on the first print; null with the reason in words.
const TPrintApi* PrintModule(QString& Error)
{
    static QString error;
    static const TPrintApi* const api = [] {
        QString why;
        const TPrintApi* table = LoadModuleTable<TPrintApi>(ProgramModuleFile(PrintModuleFile), TB_PRINT_API_SYMBOL,
                                                            TB_PRINT_API_VERSION, why);
        if (!table)
            error = QStringLiteral("Printing is not possible: the module %1 cannot be loaded: %2")
                        .arg(QLatin1String(PrintModuleFile), why);
        return table;
    }();
    Error = error;
    return api;
}

} // namespace

void TMainForm::PrintItemClick()
{
    bool whole = false;
    if (!AskPrintChoice(QStringLiteral("Print"), QStringLiteral("What do you want to print?"), whole))
        return;
    QString why;
    const TPrintApi* api = PrintModule(why);
    if (!api) {
        ErrorMsg(why);
        return;
    }
    // The margins of Export as PDF, also when printing to a file.
    api->Print(this, QFileInfo(FDocument->FileName).fileName(), PrintMargins, [&](QPagedPaintDevice& Printer) {
        TPrintOptions options = PrintOptions(whole);
        QProgressDialog progress(QStringLiteral("Printing..."), QStringLiteral("Cancel"), 0, 1000, this);
        FollowProgress(progress, options);
        try {
            PrintNodes(Printer, *FDocument, PrintNodeList(whole), options);
        } catch (const EPrintCancelled&) {
            return false;
        } catch (const TException& e) {
            ErrorMsg(e.message());
        }
        return true;
    });
}

void TMainForm::FollowProgress(QProgressDialog& Progress, TPrintOptions& Options)
{
    // Shown once the job looks like taking longer than PrintProgressDelay; its Cancel stops the job.
    Progress.setWindowModality(Qt::WindowModal);
    Progress.setMinimumDuration(PrintProgressDelay);
    Progress.setAutoClose(false);
    Progress.setAutoReset(false);
    Progress.setValue(0);
    Options.Progress = [&Progress](double Done) {
        Progress.setValue(qBound(0, int(Done * 1000), 999));
        return !Progress.wasCanceled();
    };
}

void TMainForm::ExportPDFItemClick()
{
    bool whole = false;
    if (!AskPrintChoice(QStringLiteral("Export as PDF"), QStringLiteral("What goes into the PDF file?"), whole))
        return;
    // Beside the Guide, named after it (and the node).
    const QFileInfo guide(FDocument->FileName);
    QString stem = FDocument->FileName.isEmpty() ? QStringLiteral("untitled") : guide.completeBaseName();
    if (!whole)
        stem += QLatin1Char('-') + ReadableFileStem(FNode->NodeName);
    const QString folder =
        FDocument->FileName.isEmpty()
            ? INI().ReadDirectory(QStringLiteral("CONFIG"), QStringLiteral("GuideDir"), QDir::homePath())
            : guide.absolutePath();
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Export as PDF"),
                                                QDir(folder).filePath(stem + QStringLiteral(".pdf")),
                                                QStringLiteral("PDF Files (*.pdf);;All Files (*)"));
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".pdf");
    ExportPDFTo(file, whole);
}

bool TMainForm::ExportPDFTo(const QString& FileName, bool WholeGuide)
{
    TPrintOptions options = PrintOptions(WholeGuide);
    QProgressDialog progress(QStringLiteral("Writing the PDF file..."), QStringLiteral("Cancel"), 0, 1000, this);
    FollowProgress(progress, options);
    try {
        ExportPDF(*FDocument, PrintNodeList(WholeGuide), FileName, options);
        return true;
    } catch (const EPrintCancelled&) {
        return false; // nothing written
    } catch (const TException& e) {
        ErrorMsg(e.message());
        return false;
    }
}
