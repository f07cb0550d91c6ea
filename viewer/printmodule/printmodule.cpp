// The print module's entry: QPrinter and QPrintDialog for the viewer (viewer/printapi.h).
#include <QPrintDialog>
#include <QPrinter>

#include "viewer/printapi.h"

namespace {

bool print(QWidget* Parent, const QString& DocName, const QMarginsF& MarginsMm,
           const std::function<bool(QPagedPaintDevice&)>& Job)
{
    // The printer lives only for this call, so the job and any abort happen before it is
    // destroyed.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(DocName);
    printer.setPageMargins(MarginsMm, QPageLayout::Millimeter);
    QPrintDialog dialog(&printer, Parent);
    // A cancelled dialog returns false without running Job.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // A false from Job means the drawing was cancelled, so abort drops what was sent. The call
    // still returns true, because the dialog itself was accepted.
    if (!Job(printer))
        printer.abort();
    return true;
}

const TPrintApi Api = {TB_PRINT_API_VERSION, print};

} // namespace

// C linkage and default visibility keep this name unmangled and exported, so it can be looked up
// by the TB_PRINT_API_SYMBOL string.
extern "C" __attribute__((visibility("default"))) const TPrintApi* tb_print_api(void)
{
    return &Api;
}
