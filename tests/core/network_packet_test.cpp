// Encrypted link packets through the stand-in encryption library. The library probe and
// the packet counter are process-wide, so every test here relies on running in a process
// of its own (CTest runs each test case alone).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "core/broadcastable.h"
#include "core/network_packet.h"
#include "platform/archive.h"
#include "platform/install_folder.h"
#include "platform/library.h"
#include "core/alert_queue.h"
#include "tests/support/alert_texts.h"

namespace {

class CPacketRecord : public CBroadcastable {
    KV_DECLARE_SERIAL(CPacketRecord)

public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << m_text;
        else
            ar >> m_text;
    }
    std::string m_text;
};
KV_IMPLEMENT_SERIAL(CPacketRecord, CBroadcastable, 1)

struct SPacket {
    uint32_t cipherSize;
    uint32_t plainSize;
    std::vector<uint8_t> cipher;
};

class NetworkPacketTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(KV_SOCKETE_FIXTURE, GetInstallationFolder() + "SocketE.so",
                                   std::filesystem::copy_options::overwrite_existing);
        DrainAlertQueue();
    }

    // Stores one record; the counter it was given.
    static double Send(CArchive& ar, const std::string& text, const std::string& key = "link-key") {
        CPacketRecord record;
        record.m_text = text;
        CBroadcastable* object = &record;
        return WrapNetworkPacket(ar, object, key);
    }

    // Splits stored bytes into packets.
    static std::vector<SPacket> Split(const std::vector<uint8_t>& bytes) {
        std::vector<SPacket> packets;
        CArchive ar(bytes);
        while (ar.BytesLeft() > 0) {
            SPacket p;
            ar >> p.cipherSize >> p.plainSize;
            p.cipher.resize(p.cipherSize);
            ar.Read(p.cipher.data(), p.cipherSize);
            packets.push_back(std::move(p));
        }
        return packets;
    }

    static std::vector<uint8_t> Decrypt(SPacket packet, const std::string& key) {
        auto library = CNamedLibrary::Load("SocketE.dll");
        auto decrypt = library->Function<SocketEDecrypt>("De");
        EXPECT_NE(
            decrypt(packet.cipher.data(), packet.cipherSize, key.data(), static_cast<uint32_t>(key.size())),
            0);
        packet.cipher.resize(packet.plainSize);
        return packet.cipher;
    }

    static void ExpectInvalidFile(const std::function<void()>& action) {
        try {
            action();
            ADD_FAILURE() << "no exception";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::invalidFile);
            EXPECT_EQ(e.m_lOsError, -1);
        }
    }
};

double ReadDouble(const std::vector<uint8_t>& bytes, size_t at) {
    double value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

TEST_F(NetworkPacketTest, CountersFramePayloadsAndTheNoticeIsQueuedOnce) {
    CArchive store;
    EXPECT_EQ(Send(store, "first"), 1);
    EXPECT_EQ(Send(store, "second"), 2);
    const std::vector<uint8_t> bytes = store.Bytes();

    const auto packets = Split(bytes);
    ASSERT_EQ(packets.size(), 2u);
    const auto firstPlain = Decrypt(packets[0], "link-key");
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(packets[i].cipherSize, packets[i].plainSize + 16);
        const auto plain = Decrypt(packets[i], "link-key");
        EXPECT_EQ(ReadDouble(plain, 0), double(i + 1));
        EXPECT_EQ(ReadDouble(plain, plain.size() - 8), double(i + 1));
        // The markers and the class record follow the leading counter.
        EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 8, plain.begin() + 24),
                  std::vector<uint8_t>(firstPlain.begin() + 8, firstPlain.begin() + 24));
        EXPECT_EQ(std::string(plain.begin() + 28, plain.begin() + 41), "CPacketRecord");
    }

    CArchive load(bytes);
    for (double expected : {1.0, 2.0}) {
        CBroadcastable* received = nullptr;
        EXPECT_EQ(WrapNetworkPacket(load, received, "link-key"), expected);
        auto* record = dynamic_cast<CPacketRecord*>(received);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_text, expected == 1 ? "first" : "second");
        delete received;
    }
    const auto alerts = DrainAlertQueue();
    ASSERT_EQ(AlertTexts(alerts), std::vector<std::string>{"Encrypting network data"});
    EXPECT_EQ(alerts[0].flag, 0);
}

