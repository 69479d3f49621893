#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "plugins/shared/plugin_contract.h"

class CObject;
class CRawData;

// One queued request, copied from the arguments of "AppendRead2".
struct SimRequest {
    int32_t deviceId = 0;
    int32_t deviceNumber = 0;
    int32_t ioType = 0;
    int32_t channel = 0;
    double value = 0.0;
    double interval = 0.0;
    double secondValue = 0.0;
    std::string specifier;
    std::string valueText;
    std::string secondValueText;
    int32_t isText = 0;
};

// The simulated device: makes up a reading for every request the program queues and
// hands it back as archived data records. One instance per loaded library serves every
// program device that names it. It is aligned to its size (rounded up to a power of two, so
// never past a page's end): what a request touches lies on one page.
class alignas(2048) CMockwell {
public:
    // The most samples one "Take Bulk Data" request may ask for: the most elements the
    // program takes into one value. A larger count is refused with an alert, so a
    // mistyped specifier cannot exhaust memory; counts below 1 give nothing.
    static constexpr int kMaxBulkSamples = 1 << 27;

    static CMockwell& Get();

    void Startup(KvHostStoreDataFn store, KvHostGetClockTimeFn clockTime, KvHostGetClockNanosecondsFn nanoseconds,
                 KvHostPostAlertFn alert);
    // Queues a request: its fields go into a slot kept from pass to pass, so that a warm
    // request makes no texts of its own (null texts are empty).
    void Append(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel, double value,
                double interval, double secondValue, const char* specifier, const char* valueText,
                const char* secondValueText, int32_t isText);
    // 1 when every queued request was read; 0 when the lock was busy (the requests stay).
    int DoRead();
    void Shutdown();

private:
    CMockwell() = default;

    // The archived records of one pass, in the order made: they are handed to the store
    // callback once the lock is released, so that no request of another program device
    // waits for the host to store them. Passes hand over one at a time, in the order they
    // read, so the host still gets every record in time order.
    struct SRecords {
        std::vector<std::unique_ptr<CArchive>> archives; // the first `count` are this pass's
        size_t count = 0;
    };
    // Under the lock: the reading of one request into its device's batch, or a record of
    // its own.
    void MakeReading(const SimRequest& request, double time, CRawData& batch, SRecords& records);
    void MakeStream(const SimRequest& request, double time, SRecords& records);
    void MakeSpectrum(const SimRequest& request, double time, SRecords& records);
    void MakeImage(const SimRequest& request, double time, SRecords& records);
    // Archives the record as the pass's next record.
    void Add(const CObject& record, SRecords& records);
    // The batch of that device in this pass: a kept one, reset, in the order of first use.
    CRawData& Batch(int32_t deviceId, double time);
    int Random(); // 0 ... 32767

    // The callbacks are replaced by every start-up, possibly while another program
    // device reads; each is loaded once per use, without a lock.
    struct Callbacks {
        KvHostStoreDataFn store = nullptr;
        KvHostGetClockTimeFn clockTime = nullptr;
        KvHostGetClockNanosecondsFn nanoseconds = nullptr;
        KvHostPostAlertFn alert = nullptr;
    };
    std::atomic<KvHostStoreDataFn> m_store{nullptr};
    std::atomic<KvHostGetClockTimeFn> m_clockTime{nullptr};
    std::atomic<KvHostGetClockNanosecondsFn> m_nanoseconds{nullptr};
    std::atomic<KvHostPostAlertFn> m_alert{nullptr};
    Callbacks GetCallbacks() const;

    // Guards the request list and the generator. It lives as long as the library, so a
    // shut-down from one program device never pulls it from under another.
    std::mutex m_lock;
    // The queued requests: the first m_nRequests slots. The first few slots lie in the
    // device object itself, next to the lock and the count that every request touches
    // anyway: a timing thread waking after its sleep finds its caches and address
    // translations cold, and every further page a request touches costs more than the
    // request itself.
    static constexpr size_t kNearRequests = 8;
    SimRequest& Slot(size_t index) {
        return index < kNearRequests ? m_nearRequests[index] : m_farRequests[index - kNearRequests];
    }
    size_t m_nRequests = 0;
    std::array<SimRequest, kNearRequests> m_nearRequests;
    std::vector<SimRequest> m_farRequests; // the slots past the near ones
    std::minstd_rand m_random; // never seeded
    // Kept from pass to pass (under the lock), so that a warm read allocates nothing: the
    // batches (the first m_nBatches are this pass's).
    std::vector<std::unique_ptr<CRawData>> m_batches;
    size_t m_nBatches = 0;
    // Held by a pass from its reading (under m_lock) until its records are handed over;
    // a pass that finds it busy reads nothing, as one that finds m_lock busy. Guards the
    // records' room, kept from pass to pass.
    std::mutex m_handLock;
    SRecords m_records;
};
