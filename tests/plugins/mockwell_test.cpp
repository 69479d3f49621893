// The simulated device library on its own: the readings of every I/O type, the bulk
// streams and their specifier texts, the batches per device, the lock shared by several
// threads, and the request queue across shut-down and unload. The library is loaded
// directly; its records are read back into the program's own classes, as the program does.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channels/image_data.h"
#include "channels/raw_data.h"
#include "channels/spectrum_data.h"
#include "channels/stream_data.h"
#include "plugins/shared/plugin_contract.h"
#include "platform/archive.h"

namespace {

// Each test queues requests through the library's C entry points, and doRead turns them into
// serialized records. The library hands those to Store, which rebuilds them as objects in
// g_handed. TakeHanded empties that list and OfClass picks out the records of one class for
// checking. The callbacks are plain functions without a context argument, so their results live in
// g_handed and g_alerts, which the fixture clears around each test. The clock is fixed, so
// expected sines can be computed beside the readings. A pass is a number of queued requests, one
// doRead and one TakeHanded.
const std::string kLibraryPath = KV_PLUGIN_BUILD_DIR "Mockwell.so";
constexpr double kClock = 1.7e9 + 12345.25; // the time every record of a read carries

// What the library handed over, read back into the program's classes.
struct SHanded {
    std::mutex mutex;
    std::vector<std::unique_ptr<CObject>> records;
    std::function<void()> onStore; // runs on the storing thread, outside the mutex
} g_handed;

// Runs on whichever thread called doRead. The hook is called only after the guard is gone: a hook
// that blocks, as in the stalled read test, would otherwise keep the mutex and stop that test from
// clearing onStore.
void Store(const void* bytes, uint64_t length, int32_t) {
    CArchive ar(static_cast<const uint8_t*>(bytes), static_cast<size_t>(length));
    std::unique_ptr<CObject> object(ar.ReadObject(KV_RUNTIME_CLASS(CBroadcastable)));
    std::function<void()> hook;
    {
        std::lock_guard guard(g_handed.mutex);
        g_handed.records.push_back(std::move(object));
        // A copy, so that a test can reset onStore while this call is still running the old hook.
        hook = g_handed.onStore;
    }
    if (hook) hook();
}
double Clock() { return kClock; }
int64_t Nanoseconds() { return 0; }
// The alerts the library posted, taken by the tests that expect some.
struct SAlerts {
    std::mutex mutex;
    std::vector<std::string> texts;
} g_alerts;

void Alert(const char* text) {
    std::lock_guard guard(g_alerts.mutex);
    g_alerts.texts.emplace_back(text);
}

std::vector<std::string> TakeAlerts() {
    std::lock_guard guard(g_alerts.mutex);
    // Moving the vector into the return value leaves the shared one empty, so each alert is taken
    // once. The guard is released only after the move.
    return std::move(g_alerts.texts);
}

std::vector<std::unique_ptr<CObject>> TakeHanded() {
    std::lock_guard guard(g_handed.mutex);
    return std::move(g_handed.records);
}

// Keeps the order of the records and skips those of other classes. The pointers are borrowed from
// the records, so the vector passed in must outlive their use.
template <class T> std::vector<T*> OfClass(const std::vector<std::unique_ptr<CObject>>& records) {
    std::vector<T*> found;
    for (const auto& record : records)
        if (auto* typed = dynamic_cast<T*>(record.get())) found.push_back(typed);
    return found;
}

// One load of the library, with the exports the program binds.
class CMockwellLibrary {
public:
    // If the load fails, the function pointers stay null, so Loaded must be checked before a call
    // through them. Startup runs here, before a request can be queued, because it gives the
    // library its callbacks.
    CMockwellLibrary() {
        m_handle = ::dlopen(kLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) return;
        startup = reinterpret_cast<KvStartupFn>(::dlsym(m_handle, "Startup"));
        appendRead2 = reinterpret_cast<KvAppendRead2Fn>(::dlsym(m_handle, "AppendRead2"));
        doRead = reinterpret_cast<KvDoReadFn>(::dlsym(m_handle, "DoRead"));
        getVer = reinterpret_cast<KvGetVerFn>(::dlsym(m_handle, "GetVer"));
        shutdown = reinterpret_cast<KvShutdownFn>(::dlsym(m_handle, "Shutdown"));
        startup(Store, Clock, Nanoseconds, Alert);
    }
    ~CMockwellLibrary() { Unload(); }
    // Clearing the handle lets the destructor run after an explicit Unload without closing twice.
    // The bound function pointers keep their old values and must not be called afterwards.
    void Unload() {
        if (m_handle) ::dlclose(m_handle);
        m_handle = nullptr;
    }
    bool Loaded() const { return m_handle != nullptr; }
    // Queues a request for device number 1 with a set value of 0 and no set text. Tests that need
    // a set value or a text call appendRead2 themselves. Nothing is read until doRead.
    void Read(int32_t device, int32_t ioType, uint32_t channel, const std::string& specifier = "", double value = 0,
              double interval = 0.1) {
        appendRead2(device, 1, ioType, channel, value, interval, 0, specifier.c_str(), "", "", 0);
    }

