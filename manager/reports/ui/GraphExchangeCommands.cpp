#include "reports/ui/GraphExchangeCommands.h"

#include "core/Prompter.h"
#include "core/ResourceLibrary.h"
#include "reports/GraphExchange.h"
#include "resources/StringIds.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kvd {
namespace {

// "Export File(*.csv)|*.csv||" as a Qt name filter.
QString qtFilter(const QString& windowsFilter) {
    const QStringList parts = windowsFilter.split(u'|', Qt::SkipEmptyParts);
    QStringList filters;
    for (qsizetype k = 0; k + 1 < parts.size(); k += 2)
        filters << parts[k] + QStringLiteral(" (") + QString(parts[k + 1]).replace(u';', u' ') +
                       u')';
    return filters.join(QStringLiteral(";;"));
}

// The export's choice of format: "Excel Format" or "CSV Format". Nothing on Cancel.
std::optional<bool> chooseWorkbook(QWidget* parent) {
    QDialog d(parent);
    d.setWindowTitle(resText(ids::CmdGraphExport).section(u'\n', 1).trimmed());
    auto* excel = new QRadioButton(QStringLiteral("Excel Format"), &d);
    auto* csv = new QRadioButton(QStringLiteral("CSV Format"), &d);
    excel->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(excel);
    layout->addWidget(csv);
    layout->addWidget(buttons);
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return excel->isChecked();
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
    const std::optional<bool> workbook = chooseWorkbook(parent);
    if (!workbook)
        return;
    const QString ext = *workbook ? QStringLiteral("*.xlsx") : QStringLiteral("*.csv");
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(
        qtFilter(ResourceLibrary::instance().format(ids::ExportFileFilter, {ext, ext})));
    dialog.setDefaultSuffix(ext.mid(2));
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
    kvd::importGraph(model, dialog.selectedFiles().first(), p);
}

} // namespace kvd
