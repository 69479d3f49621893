// Raw data batches: their archive form (the plug-in contract) and their store steps.
#include "channels/data_store.h"
#include "channels/raw_data.h"
#include "devices/data_acquire.h"
#include "devices/device.h"
#include "tests/channels/record_fixture.h"

namespace {

// One numeric entry (2, 3, 4) = 2.0 of device 5 at time 1.5, as AddValue makes it.
const char* const kBatchOneEntry = R"(
    01 00 00 00  05 00 00 00  00 00 00 00 00 00 F8 3F  01 00 00 00
    01 00 0E 00  43 52 61 77 44 61 74 61 56 61 6C 75 65 73
    03 00 00 00  02 00 00 00  03 00 00 00  04 00 00 00  00 00 00 00 00 00 00 40
    00  00 00 00 00  00)";

// One text entry "ab" for the channel named "T1".
const char* const kBatchNamedText = R"(
    01 00 00 00  05 00 00 00  00 00 00 00 00 00 F8 3F  01 00 00 00
    01 00 0E 00  43 52 61 77 44 61 74 61 56 61 6C 75 65 73
    03 00 00 00  02 00 00 00  03 00 00 00  04 00 00 00  00 00 00 00 00 00 00 00
    02 61 62  01 00 00 00  02 54 31)";

// The same numeric entry written by a plug-in at entry version 2 (no channel name).
const char* const kBatchEntryVersion2 = R"(
    01 00 00 00  05 00 00 00  00 00 00 00 00 00 F8 3F  01 00 00 00
    01 00 0E 00  43 52 61 77 44 61 74 61 56 61 6C 75 65 73
    02 00 00 00  02 00 00 00  03 00 00 00  04 00 00 00  00 00 00 00 00 00 00 40
    00  00 00 00 00)";

// Entry version 1: the four fields only.
const char* const kBatchEntryVersion1 = R"(
    01 00 00 00  05 00 00 00  00 00 00 00 00 00 F8 3F  01 00 00 00
    01 00 0E 00  43 52 61 77 44 61 74 61 56 61 6C 75 65 73
    01 00 00 00  02 00 00 00  03 00 00 00  04 00 00 00  00 00 00 00 00 00 00 40)";

struct SEntry {
    uint32_t deviceNumber = 0;
    int32_t ioType = 0;
    uint32_t channel = 0;
    std::string name;
    double value = 0;
    std::string text;
    uint32_t isText = 0;
};

SEntry EntryAt(const CRawData& batch, int index) {
    SEntry e;
    EXPECT_TRUE(
        batch.GetValue(index, e.deviceNumber, e.ioType, e.channel, e.name, e.value, e.text, e.isText));
    return e;
}

TEST(RawDataArchive, BatchOfOneEntryMatchesTheContractBytes) {
    CRawData batch;
    batch.SetDeviceId(5);
    batch.SetTime(1.5);
    batch.AddValue(2, 3, 4, 2.0);
    EXPECT_EQ(StoredBytes(batch), Hex(kBatchOneEntry));

    CRawData loaded;
    LoadBytes(loaded, Hex(kBatchOneEntry));
    EXPECT_EQ(loaded.GetDeviceId(), 5);
    EXPECT_EQ(loaded.GetTime(), 1.5);
    ASSERT_EQ(loaded.GetEntryCount(), 1);
    const SEntry e = EntryAt(loaded, 0);
    EXPECT_EQ(e.deviceNumber, 2u);
    EXPECT_EQ(e.ioType, 3);
    EXPECT_EQ(e.channel, 4u);
    EXPECT_EQ(e.value, 2.0);
    EXPECT_EQ(e.isText, 0u);
    EXPECT_EQ(StoredBytes(loaded), Hex(kBatchOneEntry));
}

TEST(RawDataArchive, TextEntryWithChannelNameRoundTrips) {
    CRawData loaded;
    LoadBytes(loaded, Hex(kBatchNamedText));
    const SEntry e = EntryAt(loaded, 0);
    EXPECT_EQ(e.text, "ab");
    EXPECT_EQ(e.isText, 1u);
    EXPECT_EQ(e.name, "T1");
    EXPECT_EQ(StoredBytes(loaded), Hex(kBatchNamedText));
}

TEST(RawDataArchive, OlderEntryVersionsLoadWithoutTheLaterFields) {
    for (const char* fixture : {kBatchEntryVersion2, kBatchEntryVersion1}) {
        CRawData loaded;
        loaded.AddString(9, 9, 9, "stale"); // loading replaces what was there
        LoadBytes(loaded, Hex(fixture));
        ASSERT_EQ(loaded.GetEntryCount(), 1);
        const SEntry e = EntryAt(loaded, 0);
        EXPECT_EQ(e.value, 2.0);
        EXPECT_EQ(e.name, "");
        EXPECT_EQ(e.text, "");
        EXPECT_EQ(e.isText, 0u);
        // Stored again, it is the current form of the same entry.
        EXPECT_EQ(StoredBytes(loaded), Hex(kBatchOneEntry));
    }
}

