/*
 * Keeps an editor's options, colour slots and font in a profile section and applies them on
 * loading. SaveSettings writes the mark "1" that LoadSettings insists on. The order matters: the
 * colour slots and the tab size must be in place before SetEditorFont, which takes weight and
 * slant from slot 0 and checks the tab size. SetEditorFont is virtual, so a derived editor can
 * measure its fonts at the same moment.
 */
#include "shell/editor/edit_settings.h"

#include <cstdio>
#include <cstdlib>

#include "platform/profile.h"

namespace {

// An unsigned number in the base its prefix gives ("0x" hexadecimal, a leading 0 octal,
// else decimal); what cannot be read is 0. Negative texts wrap as the platform's did.
uint32_t ReadUnsigned(const std::string& text) {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

int ReadFlag(const std::string& text) {
    return std::atoi(text.c_str()) != 0 ? 1 : 0;
}

std::string Section(const char* section) {
    return section ? section : CQREditSettings::kDefaultSection;
}

std::string ColorEntry(int slot) {
    return "Color" + std::to_string(slot);
}

} // namespace

bool CQREditSettings::LoadSettings(const char* sectionName) {
    const std::string section = Section(sectionName);
    if (GetProfileString(section, section, "") != "1") return false;
    // Held back in a local, because the font entry decides below how it is applied.
    const int tabSize = GetProfileInt(section, "TabSize", m_nTabSize);
    m_bAutoIndent = GetProfileInt(section, "Autoindent", m_bAutoIndent);
    m_bKeywordCase = GetProfileInt(section, "KeywordCase", m_bKeywordCase);
    m_bSyntaxColoring = GetProfileInt(section, "SyntaxColoring", m_bSyntaxColoring);

    for (int slot = 0; slot < kColorSlotCount; ++slot) {
        const std::string value = GetProfileString(section, ColorEntry(slot), "");
        // "0x000000ff,1,0" splits into colour 255, bold 1 and italic 0. A missing third part
        // leaves italic at 0.
        const size_t comma = value.find(',');
        if (comma == std::string::npos) continue;
        const std::string rest = value.substr(comma + 1);
        const size_t second = rest.find(',');
        SColorSlot& s = m_slots[static_cast<size_t>(slot)];
        s.color = ReadUnsigned(value.substr(0, comma));
        s.bold = ReadFlag(rest.substr(0, second));
        s.italic = second == std::string::npos ? 0 : ReadFlag(rest.substr(second + 1));
    }

    const std::string font = GetProfileString(section, "Font", "");
    const size_t comma = font.find(',');
    // Without a stored face the current font stays, and the tab size is taken only if it is 0 to
    // 20 and differs from the present one.
    if (comma == std::string::npos || comma == 0) {
        if (tabSize >= 0 && tabSize <= 20 && tabSize != m_nTabSize) {
            m_nTabSize = tabSize;
            OnTabSizeChanged();
        }
    } else {
        m_nTabSize = tabSize;
        // "-13" wraps to 4294967283 as an unsigned number, and the cast to int turns it back into
        // -13.
        SetEditorFont(font.substr(0, comma).c_str(), static_cast<int>(ReadUnsigned(font.substr(comma + 1))));
    }
    return true;
}

void CQREditSettings::SaveSettings(const char* sectionName) const {
    const std::string section = Section(sectionName);
    WriteProfileString(section, section, "1");
    WriteProfileString(section, "Font", m_font.face + "," + std::to_string(m_font.height));
    WriteProfileInt(section, "TabSize", m_nTabSize);
    WriteProfileInt(section, "Autoindent", m_bAutoIndent);
    WriteProfileInt(section, "KeywordCase", m_bKeywordCase);
    WriteProfileInt(section, "SyntaxColoring", m_bSyntaxColoring);
    char value[48];
    for (int slot = 0; slot < kColorSlotCount; ++slot) {
        const SColorSlot& s = m_slots[static_cast<size_t>(slot)];
        // At most 35 characters with the terminator (10 for the colour, 11 for each number), so
        // value is large enough.
        std::snprintf(value, sizeof value, "0x%08x,%d,%d", s.color, s.bold, s.italic);
        WriteProfileString(section, ColorEntry(slot), value);
    }
}

void CQREditSettings::SetDefaultSettings() {
    m_bAutoIndent = 1;
    m_bKeywordCase = 1;
    m_bSyntaxColoring = 1;
    m_slots = DefaultColorSlots();
    m_nTabSize = 4;
    // Last, because it reads the slots and the tab size set above.
    SetEditorFont(nullptr, 0);
}

void CQREditSettings::SetColorSlot(int slot, uint32_t color, int bold, int italic) {
    if (slot < 0 || slot >= kColorSlotCount) return;
    m_slots[static_cast<size_t>(slot)] = {color, bold, italic};
}

void CQREditSettings::SetEditorFont(const char* face, int height) {
    m_font.face = face ? face : kDefaultFace;
    m_font.height = height != 0 ? height : kDefaultHeight;
    m_font.weight = m_slots[0].bold ? 700 : 400;
    m_font.italic = m_slots[0].italic ? 1 : 0;
    const int tabSize = m_nTabSize;
    // Cleared first, so a size such as 25 leaves 0 behind and does not call OnTabSizeChanged.
    m_nTabSize = 0;
    if (tabSize >= 1 && tabSize <= 20) {
        m_nTabSize = tabSize;
        OnTabSizeChanged();
    }
}
