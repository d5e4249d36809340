// Dialog 138: port, line settings, stations and the Ethernet module; Connect, Disconnect and
// Close hand over to the Connector.
#pragma once

#include "link/Connector.h"
#include "link/ModuleAddressing.h"

#include <QDialog>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kvd {

class ConnectDialog : public QDialog {
    Q_OBJECT
public:
    // `portEntries` as availablePortEntries() gives them ("TCPIP" last).
    ConnectDialog(Connector& connector, const QStringList& portEntries, QWidget* parent = nullptr);

    // The control with this dialog id (1 Connect, 2 Close, 1057 port list ...); null if none.
    QWidget* control(int id) const;

    // Fills the module list from a search; names and the last module come from
    // sg2comfile.ini (a name given in this dialog stays). An empty list disables the module
    // list and the IP settings button.
    void showModules(std::vector<ModuleEntry> modules);
    const std::vector<ModuleEntry>& modules() const { return modules_; }
    // The search, and the address changes of buttons 1094 and 1095 (tests set its wait).
    ModuleAddressing& addressing() { return addressing_; }

    // IP settings (1094): dialog 5780 for the chosen module, then its new address and name.
    void onIpSettings();
    // Other module (1095): dialog 282, then the address for the module with the typed MAC.
    void onOtherModule();

private:
    void updateControls();
    void showPortChoice();
    void showModuleChoice();
    void onPortTextChanged();
    void onConnect();
    void onDisconnect();
    void searchModules();
    void selectModule(int index);
    bool tcpChosen() const;
    ConnectRequest request() const;

    Connector& connector_;
    ModuleAddressing addressing_;
    QComboBox* port_ = nullptr;
    QButtonGroup* baud_ = nullptr;
    QButtonGroup* dataBits_ = nullptr;
    QButtonGroup* parity_ = nullptr;
    QButtonGroup* stopBits_ = nullptr;
    QLineEdit* stations_ = nullptr;
    QComboBox* moduleList_ = nullptr;
    QPushButton* ipSettings_ = nullptr;
    QPushButton* otherModule_ = nullptr;
    QPushButton* connect_ = nullptr;
    QPushButton* disconnect_ = nullptr;
    QPushButton* close_ = nullptr;
    std::vector<ModuleEntry> modules_;
    bool tcpShown_ = false;
};

// Dialog 5780 ("设置 IP"): the module's address and device name. OK checks the address and
// stays open after a message.
class ModuleIpDialog : public QDialog {
    Q_OBJECT
public:
    ModuleIpDialog(const QString& ip, const QString& name, Prompter& prompter,
                   QWidget* parent = nullptr);
    QLineEdit* ipEdit() const { return ip_; }
    QLineEdit* nameEdit() const { return name_; }
    void onOk();

private:
    Prompter& prompter_;
    QLineEdit* ip_;
    QLineEdit* name_;
};

// Dialog 282 ("分配 IP"): MAC and address of a module that is not listed. OK checks both and
// stays open after a message: nothing is sent for a text that is no MAC or no address.
class AssignIpDialog : public QDialog {
    Q_OBJECT
public:
    explicit AssignIpDialog(Prompter& prompter, QWidget* parent = nullptr);
    QLineEdit* macEdit() const { return mac_; }
    QLineEdit* ipEdit() const { return ip_; }
    void onOk();

private:
    Prompter& prompter_;
    QLineEdit* mac_;
    QLineEdit* ip_;
};

// Command 32772: shows dialog 138 modally. True when it ended with a successful connection
// (the caller then offers to read the parameters).
bool connectCommand(Connector& connector, QWidget* parent);

} // namespace kvd
