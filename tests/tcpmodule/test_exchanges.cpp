// The bytes on the wire and the result codes, against a raw TCP drive scripted per test.
#include "KilnetSupport.h"
#include "core/ConnectionTable.h"

#include <gtest/gtest.h>

using namespace kilnet;
using namespace kiltest;

namespace {

// A silent or broken drive is given a short reply time-out: the test asserts what happened,
// not how long it took.
constexpr int kShortTimeout = 300;
// The long reply time-out as a plain number of milliseconds, the same unit as kShortTimeout,
// because it is written into RW_TIMEOUT of the scratch configuration.
const int kLongTimeout = static_cast<int>(kvdtest::kAnswerTimeout.count());

// Drive 1 on a raw peer, the table pointed at it.
struct Wire {
    // Members are built in declaration order, so the scratch configuration, and with it
    // KVD_INVIF_INI, is in place before the drive listens and before the table exists.
    ScratchConfig cfg;
    RawDrive drive;
    // A hand-driven clock: the table reads it through the lambda below, and tests move it forward
    // to step past lease times without sleeping.
    std::uint32_t now = 1000;
    ConnectionTable table{[this] { return now; }};

    Wire(RawDrive::Script script, int rwTimeout = kLongTimeout)
        : cfg(configText(rwTimeout, {{1, driveHost(1)}})), drive(driveHost(1), std::move(script)) {
        // The drive binds port 0, so the kernel chooses a free port; the table only reaches the
        // drive once it is told that port.
        table.setDrivePort(drive.port());
    }

    // Builds a record for drive 1 and returns the table's result code; `value`, when given,
    // receives the record's text even if the read failed.
    int read(long zPara, std::uint8_t type, std::string* value = nullptr, char set = '0') {
        ParamRecord r;
        EXPECT_EQ(buildRecord(r, 1, zPara, static_cast<std::uint8_t>(set), {}, type),
                  result::Success);
        const int rc = table.readParam(&r);
        if (value)
            *value = r.valueText();
        return rc;
    }
    int write(long zPara, const std::string& value, std::uint8_t type) {
        ParamRecord r;
        EXPECT_EQ(buildRecord(r, 1, zPara, '0', value, type), result::Success);
        return table.writeParam(&r);
    }
    // The frames alone, in arrival order, without the connection each came on.
    std::vector<Bytes> sent() const {
        std::vector<Bytes> out;
        for (const auto& r : drive.requests())
            out.push_back(r.bytes);
        return out;
    }
};

// Answers every read with `data`, every write with an empty success.
RawDrive::Script answering(Bytes data = {0x34, 0x12}) {
    // A set 0x80 bit in byte 0 marks a write, so writes get flags 0x80 and no data, and reads get
    // flags 0 and `data`.
    return [data](const Bytes& req) -> std::optional<RawDrive::Answer> {
        if (req[0] & 0x80)
            return RawDrive::Answer{reply(req, 0x80, {})};
        return RawDrive::Answer{reply(req, 0x00, data)};
    };
}

} // namespace

// With the default data 34 12, the value comes back by type: type 1 as four hex digits, low byte
// first ("1234"), type 2 padded to eight, and type 4 as the raw bytes.
TEST(KilnetWire, ReadRequestsAndValues) {
    const struct {
        long zPara;
        char set;
        std::uint8_t type;
        Bytes request;
        std::string value;
    } cases[] = {
        {0x991, '0', 1, {0x00, 0x04, 0x00, 0x00, 0xDF, 0x03}, "1234"},
        {0xA12, '2', 2, {0x00, 0x04, 0x00, 0x02, 0xF4, 0x03}, "00001234"},
        {0x011, '0', 4, {0x00, 0x04, 0x00, 0x00, 0x0B, 0x00}, "4\x12"},
    };
    // One Wire for every case, so all the reads share one drive and one connection.
    Wire w(answering());
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(w.read(c.zPara, c.type, &value, c.set), result::Success);
        EXPECT_EQ(w.sent().back(), c.request) << std::hex << c.zPara;
        EXPECT_EQ(value, c.value) << std::hex << c.zPara;
    }
    EXPECT_EQ(w.drive.connections(), 1) << "the connection stays open between exchanges";
}

