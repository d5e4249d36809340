/*
 * Builds three dialogs whose texts all come from ResourceLibrary, with object names made from a
 * control kind and id. CompareSelectDialog and ExportFormatDialog each offer a static choose that
 * runs the dialog modally and returns a value only when OK is pressed. CompareWindow is modeless
 * and is filled by initialise. initialise writes the differences into the caller's vector and
 * keeps a pointer to it. Save and Print read through that pointer, so the vector must stay alive
 * while the window can still use it.
 */
#include "reports/ui/ExchangeDialogs.h"

#include "core/ResourceLibrary.h"
#include "reports/ComparePrinter.h"
#include "resources/StringIds.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kvd {

namespace {

// For example, kind "radio" with id 5 gives "radio5".
QString controlName(const char* kind, int id) {
    return QString::fromLatin1(kind) + QString::number(id);
}

// Resource ids of the three mode buttons; an index here is the CompareMode value that mode()
// returns.
constexpr int kModeButtons[3] = {1072, 1059, 1060};

} // namespace

CompareSelectDialog::CompareSelectDialog(bool connected, QWidget* parent) : QDialog(parent) {
    const ResourceLibrary& r = ResourceLibrary::instance();
    setObjectName(controlName("dialog", ids::DialogCompareSelect));
    setWindowTitle(r.dialogText(ids::DialogCompareSelect, 0));
    auto* box = new QGroupBox(r.dialogText(ids::DialogCompareSelect, 1000), this);
    auto* inner = new QVBoxLayout(box);
    for (int m = 0; m < 3; ++m) {
        buttons_[m] =
            new QRadioButton(r.dialogText(ids::DialogCompareSelect, kModeButtons[m]), box);
        buttons_[m]->setObjectName(controlName("radio", kModeButtons[m]));
        inner->addWidget(buttons_[m]);
    }
    // Connected preselects the button at index 2, offline the button at index 0. Offline, the
    // other two are disabled, leaving only index 0 selectable.
    buttons_[connected ? 2 : 0]->setChecked(true);
    buttons_[1]->setEnabled(connected);
    buttons_[2]->setEnabled(connected);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(r.dialogText(ids::DialogCompareSelect, 1));
    buttons->button(QDialogButtonBox::Cancel)->setText(r.dialogText(ids::DialogCompareSelect, 2));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(buttons);
}

CompareMode CompareSelectDialog::mode() const {
    // The buttons share one group box and are auto-exclusive, so the first checked index is the
    // only one.
    for (int m = 0; m < 3; ++m)
        if (buttons_[m]->isChecked())
            return static_cast<CompareMode>(m);
    // Reached only if no button is checked.
    return CompareMode::FactoryEdit;
}

std::optional<CompareMode> CompareSelectDialog::choose(bool connected, QWidget* parent) {
    CompareSelectDialog dialog(connected, parent);
    // Cancel, Escape or closing the window all give no value.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.mode();
}

ExportFormatDialog::ExportFormatDialog(QWidget* parent) : QDialog(parent) {
    const ResourceLibrary& r = ResourceLibrary::instance();
    setObjectName(controlName("dialog", ids::DialogExportFormat));
    setWindowTitle(r.dialogText(ids::DialogExportFormat, 0));
    excel_ = new QRadioButton(r.dialogText(ids::DialogExportFormat, 1072), this);
    excel_->setObjectName(controlName("radio", 1072));
    csv_ = new QRadioButton(r.dialogText(ids::DialogExportFormat, 1059), this);
    csv_->setObjectName(controlName("radio", 1059));
    // Both buttons share the dialog as parent and are auto-exclusive, so checking Excel leaves CSV
    // unchecked.
    excel_->setChecked(true);
    // There is no Cancel button, but Escape or closing still rejects the dialog, and choose then
    // returns no value.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(r.dialogText(ids::DialogExportFormat, 1));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(excel_);
    layout->addWidget(csv_);
    layout->addWidget(buttons);
}

int ExportFormatDialog::format() const {
    // Anything but a checked CSV button counts as the Excel format.
    return csv_->isChecked() ? 1 : 0;
}

