// The Ethernet module search and address assignment on loopback: the datagrams and texts,
// answers in arrival order with strays skipped, and the simulator's module moving to the
// address it is given. Nothing here is broadcast.
#include "drive-sim/Simulator.h"
#include "link/ModbusRtu.h"
#include "link/ModuleSearch.h"
#include "link/SerialLink.h"
#include "support/Timeouts.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kvd;
using kvdtest::kAnswerTimeout;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a zero-filled datagram of the given size with kSearchAnswer in byte 3, so callers must
// ask for at least four bytes. The MAC goes in only when all six of its bytes fit after
// kMacOffset, so short sizes give truncated answers without writing past the end.
Bytes searchAnswer(const MacAddress& mac, std::size_t size = kSearchAnswerSize) {
    Bytes d(size);
    d[3] = kSearchAnswer;
    if (size >= kMacOffset + 6)
        std::copy(mac.begin(), mac.end(), d.begin() + kMacOffset);
    return d;
}

// A peer on loopback that waits for one datagram and sends back the planned ones, in order.
class ScriptedModule {
public:
    // Binding to loopback with port 0 lets the kernel choose a free port, and getsockname reads it
    // back into port_. The thread starts only after answers_ is filled, because it reads answers_.
    // It blocks for a single datagram of up to 64 bytes, keeps it, then sends every planned
    // datagram back to that sender in list order.
    explicit ScriptedModule(std::vector<Bytes> answers) : answers_(std::move(answers)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            std::uint8_t buf[64];
            sockaddr_in from{};
            socklen_t flen = sizeof from;
            const ssize_t n =
                recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen);
            // If the read ends with no datagram, for example when the destructor's shutdown wakes
            // it, received_ stays empty.
            if (n > 0)
                received_.assign(buf, buf + n);
            for (const Bytes& b : answers_)
                sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&from), flen);
        });
    }
    // Shutdown comes first so that a thread still blocked in recvfrom returns and join cannot
    // hang. Close comes after join so the thread never uses a closed descriptor.
    ~ScriptedModule() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    // An explicit host and port make findModules query only this peer instead of the whole
    // network.
    SearchTarget target() const {
        SearchTarget t;
        t.host = "127.0.0.1";
        t.port = port_;
        t.receiveTimeout = kAnswerTimeout;
        return t;
    }
    // What arrived (valid once an answer has been taken).
    const Bytes& received() const { return received_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<Bytes> answers_;
    Bytes received_;
    std::thread thread_;
};

} // namespace

