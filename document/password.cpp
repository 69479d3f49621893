/*
 * Keeps a text with each byte raised by a fixed amount, and compares two texts without stopping at
 * the first difference. SetPassword shifts up, Serialize moves the shifted bytes unchanged and
 * GetPassword shifts a copy back, so writer and reader must use the same kShift.
 */
#include "document/password.h"

#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CPassword, CBroadcastable, 1)

namespace {
// Fixed for good: every instance that links with this one shifts by the same amount.
constexpr unsigned char kShift = 0x2D;
} // namespace

CPassword::CPassword() = default;

CPassword::~CPassword() {
    // Leave no copy of the password behind in freed memory.
    volatile char* p = m_strStored.data();
    // Writing through a volatile pointer keeps the compiler from dropping stores to a string that
    // is about to be destroyed.
    for (size_t i = 0; i < m_strStored.size(); ++i)
        p[i] = 0;
}

void CPassword::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << m_strStored;
    else
        ar >> m_strStored;
}

void CPassword::SetPassword(std::string_view text) {
    m_strStored.assign(text);
    // The sum is cut to one byte, so high codes wrap: 0xF0 is stored as 0x1D, and GetPassword's
    // subtraction gives 0xF0 again.
    for (char& c : m_strStored)
        c = static_cast<char>(static_cast<unsigned char>(c) + kShift);
}

std::string CPassword::GetPassword() const {
    std::string text = m_strStored;
    for (char& c : text)
        c = static_cast<char>(static_cast<unsigned char>(c) - kShift);
    return text;
}

bool IsSamePassword(std::string_view a, std::string_view b) {
    const size_t length = a.size() > b.size() ? a.size() : b.size();
    // Unequal lengths count as a difference from the start, because the loop pads the shorter text
    // with zeros and would otherwise match a text against itself plus a trailing zero byte.
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}
