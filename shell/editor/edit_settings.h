#pragma once
#include <cstdint>
#include <string>

#include "shell/editor/colored_rtf.h"

// The editor font as the settings keep it: face and height (negative: a character
// height in pixels), with the weight and slant that colour slot 0 gives plain text.
struct SEditorFont {
    std::string face;
    int height = 0;
    int weight = 0; // 700 bold, 400 normal; 0 before a font is made
    int italic = 0;
};

// The options, colour slots and font of an editor, kept in the per-user profile in one
// section per kind of editor ("ScriptEditor" unless the caller names another):
//   <section> = "1"                      settings were stored
//   Font = "<face>,<height>"
//   TabSize, Autoindent, KeywordCase, SyntaxColoring = numbers
//   Color0 .. Color9 = "0x<0x00BBGGRR>,<bold>,<italic>"
// Values that cannot be read count as 0; a colour entry without a comma is ignored.
class CQREditSettings {
public:
    static constexpr const char* kDefaultSection = "ScriptEditor";
    static constexpr const char* kDefaultFace = "Courier New";
    static constexpr int kDefaultHeight = -13;

    virtual ~CQREditSettings() = default;

    // False, changing nothing, when the section holds no stored settings.
    bool LoadSettings(const char* section = nullptr);
    void SaveSettings(const char* section = nullptr) const;
    // Default options and slots, tab size 4 and the default font.
    void SetDefaultSettings();
    // Slots 0 to 9; any other number changes nothing.
    void SetColorSlot(int slot, uint32_t color, int bold, int italic);
    // A null face is the default face, a height of 0 the default height. A tab size
    // outside 1 to 20 becomes 0 (and the tab stops stay as they were).
    virtual void SetEditorFont(const char* face, int height);

    int GetTabSize() const { return m_nTabSize; }
    // Takes effect (tab stops laid out) at the next SetEditorFont.
    void SetTabSize(int size) { m_nTabSize = size; }
    const ColorSlots& GetColorSlots() const { return m_slots; }
    const SEditorFont& GetFont() const { return m_font; }

    int m_bAutoIndent = 1;
    int m_bKeywordCase = 1;
    int m_bSyntaxColoring = 1;

protected:
    // Called when the tab size was set anew: an editor lays out its tab stops again.
    virtual void OnTabSizeChanged() {}

private:
    int m_nTabSize = 0;
    ColorSlots m_slots = DefaultColorSlots();
    SEditorFont m_font;
};