// macText writes lowercase hex pairs joined by dashes. parseMac accepts either case but needs
// exactly six two-digit hex groups separated by dashes, so colons, five groups, a trailing dash, a
// one-digit group and a non-hex digit are all refused.
TEST(ModuleTexts, MacAndAddressParse) {
    EXPECT_EQ(macText({0x00, 0x20, 0x4A, 0x14, 0x01, 0x18}), "00-20-4a-14-01-18");
    struct Mac {
        const char* text;
        bool ok;
    };
    for (const Mac& c : std::initializer_list<Mac>{{"00-20-4a-14-01-18", true},
                                                   {"00-20-4A-14-01-FF", true},
                                                   {"00:20:4a:14:01:18", false},
                                                   {"00-20-4a-14-01", false},
                                                   {"00-20-4a-14-01-18-", false},
                                                   {"0-20-4a-14-01-18", false},
                                                   {"00-20-4g-14-01-18", false},
                                                   {"", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseMac(c.text).has_value(), c.ok);
    }
    EXPECT_EQ(parseMac("00-20-4A-14-01-18"), (MacAddress{0x00, 0x20, 0x4A, 0x14, 0x01, 0x18}));

    struct Ip {
        const char* text;
        std::optional<std::uint32_t> ip;
    };
    for (const Ip& c : std::initializer_list<Ip>{{"192.168.1.7", 0xC0A80107},
                                                 {"0.0.0.0", 0},
                                                 {"255.255.255.255", 0xFFFFFFFF},
                                                 {"256.1.1.1", {}},
                                                 {"1.2.3", {}},
                                                 {"1.2.3.4.5", {}},
                                                 {"1..3.4", {}},
                                                 {"1.2.3.4 ", {}},
                                                 {"-1.2.3.4", {}},
                                                 {"0001.2.3.4", {}},
                                                 {"a.b.c.d", {}},
                                                 {"", {}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseIpv4(c.text), c.ip);
    }

    // The text is split at the colon into host and port, and a missing port falls back to
    // kDiscoveryPort. Host names, an empty port, port 0, port 65536 and an empty host are refused.
    const auto t = parseSearchAddress("127.0.0.1:40000");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->host, "127.0.0.1");
    EXPECT_EQ(t->port, 40000);
    EXPECT_EQ(parseSearchAddress("127.0.0.2")->port, kDiscoveryPort);
    for (const char* bad : {"localhost", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536", ":5"})
        EXPECT_FALSE(parseSearchAddress(bad)) << bad;
    // The real program searches the whole local network.
    EXPECT_TRUE(SearchTarget{}.broadcast());
    EXPECT_EQ(SearchTarget{}.port, 30718);
}

// answerMac lists a datagram only when its kind byte is kSearchAnswer and its length lies between
// kSearchAnswerSize and kMaxDatagram. The 29- and 4-byte answers and one byte past kMaxDatagram
// are refused.
TEST(ModuleSearch, OnlyWholeAnswersCount) {
    const MacAddress mac{1, 2, 3, 4, 5, 6};
    struct Case {
        const char* name;
        Bytes datagram;
        bool listed;
    };
    // Only the kind byte differs from a whole answer, so that byte alone is what refuses it.
    Bytes query = searchAnswer(mac);
    query[3] = kSearchQuery;
    const Case cases[] = {
        {"answer", searchAnswer(mac), true},
        {"29 bytes", searchAnswer(mac, 29), false},
        {"4 bytes", searchAnswer(mac, 4), false},
        {"another kind", query, false},
        {"1024 bytes", searchAnswer(mac, kMaxDatagram), true},
        {"1025 bytes", searchAnswer(mac, kMaxDatagram + 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = answerMac(c.datagram);
        EXPECT_EQ(m.has_value(), c.listed);
        if (m) {
            EXPECT_EQ(*m, mac);
        }
    }
}

// Of the five datagrams only the first and fourth are whole answers. The second has another kind
// byte, the third is 20 bytes long, and the fifth is 2000 bytes. The two whole answers must come
// back in the order they were sent.
TEST(ModuleSearch, AnswersInArrivalOrderStraysSkipped) {
    const MacAddress first{0x00, 0x20, 0x4A, 0x14, 0x01, 0x18};
    const MacAddress second{0x00, 0x20, 0x4A, 0x14, 0x01, 0x17};
    Bytes other = searchAnswer({9, 9, 9, 9, 9, 9});
    other[3] = 0xF5;
    ScriptedModule peer({searchAnswer(first), other, searchAnswer({7, 7, 7, 7, 7, 7}, 20),
                         searchAnswer(second), searchAnswer({8, 8, 8, 8, 8, 8}, 2000)});
    // The 5020 passed here is the TCP port that every entry carries, as the expected entry below
    // shows.
    const auto found = findModules(peer.target(), 5020);
    // The search sends exactly this four-byte query, zero apart from its last byte.
    EXPECT_EQ(peer.received(), (Bytes{0, 0, 0, 0xF6}));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], (ModuleEntry{"00-20-4a-14-01-18", "127.0.0.1", "", "127.0.0.1", 5020}));
    EXPECT_EQ(found[1].mac, "00-20-4a-14-01-17");
}

// The simulator's module: search, a new address, search again, the drive reached there.
class ModuleAddressTest : public ::testing::Test {
protected:
    // The simulator gets a fixed MAC and listens on kernel-chosen TCP and UDP loopback ports. The
    // search target points at the UDP one. The trace counts each received UDP datagram that begins
    // with the bytes the test treats as an address assignment.
    void SetUp() override {
        sim::Options o;
        o.mac = {0x00, 0x20, 0x4A, 0x14, 0x01, 0x18};
        o.trace = [this](std::string_view l) {
            if (l.starts_with("udp rx 00 00 00 f8"))
                ++assignRequests;
        };
        module = std::make_unique<sim::Simulator>(o);
        ASSERT_TRUE(module->startTcp("127.0.0.1", 0));
        ASSERT_TRUE(module->startUdp("127.0.0.1", 0));
        target.host = "127.0.0.1";
        target.port = module->udpPort();
        target.receiveTimeout = kAnswerTimeout;
    }
    // Passing the simulator's TCP port makes each found entry lead to the drive's TCP endpoint.
    std::vector<ModuleEntry> search() { return findModules(target, module->tcpPort()); }

    std::unique_ptr<sim::Simulator> module;
    SearchTarget target;
    std::atomic<int> assignRequests{0}; // address assignments the module heard
};

TEST_F(ModuleAddressTest, AssignedAddressIsWhereTheModuleIsFound) {
    auto found = search();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].ip, "127.0.0.1");
    EXPECT_EQ(found[0].mac, "00-20-4a-14-01-18");

    // The MAC is given in uppercase while the module reports it in lowercase, so the match does
    // not depend on case.
    EXPECT_EQ(assignModuleAddress(target, "127.0.0.23", "00-20-4A-14-01-18"),
              AssignResult::Accepted);
    EXPECT_EQ(module->moduleAddress(), "127.0.0.23");
    found = search();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].ip, "127.0.0.23");

    // The drive behind it answers there.
    SerialLink link;
    link.setReplyTimeout(kAnswerTimeout);
    // Connecting through the host and port of the new search result shows that the entry found
    // after the assignment reaches the drive. InitComm returns non-zero on success.
    link.setTcpPeer(found[0].host, found[0].port);
    ASSERT_NE(link.InitComm("TCPIP", 19200, 8, 0, 2.0f, 2048, 2048), 0);
    // Reads one register at 0x0D00 from station 1. The simulator's default model code must come
    // back in word 0.
    std::vector<std::uint8_t> request = rtu::readRequest(1, 0x0D00, 1);
    std::vector<std::uint8_t> reply(rtu::readReplyLength(1));
    EXPECT_EQ(link.CommandSend(request.data(), static_cast<int>(request.size()), reply.data(),
                               static_cast<int>(reply.size())),
              0);
    EXPECT_EQ(rtu::replyWord(reply, 0), sim::kDefaultModelCode);
}

