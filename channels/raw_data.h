#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/broadcastable.h"
#include "core/doc_exposer.h"

class CSectionLock;

// One reading of a raw data batch: a number or a text for the channel at an address
// (the batch's device id with the entry's device number, I/O type and channel), or for
// the channel of a name when the name is not empty. Its fields are guarded by the
// batches' shared "RawData" lock.
class CRawDataValues : public CDocumentObject {
    KV_DECLARE_SERIAL(CRawDataValues)

public:
    // The version the archive form is written in; 2 and older lack the channel name,
    // 1 and older the text and its flag.
    static constexpr uint32_t kArchiveVersion = 3;

    CRawDataValues();
    ~CRawDataValues() override;
    // Entries are made and freed at every reading: a freed entry's block is kept by the
    // thread that freed it for the next one it makes (see CRawData).
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size) noexcept;

    void Serialize(CArchive& ar) override;

    uint32_t m_nDeviceNumber = 0;
    int32_t m_nIOType = 0;
    uint32_t m_nChannel = 0;
    double m_dValue = 0.0;
    std::string m_strText;
    uint32_t m_bIsText = 0;
    std::string m_strChannelName;
};

// A batch of readings that a driver, a comm protocol or a device plug-in reports at one
// time for one device, and hands to the acquired-data store. Its archive form is the
// contract with separately built plug-ins: every field, width and version gate stays.
//
// Every batch shares ONE lock ("RawData") over its entries; it is taken only to append,
// copy out, replace or remove entries and while archiving, and never around another lock.
class CRawData : public CBroadcastable {
    KV_DECLARE_SERIAL(CRawData)

public:
    CRawData();
    ~CRawData() override;
    CRawData(const CRawData&) = delete;
    CRawData& operator=(const CRawData&) = delete;
    // A batch is made and freed at every reading of every device: a freed batch's block
    // and its entry array are kept by the thread that freed it (a few of each) for the
    // next batch it makes, so that a warm reading allocates nothing. Whoever frees a batch
    // still deletes it as any object.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size) noexcept;

    // The lock shared by every batch and entry.
    static CSectionLock& GetClassLock();

    // Version word, device id, time, then the entries as an object array.
    void Serialize(CArchive& ar) override;

    // --- Store and link steps (raw_data_store.cpp) -------------------------------------
    // Conversion, hand-over to the Local channels and broadcast thinning; non-zero when
    // entries are left to broadcast.
    int Store() override;
    // Averaging; 0 when no reading is ready (the batch is dropped).
    int PrepareStore() override;
    // The Local connection's alarm passes.
    void AfterStore() override;
    // On the copy for slim links: drops entries of channels that do not broadcast.
    int ShouldSend() override;
    // A batch from a linked instance, stored as it is into that connection's channels.
    void ApplyReceived(CConnection* connection) override;

    // --- The batch ---------------------------------------------------------------------
    int32_t GetDeviceId() const { return m_nDeviceId; }
    void SetDeviceId(int32_t id) { m_nDeviceId = id; }
    double GetTime() const { return m_dTime; }
    void SetTime(double time) { m_dTime = time; }

    void AddValue(uint32_t deviceNumber, int32_t ioType, uint32_t channel, double value);
    void AddString(uint32_t deviceNumber, int32_t ioType, uint32_t channel, const std::string& text);
    // Copies out the entry at the index: 1, or 0 (outputs untouched) outside the entries.
    int GetValue(int index, uint32_t& deviceNumber, int32_t& ioType, uint32_t& channel,
                 std::string& channelName, double& value, std::string& text, uint32_t& isText) const;
    int GetEntryAddress(int index, uint32_t& deviceNumber, int32_t& ioType, uint32_t& channel,
                        std::string& channelName, double& value) const;
    int GetEntryCount() const;

private:
    // Under the lock: a copy of the entry at the index; false when there is none.
    bool CopyEntry(size_t index, CRawDataValues& out) const;
    // Copies of the entries, as a store step works on them outside the lock: the first
    // places of an array whose room (objects and texts) the step's thread keeps.
    using Copies = std::vector<std::unique_ptr<CRawDataValues>>;
    // In one hold of the lock: copies of every entry into the first places of `copies`
    // (grown as needed); the number of entries.
    size_t CopyEntries(Copies& copies) const;
    // What a store step makes of an entry: kept as it is, kept with the number (or, for a
    // text entry, the text) of its copy, or dropped.
    enum class EOutcome : uint8_t { Keep, Rewrite, Drop };
    // What a store step works with; kept by the thread (see raw_data_store.cpp).
    struct SStoreWork;
    // In one hold of the lock and one pass: each entry goes as its outcome says; an entry
    // past the outcomes stays when `restKept`, else goes. True when any entry is left.
    bool ApplyOutcomes(const std::vector<EOutcome>& outcomes, const Copies& copies, bool restKept);
    void Append(CRawDataValues* entry);
    // Under the lock: deletes the entry at the index; false when there is none.
    bool RemoveEntry(size_t index);

    // The hand-over of one entry to the Local channels (conversion, storing, unconverted
    // logging); `converted` receives what the broadcast should carry. A failed step has
    // posted its alert and throws.
    void HandOverNumber(CConnection& local, const CRawDataValues& entry, const std::string& name,
                        const std::string& conversion, CRawDataValues& converted);
    void HandOverText(CConnection& local, const CRawDataValues& entry, const std::string& name,
                      const std::string& conversion, CRawDataValues& converted);

    int32_t m_nDeviceId = 0;
    double m_dTime = 0.0;
    std::vector<CRawDataValues*> m_entries; // owned
};