    KvStartupFn startup = nullptr;
    KvAppendRead2Fn appendRead2 = nullptr;
    KvDoReadFn doRead = nullptr;
    KvGetVerFn getVer = nullptr;
    KvShutdownFn shutdown = nullptr;

private:
    void* m_handle = nullptr;
};

class MockwellTest : public testing::Test {
protected:
    // The library member is constructed before this runs, so records or alerts from its startup
    // are dropped here along with leftovers of an earlier test.
    void SetUp() override {
        ASSERT_TRUE(m_library.Loaded()) << ::dlerror();
        TakeHanded();
        TakeAlerts();
    }
    // A test that expects alerts must take them before it ends, or this check fails.
    void TearDown() override {
        EXPECT_TRUE(TakeAlerts().empty()) << "an alert no test expected";
        std::lock_guard guard(g_handed.mutex);
        // The hook may refer to local variables of the test body, which no longer exist at this
        // point.
        g_handed.onStore = nullptr;
        g_handed.records.clear();
    }
    CMockwellLibrary m_library;
};

TEST_F(MockwellTest, ExportsOnlyTheSmallestSetAndAnEmptyReadHandsNothing) {
    EXPECT_DOUBLE_EQ(m_library.getVer(), 2.0);
    // RTLD_NOLOAD returns a handle to the copy already in memory and loads nothing. It still adds
    // a reference, so it needs a dlclose of its own; otherwise the library would stay loaded after
    // the fixture lets go of it.
    void* self = ::dlopen(kLibraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr);
    for (const char* absent : {"Startup2", "Initialize", "AppendRead", "AppendRead3", "AppendRead4",
                               "GetFunctionNames", "DoFunction", "SetLoadedParams", "Wizard"})
        EXPECT_EQ(::dlsym(self, absent), nullptr) << absent;
    ::dlclose(self);

    // A pass without requests succeeds and hands over not even an empty batch. That differs from a
    // pass whose requests leave no entries, which does hand over its batch.
    EXPECT_EQ(m_library.doRead(), 1);
    EXPECT_TRUE(TakeHanded().empty());
}

TEST_F(MockwellTest, EachIOTypeGivesItsReading) {
    const double c = 4;
    m_library.Read(8, 0, 4);  // A to D: sine of the clock
    // The value is 7.5 and the set value 2.25, so taking the wrong argument would show: the table
    // below expects 2.25.
    m_library.appendRead2(8, 1, 1, 4, 7.5, -1.0, 2.25, "", "", "", 0);          // D to A: the set value
    m_library.appendRead2(8, 1, 2, 4, 1.0, -1.0, 1.0, "", "", "", 0);           // Dig Out
    m_library.appendRead2(8, 1, 9, 4, 0, -1.0, 0, "", "raw", "typed text", 1);  // String: the set text
    m_library.Read(8, 3, 4);  // Dig In
    m_library.Read(8, 4, 4);  // Counters
    m_library.Read(8, 6, 4);  // Special: random between 0 and the channel number
    m_library.Read(8, 5, 4);  // Latch: nothing
    m_library.Read(8, 8, 4);  // Command: nothing
    m_library.Read(8, 42, 4); // unknown: nothing
    ASSERT_EQ(m_library.doRead(), 1);

    const auto handed = TakeHanded();
    ASSERT_EQ(handed.size(), 1u);
    auto* batch = dynamic_cast<CRawData*>(handed[0].get());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->GetDeviceId(), 8);
    EXPECT_DOUBLE_EQ(batch->GetTime(), kClock);
    // Ten requests were queued. Latch, Command and the unknown type 42 leave no entry, so seven
    // remain, in the order queued.
    ASSERT_EQ(batch->GetEntryCount(), 7);
    // The sine is taken of the clock divided by the channel number plus one, here a fifth of the
    // clock. The added one keeps channel 0 from dividing by zero.
    const double sine = std::sin(kClock / (c + 1));
    // A null text marks a numeric reading. The -1 for type 6 is not compared, since that reading
    // is random; the loop checks only that it lies between 0 and the channel number.
    struct SExpected {
        int32_t ioType;
        double value;
        const char* text;
    } expected[] = {{0, sine, nullptr}, {1, 2.25, nullptr}, {2, 1.0, nullptr}, {9, 0, "typed text"},
                    {3, sine, nullptr}, {4, sine, nullptr}, {6, -1, nullptr}};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        uint32_t number = 0, channel = 0, isText = 0;
        int32_t ioType = 0;
        std::string name, text;
        double value = 0;
        ASSERT_EQ(batch->GetValue(i, number, ioType, channel, name, value, text, isText), 1);
        EXPECT_EQ(number, 1u);
        EXPECT_EQ(channel, 4u);
        EXPECT_EQ(ioType, expected[i].ioType);
        if (expected[i].text) {
            EXPECT_EQ(isText, 1u);
            EXPECT_EQ(text, expected[i].text);
        } else if (ioType == 6) {
            EXPECT_GE(value, 0.0);
            EXPECT_LE(value, c);
        } else {
            EXPECT_EQ(isText, 0u);
            EXPECT_DOUBLE_EQ(value, expected[i].value);
        }
    }
}