TEST_F(NetworkPacketTest, HeadersOutOfRangeAreRefusedBeforeTheCipherIsRead) {
    struct SCase {
        uint32_t cipherSize;
        uint32_t plainSize;
    };
    const SCase cases[] = {
        {0, 0},             // nothing to decrypt
        {1048577, 1048561}, // above 1 MiB
        {40, 41},           // smaller than the plain size
        {100, 10},          // more than the plain size plus the library's overhead plus 1
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.cipherSize);
        CArchive header;
        header << c.cipherSize << c.plainSize << uint32_t{0xDEADBEEF};
        CArchive load(header.TakeBytes());
        CBroadcastable* received = nullptr;
        ExpectInvalidFile([&] { WrapNetworkPacket(load, received, "link-key"); });
        EXPECT_EQ(received, nullptr);
        EXPECT_EQ(load.BytesLeft(), 4u);
    }
    EXPECT_EQ(AlertTexts(DrainAlertQueue()), std::vector<std::string>{"Encrypting network data"});
}

TEST_F(NetworkPacketTest, AWrongKeyPostsInvalidPacketOnceAndThrows) {
    CArchive store;
    Send(store, "secret", "alpha");
    DrainAlertQueue();
    CArchive load(store.TakeBytes());
    CBroadcastable* received = nullptr;
    ExpectInvalidFile([&] { WrapNetworkPacket(load, received, "beta"); });
    EXPECT_EQ(received, nullptr);
    const auto alerts = DrainAlertQueue();
    EXPECT_EQ(AlertTexts(alerts), std::vector<std::string>{"Invalid network packet"});
}

TEST_F(NetworkPacketTest, AFailedDecryptionLeavesTheStreamInStep) {
    CArchive store;
    Send(store, "lost");
    Send(store, "kept");
    std::vector<uint8_t> bytes = store.TakeBytes();
    const auto packets = Split(bytes);
    bytes[8 + packets[0].cipherSize - 1] ^= 0xFF; // the trailer the library checks
    DrainAlertQueue();

    CArchive load(std::move(bytes));
    CBroadcastable* received = nullptr;
    EXPECT_EQ(WrapNetworkPacket(load, received, "link-key"), 0);
    EXPECT_EQ(received, nullptr);
    EXPECT_EQ(WrapNetworkPacket(load, received, "link-key"), 2);
    ASSERT_NE(dynamic_cast<CPacketRecord*>(received), nullptr);
    EXPECT_EQ(static_cast<CPacketRecord*>(received)->m_text, "kept");
    delete received;
    EXPECT_EQ(AlertTexts(DrainAlertQueue()), std::vector<std::string>{"Failed to decrypt packet"});
}

TEST_F(NetworkPacketTest, RefusedEncryptionWritesNothing) {
    const std::string large(600 * 1024, 'x'); // the library cannot encrypt it
    const std::string huge(1536 * 1024, 'y'); // no receiver would take it
    struct SCase {
        const std::string* text;
        const char* key;
    };
    const std::string small = "small";
    const SCase cases[] = {{&small, "refuse-en"}, {&large, "link-key"}, {&huge, "link-key"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text->size());
        DrainAlertQueue();
        CArchive store;
        EXPECT_EQ(Send(store, *c.text, c.key), 0);
        EXPECT_TRUE(store.Bytes().empty());
        auto texts = AlertTexts(DrainAlertQueue());
        std::erase(texts, "Encrypting network data"); // the first packet's probe
        EXPECT_EQ(texts, std::vector<std::string>{"Failed to send packet, encryption failed"});
    }
    // The counter moved on all the same: every packet keeps a value of its own.
    CArchive store;
    EXPECT_EQ(Send(store, "next"), 4);
}

TEST_F(NetworkPacketTest, ConcurrentSendersEachGetTheirOwnCounter) {
    constexpr int kThreads = 4;
    constexpr int kPackets = 50;
    std::vector<std::vector<double>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < kPackets; ++i) {
                CArchive store;
                seen[t].push_back(Send(store, "p"));
            }
        });
    for (auto& thread : threads)
        thread.join();
    std::set<double> all;
    for (const auto& list : seen)
        all.insert(list.begin(), list.end());
    ASSERT_EQ(all.size(), size_t(kThreads * kPackets));
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), kThreads * kPackets);
    EXPECT_EQ(AlertTexts(DrainAlertQueue()), std::vector<std::string>{"Encrypting network data"});
}

} // namespace
