// Helpers for the Kilnet tests: a scratch inverter configuration, loopback addresses of
// their own per test process, and a raw TCP drive that records every request and answers
// from a script.
#pragma once

#include "support/Timeouts.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kiltest {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// A folder removed at the end.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        std::string t = (std::filesystem::temp_directory_path() / "kilnet-test-XXXXXX").string();
        if (!::mkdtemp(t.data()))
            throw std::runtime_error("mkdtemp");
        path = t;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The inverter configuration of one test: written to a scratch file that KVD_INVIF_INI names.
struct ScratchConfig {
    ScratchDir dir;
    std::filesystem::path file = dir.path / "invif.ini";
    explicit ScratchConfig(const std::string& text = {}) {
        write(text);
        ::setenv("KVD_INVIF_INI", file.c_str(), 1);
    }
    ~ScratchConfig() { ::unsetenv("KVD_INVIF_INI"); }
    void write(const std::string& text) const {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
};

// A base address in 127.0.0.0/8 of this process's own, so parallel test processes do not
// meet: 127.A.B.10; drives are at .11, .12, ...
inline std::string loopbackBase() {
    static const std::string base = [] {
        std::mt19937 rng(static_cast<unsigned>(::getpid()) ^
                         static_cast<unsigned>(std::random_device{}()));
        return "127." + std::to_string(20 + rng() % 200) + "." + std::to_string(rng() % 250) + ".";
    }();
    return base;
}
inline std::string driveHost(int index) {
    return loopbackBase() + std::to_string(10 + index);
}

// An inverter configuration with RW_TIMEOUT and the drives' addresses.
inline std::string configText(int rwTimeout, const std::vector<std::pair<int, std::string>>& drives,
                              bool debug = false) {
    std::string t = "[KVD]\nRW_TIMEOUT=" + std::to_string(rwTimeout) + "\nADAPTER=lo\n";
    t += "[KVD.INVERTERLIST]\n";
    for (const auto& [address, host] : drives)
        t += std::to_string(address) + "=" + host + "\n";
    t += "[TORVEN]\nfDebug=" + std::string(debug ? "1" : "0") + "\n";
    return t;
}

// A drive on a loopback address and a free port that records each request (with the
// connection it came on) and answers from `script`: the bytes to send, or nothing to stay
// silent. `close` after the answer closes the connection.
class RawDrive {
public:
    struct Answer {
        Bytes bytes;
        bool close = false;
        std::chrono::milliseconds delay{0};
    };
    using Script = std::function<std::optional<Answer>(const Bytes& request)>;

    RawDrive(const std::string& host, Script script, int port = 0) : script_(std::move(script)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, host.c_str(), &a.sin_addr);
        const int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0)
            throw std::runtime_error("raw drive cannot listen on " + host);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~RawDrive() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }

    // Requests as received: each a frame (cut by byte 1) with its connection number.
    struct Request {
        int connection;
        Bytes bytes;
    };
    std::vector<Request> requests() const {
        std::lock_guard lock(mu_);
        return requests_;
    }
    int connections() const {
        std::lock_guard lock(mu_);
        return connections_;
    }
    // Waits until `n` requests arrived.
    bool waitRequests(std::size_t n, std::chrono::milliseconds limit = kvdtest::kAnswerTimeout) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, limit, [&] { return requests_.size() >= n; });
    }

private:
    void run() {
        struct Conn {
            int fd;
            int number;
            Bytes in;
        };
        std::vector<Conn> conns;
        while (!stop_) {
            std::vector<pollfd> fds{{fd_, POLLIN, 0}};
            for (const Conn& c : conns)
                fds.push_back({c.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    std::lock_guard lock(mu_);
                    conns.push_back(Conn{c, ++connections_, {}});
                }
            }
            std::vector<int> gone;
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                Conn& c = conns[i - 1];
                std::uint8_t buf[512];
                const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    gone.push_back(c.fd);
                    continue;
                }
                c.in.insert(c.in.end(), buf, buf + n);
                while (c.in.size() >= 2 && c.in.size() >= 2u + c.in[1]) {
                    const Bytes frame(c.in.begin(), c.in.begin() + 2 + c.in[1]);
                    c.in.erase(c.in.begin(), c.in.begin() + 2 + c.in[1]);
                    {
                        std::lock_guard lock(mu_);
                        requests_.push_back(Request{c.number, frame});
                    }
                    cv_.notify_all();
                    const auto answer = script_(frame);
                    if (!answer)
                        continue;
                    std::this_thread::sleep_for(answer->delay);
                    if (!answer->bytes.empty())
                        (void)!::send(c.fd, answer->bytes.data(), answer->bytes.size(),
                                      MSG_NOSIGNAL);
                    if (answer->close) {
                        gone.push_back(c.fd);
                        break;
                    }
                }
            }
            for (int fd : gone) {
                ::close(fd);
                std::erase_if(conns, [fd](const Conn& c) { return c.fd == fd; });
            }
        }
        for (const Conn& c : conns)
            ::close(c.fd);
    }

    Script script_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Request> requests_;
    int connections_ = 0;
};

// A reply of the protocol: flags, the header echoed from the request, data.
inline Bytes reply(const Bytes& request, std::uint8_t flags, const Bytes& data) {
    Bytes r{flags,     static_cast<std::uint8_t>(4 + data.size()), 0, request[3], request[4],
            request[5]};
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

} // namespace kiltest
