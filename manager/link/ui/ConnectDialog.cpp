/*
 * Builds the connect dialog and its two helper dialogs for module addresses. Each control gets the
 * object name "control<id>" from its dialog id, so control() and tests can find it. The form
 * starts from the Connector's saved settings, and request() gathers the current choices into a
 * ConnectRequest for Connector::connect. When the TCP port entry is chosen, a ModuleAddressing
 * search fills the module list by MAC, and the IP settings button shows the chosen module. While
 * connected, the port and module controls are disabled and show the live link. modules_ is the
 * list the combo box indexes into, so every refill rebuilds both together.
 */
#include "link/ui/ConnectDialog.h"

#include "core/ResourceLibrary.h"
#include "link/ModuleFile.h"
#include "link/PortList.h"
#include "resources/StringIds.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kvd {
namespace {

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kPortList = 1057;
constexpr int kFirstBaud = 1058;
constexpr int kFirstDataBits = 1062;
constexpr int kFirstParity = 1064;
constexpr int kFirstStopBits = 1067;
constexpr int kDisconnect = 1069;
constexpr int kStationText = 1070;
constexpr int kModuleList = 1093;
constexpr int kIpSettings = 1094;
constexpr int kOtherModule = 1095;

// Looks up the label text by control id in the connect dialog's resources; id 0 gives the window
// title.
QString text(int control) {
    return ResourceLibrary::instance().dialogText(ids::DialogConnect,
                                                  static_cast<unsigned>(control));
}

QString objectNameFor(int id) {
    return QStringLiteral("control%1").arg(id);
}

// Returns the same pointer, so creating, naming and storing a widget fit in one expression.
template <class W> W* named(W* w, int id) {
    w->setObjectName(objectNameFor(id));
    return w;
}

// A row of radios for one setting; the button ids are the setting's indexes.
QButtonGroup* radioRow(QWidget* parent, QGridLayout* grid, int row, int firstId, int count,
                       int checked) {
    auto* box = new QGroupBox(parent);
    auto* layout = new QHBoxLayout(box);
    auto* group = new QButtonGroup(parent);
    for (int i = 0; i < count; ++i) {
        auto* r = named(new QRadioButton(text(firstId + i), box), firstId + i);
        group->addButton(r, i);
        layout->addWidget(r);
        r->setChecked(i == checked);
    }
    grid->addWidget(box, row, 0, 1, 3);
    return group;
}

QString moduleButtonText(const ModuleEntry& m) {
    return QString::fromStdString(m.ip) + u'(' + QString::fromStdString(m.name) + u')';
}

} // namespace