TEST(RawDataArchive, BadBatchesAreRefusedAsInvalidFiles) {
    std::vector<uint8_t> hugeCount = Hex(kBatchOneEntry);
    hugeCount[16] = hugeCount[17] = hugeCount[18] = hugeCount[19] = 0xFF;
    std::vector<uint8_t> wrongClass = Hex(R"(
        01 00 00 00  05 00 00 00  00 00 00 00 00 00 F8 3F  01 00 00 00
        01 00 0B 00  43 53 74 72 65 61 6D 44 61 74 61)"); // "CStreamData"
    wrongClass.resize(wrongClass.size() + 64, 0);
    std::vector<uint8_t> truncated = Hex(kBatchOneEntry);
    truncated.resize(truncated.size() - 3);

    for (const auto& bytes : {hugeCount, wrongClass, truncated}) {
        CRawData batch;
        EXPECT_TRUE(RefusedAsInvalidFile(batch, bytes));
        EXPECT_EQ(batch.GetEntryCount(), 0); // never half a batch
    }
}

TEST(RawDataArchive, GetValueOutsideTheEntriesLeavesOutputsAlone) {
    CRawData batch;
    batch.AddString(1, 2, 3, "x");
    SEntry e;
    e.value = 7;
    EXPECT_FALSE(batch.GetValue(-1, e.deviceNumber, e.ioType, e.channel, e.name, e.value, e.text, e.isText));
    EXPECT_FALSE(batch.GetValue(1, e.deviceNumber, e.ioType, e.channel, e.name, e.value, e.text, e.isText));
    EXPECT_EQ(e.value, 7);
    EXPECT_EQ(EntryAt(batch, 0).text, "x");
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_CAN_COUNT_ALLOCATIONS 1
#endif
#endif

#ifdef KV_CAN_COUNT_ALLOCATIONS
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
thread_local bool t_counting = false;
thread_local int t_allocations = 0;
#endif

// A batch read from a plug-in's bytes and freed at every reading: once warm, the reading
// takes no memory from the heap (the batch, its entry and its entry array are reused).
TEST(RawDataArchive, WarmBatchFromBytesAllocatesNothing) {
#ifndef KV_CAN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocations are counted through the address sanitizer's hooks";
#else
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(
        [](const volatile void*, size_t) {
            if (t_counting) ++t_allocations;
        },
        [](const volatile void*) {}) != 0;
    if (!installed) GTEST_SKIP() << "the sanitizer did not take the hooks";
    CRawData made;
    made.SetDeviceId(5);
    made.AddValue(2, 3, 4, 2.0);
    CArchive written;
    written.WriteObject(&made);
    const std::vector<uint8_t> bytes = written.TakeBytes();
    CArchive ar(nullptr, 0);
    const auto read = [&] {
        ar.Restart(bytes.data(), bytes.size());
        std::unique_ptr<CObject> batch = ar.ReadNewObject(KV_RUNTIME_CLASS(CRawData));
        ASSERT_TRUE(batch);
        EXPECT_EQ(static_cast<CRawData&>(*batch).GetEntryCount(), 1);
    };
    read();
    t_allocations = 0;
    t_counting = true;
    for (int i = 0; i < 3; ++i)
        read();
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
#endif
}

class RawDataStoreTest : public RecordFixture {
protected:
    // Hands a batch of device 5 at time `time` to the store and drains it.
    static void Deliver(double time, const std::function<void(CRawData&)>& fill) {
        auto batch = std::make_unique<CRawData>();
        batch->SetDeviceId(5);
        batch->SetTime(time);
        fill(*batch);
        StoreDataStore(batch.release(), 1);
    }
};

TEST_F(RawDataStoreTest, ReadingIsConvertedStoredLoggedRawAndBroadcast) {
    SetConversions({{"Double", "Value * 2"}});
    CChannel& channel = AddChannel(*m_local, "A", 5, 4);
    channel.strConversion = "Double";
    Deliver(1.7e9, [](CRawData& b) { b.AddValue(0, 0, 4, 21); });

    double time = 0;
    EXPECT_EQ(NewestNumber(channel, &time), 42);
    EXPECT_EQ(time, 1.7e9);
    EXPECT_EQ(m_unconverted, (std::vector<std::pair<std::string, double>>{{"A", 21}}));
    auto sent = Sent<CRawData>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(EntryAt(*sent[0], 0).value, 42); // the converted reading is broadcast
    EXPECT_EQ(m_defers, std::vector<int>{1});
    EXPECT_EQ(m_flushes, 1);
}

TEST_F(RawDataStoreTest, RawValueIsStoredWhenConversionMustNotApply) {
    SetConversions({{"Double", "Value * 2"}});
    auto device =
        std::make_unique<CDevice>("Dev", 5, std::vector<CDevice::SIOType>{{"In", 0, 0}, {"Out", 1, 0x01}});
    m_doc.GetDataAcquire().GetDeviceList().AddDevice(std::move(device));
    struct SCase {
        const char* conversion;
        int32_t ioType;
        double stored;
    } cases[] = {{"Double", 0, 42}, {"Double", 1, 21}, {"None", 0, 21}, {"", 0, 21}, {"Missing", 0, 21}};
    for (const SCase& c : cases) {
        CChannel& channel = AddChannel(*m_local, "A", 5, 4);
        channel.IOType = c.ioType;
        channel.strConversion = c.conversion;
        Deliver(1.7e9, [&](CRawData& b) { b.AddValue(0, c.ioType, 4, 21); });
        EXPECT_EQ(NewestNumber(channel), c.stored) << c.conversion << " " << c.ioType;
    }
}

TEST_F(RawDataStoreTest, TextReadingPassesAsTextAndByName) {
    CChannel& channel = AddChannel(*m_local, "T1", 0, 0);
    Deliver(1.7e9, [](CRawData& b) { b.AddString(0, 0, 9, "hello"); });
    // Addressed by (5, 0, 0, 9): no such channel, so nothing is stored.
    EXPECT_EQ(channel.History.GetRows(), 0u);

    CRawData named;
    LoadBytes(named, Hex(kBatchNamedText)); // text "ab" for the channel named "T1"
    CObject* made = nullptr;
    ASSERT_TRUE(CloneObject(&named, made));
    StoreDataStore(static_cast<CRawData*>(made), 1);
    CSingleLock lock(&channel.GetLock(), true);
    CValue newest;
    newest.Copy(channel.History);
    EXPECT_EQ(newest.GetString(), "ab");
    EXPECT_EQ(newest.GetTime(), 1.5);
}

TEST_F(RawDataStoreTest, UnknownAddressStaysUnconvertedInTheBroadcast) {
    SetConversions({{"Double", "Value * 2"}});
    CChannel& channel = AddChannel(*m_local, "A", 5, 4);
    channel.strConversion = "Double";
    Deliver(1.7e9, [](CRawData& b) {
        b.AddValue(0, 0, 99, 3);
        b.AddValue(0, 0, 4, 5);
    });
    auto sent = Sent<CRawData>();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0]->GetEntryCount(), 2);
    EXPECT_EQ(EntryAt(*sent[0], 0).value, 3);
    EXPECT_EQ(EntryAt(*sent[0], 1).value, 10);
}