TEST_F(MockwellTest, SpectraAndImagesFollowTheirFormulasAndPrecedeTheEmptyBatch) {
    m_library.Read(3, 7, 5);
    m_library.Read(3, 10, 99);
    m_library.Read(3, 10, 100);
    ASSERT_EQ(m_library.doRead(), 1);
    const auto handed = TakeHanded();
    // One spectrum, two images and the batch of device 3.
    ASSERT_EQ(handed.size(), 4u);
    auto* batch = dynamic_cast<CRawData*>(handed.back().get());
    ASSERT_NE(batch, nullptr) << "the batch comes last, even when empty";
    EXPECT_EQ(batch->GetEntryCount(), 0);
    EXPECT_EQ(batch->GetDeviceId(), 3);

    const auto spectra = OfClass<CSpectrumData>(handed);
    ASSERT_EQ(spectra.size(), 1u);
    const CSpectrumData& spectrum = *spectra[0];
    EXPECT_EQ(spectrum.m_nDeviceId, 3);
    EXPECT_EQ(spectrum.m_nChannel, 5u);
    EXPECT_EQ(spectrum.m_nIOType, 7);
    EXPECT_EQ(spectrum.m_strChannelName, "") << "written in version 2, without the name";
    EXPECT_DOUBLE_EQ(spectrum.m_dTime, kClock);
    ASSERT_EQ(spectrum.m_points.size(), 500u);
    // With this clock m is 5.25. The first peak is 100 high at point 232, the second is m + 30 =
    // 35.25 high at point 412, and the third is 50 high around 40 - m = 34.75, so the clock moves
    // the third and scales the second.
    const double m = std::fmod(kClock, 10.0);
    for (int i = 0; i < 500; ++i) {
        const double a = (i - 232) / (m + 80), b = 0.1 * (i - 412), d = 0.02 * (i - 40 + m);
        const double peaks = 100 * std::exp(-a * a) + (m + 30) * std::exp(-b * b) + 50 * std::exp(-d * d);
        // What is left after taking away the three peaks is the random part, which must lie
        // between 0 and 5. The small margin allows for rounding.
        const double noise = spectrum.m_points[static_cast<size_t>(i)] - peaks;
        ASSERT_GE(noise, -1e-3) << i;
        ASSERT_LE(noise, 5 + 1e-3) << i;
    }

    const auto images = OfClass<CImageData>(handed);
    ASSERT_EQ(images.size(), 2u);
    for (const CImageData* image : images) {
        SCOPED_TRACE(image->m_nChannel);
        EXPECT_EQ(image->m_nWidth, 200u);
        EXPECT_EQ(image->m_nHeight, 250u);
        EXPECT_EQ(image->m_nIOType, 10);
        EXPECT_DOUBLE_EQ(image->m_dTime, kClock);
        ASSERT_EQ(image->m_pixels.size(), 50000u);
        // The channel number chooses the range of the pixels: 99 draws up to 100, while channel
        // 100 draws up to 16777216.
        const uint32_t top = image->m_nChannel == 99 ? 100u : 16777216u;
        uint32_t highest = 0;
        for (uint32_t pixel : image->m_pixels)
            highest = std::max(highest, pixel);
        EXPECT_LE(highest, top);
        EXPECT_GT(highest, top / 2) << "50000 draws reach the upper half";
    }
}

