/*
 * Queues tag values and delivers them to the service as JSON posts. AddValue links records into a
 * bounded queue under m_lock; Flush swaps the whole queue out, posts it without holding that lock
 * and puts it back in front when the result is -1. QKVAutoFlushTask repeats Flush on its own
 * thread and holds a reference to the connection, so the task has to end before that reference is
 * let go.
 */
#include "connector/nubravor_impl.h"

#include <json/reader.h>

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "connector/internal.h"
#include "connector/module.h"

namespace nubravor {

namespace {

constexpr double kFlushInterval = 3.0;
constexpr int kFlushThreshold = 1000;
constexpr double kFirstWait = 10.0;
constexpr double kLoopWait = 5.0;
constexpr const char* kParseError = "ConnectorImpl::flushTags: Error parsing response from Nubrava server: ";

// A tag or id inside a JSON string: quote, backslash and control characters escaped,
// every other byte as it is.
void AppendEscaped(std::string& out, const std::string& text) {
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // escaped as control characters, breaking UTF-8 text.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
}

// A finite number with that many decimals, in full and with a decimal point whatever the
// process locale.
void AppendFixed(std::string& out, double number, int decimals) {
    // The largest double has 309 digits before the point; with sign, point and five decimals that
    // is 316 characters, so the conversion fits and its error code is not checked.
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed, decimals);
    out.append(text, written.ptr);
}

// A member of a control pair as text: a string's characters, null empty, true and
// false, a number's JSON text; arrays and objects give an empty text.
std::string MemberText(const Json::Value& value) {
    switch (value.type()) {
    case Json::stringValue:
        return value.asString();
    case Json::booleanValue:
        return value.asBool() ? "true" : "false";
    case Json::intValue:
        return std::to_string(value.asLargestInt());
    case Json::uintValue:
        return std::to_string(value.asLargestUInt());
    case Json::realValue: {
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, whatever the locale: 0.1 gives "0.1" and 1.0 gives "1".
        char text[64];
        const auto written = std::to_chars(text, text + sizeof text, value.asDouble());
        return std::string(text, written.ptr);
    }
    default:
        return {};
    }
}

} // namespace

// For id "ab" and one record with tag "t1", time 1700000000.25, value 21.5 and quality -1 the
// result is { "c":"ab","data":[["t1",1700000000.25,21.50000]]}; a quality of 192 would add ",192"
// after the value.
std::string BuildJsonBody(const std::string& connectorId, const ValueBatch& batch) {
    std::string body = "{ \"c\":\"";
    AppendEscaped(body, connectorId);
    body += "\",\"data\":[";
    bool first = true;
    for (const SValueRecord& record : batch) {
        if (!first) body += ',';
        first = false;
        body += "[\"";
        AppendEscaped(body, record.tag);
        body += "\",";
        AppendFixed(body, record.time, 2);
        body += ',';
        AppendFixed(body, record.value, 5);
        if (record.quality != -1) body += ',' + std::to_string(record.quality);
        body += ']';
    }
    body += "]}";
    return body;
}

// --- NubravorImpl ------------------------------------------------------------------------

NubravorImpl::NubravorImpl()
    : m_logger(new QKVLoggerBaseImpl), m_httpClient(new QKVHTTPClientImpl) {
    m_httpClient->m_host = m_host;
    m_httpClient->m_port = m_port;
}

NubravorImpl::~NubravorImpl() {
    // Must come before the lock below: RequestStop takes m_taskLock itself through
    // GetAutoFlushTask.
    RequestStop();
    std::lock_guard guard(m_taskLock);
    m_task.reset();
}

size_t NubravorImpl::QueueLimit() const {
    const int32_t limit = m_maxQueueSize.load(std::memory_order_relaxed);
    // A limit of zero or less counts as 1, so the newest value always finds room.
    return limit < 1 ? 1 : static_cast<size_t>(limit);
}

size_t NubravorImpl::GetQueueSize() {
    std::lock_guard guard(m_lock);
    return m_queue.size();
}

ValueBatch NubravorImpl::CopyQueue() {
    std::lock_guard guard(m_lock);
    return m_queue;
}

