#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/object.h"

// The plug-in's own copies of the program's transferable data records. Only their
// archive forms cross into the program (as the bytes of one archived object), so these
// copies carry just the fields and the writer; the program reads them back by class name
// into its own classes. Every field, width and version gate follows the program's reader.
//
// The whole library is built with hidden visibility, so these classes never bind to the
// program's classes of the same names.

class CRawDataValues : public CObject {
    KV_DECLARE_SERIAL(CRawDataValues)

public:
    // Version 2: device number, I/O type, channel, value, text and its flag; version 3
    // adds the channel name. Each plug-in writes the version its readers expect.
    void Serialize(CArchive& ar) override;

    uint32_t m_nVersion = 2;
    uint32_t m_nDeviceNumber = 0;
    int32_t m_nIOType = 0;
    uint32_t m_nChannel = 0;
    double m_dValue = 0.0;
    std::string m_strText;
    uint32_t m_bIsText = 0;
    std::string m_strChannelName; // written from version 3 on
};

class CRawData : public CObject {
    KV_DECLARE_SERIAL(CRawData)

public:
    CRawData() = default;
    ~CRawData() override;
    CRawData(const CRawData&) = delete;
    CRawData& operator=(const CRawData&) = delete;

    void Serialize(CArchive& ar) override;

    // The batch becomes empty, as a new one for that device and time, keeping its entry
    // objects for the readings added next.
    void Reset(int32_t deviceId, double time);
    void SetDeviceId(int32_t id) { m_nDeviceId = id; }
    int32_t GetDeviceId() const { return m_nDeviceId; }
    void SetTime(double time) { m_dTime = time; }
    // The archive version of the entries added from now on (2 or 3).
    void SetEntryVersion(uint32_t version) { m_nEntryVersion = version; }
    void AddValue(uint32_t deviceNumber, int32_t ioType, uint32_t channel, double value);
    void AddString(uint32_t deviceNumber, int32_t ioType, uint32_t channel, const std::string& text);
    size_t GetEntryCount() const { return m_nUsed; }

private:
    // The next entry: a kept one, cleared, or a new one.
    CRawDataValues& NextEntry(uint32_t deviceNumber, int32_t ioType, uint32_t channel);

    int32_t m_nDeviceId = 0;
    double m_dTime = 0.0;
    uint32_t m_nEntryVersion = 2;
    std::vector<CRawDataValues*> m_entries; // owned; the first m_nUsed are the batch's
    size_t m_nUsed = 0;
};

class CStreamData : public CObject {
    KV_DECLARE_SERIAL(CStreamData)

public:
    void Serialize(CArchive& ar) override;
    // Splits the time into a base (a multiple of 100000 s), whole seconds and fraction,
    // so that 32-bit floats keep it to the fraction of a second.
    void SetStartTime(double time);

    int32_t m_nDeviceId = 0;
    int32_t m_nIOType = 0;
    uint32_t m_nChannel = 0;
    uint32_t m_nDeviceNumber = 0;
    float m_fTimeBase = 0.0f;
    float m_fTimeSeconds = 0.0f;
    float m_fTimeFraction = 0.0f;
    float m_fInterval = 0.0f;
    std::vector<float> m_points;
};

class CSpectrumData : public CObject {
    KV_DECLARE_SERIAL(CSpectrumData)

public:
    // Version 2: the I/O type follows the point count; version 3 adds the channel name
    // after it.
    void Serialize(CArchive& ar) override;

    uint32_t m_nVersion = 2;
    int32_t m_nDeviceId = 0;
    uint32_t m_nDeviceNumber = 0;
    double m_dTime = 0.0;
    uint32_t m_nChannel = 0;
    int32_t m_nIOType = 7;
    std::string m_strChannelName; // written from version 3 on
    std::vector<float> m_points;
};

class CImageData : public CObject {
    KV_DECLARE_SERIAL(CImageData)

public:
    void Serialize(CArchive& ar) override;

    int32_t m_nDeviceId = 0;
    uint32_t m_nDeviceNumber = 0;
    uint32_t m_nChannel = 0;
    int32_t m_nIOType = 10;
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    double m_dTime = 0.0;
    std::vector<uint32_t> m_pixels;
};

// The bytes the program's store callback takes: the object with its class record.
std::vector<uint8_t> ArchiveForHost(const CObject& object);
// The same bytes written into a memory store archive kept for the purpose (restarted
// first), so that a warm archive allocates nothing; they are ar.Bytes().
void ArchiveForHost(const CObject& object, CArchive& ar);
