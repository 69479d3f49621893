#pragma once
#include <string>
#include <string_view>

#include "core/broadcastable.h"

// The first object a link client sends on every connection to a link server: the link
// password. It is kept and archived with every character code raised by a fixed amount
// (wrapping at 256), so the text as typed never crosses the link; the archive body is
// that stored text alone, without a version word.
class CPassword : public CBroadcastable {
    KV_DECLARE_SERIAL(CPassword)

public:
    CPassword();
    ~CPassword() override;

    void Serialize(CArchive& ar) override;

    // Stores the text shifted.
    void SetPassword(std::string_view text);
    // The text as typed: the stored text shifted back.
    std::string GetPassword() const;
    // The stored (shifted) text, as it is archived.
    const std::string& GetStored() const { return m_strStored; }

private:
    std::string m_strStored;
};

// Compares two passwords in time that depends only on their lengths, never on where they
// first differ.
bool IsSamePassword(std::string_view a, std::string_view b);
