// The module side of the connection dialog against the simulator's module on loopback: the
// search with its names, a new address or only a new name for a listed module, an address
// for an unlisted one after the settling time, the checks of dialogs 5780 and 282, and
// "TCPIP" connecting to the module the dialog found.
#include "core/ResourceLibrary.h"
#include "drive-sim/Simulator.h"
#include "link/ModuleAddressing.h"
#include "link/ModuleFile.h"
#include "link/ui/ConnectDialog.h"
#include "resources/StringIds.h"
#include "support/GuiTestApp.h"
#include "support/ScriptedPrompter.h"
#include "support/Timeouts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace kvd;

namespace {

// Records each setBusy value in order, so tests can tell whether an address change marked the host
// busy and then idle again.
class BusyHost : public ConnectionHost {
public:
    void showStatus(int, const QString&) override {}
    void setBusy(bool busy) override { busyChanges.push_back(busy); }
    std::vector<bool> busyChanges;
};

// Dereferenced unchecked through parseMac in SetUp, so it must stay a MAC in the dash-separated
// form.
constexpr const char* kMac = "00-20-4a-14-01-18";

class ModuleDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(kvdtest::startGuiTestApp()); }
    void SetUp() override {
        state.programFolder = program.path() + "/";
        state.tempFolder = program.path();
        sim::Options o;
        o.mac = *parseMac(kMac);
        // Each trace line starting with this prefix counts as one address-assignment request the
        // module received.
        o.trace = [this](std::string_view l) {
            if (l.starts_with("udp rx 00 00 00 f8"))
                ++assignRequests;
        };
        module = std::make_unique<sim::Simulator>(o);
        // Port 0 lets the system pick free ports. The chosen ones are read back into target and
        // into settings.modulePort.
        ASSERT_TRUE(module->startTcp("127.0.0.1", 0));
        ASSERT_TRUE(module->startUdp("127.0.0.1", 0));
        target.host = "127.0.0.1";
        target.port = module->udpPort();
        // Searches wait this long for replies; tests that expect silence swap in kSilenceTimeout
        // so they do not wait as long.
        target.receiveTimeout = kvdtest::kAnswerTimeout;
        state.settings.modulePort = module->tcpPort();
        addressing.target = target;
        // The settling pause is recorded instead of slept, so a test can check its length and
        // still run fast.
        addressing.wait = [this](std::chrono::milliseconds t) { waits.push_back(t); };
    }
    std::vector<ModuleEntry> search() {
        std::vector<ModuleEntry> found;
        addressing.search(found);
        return found;
    }

    QTemporaryDir program;
    AppState state;
    BusyHost host;
    kvdtest::ScriptedPrompter prompter;
    std::unique_ptr<sim::Simulator> module;
    SearchTarget target;
    // Built after state, prompter and host by declaration order, since it holds on to all three.
    ModuleAddressing addressing{state, prompter, host};
    std::vector<std::chrono::milliseconds> waits;
    std::atomic<int> assignRequests{0}; // address assignments the module heard
};

} // namespace

// The file gives kMac the name "Pump". Search fills ip and host from the module's reply and the
// port from settings.modulePort, keeping the file's name. A second search over a list that already
// names the module "Fan" keeps that name.
TEST_F(ModuleDialogTest, SearchNamesFromTheFileAndKeepsNamesGivenHere) {
    ASSERT_TRUE(writeModuleFile(state.programFolder, {}, "TCPIP", kMac,
                                {ModuleEntry{kMac, "", "Pump", "", 0}}));
    std::vector<ModuleEntry> found;
    EXPECT_EQ(addressing.search(found), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (ModuleEntry{kMac, "127.0.0.1", "Pump", "127.0.0.1", module->tcpPort()}));
    found[0].name = "Fan";
    EXPECT_EQ(addressing.search(found), 1);
    EXPECT_EQ(found[0].name, "Fan");
    // The search leaves no port open.
    ASSERT_TRUE(state.link);
    EXPECT_FALSE(state.link->isOpen());

    // With the module stopped, nothing answers: the search returns -1 and empties the list it was
    // given.
    module->stop();
    SearchTarget quiet = target;
    quiet.receiveTimeout = kvdtest::kSilenceTimeout;
    addressing.target = quiet;
    EXPECT_EQ(addressing.search(found), -1);
    EXPECT_TRUE(found.empty());
}