ConnectDialog::ConnectDialog(Connector& connector, const QStringList& portEntries, QWidget* parent)
    : QDialog(parent), connector_(connector),
      addressing_(connector.state(), connector.prompter(), connector.host()) {
    setObjectName(QStringLiteral("dialog138"));
    setWindowTitle(text(0));
    const ConnectionSettings& s = connector_.state().settings;

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(text(kPortList), this), 0, 0);
    port_ = named(new QComboBox(this), kPortList);
    port_->setEditable(true); // a device path (a pseudo-terminal, a by-id link) can be typed
    // A typed path stays only as the edit text and is not added to the list.
    port_->setInsertPolicy(QComboBox::NoInsert);
    port_->addItems(portEntries);
    grid->addWidget(port_, 0, 1, 1, 2);

    baud_ = radioRow(this, grid, 1, kFirstBaud, 4, s.baudIndex);
    dataBits_ = radioRow(this, grid, 2, kFirstDataBits, 2, s.dataBitsIndex);
    parity_ = radioRow(this, grid, 3, kFirstParity, 3, s.parityIndex);
    stopBits_ = radioRow(this, grid, 4, kFirstStopBits, 2, s.stopBitsIndex);

    grid->addWidget(new QLabel(text(kStationText), this), 5, 0);
    stations_ = named(new QLineEdit(s.stationText, this), kStationText);
    grid->addWidget(stations_, 5, 1, 1, 2);
    grid->addWidget(named(new QLabel(text(ids::ConnectStationHint), this), ids::ConnectStationHint),
                    6, 1, 1, 2);

    grid->addWidget(new QLabel(text(kModuleList), this), 7, 0);
    moduleList_ = named(new QComboBox(this), kModuleList);
    moduleList_->setMinimumContentsLength(17); // a whole MAC text
    grid->addWidget(moduleList_, 7, 1);
    // The address assignment of the module search hangs on these two buttons.
    ipSettings_ = named(new QPushButton(this), kIpSettings);
    grid->addWidget(ipSettings_, 7, 2);
    otherModule_ = named(new QPushButton(text(kOtherModule), this), kOtherModule);
    grid->addWidget(otherModule_, 8, 2);

    auto* buttons = new QHBoxLayout;
    connect_ = named(new QPushButton(text(kIdOk), this), kIdOk);
    connect_->setDefault(true);
    disconnect_ = named(new QPushButton(text(kDisconnect), this), kDisconnect);
    close_ = named(new QPushButton(text(kIdCancel), this), kIdCancel);
    buttons->addStretch();
    buttons->addWidget(connect_);
    buttons->addWidget(disconnect_);
    buttons->addWidget(close_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // The saved settings are matched against the entries; -1 means no entry fits.
    const int selected = findPortEntry(portEntries, s);
    if (selected >= 0)
        port_->setCurrentIndex(selected);
    else if (!s.portDevice.isEmpty())
        port_->setEditText(s.portDevice); // a typed path is no entry of the list
    else
        port_->setCurrentIndex(0);

    // Runs before the signals are connected, so choosing the port above did not call
    // onPortTextChanged. showPortChoice runs once here instead, and it may start a module search
    // if TCP is selected.
    updateControls();

    QObject::connect(connect_, &QPushButton::clicked, this, &ConnectDialog::onConnect);
    QObject::connect(disconnect_, &QPushButton::clicked, this, &ConnectDialog::onDisconnect);
    QObject::connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    QObject::connect(port_, &QComboBox::currentTextChanged, this,
                     &ConnectDialog::onPortTextChanged);
    QObject::connect(moduleList_, &QComboBox::currentIndexChanged, this,
                     &ConnectDialog::showModuleChoice);
    QObject::connect(ipSettings_, &QPushButton::clicked, this, &ConnectDialog::onIpSettings);
    QObject::connect(otherModule_, &QPushButton::clicked, this, &ConnectDialog::onOtherModule);
}

QWidget* ConnectDialog::control(int id) const {
    return findChild<QWidget*>(objectNameFor(id));
}

bool ConnectDialog::tcpChosen() const {
    // Compares only the port part that portOfEntry takes from the entry text.
    return portOfEntry(port_->currentText()) == QLatin1String(kTcpPortName);
}

void ConnectDialog::updateControls() {
    const AppState& state = connector_.state();
    connect_->setEnabled(!state.connected);
    disconnect_->setEnabled(state.connected);
    if (!state.connected) {
        port_->setEnabled(true);
        // Cleared so that, after a disconnect with TCP selected, showPortChoice searches again.
        tcpShown_ = false;
        showPortChoice();
        return;
    }
    port_->setEnabled(false);
    moduleList_->setEnabled(false);
    ipSettings_->setEnabled(false);
    otherModule_->setEnabled(false);
    moduleList_->clear();
    if (state.viaModule && state.link) {
        QString mac = connector_.lastModuleMac();
        // A readable module file overrides the MAC that the Connector remembered.
        if (const auto file = readModuleFile(state.programFolder, state.tempFolder))
            mac = file->lastMac;
        moduleList_->addItem(mac);
        ipSettings_->setText(QString::fromStdString(state.link->tcpPeerHost()));
    } else {
        ipSettings_->setText(resText(ids::NoModuleChosen));
    }
}

void ConnectDialog::showPortChoice() {
    if (tcpChosen()) {
        // Avoids a new search on every text change while TCP stays selected; choosing another port
        // clears the flag, so coming back to TCP searches again.
        if (tcpShown_)
            return;
        tcpShown_ = true;
        searchModules();
        return;
    }
    tcpShown_ = false;
    ipSettings_->setText(resText(ids::NoModuleChosen));
    ipSettings_->setEnabled(false);
    moduleList_->setEnabled(false);
    otherModule_->setEnabled(true);
}

void ConnectDialog::searchModules() {
    // The search receives the current list, including modules added by hand, and returns the
    // updated list in `found`.
    std::vector<ModuleEntry> found = modules_;
    // The search blocks the event loop, so the wait cursor is the only feedback meanwhile.
    setCursor(Qt::WaitCursor);
    addressing_.search(found);
    unsetCursor();
    showModules(std::move(found));
}