TEST_F(MockwellTest, TakeBulkDataGivesOneStreamThenTheEmptyBatch) {
    m_library.Read(8, 0, 3, "Take Bulk Data;Samples:100", 0, 2.0);
    ASSERT_EQ(m_library.doRead(), 1);
    const auto handed = TakeHanded();
    ASSERT_EQ(handed.size(), 2u);
    auto* stream = dynamic_cast<CStreamData*>(handed[0].get());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->m_nDeviceId, 8);
    EXPECT_EQ(stream->m_nDeviceNumber, 1u);
    EXPECT_EQ(stream->m_nIOType, 0);
    EXPECT_EQ(stream->m_nChannel, 3u);
    EXPECT_NEAR(stream->GetStartTime(), kClock, 1e-3);
    // The interval of the request covers the whole stream: 2.0 divided by 100 samples gives 0.02
    // between samples.
    EXPECT_FLOAT_EQ(stream->m_fInterval, 0.02f);
    ASSERT_EQ(stream->m_points.size(), 100u);
    // Sample k is the sine of k / 4, counted from the start of the stream, so unlike a plain
    // reading it depends on neither clock nor channel.
    for (int k = 0; k < 100; ++k)
        EXPECT_FLOAT_EQ(stream->m_points[static_cast<size_t>(k)], static_cast<float>(std::sin(k / 4.0))) << k;
    auto* batch = dynamic_cast<CRawData*>(handed[1].get());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->GetEntryCount(), 0);
}

// The part names are matched by case: "take bulk data" gives a plain reading, and "samples:5"
// leaves the count at 0. Semicolons and carriage returns separate the parts, and empty parts are
// skipped. The count is the number the text starts with, so "12abc" gives 12 and "6:9" gives 6;
// text without one and negative numbers give 0. VALUE, in either case, takes the request's value
// without its fraction, so 250.7 gives 250.
TEST_F(MockwellTest, SpecifierTextsDecideTheSampleCount) {
    struct SCase {
        const char* specifier;
        double value;
        int samples; // -1: a plain sine reading instead of a stream
        bool refused = false; // a count above the program's array cap: an alert, no stream
    } cases[] = {
        {"Take Bulk Data", 0, 0},
        {"Take Bulk Data;Samples:0", 0, 0},
        {"Take Bulk Data;Samples:abc", 0, 0},
        {"Take Bulk Data;Samples:-5", 0, 0},
        {"Take Bulk Data;Samples:12abc", 0, 12},
        {"Take Bulk Data;Samples:  7", 0, 7},
        {"Take Bulk Data;Samples:VALUE", 250.7, 250},
        {"Take Bulk Data;Samples:value  ", 250.7, 250},
        {"Take Bulk Data;Samples:VALUE", -3, 0},
        {"take bulk data;Samples:5", 0, -1},
        {"Take Bulk Data;samples:5", 0, 0},
        {"Take Bulk Data;;Samples:5", 0, 5},
        {"Take Bulk Data;Samples:5;", 0, 5},
        {"Take Bulk Data;Other:1;Samples:6:9", 0, 6},
        {"Take Bulk Data\rSamples:8", 0, 8},
        {"Take Bulk Data;Samples:1000001", 0, 1000001},
        {"Take Bulk Data;Samples:134217729", 0, 0, true},
        {"Take Bulk Data;Samples:99999999999", 0, 0, true},
        {"Take Bulk Data;Samples:VALUE", 1e300, 0, true},
        {";;;:::;\r\r", 0, -1},
        {"", 0, -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.specifier << "\" value " << c.value);
        m_library.Read(8, 0, 1, c.specifier, c.value, 1.0);
        ASSERT_EQ(m_library.doRead(), 1);
        const auto handed = TakeHanded();
        const auto streams = OfClass<CStreamData>(handed);
        const auto batches = OfClass<CRawData>(handed);
        ASSERT_EQ(batches.size(), 1u);
        // A count of 0 hands over no stream at all, rather than an empty one.
        if (c.samples > 0) {
            ASSERT_EQ(streams.size(), 1u);
            EXPECT_EQ(streams[0]->m_points.size(), static_cast<size_t>(c.samples));
        } else {
            EXPECT_TRUE(streams.empty());
        }
        // A bulk request adds no entry to the batch, even when its stream is refused or has no
        // samples. Only the plain sine reading, marked -1, adds one.
        EXPECT_EQ(batches[0]->GetEntryCount(), c.samples < 0 ? 1 : 0);
        // Taken in each round, so that a row answers only for its own alerts and TearDown finds
        // none left.
        const std::vector<std::string> alerts = TakeAlerts();
        if (c.refused) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_NE(alerts[0].find("refused, the most is 134217728"), std::string::npos) << alerts[0];
        } else {
            EXPECT_TRUE(alerts.empty());
        }
    }
}