// Giving the current address with a new name changes only the entry's name: no assignment request
// goes out and the host is never marked busy.
TEST_F(ModuleDialogTest, SameAddressWithANewNameOnlyRenames) {
    auto modules = search();
    int selected = 0;
    EXPECT_TRUE(addressing.changeAddress(modules, selected, "127.0.0.1", "Conveyor"));
    search(); // heard after anything sent before it
    EXPECT_EQ(assignRequests, 0);
    EXPECT_EQ(modules[0].name, "Conveyor");
    EXPECT_TRUE(host.busyChanges.empty());
}

// A new address for a listed module sends one assignment and updates ip, host and name in place.
// The entry stays selected, the host goes busy then idle, and no message is shown.
TEST_F(ModuleDialogTest, NewAddressMovesTheModuleAndSelectsItAgain) {
    auto modules = search();
    int selected = 0;
    EXPECT_TRUE(addressing.changeAddress(modules, selected, "127.0.0.51", "Press"));
    EXPECT_EQ(module->moduleAddress(), "127.0.0.51");
    ASSERT_EQ(selected, 0);
    EXPECT_EQ(modules[0].ip, "127.0.0.51");
    EXPECT_EQ(modules[0].host, "127.0.0.51");
    EXPECT_EQ(modules[0].name, "Press");
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(host.busyChanges, (std::vector<bool>{true, false}));
    EXPECT_TRUE(waits.empty()); // only an unlisted module gets the settling time
}

// An unlisted MAC, here in upper case, is assigned an address. After a single 5000 ms settling
// wait it is searched for, appended and selected.
TEST_F(ModuleDialogTest, UnlistedModuleIsSearchedAfterTheSettlingTime) {
    std::vector<ModuleEntry> modules;
    int selected = -1;
    EXPECT_TRUE(addressing.assignAddress(modules, selected, "00-20-4A-14-01-18", "127.0.0.52"));
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(5000)});
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(modules[0].ip, "127.0.0.52");
}

TEST_F(ModuleDialogTest, RefusalsAndBadTextsLeaveTheListAsItWas) {
    const auto before = search();
    // Failing cases get the short timeout, so the ones that reach the network do not hold the test
    // for long.
    SearchTarget quiet = target;
    quiet.receiveTimeout = kvdtest::kSilenceTimeout;
    addressing.target = quiet;
    struct Case {
        const char* name;
        bool assign; // other module (282), else IP settings (5780)
        const char* mac;
        const char* ip;
        const char* deviceName;
        int message; // 0: "set IP address failed!"
    };
    // Twenty-seven characters, one more than the name edit's limit of 26 checked below.
    const std::string longName(27, 'x');
    const Case cases[] = {
        {"MAC nobody owns", true, "00-20-4a-14-01-19", "127.0.0.53", "", 0},
        {"not loopback", false, kMac, "10.0.0.1", "", 0},
        {"bad MAC", true, "00-20-4a-14-01-1", "127.0.0.53", "", ids::ModuleMacInvalid},
        {"bad MAC separator", true, "00:20:4a:14:01:18", "127.0.0.53", "", ids::ModuleMacInvalid},
        {"bad address", false, kMac, "127.0.0", "", ids::ModuleIpInvalid},
        {"long name", false, kMac, "127.0.0.53", longName.c_str(), ids::DeviceNameTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a copy of the first search's list, with the first entry selected
        // and no earlier messages or waits, so the checks see only that case.
        auto modules = before;
        int selected = 0;
        prompter.clear();
        waits.clear();
        const bool ok = c.assign ? addressing.assignAddress(modules, selected, c.mac, c.ip)
                                 : addressing.changeAddress(modules, selected, c.ip, c.deviceName);
        EXPECT_FALSE(ok);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].id, c.message);
        // The two cases with id 0 passed the text checks and failed after sending: one MAC no
        // module owns, one address off loopback. They report the plain text instead of a string
        // id.
        if (!c.message) {
            EXPECT_EQ(prompter.messages[0].text, "set IP address failed!");
        }
        EXPECT_EQ(modules, before);
        EXPECT_TRUE(waits.empty());
        EXPECT_EQ(module->moduleAddress(), "127.0.0.1");
    }
    // Only the two with usable texts went out.
    addressing.target = target;
    search();
    EXPECT_EQ(assignRequests, 2);
}