// Byte 1 counts the bytes after the first two: 4 header bytes plus the data, so 0x06 for a
// two-byte value and 0x08 for type 2's four bytes.
TEST(KilnetWire, WriteFrames) {
    const struct {
        long zPara;
        std::string value;
        std::uint8_t type;
        Bytes frame;
    } cases[] = {
        {0x123, "1F4", 1, {0x80, 0x06, 0x00, 0x00, 0x7B, 0x00, 0xF4, 0x01}},
        {0x123, "12345678", 2, {0x80, 0x08, 0x00, 0x00, 0x7B, 0x00, 0x78, 0x56, 0x34, 0x12}},
        {0x100, "ab", 4, {0x80, 0x06, 0x00, 0x00, 0x64, 0x00, 'a', 'b'}},
        {0xFFF, "FFFF", 1, {0x80, 0x06, 0x00, 0x00, 0xFF, 0x0F, 0x01, 0x00}},
        {0xFFF, "1", 4, {0x80, 0x06, 0x00, 0x00, 0xFF, 0x0F, 0x00, 0x00}},
    };
    Wire w(answering());
    for (const auto& c : cases) {
        EXPECT_EQ(w.write(c.zPara, c.value, c.type), result::Success) << c.value;
        EXPECT_EQ(w.sent().back(), c.frame) << c.value;
    }
}

// Each call here is refused while the record or the arguments are still being checked, so the
// drive never sees a connection or a frame.
TEST(KilnetWire, RefusedBeforeAnyTraffic) {
    Wire w(answering());
    ParamRecord r;
    ASSERT_EQ(buildRecord(r, 1, 0x100, '0', "", 4), result::Success);
    EXPECT_EQ(w.table.writeParam(&r), result::InvalidRecord) << "a text type without text";
    EXPECT_EQ(w.table.readParam(nullptr), result::NoRecord);
    EXPECT_EQ(w.table.writeParam(nullptr), result::NoRecord);
    std::int16_t code = 0;
    EXPECT_EQ(w.table.readErrorRegister(1 + 64, nullptr), result::NoErrorPlace);
    EXPECT_EQ(w.table.readErrorRegister(192 + 64, &code), result::NoRecord);
    EXPECT_EQ(w.drive.connections(), 0);
    EXPECT_TRUE(w.drive.requests().empty());
}

// The error reply sets flag 0x40 and carries code 5 in its data bytes; the read fails, and slot 1
// keeps that code.
TEST(KilnetWire, ErrorReplyAndTheErrorRegister) {
    // Parameter 11 (the error register) answers 7; every other read gets error code 5.
    Wire w([](const Bytes& req) -> std::optional<RawDrive::Answer> {
        if (req[4] == 11)
            return RawDrive::Answer{reply(req, 0x00, {0x07, 0x00})};
        return RawDrive::Answer{{0x40, 0x06, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00}};
    });
    std::string value = "untouched";
    EXPECT_EQ(w.read(0x200, 1, &value), result::CommFailure);
    EXPECT_EQ(w.table.slotErrorCode(1), 5);

    // This call still sends a read of parameter 0x0B, which the drive answers with 7, but it
    // reports the stored 5; the 7 is handed back by the next call.
    std::int16_t code = 0;
    EXPECT_EQ(w.table.readErrorRegister(1 + 64, &code), result::Success);
    EXPECT_EQ(code, 5) << "hands back the code of the error reply";
    EXPECT_EQ(w.sent().back(), (Bytes{0x00, 0x04, 0x00, 0x00, 0x0B, 0x00}));
    EXPECT_EQ(w.table.readErrorRegister(1 + 64, &code), result::Success);
    EXPECT_EQ(code, 7) << "then the register's value read the time before";
    EXPECT_EQ(w.read(0x011, 3), result::Success);
    EXPECT_EQ(w.table.readErrorRegister(1 + 64, &code), result::Success);
    EXPECT_EQ(code, 0) << "any other exchange resets the code";
    EXPECT_EQ(w.drive.connections(), 1) << "an error reply keeps the connection";
}

