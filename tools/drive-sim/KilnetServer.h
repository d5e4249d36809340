// The drives' own TCP protocol (port 17221): one listening address per drive, binary
// request/reply frames for reading and writing parameters by number. Runs its own I/O
// thread; what a request does to the drive is the simulator's handler.
#pragma once

#include "Simulator.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <vector>

namespace kvd::sim {

class KilnetServer {
public:
    // The reply to one complete request frame of `station`; called on the I/O thread.
    using Handler =
        std::function<std::vector<std::uint8_t>(int station, const std::vector<std::uint8_t>&)>;

    KilnetServer(Handler handler, std::function<void(std::string_view)> trace);
    ~KilnetServer();
    KilnetServer(const KilnetServer&) = delete;
    KilnetServer& operator=(const KilnetServer&) = delete;

    bool listen(int station, in_addr addr, int port, std::string* error);
    int port(int station) const;
    void stop();

    void setFault(int station, KilnetFault fault);
    void setDelay(int station, int ms);
    KilnetFault fault(int station) const;
    int delay(int station) const;
    KilnetCounts counts(int station) const;
    void resetCounts(int station);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The register a parameter number lands on: group = number / 100, index = number % 100, as
// the RTU side addresses parameter GG-II (group 14 is the basic group F_).
std::uint16_t kilnetRegister(std::uint16_t parameter);

} // namespace kvd::sim