TEST_F(ModuleDialogTest, AddressDialogsCheckBeforeClosing) {
    ModuleIpDialog ip("10.0.0.5", "Pump", prompter);
    EXPECT_EQ(ip.windowTitle(), "设置 IP");
    EXPECT_EQ(ip.nameEdit()->maxLength(), 26);
    ip.show();
    ip.ipEdit()->setText("10.0.0.256");
    ip.onOk();
    EXPECT_TRUE(ip.isVisible());
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::ModuleIpInvalid});
    ip.ipEdit()->setText("10.0.0.6");
    ip.onOk();
    EXPECT_EQ(ip.result(), QDialog::Accepted);

    AssignIpDialog other(prompter);
    EXPECT_EQ(other.windowTitle(), "分配 IP");
    // Seventeen is six two-digit groups plus five separators: 6*2+5 = 17.
    EXPECT_EQ(other.macEdit()->maxLength(), 17);
    other.show();
    prompter.clear();
    // The last group holds "g", which is not hexadecimal, so the MAC is refused.
    other.macEdit()->setText("00-20-4a-14-01-1g");
    other.ipEdit()->setText("10.0.0.7");
    other.onOk();
    EXPECT_TRUE(other.isVisible());
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::ModuleMacInvalid});
    other.macEdit()->setText("00-20-4a-14-01-18");
    other.onOk();
    EXPECT_EQ(other.result(), QDialog::Accepted);
}

