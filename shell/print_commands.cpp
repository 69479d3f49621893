/*
 * Runs the print, direct print and preview commands, all on the one printer that
 * ApplicationPrinter returns. The caller's print function does the drawing; the code here chooses
 * the dialog and the target and tells it whether only the selection is wanted.
 */
#include "shell/print_commands.h"

#include <QAbstractPrintDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "pages/ui/control_view_print.h"
#include "scripting/print_requests.h"
#include "shell/control_app.h"

namespace {

// The direct print: to the job-control file as PDF when one is named, the printer's
// own output otherwise; the printer's settings are as before afterwards.
void PrintDirect(const PrintFunction& print) {
    QPrinter& printer = ApplicationPrinter();
    const std::optional<std::string> file = GetPdfJobFile();
    if (!file) {
        print(printer, false);
        return;
    }
    const QPrinter::OutputFormat format = printer.outputFormat();
    const QString previous = printer.outputFileName();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(*file));
    print(printer, false);
    // The printer is shared, so both settings go back. The format comes last because
    // setOutputFileName can change it by itself.
    printer.setOutputFileName(previous);
    printer.setOutputFormat(format);
}

} // namespace

bool RunPrintCommand(int command, QWidget* parent, const PrintFunction& print, bool hasSelection) {
    QPrinter& printer = ApplicationPrinter();
    switch (command) {
    case kPrintCommand: {
        QPrintDialog dialog(&printer, parent);
        dialog.setObjectName("PrintDialog");
        dialog.setOption(QAbstractPrintDialog::PrintSelection, hasSelection);
        dialog.setPrintRange(QAbstractPrintDialog::AllPages);
        // A cancelled dialog prints nothing, yet the command still counts as handled.
        if (dialog.exec() == QDialog::Accepted) print(printer, dialog.printRange() == QAbstractPrintDialog::Selection);
        return true;
    }
    case kPrintDirectCommand: PrintDirect(print); return true;
    case kPrintPreviewCommand: {
        QPrintPreviewDialog preview(&printer, parent);
        preview.setObjectName("PrintPreview");
        // The preview can ask for its pages more than once, so the print function must be
        // repeatable. Capturing it by reference holds because exec returns before this function
        // does.
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                         [&print](QPrinter* target) { print(*target, false); });
        preview.exec();
        return true;
    }
    default: return false;
    }
}

bool RunPagePrintCommand(CControlDoc& document, int command, QWidget* parent) {
    // No selection is offered for pages, so the function ignores its flag.
    return RunPrintCommand(
        command, parent, [&document](QPrinter& printer, bool) { PrintShownPages(document, printer); }, false);
}