void ConnectDialog::showModules(std::vector<ModuleEntry> modules) {
    const AppState& state = connector_.state();
    modules_ = std::move(modules);
    // Blocked so that clear and addItem do not call showModuleChoice on a half-filled list; it is
    // called once at the end instead.
    moduleList_->blockSignals(true);
    moduleList_->clear();
    for (const ModuleEntry& m : modules_)
        moduleList_->addItem(QString::fromStdString(m.mac));
    QString last;
    if (const auto file = readModuleFile(state.programFolder, state.tempFolder)) {
        // nameModules fills in names from the file. A name already in the list, copied beforehand,
        // is then written back over it.
        std::vector<ModuleEntry> given = modules_;
        nameModules(modules_, *file);
        for (std::size_t i = 0; i < given.size(); ++i)
            if (!given[i].name.empty())
                modules_[i].name = given[i].name;
        last = file->lastMac;
    }
    const int remembered = moduleList_->findText(last);
    // If the last MAC is absent, or there is no file and `last` stays empty, findText gives -1 and
    // the first module is selected.
    moduleList_->setCurrentIndex(modules_.empty() ? -1 : std::max(remembered, 0));
    moduleList_->blockSignals(false);
    const bool any = !modules_.empty();
    moduleList_->setEnabled(any);
    ipSettings_->setEnabled(any);
    otherModule_->setEnabled(true);
    showModuleChoice();
}

void ConnectDialog::showModuleChoice() {
    const int i = moduleList_->currentIndex();
    // -1 is what an empty list reports.
    if (i < 0 || static_cast<std::size_t>(i) >= modules_.size()) {
        ipSettings_->setText(resText(ids::NoModuleChosen));
        ipSettings_->setToolTip(QString());
        return;
    }
    const QString t = moduleButtonText(modules_[static_cast<std::size_t>(i)]);
    ipSettings_->setText(t);
    ipSettings_->setToolTip(t);
}

void ConnectDialog::onPortTextChanged() {
    // While connected the controls show the live link, so a port text change is ignored.
    if (!connector_.state().connected)
        showPortChoice();
}

ConnectRequest ConnectDialog::request() const {
    ConnectRequest r;
    r.portEntry = port_->currentText();
    r.baudIndex = baud_->checkedId();
    r.dataBitsIndex = dataBits_->checkedId();
    r.parityIndex = parity_->checkedId();
    r.stopBitsIndex = stopBits_->checkedId();
    r.stationText = stations_->text();
    // Module fields are filled only for TCP and keep ConnectRequest's defaults otherwise.
    if (tcpChosen()) {
        r.modules = modules_;
        r.moduleIndex = moduleList_->currentIndex();
    }
    return r;
}

void ConnectDialog::onConnect() {
    // After a failure the dialog stays open so the settings can be corrected.
    if (connector_.connect(request()) == ConnectResult::Connected)
        accept();
}

void ConnectDialog::onDisconnect() {
    connector_.disconnect();
    updateControls();
}

void ConnectDialog::selectModule(int index) {
    // The list shows the modules of the last search; the button the chosen one.
    moduleList_->blockSignals(true);
    moduleList_->clear();
    for (const ModuleEntry& m : modules_)
        moduleList_->addItem(QString::fromStdString(m.mac));
    // An index of -1 in a non-empty list selects the first module.
    moduleList_->setCurrentIndex(modules_.empty() ? -1 : std::max(index, 0));
    moduleList_->blockSignals(false);
    const bool any = !modules_.empty();
    moduleList_->setEnabled(any);
    ipSettings_->setEnabled(any);
    showModuleChoice();
}

void ConnectDialog::onIpSettings() {
    // The module is found by its MAC text, not by index; if two entries share a MAC, the later one
    // wins, and if none matches, nothing happens.
    int selected = -1;
    for (std::size_t i = 0; i < modules_.size(); ++i)
        if (QString::fromStdString(modules_[i].mac) == moduleList_->currentText())
            selected = static_cast<int>(i);
    if (selected < 0)
        return;
    const ModuleEntry& m = modules_[static_cast<std::size_t>(selected)];
    ModuleIpDialog d(QString::fromStdString(m.ip), QString::fromStdString(m.name),
                     connector_.prompter(), this);
    if (d.exec() != QDialog::Accepted)
        return;
    // Both texts have passed the checks in ModuleIpDialog::onOk before they reach this call.
    addressing_.changeAddress(modules_, selected, d.ipEdit()->text(), d.nameEdit()->text());
    selectModule(selected);
}