TEST_F(ModuleAddressTest, RefusedOrUnansweredAssignmentsChangeNothing) {
    struct Case {
        const char* ip;
        const char* mac;
        AssignResult result;
        bool sent;
    };
    const Case cases[] = {
        {"10.1.2.3", "00-20-4a-14-01-18", AssignResult::Refused, true},    // not loopback here
        {"127.0.0.24", "00-20-4a-14-01-19", AssignResult::NoAnswer, true}, // another module
        {"127.0.0.24", "00-20-4a-14-01", AssignResult::BadInput, false},
        {"127.0.0.256", "00-20-4a-14-01-18", AssignResult::BadInput, false},
    };
    // Only the refused case waits for a reply. The others either get no answer or send nothing at
    // all, so they use the short silence time-out.
    SearchTarget quiet = target;
    quiet.receiveTimeout = kvdtest::kSilenceTimeout;
    for (const Case& c : cases) {
        // The std::string operand turns the pointer addition into string concatenation.
        SCOPED_TRACE(c.ip + std::string(" ") + c.mac);
        const AssignResult r =
            assignModuleAddress(c.result == AssignResult::Refused ? target : quiet, c.ip, c.mac);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(module->moduleAddress(), "127.0.0.1");
    }
    // The search is heard after everything sent before it: nothing went out for bad texts.
    const auto found = search();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].ip, "127.0.0.1");
    // Only the two cases marked as sent reached the module. The bad-text cases never left the
    // program.
    EXPECT_EQ(assignRequests, 2);
}
