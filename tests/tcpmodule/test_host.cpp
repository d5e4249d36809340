// The server's objects without a bus: which calls count as activity, the idle rule on an
// injected clock, the last hold, and the command-line switches.
#include "KilnetSupport.h"
#include "service/KilnetHost.h"
#include "service/Registration.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace kilnet;
using namespace kiltest;

namespace {

// Fixture that keeps the clock in the mutable field now, so the host's idle rule is tested by
// adding to it instead of sleeping; lastHolds counts every lastHoldReleased signal.
struct Host {
    ScratchConfig cfg{configText(300, {})}; // no drives: exchanges fail at once
    ConnectionTable table;
    std::int64_t now = 50'000;
    // Members are built in declaration order, so table and now exist before host takes them; the
    // lambda reads now on every call, so each later change is seen.
    KilnetHost host{table, [this] { return now; }};
    int lastHolds = 0;
    Host() {
        QObject::connect(&host, &KilnetHost::lastHoldReleased, [this] { ++lastHolds; });
    }
};

} // namespace

TEST(KilnetHost, IdleObjectsAreDroppedAfterTenSeconds) {
    Host h;
    h.host.objectFor("a");
    h.now += 5000;
    h.host.objectFor("b");
    h.now += 5000; // a: exactly 10,000 ms
    // At 60,000 ms object a has been idle exactly 10,000 ms and both objects stay, so an object
    // goes only once its idle time is above 10 s.
    h.host.dropIdle();
    EXPECT_EQ(h.host.holds(), 2);
    h.now += 1;
    h.host.dropIdle();
    EXPECT_FALSE(h.host.hasObject("a"));
    EXPECT_TRUE(h.host.hasObject("b"));
    EXPECT_EQ(h.lastHolds, 0);
    // b was last used at 55,000; at 65,001 it is 10,001 ms idle and goes, the hold count falls to
    // 0 and lastHoldReleased fires once.
    h.now += 5000;
    h.host.dropIdle();
    EXPECT_EQ(h.host.holds(), 0);
    EXPECT_EQ(h.lastHolds, 1);
    // With no objects left, a further sweep and a release of an unknown name must not fire
    // lastHoldReleased again.
    h.host.dropIdle();
    h.host.release("b"); // already gone: nothing
    EXPECT_EQ(h.lastHolds, 1);

    bool created = false;
    // The optional out-parameter reports whether objectFor had to build a new object; asking again
    // for the same name reuses the existing one.
    h.host.objectFor("a", &created);
    EXPECT_TRUE(created) << "a dropped client's next call makes a new object";
    h.host.objectFor("a", &created);
    EXPECT_FALSE(created);
    // Releasing the only object by hand also ends the last hold, so the signal fires a second
    // time.
    h.host.release("a");
    EXPECT_EQ(h.lastHolds, 2);
}

// Each case creates the object at t, makes the call at t+9000 and sweeps at t+11000: a call that
// counts as activity leaves 2000 ms of idle time and the object stays, any other leaves 11,000 ms
// and it goes.
TEST(KilnetHost, WhichCallsCountAsActivity) {
    const struct {
        const char* method;
        std::function<void(KilnetHost&, CKilnet&)> call;
        bool active;
    } cases[] = {
        {"ParamWrite",
         [](KilnetHost& k, CKilnet& o) { k.ParamWrite(o, 0, 1, 0x100, '0', "1", 1, 0); }, true},
        {"ParamRead",
         [](KilnetHost& k, CKilnet& o) {
             std::string d;
             k.ParamRead(o, 0, 1, 0x100, '0', d, 1, 0);
         },
         true},
        {"ReadError",
         [](KilnetHost& k, CKilnet& o) {
             std::int16_t e;
             k.ReadError(o, 0, 1, e);
         },
         true},
        {"SetBaudrate", [](KilnetHost& k, CKilnet& o) { k.SetBaudrate(o, 9600); }, true},
        {"Loading", [](KilnetHost& k, CKilnet& o) { k.Loading(o, 1, 0); }, true},
        {"LifeSign", [](KilnetHost& k, CKilnet& o) { k.LifeSign(o); }, true},
        {"OpenConnection",
         [](KilnetHost& k, CKilnet& o) {
             k.OpenConnection(o, "COM1");
             k.CloseConnection(o);
         },
         false},
        {"Connect", [](KilnetHost& k, CKilnet& o) { k.Connect(o); }, false},
        {"SetReceiveBytesTimeout",
         [](KilnetHost& k, CKilnet& o) { k.SetReceiveBytesTimeout(o, 9); }, false},
        {"Scope",
         [](KilnetHost& k, CKilnet& o) {
             k.StartScope(o);
             k.StopScope(o);
             k.DisConnect(o);
         },
         false},
    };
    // A fresh Host per case keeps one case's activity and clock from reaching the next.
    for (const auto& c : cases) {
        Host h;
        auto o = h.host.objectFor("client");
        h.now += 9000;
        c.call(h.host, *o);
        h.now += 2000; // 11 s after creation
        h.host.dropIdle();
        EXPECT_EQ(h.host.hasObject("client"), c.active) << c.method;
    }
}

TEST(KilnetHost, ReadFailureLeavesTheDataAlone) {
    Host h;
    auto o = h.host.objectFor("c");
    std::string data = "before";
    // The fixture names no drives, so the read fails with NoConnection and data keeps its earlier
    // text.
    EXPECT_EQ(h.host.ParamRead(*o, 0, 1, 0x100, '0', data, 1, 2), result::NoConnection);
    EXPECT_EQ(data, "before");
    // Address 192 is above the record's address range and gives NoRecord; a 101-character value
    // gives InvalidRecord.
    EXPECT_EQ(h.host.ParamRead(*o, 0, 192, 0x100, '0', data, 1, 2), result::NoRecord);
    EXPECT_EQ(h.host.ParamWrite(*o, 0, 1, 0x100, '0', std::string(101, 'x'), 4, 2),
              result::InvalidRecord);
    // e starts at 99, but only the result code is checked here.
    std::int16_t e = 99;
    EXPECT_EQ(h.host.ReadError(*o, 0, 192, e), result::NoRecord);
}

TEST(KilnetRegistration, CommandLineSwitches) {
    const struct {
        const char* line;
        std::optional<Registration> action;
    } cases[] = {
        {"-RegServer", Registration::Register},
        {"/regserver", Registration::Register},
        {"-REGSERVER", Registration::Register},
        {"/UnregServer", Registration::Unregister},
        {"-unREGserver", Registration::Unregister},
        {"-v -RegServer", Registration::Register},
        {"--RegServer", Registration::Register}, // the search goes on after the first "-"
        {"RegServer", std::nullopt},
        {"-RegServer now", std::nullopt},
        {"-Reg", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
    };
    // scanCommandLine gets the whole line as one string: the switch is matched case-insensitively
    // after '-' or '/', has to end the line, and a bare word or a prefix like "-Reg" gives
    // nothing.
    for (const auto& c : cases)
        EXPECT_EQ(scanCommandLine(c.line), c.action) << c.line;
}
