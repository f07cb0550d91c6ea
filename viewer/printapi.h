#pragma once
// The table of the print module (viewer/printmodule, tarnbrook-print.so): the printer and the system's print
// dialog, which the viewer loads on its first print so that it does not link QtPrintSupport. Qt types cross it
// (both sides use the same Qt).
#include <QMarginsF>
#include <QString>
#include <functional>

class QPagedPaintDevice;
class QWidget;

// Raised whenever the table changes; a module of another version is not used.
#define TB_PRINT_API_VERSION 1
#define TB_PRINT_API_SYMBOL "tb_print_api"

struct TPrintApi {
    int Version;
    // A high-resolution printer for the document DocName with these margins (millimetres), which the user sets up
    // in the print dialog over Parent. When they accept it, Job draws on it and returns false when it was
    // cancelled, and the printer then drops the job. False when the user cancelled the dialog.
    bool (*Print)(QWidget* Parent, const QString& DocName, const QMarginsF& MarginsMm,
                  const std::function<bool(QPagedPaintDevice&)>& Job);
};