// The whole road in the dialog: "TCPIP" lists the module, it gets a new address, and Connect
// reaches the drive behind it there.
TEST_F(ModuleDialogTest, ConnectDialogFindsAddressesAndConnectsThroughTheModule) {
    // The variable points the dialog's search at the simulator's UDP port. The old value is kept
    // so it can be restored at the end.
    const QByteArray saved = qgetenv("KVD_SEARCH_ADDRESS");
    qputenv("KVD_SEARCH_ADDRESS", QStringLiteral("127.0.0.1:%1").arg(module->udpPort()).toUtf8());
    Connector connector(state, prompter, host);
    {
        ConnectDialog d(connector, {"COM1 : Built-in", "TCPIP"});
        // The dialog's own addressing gets a no-op wait, so a settling pause would not slow the
        // test.
        d.addressing().wait = [](std::chrono::milliseconds) {};
        d.addressing().target = target; // the same place, with a busy machine's patience
        auto* port = qobject_cast<QComboBox*>(d.control(1057));
        // Choosing "TCPIP" starts a search; the one module answering is listed and selected.
        port->setCurrentIndex(port->findText("TCPIP"));
        auto* list = qobject_cast<QComboBox*>(d.control(1093));
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(list->currentText(), kMac);
        EXPECT_TRUE(d.control(1094)->isEnabled());
        EXPECT_EQ(qobject_cast<QAbstractButton*>(d.control(1094))->text(), "127.0.0.1()");

        // What the IP settings button does once dialog 5780 is confirmed.
        int selected = 0;
        std::vector<ModuleEntry> modules = d.modules();
        // The result of changeAddress is not checked here. The button text below shows whether the
        // new address and name took.
        d.addressing().changeAddress(modules, selected, "127.0.0.54", "Mixer");
        d.showModules(modules);
        EXPECT_EQ(qobject_cast<QAbstractButton*>(d.control(1094))->text(), "127.0.0.54(Mixer)");

        state.ensureLink().setReplyTimeout(kvdtest::kAnswerTimeout);
        qobject_cast<QLineEdit*>(d.control(1070))->setText("1");
        qobject_cast<QAbstractButton*>(d.control(1))->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(state.connected);
    EXPECT_TRUE(state.viaModule);
    // The new peer host shows that Connect used the module's moved address, not the one first
    // found.
    EXPECT_EQ(state.link->tcpPeerHost(), "127.0.0.54");
    EXPECT_EQ(state.modelCodes, QList<int>{sim::kDefaultModelCode});
    // The name goes to sg2comfile.ini with the connection.
    const auto file = readModuleFile(state.programFolder, {});
    ASSERT_TRUE(file);
    EXPECT_EQ(file->lastMac, kMac);
    ASSERT_EQ(file->names.size(), 1);
    EXPECT_EQ(file->names[0].second, "Mixer");
    // Disconnect runs before the variable is restored, while state still points at the simulator.
    connector.disconnect();
    qputenv("KVD_SEARCH_ADDRESS", saved);
}

TEST_F(ModuleDialogTest, ModuleSettingsFileAndTheModulesReplyTimeout) {
    // Each call overwrites the settings file in the program folder, so the second load sees only
    // the second text.
    const auto writeIni = [&](const QByteArray& text) {
        QFile f(QDir(program.path()).filePath(kModuleSettingsFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    writeIni("[Module]\nSearchAddress=127.0.0.1:4000\nPort=5020\nReplyTimeout=1500\n");
    ConnectionSettings s;
    loadModuleSettings(s, state.programFolder, {});
    EXPECT_EQ(s.searchAddress, "127.0.0.1:4000");
    EXPECT_EQ(s.modulePort, 5020);
    EXPECT_EQ(s.moduleReplyTimeoutMs, 1500);
    // Values that are no setting leave the defaults: the whole network, 502, a serial line's.
    writeIni("[Module]\nSearchAddress=modules.example\nPort=0\nReplyTimeout=soon\n");
    ConnectionSettings d;
    loadModuleSettings(d, state.programFolder, {});
    EXPECT_EQ(d, ConnectionSettings{});
    const QByteArray saved = qgetenv("KVD_SEARCH_ADDRESS");
    // With the variable unset, searchTargetOf goes by the settings alone: the defaults give a
    // broadcast, while s takes port 4000 from its SearchAddress.
    qunsetenv("KVD_SEARCH_ADDRESS");
    EXPECT_TRUE(searchTargetOf(d).broadcast());
    EXPECT_EQ(searchTargetOf(s).port, 4000);
    qputenv("KVD_SEARCH_ADDRESS", saved);

    // "TCPIP" waits as long as the setting says; a serial line as long as before.
    Connector connector(state, prompter, host);
    state.ensureLink().setReplyTimeout(kvdtest::kAnswerTimeout);
    // The 6000 ms applies only to "TCPIP". The serial connect afterwards keeps the link's
    // kAnswerTimeout.
    state.settings.moduleReplyTimeoutMs = 6000;
    ConnectRequest r;
    r.portEntry = "TCPIP";
    r.stationText = "1";
    r.modules = search();
    ASSERT_EQ(connector.connect(r), ConnectResult::Connected);
    EXPECT_EQ(state.link->replyTimeout(), std::chrono::milliseconds(6000));
    connector.disconnect();
    // The same simulator now also serves a pseudo-terminal. r keeps its modules, but the device
    // path as port entry makes it a serial connect.
    ASSERT_TRUE(module->startPty());
    r.portEntry = QString::fromStdString(module->devicePath());
    ASSERT_EQ(connector.connect(r), ConnectResult::Connected);
    EXPECT_EQ(state.link->replyTimeout(), kvdtest::kAnswerTimeout);
    connector.disconnect();
}
