#pragma once
// One connection to the cloud data service: its settings, the bounded queue of values
// and the auto-flush task that posts the queue in batches.
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "connector/http_client.h"
#include "connector/qkv_logger.h"
#include "connector/qkv_thread.h"

namespace nubravor {

// The service's host until the program names one: it never resolves.
inline constexpr const char* kDefaultServiceHost = "nubrava.invalid";

// One queued value.
struct SValueRecord {
    std::string tag;
    double value = 0;
    double time = 0;     // UTC seconds since 1970 (library clock)
    int32_t quality = -1; // -1: none
};
using ValueBatch = std::list<SValueRecord>;

class QKVAutoFlushTask;

class NubravorImpl : public QKVBody {
public:
    NubravorImpl();
    // Stops the task; records still queued are freed without being posted.
    ~NubravorImpl() override;

    virtual size_t GetQueueSize();
    // False (with an error line) for a value or time that is not finite; else queued,
    // dropping the oldest record when the queue is full.
    virtual bool AddValue(SValueRecord record);
    // Posts the whole queue as one batch: a result code of flushTags, or 3 without an id.
    virtual int Flush();
    virtual QKVRef<QKVHttpRequestImpl> BuildJsonRequest(const ValueBatch& batch);
    // Posts one batch and reads the reply: 0 delivered (or nothing to send); 2, 3, 6, 8
    // refused; -1 not delivered.
    int flushTags(const ValueBatch& batch);

    // Starts the auto-flush task, or resets a running one's interval and threshold.
    void StartAutoFlush();
    // "Stopping auto flush", and a stop request to the task unless one was made; only the
    // first call does anything.
    void RequestStop();
    std::shared_ptr<QKVAutoFlushTask> GetAutoFlushTask() const;

    // A copy of the queued records, oldest first.
    ValueBatch CopyQueue();
    // The limit the queue keeps to; below 1 counts as 1.
    size_t QueueLimit() const;

    // Set once, before the connection is published.
    std::string m_connectorId;
    std::string m_host = kDefaultServiceHost;
    int m_port = 80;
    QKVRef<QKVDataControlHandlerImpl> m_controlHandler;
    QKVRef<QKVLoggerBaseImpl> m_logger;
    QKVRef<QKVHTTPClientImpl> m_httpClient;

    std::atomic<int32_t> m_maxQueueSize{1000};
    std::atomic<double> m_lastSuccessTime{0};

private:
    // The control pairs of an accepted reply, to the control handler.
    void HandleControls(const Json::Value& reply);

    std::mutex m_lock;  // guards m_queue only; never held during a request
    ValueBatch m_queue; // oldest first
    mutable std::mutex m_taskLock; // guards m_task
    std::shared_ptr<QKVAutoFlushTask> m_task;
    std::atomic<bool> m_stopRequested{false};
};

// Posts its connection's queue: a first flush about 15 s after the start, then every 5 s
// (all scaled by the time-scale override); a stop request ends the waits at once.
class QKVAutoFlushTask : public QKVThread {
public:
    QKVAutoFlushTask(QKVRef<NubravorImpl> connector, double flushInterval, int flushThreshold);

    void Reset(double flushInterval, int flushThreshold);

protected:
    void run() override;

private:
    QKVRef<NubravorImpl> m_connector; // dropped when run ends, which breaks the cycle
    std::atomic<double> m_flushInterval;
    std::atomic<int> m_flushThreshold;
};

// The body text of one batch.
std::string BuildJsonBody(const std::string& connectorId, const ValueBatch& batch);

} // namespace nubravor
