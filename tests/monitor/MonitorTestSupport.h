// A line of simulated drives on a pseudo-terminal, the program online with them, and every
// frame the simulator received kept byte for byte: for the polls and commands of the
// monitoring windows.
#pragma once

#include "drive-sim/Simulator.h"
#include "link/AppState.h"
#include "link/ModbusRtu.h"
#include "support/ScriptedPrompter.h"
#include "support/Timeouts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace kvdtest {

using Frame = std::vector<std::uint8_t>;

// The frames a station received, as the simulator traced them ("rx 01 03 ...").
class FrameLog {
public:
    void add(std::string_view line) {
        if (!line.starts_with("rx "))
            return;
        std::istringstream in{std::string(line.substr(3))};
        Frame f;
        unsigned x = 0;
        while (in >> std::hex >> x)
            f.push_back(static_cast<std::uint8_t>(x));
        std::lock_guard lock(mu_);
        frames_.push_back(std::move(f));
    }
    std::vector<Frame> take() {
        std::lock_guard lock(mu_);
        return std::exchange(frames_, {});
    }

private:
    std::mutex mu_;
    std::vector<Frame> frames_;
};

// A request as the program must send it: the bytes before the CRC, then the CRC.
inline Frame withCrc(Frame f) {
    kvd::rtu::appendCrc(f);
    return f;
}

class LineFixture : public ::testing::Test {
protected:
    void TearDown() override {
        state.dropLink();
        if (line)
            line->stop();
    }

    void startLine(std::vector<int> addresses = {1}) {
        kvd::sim::Options o;
        for (int a : addresses) {
            kvd::sim::StationConfig c;
            c.address = a;
            o.stations.push_back(c);
        }
        o.trace = [log = log](std::string_view l) { log->add(l); };
        line = std::make_unique<kvd::sim::Simulator>(o);
        ASSERT_TRUE(line->startPty());
        kvd::SerialLink& link = state.ensureLink();
        link.setReplyTimeout(kAnswerTimeout);
        ASSERT_NE(link.InitComm(line->devicePath(), 9600, 8, 0, 1.0f, 2048, 2048), 0);
        state.connected = true;
        state.stations.clear();
        for (int a : line->stationAddresses())
            state.stations.append(a);
    }

    kvd::sim::StationControl station(int address = 1) { return line->station(address); }

    // A station that answers nothing from now on: no answer is awaited, so the time-out may
    // be short.
    void silence(int address = 1) {
        station(address).setFault(kvd::sim::FaultMode::Silent);
        state.link->setReplyTimeout(kSilenceTimeout);
    }

    std::uint16_t word(std::uint16_t reg, int address = 1) {
        return *station(address).readRegister(reg);
    }

    kvd::AppState state;
    ScriptedPrompter prompter;
    std::shared_ptr<FrameLog> log = std::make_shared<FrameLog>();
    std::unique_ptr<kvd::sim::Simulator> line;
};

} // namespace kvdtest
