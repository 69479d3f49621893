#include "channels/stream_data.h"

#include <cmath>

#include "core/section_lock.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/critical_section.h"

KV_IMPLEMENT_SERIAL(CStreamData, CBroadcastable, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr double kTimeBaseStep = 100000.0;
}

CStreamData::CStreamData() = default;
CStreamData::~CStreamData() = default;

CSectionLock& CStreamData::GetClassLock() {
    static CSectionLock* lock = new CSectionLock; // never destroyed: blocks outlive statics
    return *lock;
}

void CStreamData::Serialize(CArchive& ar) {
    CSingleLock lock(&GetClassLock(), true);
    if (ar.IsStoring()) {
        ar << uint32_t{1} << m_nDeviceId << m_nDeviceNumber << m_nIOType << m_nChannel;
        ar << m_fTimeBase << m_fTimeSeconds << m_fTimeFraction << m_fInterval;
        ar << static_cast<uint32_t>(m_points.size());
        for (float point : m_points)
            ar << point;
        return;
    }
    uint32_t version = 0;
    ar >> version; // read and ignored
    ar >> m_nDeviceId >> m_nDeviceNumber >> m_nIOType >> m_nChannel;
    ar >> m_fTimeBase >> m_fTimeSeconds >> m_fTimeFraction >> m_fInterval;
    uint32_t count = 0;
    ar >> count;
    if (uint64_t{count} * sizeof(float) > ar.BytesLeft())
        ThrowInvalidFile("stream point count exceeds the data");
    ar.Require(uint64_t{count} * sizeof(float)); // over a stream: the points have arrived
    m_points.assign(count, 0.0f);
    for (float& point : m_points)
        ar >> point;
}

void CStreamData::SetStartTime(double time) {
    const double base = std::floor(time * 0.00001) * kTimeBaseStep;
    const double seconds = std::floor(time - base);
    m_fTimeBase = static_cast<float>(base);
    m_fTimeSeconds = static_cast<float>(seconds);
    m_fTimeFraction = static_cast<float>((time - base) - seconds);
}

double CStreamData::GetStartTime() const {
    return std::floor(static_cast<double>(m_fTimeBase) * 0.00001 + 0.5) * kTimeBaseStep +
           std::floor(static_cast<double>(m_fTimeSeconds) + 0.5) + static_cast<double>(m_fTimeFraction);
}

void CStreamData::BuildValue(CValue& value) const {
    std::vector<double> times(m_points.size());
    double time = GetStartTime();
    for (double& t : times) {
        t = time;
        time += static_cast<double>(m_fInterval);
    }
    value.SetFromFloatArrays(m_points, static_cast<uint32_t>(m_points.size()), 1, 1, &times);
}
