#include "plugins/shared/plugin_records.h"

#include <cmath>
#include <memory>

KV_IMPLEMENT_SERIAL(CRawDataValues, CObject, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CRawData, CObject, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStreamData, CObject, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CSpectrumData, CObject, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CImageData, CObject, VERSIONABLE_SCHEMA | 1)

namespace {
// Only the writing half is needed: a plug-in never loads records.
void RefuseLoad() { ThrowInvalidFile("device plug-in records are written, never read"); }

// The dynamic-object form the program's raw-data reader expects for each entry.
void StoreDynamic(CArchive& ar, CObject& object) {
    object.GetRuntimeClass()->Store(ar);
    object.Serialize(ar);
}
} // namespace

void CRawDataValues::Serialize(CArchive& ar) {
    if (!ar.IsStoring()) RefuseLoad();
    ar << m_nVersion << m_nDeviceNumber << m_nIOType << m_nChannel << m_dValue;
    ar << m_strText << m_bIsText;
    if (m_nVersion >= 3) ar << m_strChannelName;
}

CRawData::~CRawData() {
    for (CRawDataValues* entry : m_entries)
        delete entry;
}

void CRawData::Reset(int32_t deviceId, double time) {
    m_nDeviceId = deviceId;
    m_dTime = time;
    m_nEntryVersion = 2;
    m_nUsed = 0;
}

CRawDataValues& CRawData::NextEntry(uint32_t deviceNumber, int32_t ioType, uint32_t channel) {
    if (m_nUsed == m_entries.size()) {
        auto entry = std::make_unique<CRawDataValues>();
        m_entries.reserve(m_entries.size() + 1);
        m_entries.push_back(entry.release());
    }
    CRawDataValues& entry = *m_entries[m_nUsed++];
    entry.m_nVersion = m_nEntryVersion;
    entry.m_nDeviceNumber = deviceNumber;
    entry.m_nIOType = ioType;
    entry.m_nChannel = channel;
    entry.m_dValue = 0.0;
    entry.m_strText.clear();
    entry.m_bIsText = 0;
    entry.m_strChannelName.clear();
    return entry;
}

void CRawData::AddValue(uint32_t deviceNumber, int32_t ioType, uint32_t channel, double value) {
    NextEntry(deviceNumber, ioType, channel).m_dValue = value;
}

void CRawData::AddString(uint32_t deviceNumber, int32_t ioType, uint32_t channel, const std::string& text) {
    CRawDataValues& entry = NextEntry(deviceNumber, ioType, channel);
    entry.m_strText = text;
    entry.m_bIsText = 1;
}

void CRawData::Serialize(CArchive& ar) {
    if (!ar.IsStoring()) RefuseLoad();
    ar << uint32_t{1} << m_nDeviceId << m_dTime;
    ar << static_cast<uint32_t>(m_nUsed);
    for (size_t i = 0; i < m_nUsed; ++i)
        StoreDynamic(ar, *m_entries[i]);
}

void CStreamData::SetStartTime(double time) {
    const double base = std::floor(time * 0.00001) * 100000.0;
    const double seconds = std::floor(time - base);
    m_fTimeBase = static_cast<float>(base);
    m_fTimeSeconds = static_cast<float>(seconds);
    m_fTimeFraction = static_cast<float>((time - base) - seconds);
}

void CStreamData::Serialize(CArchive& ar) {
    if (!ar.IsStoring()) RefuseLoad();
    ar << uint32_t{1} << m_nDeviceId << m_nDeviceNumber << m_nIOType << m_nChannel;
    ar << m_fTimeBase << m_fTimeSeconds << m_fTimeFraction << m_fInterval;
    ar << static_cast<uint32_t>(m_points.size());
    for (float point : m_points)
        ar << point;
}

void CSpectrumData::Serialize(CArchive& ar) {
    if (!ar.IsStoring()) RefuseLoad();
    ar << m_nVersion << m_nDeviceId << m_nDeviceNumber << m_dTime << m_nChannel;
    ar << static_cast<uint32_t>(m_points.size()) << m_nIOType;
    if (m_nVersion >= 3) ar << m_strChannelName;
    for (float point : m_points)
        ar << point;
}

void CImageData::Serialize(CArchive& ar) {
    if (!ar.IsStoring()) RefuseLoad();
    const uint64_t pixelCount = uint64_t{m_nWidth} * m_nHeight;
    ar << uint32_t{1} << m_nDeviceId << m_nDeviceNumber << m_dTime << m_nChannel;
    ar << m_nWidth << m_nHeight << m_nIOType;
    for (uint64_t i = 0; i < pixelCount; ++i)
        ar << (i < m_pixels.size() ? m_pixels[i] : uint32_t{0});
}

void ArchiveForHost(const CObject& object, CArchive& ar) {
    ar.Restart();
    // What WriteObject writes for the first object of an archive (a new class record, then
    // the object), without its maps of written classes and objects: a record refers back
    // to nothing, and the maps would allocate at every write.
    ar << uint16_t{0xFFFF};
    StoreDynamic(ar, const_cast<CObject&>(object));
}

std::vector<uint8_t> ArchiveForHost(const CObject& object) {
    CArchive ar;
    ArchiveForHost(object, ar);
    return ar.TakeBytes();
}