std::optional<int> ExportFormatDialog::choose(QWidget* parent) {
    ExportFormatDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.format();
}

CompareWindow::CompareWindow(QWidget* parent) : QDialog(parent) {
    const ResourceLibrary& r = ResourceLibrary::instance();
    setObjectName(controlName("dialog", ids::DialogCompare));
    setWindowTitle(r.dialogText(ids::DialogCompare, 0));
    // Modeless, so the owning view stays usable while differences are shown.
    setModal(false);
    list_ = new QTableWidget(this);
    list_->setObjectName(controlName("list", 1090));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->setMinimumSize(520, 240);
    auto* save = new QPushButton(r.dialogText(ids::DialogCompare, 1096), this);
    save->setObjectName(controlName("button", 1096));
    auto* print = new QPushButton(r.dialogText(ids::DialogCompare, 1097), this);
    print->setObjectName(controlName("button", 1097));
    auto* close = new QPushButton(r.dialogText(ids::DialogCompare, 2), this);
    close->setObjectName(controlName("button", 2));
    connect(save, &QPushButton::clicked, this, &CompareWindow::onSave);
    connect(print, &QPushButton::clicked, this, &CompareWindow::onPrint);
    // Close only hides the window, keeping it and its contents for the next comparison.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(save);
    row->addStretch();
    row->addWidget(print);
    row->addStretch();
    row->addWidget(close);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(row);
    resize(640, 340);
}

void CompareWindow::initialise(CompareMode mode, const std::vector<ParamGroup>& groups,
                               std::vector<DiffGroup>& diffs) {
    const ResourceLibrary& r = ResourceLibrary::instance();
    mode_ = mode;
    // clear removes items and header labels; setRowCount(0) drops the rows themselves before the
    // table is refilled.
    list_->clear();
    list_->setRowCount(0);
    list_->setColumnCount(4);
    QStringList headers;
    for (int id : compareHeaderIds(mode))
        headers << r.string(id);
    list_->setHorizontalHeaderLabels(headers);
    // The description column takes what the fixed columns leave of the list's width.
    if (layout())
        layout()->activate();
    // Widths are computed for at least 400 pixels, even if the viewport is still narrower.
    const auto widths = compareColumnWidths(std::max(list_->viewport()->width(), 400));
    for (int c = 0; c < 4; ++c)
        list_->setColumnWidth(c, widths[c]);

    diffs.clear();
    diffs = compareGroups(groups, mode);
    // Only the address is kept; saveTo and printTo read the caller's vector through it until the
    // next initialise.
    diffs_ = &diffs;
    const std::vector<CompareRow> rows = compareRows(diffs, mode);
    list_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const CompareRow& row = rows[i];
        // Cell order per row is code, description, first value, second value, matching the four
        // header labels.
        const std::string* texts[4] = {&row.code, &row.description, &row.first, &row.second};
        for (int c = 0; c < 4; ++c) {
            auto* cell = new QTableWidgetItem(QString::fromStdString(*texts[c]));
            cell->setToolTip(cell->text()); // the full text of a cut-short cell
            list_->setItem(i, c, cell);
        }
    }
}

void CompareWindow::onSave() {
    // With no asker installed, or when the asker returns an empty path, nothing is saved.
    const QString path = askSavePath_ ? askSavePath_() : QString();
    if (!path.isEmpty())
        saveTo(path);
}

bool CompareWindow::saveTo(const QString& path) const {
    // Before the first initialise there is no list to point at, so an empty list is passed
    // instead.
    static const std::vector<DiffGroup> none;
    return saveCompareText(path, diffs_ ? *diffs_ : none, mode_);
}

void CompareWindow::onPrint() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("pdoc"));
    QPrintDialog dialog(&printer, this);
    // These three dialog options are turned off, so the user cannot pick a page range, a selection
    // or a file.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer);
}

bool CompareWindow::printTo(QPagedPaintDevice& device) const {
    static const std::vector<DiffGroup> none;
    // The result of the printer's print call is returned unchanged.
    return ComparePrinter(diffs_ ? *diffs_ : none, mode_).print(device);
}

} // namespace kvd