bool NubravorImpl::AddValue(SValueRecord record) {
    // Rejects NaN as well as infinities; JSON has no form for either, and AppendFixed relies on
    // finite numbers.
    if (!std::isfinite(record.value) || !std::isfinite(record.time)) {
        error(m_logger, "Invalid data: value and time cannot be infinite");
        return false;
    }
    // The node is made before the lock is taken; the lock only links it in.
    ValueBatch node;
    node.push_back(std::move(record));
    const size_t limit = QueueLimit();
    std::lock_guard guard(m_lock);
    // A full queue loses its oldest value: with limit 3, a b c becomes b c d. One add drops at
    // most one, so lowering the limit below the current length does not shrink the queue here.
    if (m_queue.size() >= limit) m_queue.pop_front();
    m_queue.splice(m_queue.end(), node);
    return true;
}

// Returns 0 when the batch was accepted or empty, -1 when it was not delivered and is queued
// again, and 2, 3, 6 or 8 when it was refused and is dropped. A missing connector id also gives 3,
// but leaves the queue as it is.
int NubravorImpl::Flush() {
    if (m_connectorId.empty()) {
        error(m_logger, "Connector ID is missing");
        return 3;
    }
    ValueBatch batch;
    {
        std::lock_guard guard(m_lock);
        // Taking the whole list in one step keeps the lock short, so AddValue does not wait for
        // the network.
        batch.swap(m_queue);
    }
    int result = -1;
    // An exception, such as std::bad_alloc from Execute, counts as not delivered; otherwise the
    // batch would be lost with this frame.
    try {
        result = flushTags(batch);
    } catch (const std::exception& e) {
        error(m_logger, std::string("Error send tags to server: ") + e.what());
        result = -1;
    }
    if (result != -1) return result;
    // Not delivered: the batch goes in front of what arrived meanwhile.
    const size_t limit = QueueLimit();
    std::lock_guard guard(m_lock);
    // Splicing relinks nodes without allocating, so putting the batch back cannot run out of
    // memory. Batch a b c and new values d e become a b c d e; with limit 4 the trim then drops a.
    batch.splice(batch.end(), m_queue);
    m_queue.swap(batch);
    while (m_queue.size() > limit) m_queue.pop_front();
    return result;
}

QKVRef<QKVHttpRequestImpl> NubravorImpl::BuildJsonRequest(const ValueBatch& batch) {
    QKVRef<QKVHttpRequestImpl> request = MakeBody<QKVHttpRequestImpl>();
    request->m_path = "/qkv/postJsonData.do";
    request->AddHeader("content-type", "text/json");
    request->m_body = BuildJsonBody(m_connectorId, batch);
    return request;
}

int NubravorImpl::flushTags(const ValueBatch& batch) {
    info(m_logger, "Sending: " + std::to_string(batch.size()) + " tags to server");
    // Nothing is posted for an empty batch, so the last success time does not move either.
    if (batch.empty()) return 0;
    QKVRef<QKVHttpRequestImpl> request = BuildJsonRequest(batch);
    QKVRef<QKVHttpResponseImpl> response = m_httpClient->Execute(*request, true);
    if (response->m_statusCode != 200) {
        error(m_logger, "Error send tags to server: " + response->m_statusText);
        return -1;
    }

    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value reply;
    std::string report;
    const std::string& body = response->m_body;
    if (!reader->parse(body.data(), body.data() + body.size(), &reply, &report)) {
        error(m_logger, kParseError + report);
        return -1;
    }
    // Has to precede the lookup of "status", since jsoncpp does not allow member access by name on
    // arrays or plain values.
    if (!reply.isObject()) {
        error(m_logger, std::string(kParseError) + "the reply is not a JSON object");
        return -1;
    }
    // A missing "status" reads as null and, like an explicit null, counts as 0, accepted.
    const Json::Value& status = reply["status"];
    if (!status.isNull() && !status.isInt()) {
        error(m_logger, std::string(kParseError) + "\"status\" is not an integer");
        return -1;
    }
    switch (status.isNull() ? 0 : status.asInt()) {
    case 0:
        break;
    case 2:
        error(m_logger, "Customer expired");
        return 2;
    case 3:
        error(m_logger, "Connector is invalid");
        return 3;
    case 6:
        error(m_logger, "Too many tags");
        return 6;
    case 8:
        error(m_logger, "The data is invalid");
        return 8;
    // Other codes write no log line and return -1, so Flush queues the batch for another attempt.
    default:
        return -1;
    }
    // Stored before the controls are handled, so a handler that asks for the last success time
    // sees this batch.
    m_lastSuccessTime.store(LibraryClock());
    HandleControls(reply);
    return 0;
}