// The requests alternate between the devices. Device 5 still gets one batch with both its
// readings, and the batches follow the order in which the devices were first asked for.
TEST_F(MockwellTest, ReadingsOfTwoDevicesGoInBatchesOfTheirOwn) {
    m_library.Read(5, 0, 1);
    m_library.Read(6, 3, 2);
    m_library.Read(5, 4, 3);
    ASSERT_EQ(m_library.doRead(), 1);
    const auto handed = TakeHanded();
    const auto batches = OfClass<CRawData>(handed);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0]->GetDeviceId(), 5);
    EXPECT_EQ(batches[0]->GetEntryCount(), 2);
    EXPECT_EQ(batches[1]->GetDeviceId(), 6);
    EXPECT_EQ(batches[1]->GetEntryCount(), 1);
}

// However many requests a pass queues, each gives its reading in the order queued, pass
// after pass.
TEST_F(MockwellTest, ManyRequestsGiveTheirReadingsInOrder) {
    // The second pass is shorter than the first, so entries left over from the 20 would show up as
    // a count above 13.
    for (const uint32_t count : {20u, 13u}) {
        SCOPED_TRACE(count);
        for (uint32_t channel = 0; channel < count; ++channel)
            m_library.Read(5, 3, channel);
        ASSERT_EQ(m_library.doRead(), 1);
        const auto handed = TakeHanded();
        const auto batches = OfClass<CRawData>(handed);
        ASSERT_EQ(batches.size(), 1u);
        ASSERT_EQ(batches[0]->GetEntryCount(), static_cast<int>(count));
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t number = 0, channel = 0;
            int32_t ioType = -1;
            std::string name;
            double value = 0;
            ASSERT_TRUE(
                batches[0]->GetEntryAddress(static_cast<int>(i), number, ioType, channel, name, value));
            EXPECT_EQ(channel, i);
            EXPECT_DOUBLE_EQ(value, std::sin(kClock / (i + 1.0)));
        }
    }
}

// The library keeps its batches from pass to pass: a later pass hands only its own
// devices' batches with only its own readings, and a number read into the place of an
// earlier text carries no text.
TEST_F(MockwellTest, ALaterPassHandsNothingOfAnEarlierOne) {
    // The text is the first entry of the first batch. The later pass fills the first entry of its
    // own first batch with a number, where a kept text could show through.
    m_library.appendRead2(5, 1, 9, 0, 0, -1.0, 0, "", "", "typed", 1);
    m_library.Read(5, 0, 1);
    m_library.Read(6, 3, 2);
    ASSERT_EQ(m_library.doRead(), 1);
    ASSERT_EQ(OfClass<CRawData>(TakeHanded()).size(), 2u);

    m_library.Read(6, 0, 3);
    ASSERT_EQ(m_library.doRead(), 1);
    const auto handed = TakeHanded();
    const auto batches = OfClass<CRawData>(handed);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]->GetDeviceId(), 6);
    ASSERT_EQ(batches[0]->GetEntryCount(), 1);
    // The text flag and the text start with wrong values, so the checks below pass only if
    // GetValue overwrites both.
    uint32_t number = 0, channel = 0, isText = 1;
    int32_t ioType = -1;
    std::string name, text = "left";
    double value = 0;
    ASSERT_TRUE(batches[0]->GetValue(0, number, ioType, channel, name, value, text, isText));
    EXPECT_EQ(ioType, 0);
    EXPECT_EQ(channel, 3u);
    EXPECT_EQ(isText, 0u);
    EXPECT_EQ(text, "");
    EXPECT_DOUBLE_EQ(value, std::sin(kClock / 4.0));
}

