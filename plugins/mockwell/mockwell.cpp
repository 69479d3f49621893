#include "plugins/mockwell/mockwell.h"

#include <cmath>
#include <cstdio>

#include "plugins/shared/specifier.h"
#include "plugins/shared/plugin_records.h"

namespace {
constexpr int32_t kAtoD = 0, kDtoA = 1, kDigOut = 2, kDigIn = 3, kCounters = 4, kSpecial = 6, kSpectrum = 7,
                  kString = 9, kImage = 10;
} // namespace

static_assert(sizeof(CMockwell) <= alignof(CMockwell), "the device object fits the room it is aligned to");

CMockwell& CMockwell::Get() {
    static CMockwell instance;
    return instance;
}

void CMockwell::Startup(KvHostStoreDataFn store, KvHostGetClockTimeFn clockTime,
                        KvHostGetClockNanosecondsFn nanoseconds, KvHostPostAlertFn alert) {
    m_store.store(store);
    m_clockTime.store(clockTime);
    m_nanoseconds.store(nanoseconds);
    m_alert.store(alert);
}

CMockwell::Callbacks CMockwell::GetCallbacks() const {
    return {m_store.load(), m_clockTime.load(), m_nanoseconds.load(), m_alert.load()};
}

void CMockwell::Append(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel, double value,
                       double interval, double secondValue, const char* specifier, const char* valueText,
                       const char* secondValueText, int32_t isText) {
    std::lock_guard guard(m_lock);
    if (m_nRequests >= kNearRequests && m_nRequests - kNearRequests == m_farRequests.size())
        m_farRequests.emplace_back();
    SimRequest& request = Slot(m_nRequests);
    request.deviceId = deviceId;
    request.deviceNumber = static_cast<int32_t>(deviceNumber);
    request.ioType = ioType;
    request.channel = static_cast<int32_t>(channel);
    request.value = value;
    request.interval = interval;
    request.secondValue = secondValue;
    request.specifier.assign(specifier ? specifier : "");
    request.valueText.assign(valueText ? valueText : "");
    request.secondValueText.assign(secondValueText ? secondValueText : "");
    request.isText = isText;
    // Counted only once filled: an assignment that fails leaves nothing half queued.
    ++m_nRequests;
}

void CMockwell::Shutdown() {
    // Nothing to release: the lock and the queue belong to the library and go with it.
}

int CMockwell::Random() {
    return static_cast<int>(m_random() % 32768u);
}

void CMockwell::Add(const CObject& record, SRecords& records) {
    if (records.count == records.archives.size()) records.archives.emplace_back();
    std::unique_ptr<CArchive>& archive = records.archives[records.count];
    if (!archive) archive = std::make_unique<CArchive>();
    ArchiveForHost(record, *archive);
    ++records.count;
}

CRawData& CMockwell::Batch(int32_t deviceId, double time) {
    for (size_t i = 0; i < m_nBatches; ++i)
        if (m_batches[i]->GetDeviceId() == deviceId) return *m_batches[i];
    if (m_nBatches == m_batches.size()) m_batches.push_back(std::make_unique<CRawData>());
    CRawData& batch = *m_batches[m_nBatches++];
    batch.Reset(deviceId, time);
    return batch;
}

int CMockwell::DoRead() {
    const Callbacks callbacks = GetCallbacks();
    const double time = callbacks.clockTime ? callbacks.clockTime() : 0.0;
    int answer = 1;
    std::unique_lock handing(m_handLock, std::defer_lock);
    {
        // Linux can always try a lock without waiting: a busy lock means another pass is
        // reading or still handing its records over, and the requests queued behind it wait
        // for the next one.
        std::unique_lock guard(m_lock, std::try_to_lock);
        if (!guard.owns_lock()) return 0;
        if (m_nRequests == 0) return 1;
        if (!handing.try_lock()) return 0;
        m_records.count = 0;

        // One batch per program device, in the order of their first requests, so every
        // reading reaches the device that asked for it. Nothing may leave the export: a
        // failed pass's requests are dropped with the rest rather than failing again on
        // every later pass, and what it archived before the failure is still handed over.
        m_nBatches = 0;
        try {
            for (size_t i = 0; i < m_nRequests; ++i)
                MakeReading(Slot(i), time, Batch(Slot(i).deviceId, time), m_records);
            // Every batch is handed over, even one with no reading.
            for (size_t i = 0; i < m_nBatches; ++i)
                Add(*m_batches[i], m_records);
        } catch (...) {
            answer = 0;
        }
        m_nRequests = 0;
    }

    for (size_t i = 0; i < m_records.count; ++i) {
        std::unique_ptr<CArchive>& archive = m_records.archives[i];
        if (callbacks.store) callbacks.store(archive->Bytes().data(), archive->Bytes().size(), 0);
    }
    return answer;
}