// Expects "controls":{"data":[[key, value], ...]} and ignores other shapes. The logged count
// covers all entries, but those that are not pairs are skipped: [["a",1],["b"],["c",true]] logs 3
// and hands over ("a","1") and ("c","true").
void NubravorImpl::HandleControls(const Json::Value& reply) {
    if (!reply.isMember("controls")) return;
    const Json::Value& controls = reply["controls"];
    if (!controls.isObject() || !controls.isMember("data")) return;
    const Json::Value& data = controls["data"];
    const Json::ArrayIndex n = data.isArray() ? data.size() : 0;
    if (n == 0) return;
    info(m_logger, "Received control data: " + std::to_string(n));
    if (!m_controlHandler) {
        error(m_logger, "Received control data but no control handler is defined");
        return;
    }
    ControlPairs pairs;
    pairs.reserve(n);
    for (const Json::Value& pair : data) {
        if (!pair.isArray() || pair.size() != 2) continue;
        pairs.emplace_back(MemberText(pair[0]), MemberText(pair[1]));
    }
    // Runs on the thread that called Flush, with m_lock not held, so the handler may add values.
    m_controlHandler->handleControls(pairs);
}

void NubravorImpl::StartAutoFlush() {
    std::lock_guard guard(m_taskLock);
    // A running task only gets the settings again, so a connection does not end up with two flush
    // threads.
    if (m_task && m_task->IsRunning()) {
        m_task->Reset(kFlushInterval, kFlushThreshold);
        return;
    }
    if (m_task) m_task->Stop();
    // The task refers to the connection that owns it; this cycle is broken when run ends and
    // releases its reference.
    m_task = std::make_shared<QKVAutoFlushTask>(QKVRef<NubravorImpl>(this), kFlushInterval, kFlushThreshold);
    m_task->Start();
}

void NubravorImpl::RequestStop() {
    // Once per connection: its destruction after a shutdown repeats nothing.
    if (m_stopRequested.exchange(true)) return;
    debug(m_logger, "Stopping auto flush");
    // Working on a shared copy keeps the task alive without holding m_taskLock during the call.
    // The stop is only requested here, not waited for.
    std::shared_ptr<QKVAutoFlushTask> task = GetAutoFlushTask();
    if (task && !task->IsStopRequested()) task->RequestStop();
}

std::shared_ptr<QKVAutoFlushTask> NubravorImpl::GetAutoFlushTask() const {
    std::lock_guard guard(m_taskLock);
    return m_task;
}

// --- QKVAutoFlushTask ---------------------------------------------------------------------

QKVAutoFlushTask::QKVAutoFlushTask(QKVRef<NubravorImpl> connector, double flushInterval, int flushThreshold)
    : QKVThread("AutoFlush"),
      m_connector(std::move(connector)),
      m_flushInterval(flushInterval),
      m_flushThreshold(flushThreshold) {}

// A running task sees the new threshold at its next check, but the new interval only once the next
// flush sets a new due time.
void QKVAutoFlushTask::Reset(double flushInterval, int flushThreshold) {
    m_flushInterval.store(flushInterval);
    m_flushThreshold.store(flushThreshold);
}

void QKVAutoFlushTask::run() {
    // However run ends, the task lets go of its connection; the last reference may
    // then free the connection on this thread.
    struct SRelease {
        QKVRef<NubravorImpl>& connector;
        ~SRelease() {
            info(DefaultLogger(), "Stopping auto flush task");
            connector.Reset();
        }
    } release{m_connector};

    // Read once, so a later change of the overrides does not affect a running task.
    const double scale = GetOverrides().timeScale;
    double next = LibraryClock() + m_flushInterval.load() * scale;
    info(DefaultLogger(), "Starting auto flush task");
    // A stop during this first wait ends the task without a flush; queued values stay unsent.
    if (WaitForStop(kFirstWait * scale)) return;
    do {
        // The result is ignored on purpose of the loop's shape: a stop cuts the wait short, but
        // the check below still runs once more and may make a last flush.
        WaitForStop(kLoopWait * scale);
        const size_t queued = m_connector->GetQueueSize();
        const double now = LibraryClock();
        // With the default settings the first check comes about 15 s after the start and later
        // ones at least 5 s apart, beyond the 3 s interval, so each normally flushes. The clock is
        // wall time: if it is set back, only the threshold triggers until it catches up. A
        // negative threshold is raised to 0, as the cast would make it huge.
        if (queued >= static_cast<size_t>(std::max(0, m_flushThreshold.load())) || now >= next) {
            // Set before the flush, so the time a slow exchange takes counts towards the interval.
            next = now + m_flushInterval.load() * scale;
            m_connector->Flush();
        }
    } while (!IsStopRequested());
}

} // namespace nubravor