TEST_F(MockwellTest, AStoreHoldsUpNoRequestAndKeepsPassesInOrder) {
    // One thread's read stalls inside the store: a request can still be queued meanwhile,
    // but a read answers 0 and leaves it queued, so that passes reach the host in the order
    // they read; the next read after the store takes it.
    std::mutex mutex;
    std::condition_variable changed;
    bool inStore = false, release = false;
    {
        std::lock_guard guard(g_handed.mutex);
        g_handed.onStore = [&] {
            std::unique_lock lock(mutex);
            inStore = true;
            changed.notify_all();
            // The time limit lets the storing thread go on if the test never sets release, instead
            // of hanging the run.
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
        };
    }
    m_library.Read(8, 0, 1);
    std::thread stalled([&] { EXPECT_EQ(m_library.doRead(), 1); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inStore; }));
    }
    {
        // Only the copy of the hook already running keeps waiting. If the read below did store
        // something, it would find no hook and would not stall.
        std::lock_guard guard(g_handed.mutex);
        g_handed.onStore = nullptr;
    }
    m_library.Read(9, 0, 2);
    EXPECT_EQ(m_library.doRead(), 0);
    {
        // Setting the flag under the mutex keeps the change from falling between the waiting
        // thread's check and its sleep, where the notification would be lost.
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    stalled.join();
    EXPECT_EQ(m_library.doRead(), 1);
    {
        const auto handed = TakeHanded();
        const auto batches = OfClass<CRawData>(handed);
        ASSERT_EQ(batches.size(), 2u) << "the stalled pass's batch, then the next pass's";
        EXPECT_EQ(batches[0]->GetDeviceId(), 8);
        EXPECT_EQ(batches[1]->GetDeviceId(), 9);
        EXPECT_EQ(batches[1]->GetEntryCount(), 1);
    }

    // Several threads queue and read at once (a read that finds the lock busy answers 0 and
    // leaves its requests to the next); every request is read exactly once.
    constexpr int kThreads = 6, kRequests = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRequests; ++i) {
                m_library.Read(10 + t, 3, static_cast<uint32_t>(i));
                // The answer is ignored on purpose: a 0 means another thread is reading, and the
                // requests stay queued for a later pass.
                if (i % 10 == 9) m_library.doRead();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // With all threads joined nothing can hold the lock, so this pass must succeed, and it takes
    // whatever the busy reads left behind.
    ASSERT_EQ(m_library.doRead(), 1);
    // Thread t queues for device 10 + t only, so the device number less 10 is its index. A
    // device's readings may be spread over batches of several passes, so the entry counts are
    // summed and must reach 200.
    std::vector<int> perDevice(kThreads, 0);
    const auto handed = TakeHanded();
    for (const CRawData* batch : OfClass<CRawData>(handed))
        perDevice[static_cast<size_t>(batch->GetDeviceId() - 10)] += batch->GetEntryCount();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(perDevice[static_cast<size_t>(t)], kRequests) << t;
}

// Does not use the fixture, because its library member would hold a second reference and keep the
// library loaded through the Unload below.
TEST(MockwellLifecycle, UnloadDiscardsQueuedRequestsAndAReloadStartsAfresh) {
    TakeHanded();
    {
        CMockwellLibrary library;
        ASSERT_TRUE(library.Loaded());
        library.Read(8, 0, 1);
        // Had the queue survived the unload, the first read after the reload would hand over this
        // spectrum and a batch for device 8.
        library.Read(8, 7, 1);
        library.shutdown();
        library.Unload();
    }
    EXPECT_EQ(::dlopen(kLibraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library really unloaded";
    CMockwellLibrary again;
    ASSERT_TRUE(again.Loaded());
    EXPECT_EQ(again.doRead(), 1);
    EXPECT_TRUE(TakeHanded().empty()) << "the requests of the first load are gone";
    // A shut-down library that is started again reads as before.
    again.shutdown();
    // The library stays loaded after shutdown, so the bound pointers still hold. The callbacks are
    // passed again as on a first start.
    again.startup(Store, Clock, Nanoseconds, Alert);
    again.Read(8, 3, 1);
    EXPECT_EQ(again.doRead(), 1);
    const auto handed = TakeHanded();
    const auto batches = OfClass<CRawData>(handed);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]->GetEntryCount(), 1);
}

} // namespace
