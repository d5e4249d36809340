/*
 * Implements the file and model choosers with Qt dialogs. Each call builds its own modal dialog on
 * the stack, parented to the widget given at construction. Filter text comes from the resource
 * library, formatted with the filter's arguments, and qtNameFilters turns it into Qt name filters.
 * The file methods return the first selected path, or an empty string when the user cancels. The
 * model dialog edits the caller's ModelSelection as the user changes the combos, and returns its
 * choice only on OK.
 */
#include "app/ui/ProjectDialogs.h"

#include "app/ModelSelection.h"
#include "core/ResourceLibrary.h"
#include "resources/StringIds.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvd {
namespace {

QString filterText(const FileFilter& f) {
    return ResourceLibrary::instance().format(f.stringId, f.args);
}

} // namespace

QString QtFileChooser::openPath(const FileFilter& filter) {
    QFileDialog d(parent_);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFile);
    d.setNameFilters(qtNameFilters(filterText(filter)));
    // ExistingFile accepts only a file that exists. value(0) gives an empty string if no file is
    // selected.
    return d.exec() == QDialog::Accepted ? d.selectedFiles().value(0) : QString();
}

QString QtFileChooser::savePath(const QString& suggested, const FileFilter& filter) {
    QFileDialog d(parent_);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setNameFilters(qtNameFilters(filterText(filter)));
    d.setDefaultSuffix(filter.defaultSuffix); // the overwrite question sees the final name
    // An empty suggestion leaves the dialog's default selection in place.
    if (!suggested.isEmpty())
        d.selectFile(suggested);
    return d.exec() == QDialog::Accepted ? d.selectedFiles().value(0) : QString();
}

std::optional<ModelChoice> ModelSelectDialog::chooseModel(ModelSelection& selection) {
    const ResourceLibrary& r = ResourceLibrary::instance();
    QDialog d(parent_);
    d.setObjectName(QStringLiteral("dialog131"));
    d.setWindowTitle(r.dialogText(ids::DialogModelSelect, 0));
    // The widgets are children of d, so they are destroyed with it when the function returns.
    auto* description = new QPlainTextEdit(&d);
    description->setObjectName(QStringLiteral("1003"));
    description->setReadOnly(true);
    auto* frequency = new QComboBox(&d);
    frequency->setObjectName(QStringLiteral("1001"));
    frequency->addItems(ModelSelection::frequencyItems());
    // The initial indexes are set before the signals are connected, so filling the dialog does not
    // call select or setFrequency.
    frequency->setCurrentIndex(selection.frequency());
    auto* model = new QComboBox(&d);
    model->setObjectName(QStringLiteral("1002"));
    model->addItems(selection.names());
    model->setCurrentIndex(selection.selected());
    description->setPlainText(selection.selectedDescription());
    // The lambdas capture selection and description by reference. Both outlive the connection,
    // because d and its connections end with this function.
    QObject::connect(model, &QComboBox::currentIndexChanged, &d, [&](int row) {
        selection.select(row);
        description->setPlainText(selection.selectedDescription());
    });
    QObject::connect(frequency, &QComboBox::currentIndexChanged, &d,
                     [&](int i) { selection.setFrequency(i); });

    auto* form = new QFormLayout;
    // The row labels come from the same dialog text entry as the window title, keyed by the
    // combos' ids.
    form->addRow(r.dialogText(ids::DialogModelSelect, 1001), frequency);
    form->addRow(r.dialogText(ids::DialogModelSelect, 1002), model);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    buttons->button(QDialogButtonBox::Ok)->setText(r.dialogText(ids::DialogModelSelect, 1));
    buttons->button(QDialogButtonBox::Cancel)->setText(r.dialogText(ids::DialogModelSelect, 2));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(description);
    layout->addLayout(form);
    layout->addWidget(buttons);
    d.resize(420, 300);
    // Cancel or closing the window returns nullopt, but any model or frequency changes already
    // made remain in selection.
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return selection.choice();
}

} // namespace kvd
