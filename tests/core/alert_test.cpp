// Alerts: assembly with the thread's prefix, the pending-duplicate rule, the alert
// classes' archive forms and what a received batch queues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/alert.h"
#include "core/alert_data.h"
#include "core/clock.h"
#include "core/network_packet.h"
#include "core/object_clone.h"
#include "document/connection.h"
#include "platform/archive.h"
#include "platform/install_folder.h"
#include "platform/profile.h"
#include "core/alert_queue.h"
#include "tests/support/alert_texts.h"

namespace {

// Takes ints so that numbers and character literals can stand in one list; each is cut to its low
// 8 bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

// Adds the characters alone, with no length and no terminator. The caller writes the length byte
// first.
void Append(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The archive itself encodes the number, so the expected bytes check a double's place and value
// and not its encoding.
void AppendDouble(std::vector<uint8_t>& out, double value) {
    CArchive ar;
    ar << value;
    out.insert(out.end(), ar.Bytes().begin(), ar.Bytes().end());
}

class AlertTest : public testing::Test {
protected:
    // The queue is shared by the whole process; entries left by an earlier test would upset the
    // counts and could swallow a post as a duplicate.
    void SetUp() override { DrainAlertQueue(); }
};

TEST_F(AlertTest, PrefixTimeAndThePendingDuplicateRule) {
    const double before = GetClockTime();
    PostAlert("Device lost");
    PostAlert("Device lost");
    auto entries = DrainAlertQueue();
    ASSERT_EQ(AlertTexts(entries), std::vector<std::string>{"Device lost"});
    EXPECT_EQ(entries[0].flag, 1);
    EXPECT_GE(entries[0].time, before);
    EXPECT_LE(entries[0].time, GetClockTime());
    PostAlert("Device lost"); // after a drain it shows again
    EXPECT_EQ(DrainAlertQueue().size(), 1u);

    // The prefix belongs to the thread that sets it. "Plain" shows that clearing works, and "Main"
    // that the other thread's prefix did not leak here. The join fixes the order of the three
    // entries.
    std::thread([] {
        SetThreadErrorPrefix("Channel Error Timing = 1.00, Offset = 0.00: ");
        PostAlert("Timeout");
        ClearThreadErrorPrefix();
        PostAlert("Plain");
    }).join();
    PostAlert("Main"); // this thread never had a prefix
    EXPECT_EQ(GetThreadErrorPrefix(), "");
    EXPECT_EQ(
        AlertTexts(DrainAlertQueue()),
        (std::vector<std::string>{"Channel Error Timing = 1.00, Offset = 0.00: Timeout", "Plain", "Main"}));
}

// Nothing drains while the threads run, so the second post of each pair finds the first still
// waiting. The thread's prefix keeps equal numbers apart: 8 threads with 200 texts each leave 1600
// entries, all distinct.
TEST_F(AlertTest, AlertsFromManyThreadsAllArriveOnce) {
    constexpr int kThreads = 8;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            SetThreadErrorPrefix("T" + std::to_string(t) + ": ");
            for (int i = 0; i < kEach; ++i) {
                PostAlert("alert " + std::to_string(i));
                PostAlert("alert " + std::to_string(i)); // still waiting: dropped
            }
        });
    for (auto& thread : threads)
        thread.join();
    const auto texts = AlertTexts(DrainAlertQueue());
    const std::set<std::string> distinct(texts.begin(), texts.end());
    EXPECT_EQ(texts.size(), size_t(kThreads * kEach));
    EXPECT_EQ(distinct.size(), texts.size());
    EXPECT_TRUE(distinct.contains("T0: alert 0"));
    EXPECT_TRUE(distinct.contains("T7: alert 199"));
}

TEST_F(AlertTest, AlertArchiveFormAndArrival) {
    CAlert alert;
    alert.Set("Pump off", 1700000000.5, 1);
    CArchive store;
    alert.Serialize(store);
    // The 8 is the length of "Pump off". The time follows the text, and the flag is not stored at
    // all.
    std::vector<uint8_t> expected = Bytes({1, 0, 0, 0, 8});
    Append(expected, "Pump off");
    AppendDouble(expected, 1700000000.5);
    EXPECT_EQ(store.Bytes(), expected);

    CAlert loaded;
    // The flag starts at 5 so that the 0 found after loading proves that loading resets it.
    loaded.Set("", 0, 5);
    CArchive load(store.TakeBytes());
    loaded.Serialize(load);
    EXPECT_EQ(loaded.GetAlertText(), "Pump off");
    EXPECT_EQ(loaded.GetTime(), 1700000000.5);
    EXPECT_EQ(loaded.GetFlag(), 0);
    EXPECT_EQ(loaded.ShouldSend(), 0);

    // Without a connection the text is queued unchanged, with no connection name added.
    loaded.ApplyReceived(nullptr);
    const auto entries = DrainAlertQueue();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Pump off");
    EXPECT_EQ(entries[0].time, 1700000000.5);
    EXPECT_EQ(entries[0].flag, 0);
}