void ConnectDialog::onOtherModule() {
    AssignIpDialog d(connector_.prompter(), this);
    if (d.exec() != QDialog::Accepted)
        return;
    int selected = moduleList_->currentIndex();
    // The list is rebuilt only when assignAddress reports success.
    if (addressing_.assignAddress(modules_, selected, d.macEdit()->text(), d.ipEdit()->text()))
        selectModule(selected);
}

namespace {

QDialogButtonBox* okCancel(QDialog* d, int dialogId) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    const ResourceLibrary& r = ResourceLibrary::instance();
    // Button texts are controls 1 and 2 of that dialog. `accepted` is not connected here: each
    // dialog wires it to its own onOk, so accept happens only after the checks.
    buttons->button(QDialogButtonBox::Ok)->setText(r.dialogText(dialogId, 1));
    buttons->button(QDialogButtonBox::Cancel)->setText(r.dialogText(dialogId, 2));
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return buttons;
}

QString dialogLabel(int dialogId, int control) {
    return ResourceLibrary::instance().dialogText(dialogId, static_cast<unsigned>(control));
}

constexpr int kIpControl = 1221;
constexpr int kNameControl = 1223;
constexpr int kMacControl = 1318;
constexpr int kMacHint = 1319;
constexpr int kMaxMacText = 17;

} // namespace

ModuleIpDialog::ModuleIpDialog(const QString& ip, const QString& name, Prompter& prompter,
                               QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
    setObjectName(QStringLiteral("dialog%1").arg(ids::DialogModuleIp));
    setWindowTitle(dialogLabel(ids::DialogModuleIp, 0));
    auto* form = new QFormLayout;
    ip_ = named(new QLineEdit(ip, this), kIpControl);
    name_ = named(new QLineEdit(name, this), kNameControl);
    name_->setMaxLength(static_cast<int>(kMaxDeviceName));
    form->addRow(dialogLabel(ids::DialogModuleIp, kIpControl), ip_);
    form->addRow(dialogLabel(ids::DialogModuleIp, kNameControl), name_);
    auto* buttons = okCancel(this, ids::DialogModuleIp);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &ModuleIpDialog::onOk);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void ModuleIpDialog::onOk() {
    // Each check returns 0 for valid text and otherwise a message id. The first nonzero id is
    // shown and the dialog stays open; the address is checked before the name.
    for (const int id : {checkModuleIp(ip_->text()), checkDeviceName(name_->text())}) {
        if (id) {
            prompter_.message(id);
            return;
        }
    }
    accept();
}

AssignIpDialog::AssignIpDialog(Prompter& prompter, QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
    setObjectName(QStringLiteral("dialog%1").arg(ids::DialogAssignIp));
    setWindowTitle(dialogLabel(ids::DialogAssignIp, 0));
    auto* form = new QFormLayout;
    mac_ = named(new QLineEdit(this), kMacControl);
    mac_->setMaxLength(kMaxMacText);
    ip_ = named(new QLineEdit(this), kIpControl);
    form->addRow(dialogLabel(ids::DialogAssignIp, kMacControl), mac_);
    // The MAC hint sits on its own row under the MAC field, with no label.
    form->addRow(QString(), new QLabel(dialogLabel(ids::DialogAssignIp, kMacHint), this));
    form->addRow(dialogLabel(ids::DialogAssignIp, kIpControl), ip_);
    auto* buttons = okCancel(this, ids::DialogAssignIp);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &AssignIpDialog::onOk);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void AssignIpDialog::onOk() {
    // Same pattern as ModuleIpDialog::onOk: the MAC is checked first, then the address.
    for (const int id : {checkModuleMac(mac_->text()), checkModuleIp(ip_->text())}) {
        if (id) {
            prompter_.message(id);
            return;
        }
    }
    accept();
}

bool connectCommand(Connector& connector, QWidget* parent) {
    // The port list is read again each time the dialog opens.
    ConnectDialog dialog(connector, availablePortEntries(), parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace kvd
