/*
 * Holds the parameter list's print commands, built around one program-wide QPrinter that page
 * setup changes and printing and preview use. Each command builds its pages in a ParamPrinter
 * stamped with the current date and time. A printer-availability check is passed in, so the
 * commands also run where no printer exists. Failures are reported through the Prompter, and the
 * result is returned as a bool.
 */
#include "reports/ui/PrintCommands.h"

#include "core/Prompter.h"
#include "resources/StringIds.h"

#include <QDateTime>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace kvd {

bool hasDefaultPrinter() {
    return !QPrinterInfo::defaultPrinter().isNull();
}

PageSpan requestedPages(const QPrinter& printer) {
    // A fromPage of 0 means no range was chosen; the default span {1, 0} then stands for all
    // pages.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0)
        return {printer.fromPage(), printer.toPage()};
    return {};
}

QPrinter& programPrinter() {
    // Made once, when first needed (it needs the application), and kept for the whole run.
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

bool printSetup(QWidget* parent) {
    QPageSetupDialog dialog(&programPrinter(), parent);
    return dialog.exec() == QDialog::Accepted;
}

bool printProject(QWidget* parent, const ProjectParams& doc, const PrintTexts& texts,
                  Prompter& prompter, bool withDialog, const PrinterCheck& hasPrinter) {
    const ParamPrinter pages(doc, texts, QDateTime::currentDateTime());
    QPrinter& printer = programPrinter();
    // Without this reset, a page range chosen for one printout would carry over into the next.
    printer.setPrintRange(QPrinter::AllPages); // a page range is chosen for one printout only
    if (withDialog) {
        // The dialog also offers printing to a file, so it runs without a printer too.
        QPrintDialog dialog(&printer, parent);
        // The range the user can enter is limited to the pages the document actually has.
        dialog.setMinMax(1, pages.pageCount());
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    } else if (!hasPrinter()) {
        prompter.message(ids::InstallPrinter);
        return false;
    }
    const PageSpan span = requestedPages(printer);
    // An unusable printer and a failed print both end with the same install-printer message.
    if (!printer.isValid() || !pages.print(printer, span.fromPage, span.toPage)) {
        prompter.message(ids::InstallPrinter);
        return false;
    }
    return true;
}

bool previewProject(QWidget* parent, const ProjectParams& doc, const PrintTexts& texts,
                    Prompter& prompter, const PrinterCheck& hasPrinter) {
    // The preview is refused outright without a default printer, before any pages are built.
    if (!hasPrinter()) {
        prompter.message(ids::InstallPrinter);
        return false;
    }
    const ParamPrinter pages(doc, texts, QDateTime::currentDateTime());
    QPrinter& printer = programPrinter();
    printer.setPrintRange(QPrinter::AllPages);
    if (!printer.isValid()) {
        prompter.message(ids::PreviewFailed);
        return false;
    }
    QPrintPreviewDialog dialog(&printer, parent);
    // The dialog asks for pages each time it repaints. The lambda reads pages by reference, and
    // pages lives in this function until exec returns.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&pages](QPrinter* target) {
                         const PageSpan span = requestedPages(*target);
                         pages.print(*target, span.fromPage, span.toPage);
                     });
    dialog.exec();
    // Returns true however the preview dialog was closed.
    return true;
}

} // namespace kvd