TEST_F(RawDataStoreTest, AveragingAcrossBatchesDropsTheWaitingOnes) {
    CChannel& channel = AddChannel(*m_local, "A", 5, 4);
    channel.Average = 4;
    for (int i = 1; i <= 3; ++i) {
        Deliver(1.7e9 + i, [&](CRawData& b) { b.AddValue(0, 0, 4, i); });
        EXPECT_EQ(channel.History.GetRows(), 0u);
    }
    EXPECT_TRUE(Sent<CRawData>().empty());
    EXPECT_TRUE(CHandOffLog::Get().Take().empty()); // not even the alarm passes ran
    Deliver(1.7e9 + 4, [](CRawData& b) { b.AddValue(0, 0, 4, 6); });
    EXPECT_EQ(NewestNumber(channel), 3.0); // (1 + 2 + 3 + 6) / 4
    EXPECT_EQ(Sent<CRawData>().size(), 1u);
}

TEST_F(RawDataStoreTest, BroadcastThinningPerChannel) {
    struct SCase {
        uint32_t interval;
        std::vector<size_t> broadcastReadings; // 1-based
    } cases[] = {{0, {}}, {1, {1, 2, 3, 4, 5, 6}}, {3, {3, 6}}, {0x80000000u, {1, 2, 3, 4, 5, 6}}};
    for (const SCase& c : cases) {
        m_sent.clear();
        CChannel& channel = AddChannel(*m_local, "A", 5, 4);
        channel.BroadcastInterval = c.interval;
        for (int i = 1; i <= 6; ++i)
            Deliver(1.7e9 + i, [&](CRawData& b) { b.AddValue(0, 0, 4, i); });
        EXPECT_EQ(channel.History.GetRows(), 6u); // every reading is stored locally
        std::vector<size_t> broadcast;
        for (CRawData* batch : Sent<CRawData>())
            broadcast.push_back(static_cast<size_t>(EntryAt(*batch, 0).value));
        EXPECT_EQ(broadcast, c.broadcastReadings) << c.interval;
        m_local->GetChannelList().RemoveChannel("A");
    }
}

