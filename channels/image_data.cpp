#include "channels/image_data.h"

#include "core/section_lock.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/critical_section.h"

KV_IMPLEMENT_SERIAL(CImageData, CBroadcastable, VERSIONABLE_SCHEMA | 1)

CImageData::CImageData() = default;
CImageData::~CImageData() = default;

CSectionLock& CImageData::GetClassLock() {
    static CSectionLock* lock = new CSectionLock; // never destroyed: records outlive statics
    return *lock;
}

void CImageData::Serialize(CArchive& ar) {
    CSingleLock lock(&GetClassLock(), true);
    const uint64_t pixelCount = uint64_t{m_nWidth} * m_nHeight;
    if (ar.IsStoring()) {
        ar << uint32_t{1} << m_nDeviceId << m_nDeviceNumber << m_dTime << m_nChannel;
        ar << m_nWidth << m_nHeight << m_nIOType;
        for (uint64_t i = 0; i < pixelCount; ++i)
            ar << (i < m_pixels.size() ? m_pixels[i] : uint32_t{0});
        return;
    }
    uint32_t version = 0;
    ar >> version; // read and ignored
    ar >> m_nDeviceId >> m_nDeviceNumber >> m_dTime >> m_nChannel >> m_nWidth >> m_nHeight >> m_nIOType;
    const uint64_t count = uint64_t{m_nWidth} * m_nHeight;
    // width x height is taken in 64 bits, so no pair of sizes can wrap to a small count.
    if (count > ar.BytesLeft() / sizeof(uint32_t)) ThrowInvalidFile("image size exceeds the data");
    ar.Require(static_cast<size_t>(count * sizeof(uint32_t))); // over a stream: the pixels have arrived
    m_pixels.assign(static_cast<size_t>(count), 0u);
    for (uint32_t& pixel : m_pixels)
        ar >> pixel;
}

void CImageData::BuildValue(CValue& value) const {
    value.SetFromDWordArray(m_pixels, m_nWidth, m_nHeight, m_dTime);
}
