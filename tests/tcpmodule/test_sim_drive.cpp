// The simulator's drive on the drives' own TCP protocol, through the module's core: values
// on the same registers as the RTU side, error replies, the error register, the reset frame
// and the faults on demand.
#include "Commands.h"
#include "Drive.h"
#include "KilnetServer.h"
#include "KilnetSupport.h"
#include "Simulator.h"
#include "core/ConnectionTable.h"

#include <gtest/gtest.h>

using namespace kilnet;
using namespace kiltest;
namespace sim = kvd::sim;

namespace {

// Time-out given to configText for the fault cases, in the same unit as kAnswerTimeout's count, so
// that a silent or closing drive fails quickly; the 2000 delay of the late case lies beyond it.
constexpr int kShortTimeout = 300;

// Two simulated drives on the drives' own TCP protocol, and a ConnectionTable set up to reach
// drive 1 at driveHost(1) and drive 2 at driveHost(2). The helpers turn a test's address and
// parameter into a ParamRecord and return the table's result code.
struct SimDrives {
    sim::Simulator simulator;
    // Emplaced only once the simulator's server is up, and built with the time-out the test asked
    // for.
    std::optional<ScratchConfig> cfg;
    ConnectionTable table;

    explicit SimDrives(int rwTimeout = static_cast<int>(kvdtest::kAnswerTimeout.count()))
        : simulator(options()) {
        std::string error;
        // A failed start throws with the simulator's message, so no test runs against a drive that
        // is not listening.
        if (!simulator.startKilnet(driveHost(1), sim::kKilnetPort, false, &error))
            throw std::runtime_error(error);
        cfg.emplace(configText(rwTimeout, {{1, driveHost(1)}, {2, driveHost(2)}}));
    }
    static sim::Options options() {
        sim::Options o;
        // Two stations. The second gets address 2, and the tests speak to the first as drive 1.
        o.stations = {sim::StationConfig{}, sim::StationConfig{}};
        o.stations[1].address = 2;
        return o;
    }
    // Reads with an empty value. When value is given, it receives the record's value text whether
    // or not the read succeeded.
    int read(int address, long zPara, std::uint8_t type, std::string* value = nullptr) {
        ParamRecord r;
        buildRecord(r, address, zPara, '0', {}, type);
        const int rc = table.readParam(&r);
        if (value)
            *value = r.valueText();
        return rc;
    }
    int write(int address, long zPara, const std::string& value, std::uint8_t type = 1) {
        ParamRecord r;
        buildRecord(r, address, zPara, '0', value, type);
        return table.writeParam(&r);
    }
    // The error register is looked up by the drive address plus kAddressCodeOffset, not by the
    // plain address.
    int errorRegister(int address, std::int16_t& code) {
        return table.readErrorRegister(address + kAddressCodeOffset, &code);
    }
};

} // namespace

TEST(KilnetSimDrive, ParameterNumbersLandOnTheRtuRegisters) {
    const struct {
        // Each parameter's decimal digits split into group and index, with the group in the high
        // byte and the index in the low: 1425 is group 14, index 25, so 0x0E19.
        std::uint16_t parameter;
        std::uint16_t reg;
    } cases[] = {{14, 0x000E}, {201, 0x0201}, {1301, 0x0D01}, {1012, 0x0A0C}, {1425, 0x0E19}};
    for (const auto& c : cases)
        EXPECT_EQ(sim::kilnetRegister(c.parameter), c.reg) << c.parameter;
}

// zPara spells the group in its upper hex digit and the index in the lower two, so 0x014 is 00-14
// and 0xD01 is 13-01. Values come back as four hex digits, and 0064 is the factory 100.
TEST(KilnetSimDrive, ReadsAndWritesTheDrivesRegisters) {
    SimDrives d;
    EXPECT_EQ(d.simulator.kilnetHost(2), driveHost(2));
    std::string value;
    ASSERT_EQ(d.read(1, 0x014, 1, &value), result::Success); // 00-14, accel time
    EXPECT_EQ(value, "0064");
    EXPECT_EQ(d.write(1, 0x014, "C8"), result::Success);
    EXPECT_EQ(d.simulator.station(1).readRegister(sim::reg::AccelTime), 200);
    EXPECT_EQ(d.simulator.station(2).readRegister(sim::reg::AccelTime), 100) << "drive 2 apart";
    ASSERT_EQ(d.read(1, 0x014, 3, &value), result::Success);
    EXPECT_EQ(value, "00C8");
    ASSERT_EQ(d.read(2, 0xD01, 1, &value), result::Success); // 13-01, the version
    // 0x044C is 1100, the simulator's default version word.
    EXPECT_EQ(value, "044C");
}

