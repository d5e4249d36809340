// Dialog 138 under the offscreen platform: texts, the settings it starts from and which
// controls it offers while offline, while connected and for "TCPIP".
#include "core/ResourceLibrary.h"
#include "drive-sim/Simulator.h"
#include "link/PortList.h"
#include "link/ui/ConnectDialog.h"
#include "resources/StringIds.h"
#include "support/GuiTestApp.h"
#include "support/ScriptedPrompter.h"
#include "support/Timeouts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace kvd;

namespace {

// Drops every status message, so the dialog and the Connector can run without a main window behind
// them.
class NoHost : public ConnectionHost {
public:
    void showStatus(int, const QString&) override {}
};

class ConnectDialogTest : public ::testing::Test {
protected:
    // One GUI application serves the whole suite; if it fails to start, the suite stops before any
    // dialog is built.
    static void SetUpTestSuite() { ASSERT_TRUE(kvdtest::startGuiTestApp()); }
    // Both folders point into a fresh QTemporaryDir for each test, so anything the connection
    // reads or writes there starts empty. Only programFolder carries the trailing slash.
    void SetUp() override {
        state.programFolder = program.path() + "/";
        state.tempFolder = program.path();
    }

    // Which of the dialog's controls can be used, in the order of `ids`.
    static std::vector<bool> enabled(const ConnectDialog& d, std::initializer_list<int> ids) {
        // A control the dialog does not have counts as disabled, so a missing id shows as a false
        // entry in the compared vector instead of crashing.
        std::vector<bool> r;
        for (int id : ids) {
            QWidget* w = d.control(id);
            r.push_back(w && w->isEnabled());
        }
        return r;
    }
    static QString text(const ConnectDialog& d, int id) {
        // Gives an empty string for ids that are absent or are not buttons, so a text check fails
        // rather than dereferencing null.
        auto* b = qobject_cast<QAbstractButton*>(d.control(id));
        return b ? b->text() : QString();
    }

    QTemporaryDir program;
    AppState state;
    NoHost host;
    kvdtest::ScriptedPrompter prompter;
    // Declared after state, prompter and host, so members are built in that order and the
    // references the Connector takes are to constructed objects.
    Connector connector{state, prompter, host};
};

// Connect, Disconnect, port list, module list, IP settings, other module.
constexpr std::initializer_list<int> kRuled = {1, 1069, 1057, 1093, 1094, 1095};

} // namespace

TEST_F(ConnectDialogTest, OffersConnectOfflineAndDisconnectOnline) {
    sim::Simulator line(sim::Options{});
    ASSERT_TRUE(line.startPty());
    state.settings.portDevice = QString::fromStdString(line.devicePath());
    // No list index is chosen, yet the dialog is expected to show portDevice as the editable
    // combo's text.
    state.settings.portSelection = -1;
    state.settings.baudIndex = 1;
    state.settings.parityIndex = 0;
    state.settings.stationText = "1";
    // The later steps rely on "TCPIP" being among these entries and on index 0 being the built-in
    // serial port.
    const QStringList entries = portEntries({{"/dev/ttyS0", "Built-in"}});
    const QString noModule = resText(ids::NoModuleChosen);

    {
        // The braces destroy the first dialog before the second is built on the same connector and
        // state, which by then is connected.
        ConnectDialog d(connector, entries);
        EXPECT_EQ(d.windowTitle(), "通讯设置");
        EXPECT_EQ(text(d, 1), "连接");
        EXPECT_EQ(text(d, 2), "关闭");
        EXPECT_EQ(text(d, 1069), "断开");
        EXPECT_EQ(text(d, 1095), "其他NX40");
        EXPECT_EQ(text(d, 1066), "无");
        // The settings' choices: 9600 baud, even parity, the typed pseudo-terminal.
        EXPECT_TRUE(qobject_cast<QAbstractButton*>(d.control(1059))->isChecked());
        EXPECT_TRUE(qobject_cast<QAbstractButton*>(d.control(1064))->isChecked());
        EXPECT_TRUE(qobject_cast<QAbstractButton*>(d.control(1063))->isChecked());
        EXPECT_TRUE(qobject_cast<QAbstractButton*>(d.control(1068))->isChecked());
        auto* port = qobject_cast<QComboBox*>(d.control(1057));
        ASSERT_TRUE(port);
        EXPECT_TRUE(port->isEditable());
        EXPECT_EQ(port->currentText(), state.settings.portDevice);
        EXPECT_EQ(qobject_cast<QLineEdit*>(d.control(1070))->text(), "1");

        // Offline, Connect, the port list and the other-module button are usable. Disconnect, the
        // module list and IP settings are not.
        EXPECT_EQ(enabled(d, kRuled), (std::vector<bool>{true, false, true, false, false, true}));
        EXPECT_EQ(text(d, 1094), noModule);

        // "TCPIP" without any module found keeps the module controls shut.
        port->setCurrentIndex(port->findText("TCPIP"));
        EXPECT_EQ(enabled(d, kRuled), (std::vector<bool>{true, false, true, false, false, true}));
        d.showModules({{"00-20-4a-14-01-18", "10.0.0.5", "", "10.0.0.5", 502},
                       {"00-20-4a-14-01-19", "10.0.0.6", "", "10.0.0.6", 502}});
        EXPECT_EQ(enabled(d, kRuled), (std::vector<bool>{true, false, true, true, true, true}));
        EXPECT_EQ(text(d, 1094), "10.0.0.5()");
        qobject_cast<QComboBox*>(d.control(1093))->setCurrentIndex(1);
        EXPECT_EQ(text(d, 1094), "10.0.0.6()");
        // Leaving "TCPIP" shuts the module controls and resets the button text even though modules
        // were listed.
        port->setCurrentIndex(0); // back to a COM port
        EXPECT_EQ(enabled(d, kRuled), (std::vector<bool>{true, false, true, false, false, true}));
        EXPECT_EQ(text(d, 1094), noModule);

        // Index 0 replaced the edit text with the built-in entry, so the pseudo-terminal path is
        // typed back before connecting.
        port->setEditText(state.settings.portDevice);
        // ensureLink creates the link if there is none. The longer reply timeout gives the
        // simulator room on a busy machine.
        state.ensureLink().setReplyTimeout(kvdtest::kAnswerTimeout);
        qobject_cast<QAbstractButton*>(d.control(1))->click();
        EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::LinkSuccessful});
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_TRUE(state.connected);
        EXPECT_EQ(state.settings.parityIndex, 0);
    }

    // Built while state.connected is true, this dialog starts in the online layout: only
    // Disconnect is usable.
    ConnectDialog d(connector, entries);
    EXPECT_EQ(enabled(d, kRuled), (std::vector<bool>{false, true, false, false, false, false}));
    EXPECT_EQ(text(d, 1094), noModule);
    qobject_cast<QAbstractButton*>(d.control(1069))->click();
    EXPECT_FALSE(state.connected);
    EXPECT_EQ(state.link, nullptr);
    EXPECT_EQ(enabled(d, kRuled), (std::vector<bool>{true, false, true, false, false, true}));
    EXPECT_NE(d.result(), QDialog::Accepted); // Disconnect leaves the dialog open
}
