#include "channels/spectrum_data.h"

#include "core/section_lock.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/critical_section.h"

KV_IMPLEMENT_SERIAL(CSpectrumData, CBroadcastable, VERSIONABLE_SCHEMA | 1)

CSpectrumData::CSpectrumData() = default;
CSpectrumData::~CSpectrumData() = default;

CSectionLock& CSpectrumData::GetClassLock() {
    static CSectionLock* lock = new CSectionLock; // never destroyed: records outlive statics
    return *lock;
}

void CSpectrumData::Serialize(CArchive& ar) {
    CSingleLock lock(&GetClassLock(), true);
    if (ar.IsStoring()) {
        ar << kArchiveVersion << m_nDeviceId << m_nDeviceNumber << m_dTime << m_nChannel;
        ar << static_cast<uint32_t>(m_points.size()) << m_nIOType << m_strChannelName;
        for (float point : m_points)
            ar << point;
        return;
    }
    uint32_t version = 0;
    uint32_t count = 0;
    ar >> version >> m_nDeviceId >> m_nDeviceNumber >> m_dTime >> m_nChannel >> count;
    if (version == 1)
        m_nIOType = kDefaultIOType;
    else
        ar >> m_nIOType;
    m_strChannelName.clear();
    if (version > 2) ar >> m_strChannelName;
    if (uint64_t{count} * sizeof(float) > ar.BytesLeft())
        ThrowInvalidFile("spectrum point count exceeds the data");
    ar.Require(uint64_t{count} * sizeof(float)); // over a stream: the points have arrived
    m_points.assign(count, 0.0f);
    for (float& point : m_points)
        ar >> point;
}

void CSpectrumData::BuildRowValue(CValue& value) const {
    value.SetFromFloatArray(m_points, static_cast<uint32_t>(m_points.size()), 1, m_dTime);
}
