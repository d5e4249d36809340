/*
 * Implements the graph window's exchange hook. Export asks for a format and then a save path,
 * import asks for an existing file, and both pass the chosen path to the graph exchange functions.
 * File filters come from resource strings in the pipe-separated form shown below, which qtFilter
 * turns into Qt name filters. exportTo is the part after the dialogs, so it can be called without
 * any user interaction.
 */
#include "reports/ui/GraphExchangeCommands.h"

#include "core/Prompter.h"
#include "core/ResourceLibrary.h"
#include "reports/GraphExchange.h"
#include "reports/ui/ExchangeDialogs.h"
#include "resources/StringIds.h"

#include <QFileDialog>

namespace kvd {
namespace {

// "Export File(*.csv)|*.csv||" as a Qt name filter.
QString qtFilter(const QString& windowsFilter) {
    // SkipEmptyParts drops the empty pieces left by a trailing "||". The example becomes the
    // pieces "Export File(*.csv)" and "*.csv", which give "Export File(*.csv) (*.csv)".
    const QStringList parts = windowsFilter.split(u'|', Qt::SkipEmptyParts);
    QStringList filters;
    // Pieces are taken in label/pattern pairs, and a last unpaired piece is dropped. Semicolons
    // become spaces because Qt separates patterns by spaces, so "*.xls;*.xlsx" becomes "*.xls
    // *.xlsx".
    for (qsizetype k = 0; k + 1 < parts.size(); k += 2)
        filters << parts[k] + QStringLiteral(" (") + QString(parts[k + 1]).replace(u';', u' ') +
                       u')';
    return filters.join(QStringLiteral(";;"));
}

} // namespace

bool GraphExchangeCommands::exportTo(const OscillographModel& model, bool workbook,
                                     const QString& path, Prompter& p) {
    if (workbook)
        return exportGraphWorkbook(model, templatePath_ ? templatePath_() : QString(), path, p);
    return exportGraphCsv(model, path, p);
}

void GraphExchangeCommands::exportGraph(QWidget* parent, const OscillographModel& model,
                                        Prompter& p) {
    const std::optional<int> format = ExportFormatDialog::choose(parent); // 0 Excel, 1 CSV
    if (!format)
        return;
    // Format 0 means the workbook; any other value means CSV.
    const std::optional<bool> workbook = *format == 0;
    const QString ext = *workbook ? QStringLiteral("*.xlsx") : QStringLiteral("*.csv");
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(
        qtFilter(ResourceLibrary::instance().format(ids::ExportFileFilter, {ext, ext})));
    // mid(2) strips the "*." prefix, so "*.xlsx" becomes "xlsx", which is appended to a typed name
    // that has no suffix.
    dialog.setDefaultSuffix(ext.mid(2));
    // Cancel or no selected file ends the command without exporting.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    exportTo(model, *workbook, dialog.selectedFiles().first(), p);
}

void GraphExchangeCommands::importGraph(QWidget* parent, OscillographModel& model, Prompter& p) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(qtFilter(ResourceLibrary::instance().format(
        ids::ImportFileFilter,
        {QStringLiteral("*.xls;*.xlsx"), QStringLiteral("*.xls"), QStringLiteral("*.xlsx"),
         QStringLiteral("*.csv"), QStringLiteral("*.csv")})));
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The namespace-qualified call reaches the free import function rather than this method of the
    // same name.
    kvd::importGraph(model, dialog.selectedFiles().first(), p);
}

} // namespace kvd