// Each exchange uses one connection: after a time-out the table reconnects and sends the same
// frame once more, so one read makes connections 1 and 2.
TEST(KilnetWire, SilentDriveGetsTwoRequestsOverTwoConnections) {
    Wire w([](const Bytes&) { return std::nullopt; }, kShortTimeout);
    EXPECT_EQ(w.read(0x100, 1), result::CommFailure);
    // The drive thread records frames on its own schedule, so the test waits for it rather than
    // reading the list as soon as readParam returns.
    ASSERT_TRUE(w.drive.waitRequests(2));
    auto reqs = w.drive.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].connection, 1);
    EXPECT_EQ(reqs[1].connection, 2);
    EXPECT_EQ(reqs[0].bytes, reqs[1].bytes);
    EXPECT_FALSE(w.table.slotConnected(1));

    // A write retries the same way.
    EXPECT_EQ(w.write(0x100, "1", 1), result::CommFailure);
    ASSERT_TRUE(w.drive.waitRequests(4));
    reqs = w.drive.requests();
    ASSERT_EQ(reqs.size(), 4u);
    // The write's two attempts open connections 3 and 4.
    EXPECT_EQ(reqs[3].connection, 4);
}

TEST(KilnetWire, BadRepliesFailWithoutBlocking) {
    // Where the outcome depends on the drive answering in time, it gets the long time-out;
    // the short one only where a late answer and a missing one end alike.
    const struct {
        const char* what;
        bool write;
        RawDrive::Answer answer;
        int requests;    // the drive receives
        int connections; // over
        int rwTimeout;
    } cases[] = {
        {"byte 1 below 4", false, {{0x00, 0x02, 0x00, 0x00, 0x00, 0x01}}, 1, 1, kLongTimeout},
        {"more data announced than arrives",
         false,
         {{0x00, 0x0A, 0, 0, 0, 0x01, 1, 2}},
         1,
         1,
         kLongTimeout},
        {"announced data, then closed",
         false,
         {{0x00, 0x0A, 0, 0, 0, 0x01, 1, 2}, true},
         1,
         1,
         kLongTimeout},
        {"short header then closed: read resends once",
         false,
         {{0x00, 0x06, 0x00}, true},
         2,
         2,
         kShortTimeout},
        {"accepts and closes: read resends once", false, {{}, true}, 2, 2, kShortTimeout},
        {"short header then closed: write does not",
         true,
         {{0x80, 0x04, 0x00}, true},
         1,
         1,
         kLongTimeout},
        {"short header, then silence", false, {{0x00, 0x06, 0x00}}, 2, 2, kShortTimeout},
    };
    for (const auto& c : cases) {
        // `c` is captured by reference, and every request gets the same bad answer; a fresh Wire
        // per case starts the drive's counts at zero.
        Wire w([&c](const Bytes&) { return c.answer; }, c.rwTimeout);
        const int rc = c.write ? w.write(0x100, "1", 1) : w.read(0x100, 1);
        EXPECT_EQ(rc, result::CommFailure) << c.what;
        EXPECT_TRUE(w.drive.waitRequests(static_cast<std::size_t>(c.requests))) << c.what;
        EXPECT_EQ(w.drive.requests().size(), static_cast<std::size_t>(c.requests)) << c.what;
        EXPECT_EQ(w.drive.connections(), c.connections) << c.what;
        EXPECT_FALSE(w.table.slotConnected(1)) << c.what;
    }
}