void CMockwell::MakeReading(const SimRequest& request, double time, CRawData& batch, SRecords& records) {
    const uint32_t number = static_cast<uint32_t>(request.deviceNumber);
    const uint32_t channel = static_cast<uint32_t>(request.channel);
    const double c = request.channel;
    switch (request.ioType) {
    case kAtoD: {
        std::vector<std::string> keys, values;
        if (!request.specifier.empty() && ParseSpecifierText(request.specifier, keys, values) == "Take Bulk Data")
            MakeStream(request, time, records);
        else
            batch.AddValue(number, request.ioType, channel, std::sin(time / (c + 1.0)));
        break;
    }
    case kDtoA:
    case kDigOut:
    case kString:
        if (request.isText)
            batch.AddString(number, request.ioType, channel, request.secondValueText);
        else
            batch.AddValue(number, request.ioType, channel, request.secondValue);
        break;
    case kDigIn:
    case kCounters:
        batch.AddValue(number, request.ioType, channel, std::sin(time / (c + 1.0)));
        break;
    case kSpecial:
        batch.AddValue(number, request.ioType, channel, Random() * c / 32767.0);
        break;
    case kSpectrum:
        MakeSpectrum(request, time, records);
        break;
    case kImage:
        MakeImage(request, time, records);
        break;
    default: // "Latch", "Command" and unknown codes give nothing
        break;
    }
}

void CMockwell::MakeStream(const SimRequest& request, double time, SRecords& records) {
    std::vector<std::string> keys, values;
    ParseSpecifierText(request.specifier, keys, values);
    const int n = TextToInt(GetOptionText("Samples", keys, values, request.value));
    if (n < 1) return;
    if (n > kMaxBulkSamples) {
        if (const KvHostPostAlertFn alert = GetCallbacks().alert) {
            char text[160];
            std::snprintf(text, sizeof text, "Mockwell: Take Bulk Data of %d samples refused, the most is %d", n,
                          kMaxBulkSamples);
            alert(text);
        }
        return;
    }
    CStreamData stream;
    stream.m_nDeviceId = request.deviceId;
    stream.m_nDeviceNumber = static_cast<uint32_t>(request.deviceNumber);
    stream.m_nIOType = request.ioType;
    stream.m_nChannel = static_cast<uint32_t>(request.channel);
    stream.SetStartTime(time);
    stream.m_fInterval = static_cast<float>(request.interval / n);
    stream.m_points.resize(static_cast<size_t>(n));
    const double c = request.channel;
    for (int k = 0; k < n; ++k)
        stream.m_points[static_cast<size_t>(k)] = static_cast<float>(std::sin(k / (c + 1.0)));
    Add(stream, records);
}

void CMockwell::MakeSpectrum(const SimRequest& request, double time, SRecords& records) {
    CSpectrumData spectrum;
    spectrum.m_nDeviceId = request.deviceId;
    spectrum.m_nDeviceNumber = static_cast<uint32_t>(request.deviceNumber);
    spectrum.m_nChannel = static_cast<uint32_t>(request.channel);
    spectrum.m_dTime = time;
    double m = std::fmod(time, 10.0);
    if (m < 0) m += 10.0;
    const double c = request.channel;
    spectrum.m_points.resize(500);
    for (int i = 0; i < 500; ++i) {
        const double a = (i - 232) / (m + 80.0);
        const double b = 0.1 * (i - 412);
        const double d = 0.02 * (i - 40 + m);
        const double point = 100.0 * std::exp(-a * a) + (m + 30.0) * std::exp(-b * b) + 50.0 * std::exp(-d * d) +
                             Random() * c / 32767.0;
        spectrum.m_points[static_cast<size_t>(i)] = static_cast<float>(point);
    }
    Add(spectrum, records);
}

void CMockwell::MakeImage(const SimRequest& request, double time, SRecords& records) {
    constexpr uint32_t kWidth = 200, kHeight = 250;
    CImageData image;
    image.m_nDeviceId = request.deviceId;
    image.m_nDeviceNumber = static_cast<uint32_t>(request.deviceNumber);
    image.m_nChannel = static_cast<uint32_t>(request.channel);
    image.m_dTime = time;
    image.m_nWidth = kWidth;
    image.m_nHeight = kHeight;
    image.m_pixels.resize(kWidth * kHeight);
    const double s = (request.channel >= 0 && request.channel <= 99) ? 100.0 : 16777216.0;
    for (uint32_t j = 0; j < kHeight; ++j)
        for (uint32_t i = 0; i < kWidth; ++i)
            image.m_pixels[i * kHeight + j] = static_cast<uint32_t>(Random() * s / 32767.0);
    Add(image, records);
}