// Each failed request leaves a code in the drive's error register: a missing parameter gives
// IllegalAddress, a write to a password-locked drive gives DeviceFailure, and a trip gives its
// fault code.
TEST(KilnetSimDrive, ErrorRepliesAndTheErrorRegister) {
    SimDrives d;
    std::int16_t code = -1;
    EXPECT_EQ(d.read(1, 0x999, 1), result::CommFailure); // no parameter 9-99
    EXPECT_EQ(d.errorRegister(1, code), result::Success);
    EXPECT_EQ(code, sim::IllegalAddress);
    d.simulator.station(1).setPassword(1234); // locked: writes refused
    EXPECT_EQ(d.write(1, 0x014, "C8"), result::CommFailure);
    EXPECT_EQ(d.errorRegister(1, code), result::Success);
    EXPECT_EQ(code, sim::DeviceFailure);
    // Unlocked again so that the reset writes below are accepted.
    d.simulator.station(1).setPassword(std::nullopt);

    // Parameter 11 is the drive's fault code; the reset frame with "FFFF" clears a trip.
    d.simulator.station(1).trip(7);
    EXPECT_EQ(d.errorRegister(1, code), result::Success);
    EXPECT_EQ(d.errorRegister(1, code), result::Success);
    EXPECT_EQ(code, 7);
    // zPara 0xFFF carries the reset frame. Only the flag value FFFF clears the trip; 0000 leaves
    // fault code 7 in place.
    EXPECT_EQ(d.write(1, 0xFFF, "0000"), result::Success);
    EXPECT_EQ(d.simulator.station(1).readRegister(sim::reg::FaultCode), 7) << "flag 0: no reset";
    EXPECT_EQ(d.write(1, 0xFFF, "FFFF"), result::Success);
    EXPECT_EQ(d.simulator.station(1).readRegister(sim::reg::FaultCode), 0);
}

// Each case starts a fresh pair of drives, sets one fault on drive 1, and checks the result code
// along with the requests and connections the drive saw. Two of each shows the request was sent
// again on a new connection; one of each shows it was not.
TEST(KilnetSimDrive, FaultsOnDemand) {
    const struct {
        const char* what;
        sim::KilnetFault fault;
        int delayMs;
        bool write;
        int result;
        std::uint64_t requests;
        std::uint64_t connections;
    } cases[] = {
        // A write with a short header is not resent; that outcome needs the drive's three
        // bytes in time, so it gets the long time-out. The others end alike late or never.
        {"silent read", sim::KilnetFault::Silent, 0, false, result::CommFailure, 2, 2},
        {"silent write", sim::KilnetFault::Silent, 0, true, result::CommFailure, 2, 2},
        {"short header read", sim::KilnetFault::ShortHeader, 0, false, result::CommFailure, 2, 2},
        {"short header write", sim::KilnetFault::ShortHeader, 0, true, result::CommFailure, 1, 1},
        {"closed read", sim::KilnetFault::Close, 0, false, result::CommFailure, 2, 2},
        {"late beyond the time-out", sim::KilnetFault::None, 2000, false, result::CommFailure, 2,
         2},
    };
    for (const auto& c : cases) {
        // Every case except the short-header write uses kShortTimeout, so the silent and closing
        // cases fail quickly.
        SimDrives d(c.fault == sim::KilnetFault::ShortHeader && c.write
                        ? static_cast<int>(kvdtest::kAnswerTimeout.count())
                        : kShortTimeout);
        sim::StationControl s = d.simulator.station(1);
        s.setKilnetFault(c.fault);
        s.setKilnetDelay(c.delayMs);
        const int rc = c.write ? d.write(1, 0x014, "C8") : d.read(1, 0x014, 1);
        EXPECT_EQ(rc, c.result) << c.what;
        EXPECT_EQ(s.kilnetCounts().requests, c.requests) << c.what;
        EXPECT_EQ(s.kilnetCounts().connections, c.connections) << c.what;
        s.setKilnetFault(sim::KilnetFault::None);
        s.setKilnetDelay(0);
    }
    // A late reply within the time-out is fine.
    SimDrives d;
    d.simulator.station(1).setKilnetDelay(100);
    EXPECT_EQ(d.read(1, 0x014, 1), result::Success);
}

TEST(KilnetSimDrive, RunTimeCommands) {
    SimDrives d; // the drive answers in its time; "close" fails at once

    // Each line goes through runCommand as if typed at the simulator. After a line with readResult
    // set, drive 2 is read to see the fault or its removal take effect; silent is not read because
    // that read would only wait out the time-out. Refused lines: delay with no number, an unknown
    // mode, and station 9, which is not on the bus.
    const struct {
        const char* line;
        bool ok;
        int readResult; // of a read of drive 2 afterwards; 0: not tried
    } cases[] = {
        {"kilnet 2 silent", true, 0},
        {"kilnet 2 clear", true, result::Success},
        {"kilnet 2 close", true, result::CommFailure},
        {"kilnet all none", true, result::Success},
        {"kilnet 2 delay 5", true, result::Success},
        {"kilnet 2 delay", false, 0},
        {"kilnet 2 bogus", false, 0},
        {"kilnet 9 silent", false, 0},
    };
    for (const auto& c : cases) {
        const sim::CommandResult r = sim::runCommand(d.simulator, c.line);
        EXPECT_EQ(r.ok, c.ok) << c.line << ": " << r.text;
        if (c.readResult) {
            EXPECT_EQ(d.read(2, 0x014, 1), c.readResult) << c.line;
        }
    }
    // After the counts are reset, exactly one read must make count report one kilnet request, in
    // the format runCommand builds.
    d.simulator.station(2).resetKilnetCounts();
    EXPECT_EQ(d.read(2, 0x014, 1), result::Success);
    const std::string text = sim::runCommand(d.simulator, "count 2").text;
    EXPECT_NE(text.find("kilnet 1 requests on"), std::string::npos) << text;
}