TEST_F(AlertTest, AlertDataArchiveFormKeepsFlagsTextsTimesOrder) {
    CAlertData batch;
    batch.Add("A", 1.0, 1);
    batch.Add("Bc", 2.0, 0);
    CArchive store;
    batch.Serialize(store);
    // After the first four bytes come three arrays, each led by a 16-bit count of 2: the flags as
    // 32-bit values 1 and 0, the texts with a length byte each, then the times, whose doubles are
    // appended below.
    std::vector<uint8_t> expected =
        Bytes({1, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 'A', 2, 'B', 'c', 2, 0});
    AppendDouble(expected, 1.0);
    AppendDouble(expected, 2.0);
    EXPECT_EQ(store.Bytes(), expected);

    // Through the class record, as a link carries it.
    CObject* copy = nullptr;
    ASSERT_EQ(CloneObject(&batch, copy), 1);
    // CloneObject hands back a raw pointer that the test must free, so it is owned before the
    // checks that can leave early.
    std::unique_ptr<CObject> owned(copy);
    auto* loaded = dynamic_cast<CAlertData*>(copy);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetTexts(), (std::vector<std::string>{"A", "Bc"}));
    EXPECT_EQ(loaded->GetTimes(), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(loaded->GetFlags(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(loaded->ShouldSend(), 0);

    // A forged count runs out of bytes rather than memory.
    CArchive forged(Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0}));
    // In the forged bytes the count 0xFFFF says that a 32-bit count follows, here 0x7FFFFFFF
    // flags, yet there are bytes for only one. Loading must throw when the bytes end, without
    // first making room for them all.
    CAlertData victim;
    EXPECT_THROW(victim.Serialize(forged), CArchiveException);
}

// A socket stand-in that hands out its bytes a few at a time.
class CTrickleStream : public CArchiveStream {
public:
    explicit CTrickleStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    size_t Read(void* buf, size_t max) override {
        // At most 3 bytes a call, so a 4-byte value takes at least two reads. m_pos never passes
        // the size, so the subtraction cannot wrap, and at the end the answer is 0.
        const size_t n = std::min({max, size_t(3), m_bytes.size() - m_pos});
        std::memcpy(buf, m_bytes.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    void Write(const void*, size_t) override {}

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

TEST_F(AlertTest, APlainPacketFromAStreamWithAForgedCountIsRefused) {
    // A CAlertData packet that announces 2^31 texts but carries one.
    std::vector<uint8_t> bytes = Bytes({1, 0, 10, 0});
    // The 10 written before it is the length of this class name.
    Append(bytes, "CAlertData");
    // Zero flags come first, then 0xFFFF and the 32-bit count 0x80000000, which is 2^31, then the
    // single text "x".
    const auto body = Bytes({1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0x80, 1, 'x'});
    bytes.insert(bytes.end(), body.begin(), body.end());
    CTrickleStream stream(std::move(bytes));
    CArchive load(stream, CArchive::load);
    CBroadcastable* received = nullptr;
    try {
        WrapNetworkPacket(load, received, "");
        ADD_FAILURE() << "no exception";
    } catch (const CFileException& e) {
        // The caller sees a file exception here, unlike the archive exception that Serialize
        // throws when called directly above.
        EXPECT_EQ(e.m_cause, CFileException::invalidFile);
    }
    // A refused packet leaves the pointer null, so the caller has nothing to free.
    EXPECT_EQ(received, nullptr);
}

TEST_F(AlertTest, AReceivedBatchNamesItsConnectionAndIsNotSentOn) {
    PostAlert("Device lost"); // waiting already: the batch skips the duplicate test
    CConnection lab;
    lab.SetName("Lab2");
    CAlertData batch;
    batch.Add("Device lost", 5.0, 1);
    batch.Add("Device lost", 6.0, 1);
    batch.ApplyReceived(&lab);
    const auto entries = DrainAlertQueue();
    EXPECT_EQ(AlertTexts(entries), (std::vector<std::string>{"Device lost", "Device lost - Connection: Lab2",
                                                        "Device lost - Connection: Lab2"}));
    EXPECT_EQ(entries[2].time, 6.0);

    // Only the local alert goes out; the two that came from Lab2 are left out, so a batch is not
    // passed on again. When nothing remains, as with entries[1] alone, the answer is null and not
    // an empty batch.
    const auto outgoing = CAlertData::FromDrainedAlerts(entries);
    ASSERT_NE(outgoing, nullptr);
    EXPECT_EQ(outgoing->GetTexts(), std::vector<std::string>{"Device lost"});
    EXPECT_EQ(CAlertData::FromDrainedAlerts({entries[1]}), nullptr);
}

TEST_F(AlertTest, StoreDirectoryRules) {
    EXPECT_EQ(GetAlertStoreDirectory(), ""); // until the first reset
    const std::string install = GetInstallationFolder();
    ResetAlertLog();
    EXPECT_EQ(GetAlertStoreDirectory(), install + "data");
    struct SCase {
        const char* setting;
        std::string expected;
    };
    // A relative folder is placed under the installation folder, while a drive, a server path or a
    // leading slash is kept as absolute. Outer spaces and a closing slash of either kind are
    // dropped: "  logs/ " becomes "logs".
    const SCase cases[] = {
        {"logs", install + "logs"}, {"logs\\", install + "logs"},       {"  logs/ ", install + "logs"},
        {"C:\\data\\", "C:\\data"}, {"\\\\server\\x", "\\\\server\\x"}, {"/var/kv/", "/var/kv"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.setting);
        WriteProfileString("Settings", "StoreDirectory", c.setting);
        LoadAlertStoreDirectory();
        EXPECT_EQ(GetAlertStoreDirectory(), c.expected);
    }
}

} // namespace
