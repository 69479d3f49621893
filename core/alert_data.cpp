/*
 * Carries alerts over connections, either singly in a CAlert or as a CAlertData batch of parallel
 * arrays. On arrival, ApplyReceived puts them into the local alert queue, and a batch first has
 * the connection's name added to each text. FromDrainedAlerts builds a batch from drained entries
 * and leaves out texts with that mark, so alerts received in a batch are not sent on again.
 */
#include "core/alert_data.h"

#include "document/connection.h"
#include "platform/archive.h"
#include "core/alert_queue.h"

namespace {

constexpr int32_t kAlertVersion = 1;
// Written by CAlertData::ApplyReceived and searched for by FromDrainedAlerts, so both must use
// this same text.
constexpr char kConnectionMark[] = " - Connection: ";

// Reads an array element by element, so a forged count costs no more memory than the
// bytes that actually arrive.
template <class T> void LoadArray(CArchive& ar, std::vector<T>& out) {
    const uint32_t count = ar.ReadCount();
    out.clear();
    for (uint32_t i = 0; i < count; ++i) {
        T element{};
        ar >> element;
        out.push_back(std::move(element));
    }
}

// Writes what LoadArray reads: the count, then the elements in order. An empty vector is just a
// count of 0.
template <class T> void StoreArray(CArchive& ar, const std::vector<T>& in) {
    ar.WriteCount(static_cast<uint32_t>(in.size()));
    for (const T& element : in)
        ar << element;
}

} // namespace

KV_IMPLEMENT_SERIAL(CAlert, CBroadcastable, 1)

CAlert::CAlert() = default;
CAlert::~CAlert() = default;

void CAlert::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kAlertVersion << m_strText << m_dTime;
        return;
    }
    int32_t version = 0;
    ar >> version >> m_strText >> m_dTime;
    // The flag is not part of the stored form, so a loaded alert gets 0.
    m_nFlag = 0;
}

void CAlert::ApplyReceived(CConnection*) {
    PostAlertText(m_strText, m_dTime, m_nFlag);
}

int CAlert::ShouldSend() {
    return 0;
}

KV_IMPLEMENT_SERIAL(CAlertData, CBroadcastable, 1)

CAlertData::CAlertData() = default;
CAlertData::~CAlertData() = default;

void CAlertData::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kAlertVersion;
        // Loading reads the arrays in this same order; changing one side alone would misread the
        // stream.
        StoreArray(ar, m_flags);
        StoreArray(ar, m_texts);
        StoreArray(ar, m_times);
        return;
    }
    int32_t version = 0;
    ar >> version;
    LoadArray(ar, m_flags);
    LoadArray(ar, m_texts);
    LoadArray(ar, m_times);
}

void CAlertData::ApplyReceived(CConnection* connection) {
    const std::string mark = kConnectionMark + (connection ? connection->GetName() : std::string());
    for (std::string& text : m_texts)
        text += mark;
    QueueAlertBatch(m_texts, m_times, m_flags);
}

int CAlertData::ShouldSend() {
    return 0;
}

// Index i in the three arrays describes one alert, so they must grow together.
void CAlertData::Add(const std::string& text, double time, int32_t flag) {
    m_texts.push_back(text);
    m_times.push_back(time);
    m_flags.push_back(flag);
}

std::unique_ptr<CAlertData> CAlertData::FromDrainedAlerts(const std::vector<SAlertEntry>& entries) {
    auto batch = std::make_unique<CAlertData>();
    for (const SAlertEntry& entry : entries)
        if (entry.text.find(kConnectionMark) == std::string::npos)
            batch->Add(entry.text, entry.time, entry.flag);
    // Null tells the caller that nothing is left to send, as when the only entry reads "Pump fault
    // - Connection: B".
    if (batch->m_texts.empty()) return nullptr;
    return batch;
}