TEST_F(RawDataStoreTest, ChannelsSharingAnAddressBothTakeTheFirstOnesConversion) {
    SetConversions({{"Double", "Value * 2"}, {"Triple", "Value * 3"}});
    CChannel& first = AddChannel(*m_local, "A", 5, 4);
    first.strConversion = "Double";
    CChannel& second = AddChannel(*m_local, "B", 5, 4);
    second.strConversion = "Triple";
    Deliver(1.7e9, [](CRawData& b) { b.AddValue(0, 0, 4, 10); });
    EXPECT_EQ(NewestNumber(first), 20);
    EXPECT_EQ(NewestNumber(second), 20);
}

TEST_F(RawDataStoreTest, ReceiveListenersSeeTheThinnedBatch) {
    CChannel& channel = AddChannel(*m_local, "A", 5, 4);
    channel.BroadcastInterval = 0;
    std::vector<int> counts;
    auto listener = [](CBroadcastable* object, void* context) {
        static_cast<std::vector<int>*>(context)->push_back(static_cast<CRawData*>(object)->GetEntryCount());
    };
    m_local->AddReceiveListener(listener, &counts);
    Deliver(1.7e9, [](CRawData& b) {
        b.AddValue(0, 0, 4, 1);
        b.AddValue(0, 0, 7, 2);
    });
    m_local->RemoveReceiveListener(listener);
    EXPECT_EQ(counts, std::vector<int>{1}); // the reading of "A" was thinned out
}

TEST_F(RawDataStoreTest, SlimCopyDropsReadingsOfChannelsThatDoNotBroadcast) {
    AddChannel(*m_local, "A", 5, 4).Broadcast = 0;
    AddChannel(*m_local, "B", 5, 5);
    CRawData batch;
    batch.SetDeviceId(5);
    batch.AddValue(0, 0, 4, 1);
    batch.AddValue(0, 0, 5, 2);
    batch.AddValue(0, 0, 6, 3); // no channel: stays
    EXPECT_EQ(batch.ShouldSend(), 1);
    ASSERT_EQ(batch.GetEntryCount(), 2);
    EXPECT_EQ(EntryAt(batch, 0).value, 2);

    CRawData only;
    only.SetDeviceId(5);
    only.AddValue(0, 0, 4, 1);
    EXPECT_EQ(only.ShouldSend(), 0);
}

TEST_F(RawDataStoreTest, ReceivedBatchIsStoredWithoutAveragingOrConversion) {
    SetConversions({{"Double", "Value * 2"}});
    CChannel& remote = AddChannel(*m_remote, "A", 5, 4);
    remote.strConversion = "Double";
    remote.Average = 3;
    CRawData batch;
    batch.SetDeviceId(5);
    batch.SetTime(1.7e9);
    batch.AddValue(0, 0, 4, 7);
    batch.ApplyReceived(m_remote);
    double time = 0;
    EXPECT_EQ(NewestNumber(remote, &time), 7);
    EXPECT_EQ(time, 1.7e9);
}

TEST_F(RawDataStoreTest, FailingStepsPostTheirAlertsAndTheBatchGoesOn) {
    AddChannel(*m_local, "A", 5, 4);
    auto alerts = [] {
        std::vector<std::string> texts;
        for (const SAlertEntry& entry : DrainAlertQueue())
            texts.push_back(entry.text);
        return texts;
    };
    alerts();

    // Unconverted logging fails: its step, then the channel, then thinning as usual.
    CLoggingList::SetUnconvertedLogObserver(
        [](const std::string&, const CValue&) { throw std::runtime_error("x"); });
    Deliver(1.7e9, [](CRawData& b) { b.AddValue(0, 0, 4, 1); });
    EXPECT_EQ(alerts(),
              (std::vector<std::string>{"Unknown error in acquiring data (RD:Conv1f).",
                                        "Unknown error in acquiring data (RD:Conv1), channel: A."}));
    EXPECT_EQ(Sent<CRawData>().size(), 1u);
    CLoggingList::SetUnconvertedLogObserver(nullptr);

    // A listener fails after the loop: the batch is broadcast as it stands.
    auto thrower = [](CBroadcastable*, void*) { throw std::runtime_error("x"); };
    m_local->AddReceiveListener(thrower, nullptr);
    Deliver(1.7e9, [](CRawData& b) { b.AddValue(0, 0, 4, 2); });
    m_local->RemoveReceiveListener(thrower);
    EXPECT_EQ(alerts(), std::vector<std::string>{"Unknown error in acquiring data (RD:Conv)."});
    EXPECT_EQ(Sent<CRawData>().size(), 2u);

}

} // namespace