// 120 data bytes make byte 1 of the reply 4 + 120 = 124, which still fits in one byte; the value
// is cut to its first 100 bytes.
TEST(KilnetWire, LongTextReplyFillsOneHundredBytes) {
    Bytes data(120, 'z');
    data[0] = 'a';
    Wire w(answering(data));
    std::string value;
    EXPECT_EQ(w.read(0x300, 4, &value), result::Success);
    EXPECT_EQ(value, "a" + std::string(99, 'z'));
    // Data 'a','z' read as type 1 gives low byte 0x61 and high byte 0x7A, so "7A61"; a reply not
    // fully consumed before would have been misread here.
    EXPECT_EQ(w.read(0x300, 1, &value), result::Success) << "the stream stays in step";
    EXPECT_EQ(value, "7A61");
}

TEST(KilnetWire, NoDriveAtTheAddress) {
    const struct {
        const char* what;
        std::string entry;
    } cases[] = {
        {"nobody listens", driveHost(9)}, {"missing entry", ""}, {"a name", "drive-one"},
        {"not IPv4", "300.1.2.3"},        {"IPv6", "::1"},
    };
    // Each case sets up its own configuration and table; the ScratchConfig destructor clears
    // KVD_INVIF_INI at the end of each pass.
    for (const auto& c : cases) {
        ScratchConfig cfg(configText(kShortTimeout, {{1, c.entry}}));
        ConnectionTable table;
        table.setDrivePort(1); // nothing on loopback listens on port 1
        ParamRecord r;
        buildRecord(r, 1, 0x100, '0', {}, 1);
        EXPECT_EQ(table.readParam(&r), result::NoConnection) << c.what;
        EXPECT_EQ(r.valueText(), "") << c.what;
        buildRecord(r, 1, 0x100, '0', "1", 1);
        EXPECT_EQ(table.writeParam(&r), result::NoConnection) << c.what;
    }
}

// takeLoadingLease returns 1 when the lease is granted and 0 while it is held. Taken at 1000, it
// is still held at 6000 and at 11000, but free at 11001. The failed take at 6000 did not restart
// the 10,000 ms, and the limit is passed only strictly after it.
TEST(KilnetWire, LoadingLease) {
    Wire w(answering());
    EXPECT_EQ(w.table.takeLoadingLease(1, true), 1);
    w.now += 5000;
    EXPECT_EQ(w.table.takeLoadingLease(1, true), 0);
    EXPECT_EQ(w.table.takeLoadingLease(2, true), 1) << "each drive has its own";
    w.now += 5000; // 10,000 ms
    EXPECT_EQ(w.table.takeLoadingLease(1, true), 0);
    w.now += 1; // 10,001 ms
    EXPECT_EQ(w.table.takeLoadingLease(1, true), 1);

    // Reads of 991 and 994 refresh the lease, others do not.
    for (long refreshing : {0x991L, 0x994L}) {
        // Traced for each pass: the lease is granted at 11001, then refreshed at 20001. At 29001
        // it has been 9000 since the refresh, so it is held, although the first grant was 18000
        // before. At 30002 it is 10001, so it is free.
        w.now += 9000;
        EXPECT_EQ(w.read(0x100, 1), result::Success);
        EXPECT_EQ(w.read(refreshing, 1), result::Success);
        w.now += 9000;
        EXPECT_EQ(w.table.takeLoadingLease(1, true), 0) << std::hex << refreshing;
        w.now += 1001;
        EXPECT_EQ(w.table.takeLoadingLease(1, true), 1) << std::hex << refreshing;
    }
    // With false the lease is released, so the next take is granted at once.
    EXPECT_EQ(w.table.takeLoadingLease(1, false), 1);
    EXPECT_EQ(w.table.takeLoadingLease(1, true), 1) << "released";
    // 0xFFFFFF00 + 0x200 wraps to 0x100, yet only 512 ms have passed, so drive 3's lease is still
    // held.
    w.now = 0xFFFFFF00u; // the tick count wraps
    EXPECT_EQ(w.table.takeLoadingLease(3, true), 1);
    w.now += 0x200;
    EXPECT_EQ(w.table.takeLoadingLease(3, true), 0);
}

