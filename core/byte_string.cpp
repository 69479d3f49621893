#include "core/byte_string.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/archive.h"

namespace {

std::unique_ptr<char[]> ZeroedBytes(int32_t usable) {
    return std::unique_ptr<char[]>(new char[static_cast<size_t>(usable) + 1]());
}

// The archive's text length prefix after its first byte was read: 0xFF escapes to 16
// bits, 0xFFFF to 32 bits. `wide` reports the 0xFFFE mark of a wide text (only allowed
// in the outer prefix).
uint32_t ReadLengthPrefix(CArchive& ar, bool allowWide, bool* wide) {
    uint8_t small = 0;
    ar >> small;
    if (small < 0xFF) return small;
    uint16_t medium = 0;
    ar >> medium;
    if (allowWide && medium == 0xFFFE) {
        *wide = true;
        return ReadLengthPrefix(ar, false, wide);
    }
    if (medium < 0xFFFF) return medium;
    uint32_t large = 0;
    ar >> large;
    return large;
}

} // namespace

CByteString::CByteString(const std::string& text) { *this = text; }

CByteString::CByteString(const CByteString& other) { *this = other; }

CByteString& CByteString::operator=(const CByteString& other) {
    if (this == &other) return *this;
    if (other.m_size < 0) {
        Replace(nullptr, -1);
        return *this;
    }
    auto bytes = ZeroedBytes(other.m_size);
    std::memcpy(bytes.get(), other.m_bytes.get(), static_cast<size_t>(other.m_size));
    Replace(std::move(bytes), other.m_size);
    return *this;
}

CByteString& CByteString::operator=(const std::string& text) {
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 1)) throw std::bad_alloc();
    const auto length = static_cast<int32_t>(text.size());
    if (m_size < length) Replace(ZeroedBytes(length), length);
    std::memcpy(m_bytes.get(), text.data(), text.size());
    m_bytes[length] = '\0';
    return *this;
}

void CByteString::Replace(std::unique_ptr<char[]> bytes, int32_t size) {
    m_bytes = std::move(bytes);
    m_size = size;
}

char* CByteString::GetBuffer(int32_t n) {
    if (m_size >= n) return m_bytes.get();
    auto bytes = ZeroedBytes(n);
    if (m_size > 0) std::memcpy(bytes.get(), m_bytes.get(), static_cast<size_t>(m_size));
    Replace(std::move(bytes), n);
    return m_bytes.get();
}

void CByteString::SetLength(int32_t n) {
    if (n < 0) n = 0;
    auto bytes = ZeroedBytes(n);
    const int32_t kept = std::min(m_size, n);
    if (kept > 0) std::memcpy(bytes.get(), m_bytes.get(), static_cast<size_t>(kept));
    Replace(std::move(bytes), n);
}

void CByteString::ReleaseBuffer(int32_t n) {
    if (!m_bytes) return;
    if (n == -1) {
        const void* zero = std::memchr(m_bytes.get(), 0, static_cast<size_t>(m_size));
        if (zero) m_size = static_cast<int32_t>(static_cast<const char*>(zero) - m_bytes.get());
    } else {
        // The size is also the capacity: a longer length would reach past the buffer.
        m_size = std::clamp(n, 0, m_size);
    }
    m_bytes[m_size] = '\0';
}

std::string CByteString::ToString() const {
    if (m_size <= 0) return {};
    return std::string(m_bytes.get(), static_cast<size_t>(m_size));
}

void CByteString::Serialize(CArchive& ar) {
    if (ar.IsStoring()) return;
    const std::string text = ReadText(ar);
    const auto size = static_cast<int32_t>(text.size());
    // A fresh buffer: nothing of an older content may stay behind in the extra byte.
    Replace(ZeroedBytes(size), size);
    if (size > 0) std::memcpy(m_bytes.get(), text.data(), text.size());
}

std::string CByteString::ReadText(CArchive& ar) {
    bool wide = false;
    const uint64_t count = ReadLengthPrefix(ar, true, &wide);
    const uint64_t byteCount = wide ? count * 2 : count;
    // Checked against what the archive holds before anything is allocated.
    ar.Require(static_cast<size_t>(byteCount));
    if (byteCount + 1 > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        throw CArchiveException(CArchiveException::genericException, "text too long");
    std::string text;
    if (ar.BytesLeft() == SIZE_MAX) {
        // Over a stream the length cannot be checked in advance: memory grows only as
        // the bytes arrive.
        char chunk[65536];
        for (uint64_t left = byteCount; left > 0;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, sizeof chunk));
            ar.Read(chunk, n);
            text.append(chunk, n);
            left -= n;
        }
    } else {
        text.resize(static_cast<size_t>(byteCount));
        if (byteCount > 0) ar.Read(text.data(), text.size());
    }
    if (wide) text.push_back('\0'); // a wide text keeps one more zero byte
    return text;
}