// Opens and closes are counted: after two opens, the first close leaves drive 1 connected and the
// second drops it. A third close leaves the count at 0, not -1.
TEST(KilnetWire, OpenAndCloseAreCounted) {
    Wire w(answering());
    EXPECT_EQ(w.table.openConnections("COM1"), result::Success);
    EXPECT_EQ(w.table.openConnections("COM1"), result::Success);
    EXPECT_EQ(w.read(0x100, 1), result::Success);
    w.table.closeConnections();
    EXPECT_TRUE(w.table.slotConnected(1));
    w.table.closeConnections();
    EXPECT_FALSE(w.table.slotConnected(1));
    w.table.closeConnections(); // below zero: nothing
    EXPECT_EQ(w.table.openCount(), 0);
    EXPECT_EQ(w.read(0x100, 1), result::Success) << "the next exchange connects again";
    EXPECT_EQ(w.drive.connections(), 2);
}

TEST(KilnetWire, OneDriveNeverInterleavesTwoDrivesRunInParallel) {
    // Four times the long time-out, so the deliberate waits inside the drive scripts cannot end a
    // read by time-out.
    ScratchConfig cfg(configText(4 * kLongTimeout, {{1, driveHost(1)}, {2, driveHost(2)}}));
    // Each read of drive 1 is answered with its own parameter number, a little late, so a
    // reply taken by the wrong exchange shows as a wrong value. Drive 1 answers its first
    // request only once drive 2 has received one: the two drives must be in flight at once.
    std::atomic<bool> drive2Asked{false};
    std::mutex m;
    std::condition_variable cv;
    std::atomic<int> answered1{0};
    // Only the first request waits for drive 2; the 2 ms delay on every answer widens the window
    // in which two exchanges could overlap on one connection.
    RawDrive d1(driveHost(1), [&](const Bytes& req) -> std::optional<RawDrive::Answer> {
        if (answered1.fetch_add(1) == 0) {
            std::unique_lock lock(m);
            cv.wait_for(lock, kvdtest::kAnswerTimeout, [&] { return drive2Asked.load(); });
        }
        return RawDrive::Answer{reply(req, 0x00, {req[4], req[5]}), false, 2ms};
    });
    // Drive 2 listens on drive 1's port because the table has one drive port for every address;
    // the two differ only by loopback host.
    RawDrive d2(
        driveHost(2),
        [&](const Bytes& req) -> std::optional<RawDrive::Answer> {
            {
                std::lock_guard lock(m);
                drive2Asked = true;
            }
            cv.notify_all();
            return RawDrive::Answer{reply(req, 0x00, {req[4], req[5]})};
        },
        d1.port());
    ConnectionTable table;
    table.setDrivePort(d1.port());

    std::atomic<int> wrong{0};
    const auto reader = [&](int address, long zPara, int times) {
        for (int i = 0; i < times; ++i) {
            ParamRecord r;
            buildRecord(r, address, zPara, '0', {}, 1);
            char expect[8];
            std::snprintf(expect, sizeof expect, "%04X", static_cast<unsigned>(parameterNumber(r)));
            if (table.readParam(&r) != result::Success || r.valueText() != expect)
                ++wrong;
        }
    };
    std::thread a(reader, 1, 0x101, 1);
    // Drive 1 must have its request before drive 2's reader starts, so the two reads of different
    // drives are in flight together.
    ASSERT_TRUE(d1.waitRequests(1));
    std::thread b(reader, 2, 0x202, 1);
    b.join();
    a.join();
    EXPECT_TRUE(drive2Asked);
    // A single count shows drive 1 received exactly one request in this phase: no resend after a
    // time-out.
    EXPECT_EQ(answered1.load(), 1);

    // Four threads read drive 1 fifteen times each over its one connection; an answer taken by the
    // wrong exchange shows as a value other than its own parameter number.
    std::vector<std::thread> many;
    for (int k = 0; k < 4; ++k)
        many.emplace_back(reader, 1, 0x110 + k, 15);
    for (auto& t : many)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(d1.connections(), 1);
}
