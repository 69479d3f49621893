// Editor settings in the per-user profile: a fresh profile, the stored form, colour entries
// and the tab-size rules of the font.
#include <gtest/gtest.h>

#include <string>

#include "platform/profile.h"
#include "shell/editor/edit_settings.h"

namespace {

// These tests drive the settings through the profile from both sides: they save and read the raw
// entries, or write raw entries and load them. A section counts as stored once it holds a key with
// the section's own name, so the tests that write entries by hand write that marker first. Each
// case uses a section of its own, which keeps one case's entries out of the next.
TEST(EditSettings, AFreshProfileGivesTheDefaultsAndTheStoredForm) {
    CQREditSettings settings;
    EXPECT_FALSE(settings.LoadSettings("Fresh"));
    // A failed load does not fill in the defaults; the tab size stays 0 until SetDefaultSettings
    // is called.
    EXPECT_EQ(settings.GetTabSize(), 0);
    settings.SetDefaultSettings();
    EXPECT_EQ(settings.GetFont().face, "Courier New");
    EXPECT_EQ(settings.GetFont().height, -13);
    EXPECT_EQ(settings.GetFont().weight, 400);
    EXPECT_EQ(settings.GetTabSize(), 4);

    settings.SetColorSlot(2, 0x00123456, 1, 1);
    settings.m_bKeywordCase = 0;
    settings.SaveSettings("Fresh");
    EXPECT_EQ(GetProfileString("Fresh", "Fresh", ""), "1");
    EXPECT_EQ(GetProfileString("Fresh", "Font", ""), "Courier New,-13");
    // A colour entry is the colour as eight hex digits, then the bold and the italic flag.
    EXPECT_EQ(GetProfileString("Fresh", "Color1", ""), "0x00ff0000,0,0");
    EXPECT_EQ(GetProfileString("Fresh", "Color2", ""), "0x00123456,1,1");
    EXPECT_EQ(GetProfileInt("Fresh", "TabSize", -1), 4);
    EXPECT_EQ(GetProfileInt("Fresh", "KeywordCase", -1), 0);
    EXPECT_EQ(GetProfileString("Fresh", "Color10", "none"), "none");

    CQREditSettings loaded;
    ASSERT_TRUE(loaded.LoadSettings("Fresh"));
    EXPECT_EQ(loaded.GetColorSlots(), settings.GetColorSlots());
    EXPECT_EQ(loaded.GetFont().face, "Courier New");
    EXPECT_EQ(loaded.GetFont().height, -13);
    EXPECT_EQ(loaded.GetTabSize(), 4);
    EXPECT_EQ(loaded.m_bKeywordCase, 0);

    // Saving without a section name goes to "ScriptEditor".
    CQREditSettings defaultSection;
    defaultSection.SetDefaultSettings();
    defaultSection.SaveSettings();
    EXPECT_EQ(GetProfileString("ScriptEditor", "ScriptEditor", ""), "1");
}

TEST(EditSettings, ColourEntries) {
    struct Case {
        const char* value;
        SColorSlot slot;
    };
    // Slot 1's default, 0x00ff0000 without bold or italic, is what must remain when an entry is
    // ignored.
    const SColorSlot blue = DefaultColorSlots()[1];
    // Numbers follow C's prefixes, so "010" is octal 8 and "0xff" is 255. Text that is no number
    // gives 0, -1 wraps to 0xFFFFFFFF, a flag other than 0 becomes 1, and a fourth field is
    // dropped.
    const Case cases[] = {
        {"0x000000ff,1,0", {0xFF, 1, 0}}, // red and bold
        {"255", blue},                    // no comma: ignored
        {"0xff,1", {0xFF, 1, 0}},         // two fields: bold, not italic
        {"0x0000ff00,0,7", {0xFF00, 0, 1}},
        {"010,1,1,9", {8, 1, 1}},
        {"junk,x,y", {0, 0, 0}},
        {"-1,1,1", {0xFFFFFFFF, 1, 1}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string section = "Colours" + std::to_string(n++);
        WriteProfileString(section, section, "1");
        WriteProfileString(section, "Color1", c.value);
        CQREditSettings settings;
        // The defaults go in before the load, because an entry without a comma leaves the slot as
        // it was.
        settings.SetDefaultSettings();
        ASSERT_TRUE(settings.LoadSettings(section.c_str()));
        EXPECT_EQ(settings.GetColorSlots()[1], c.slot);
    }

    CQREditSettings settings;
    // Slots 10 and -1 are both out of range and change nothing.
    settings.SetColorSlot(10, 0xFF, 1, 1);
    settings.SetColorSlot(-1, 0xFF, 1, 1);
    EXPECT_EQ(settings.GetColorSlots(), DefaultColorSlots());
}

TEST(EditSettings, TabSizeAndFont) {
    struct Case {
        const char* name;
        int tabSize;
        const char* font;
        int expectedTabSize;
        const char* face;
        int height;
    };
    // A stored tab size of 25 is not taken: with a usable font entry it becomes 0, without one the
    // default 4 stays. A size of 8 is kept either way. A font entry with no face before the comma
    // leaves the whole default font, height included, and a height may be hex, 0x10 being 16.
    const Case cases[] = {
        {"TabFont25", 25, "Mono,12", 0, "Mono", 12},
        {"TabNoFont25", 25, nullptr, 4, "Courier New", -13},
        {"TabNoFont8", 8, nullptr, 8, "Courier New", -13},
        {"TabCommaFirst", 8, ",12", 8, "Courier New", -13},
        {"TabFontHex", 2, "Sans Serif,0x10", 2, "Sans Serif", 16},
        {"TabFontNegative", 3, "Mono,-15", 3, "Mono", -15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteProfileString(c.name, c.name, "1");
        WriteProfileInt(c.name, "TabSize", c.tabSize);
        // A null font leaves the key out altogether, which is a different case from an entry with
        // an empty face.
        if (c.font) WriteProfileString(c.name, "Font", c.font);
        CQREditSettings settings;
        settings.SetDefaultSettings();
        ASSERT_TRUE(settings.LoadSettings(c.name));
        EXPECT_EQ(settings.GetTabSize(), c.expectedTabSize);
        EXPECT_EQ(settings.GetFont().face, c.face);
        EXPECT_EQ(settings.GetFont().height, c.height);
    }

    // Plain text's bold and italic make the font's weight and slant.
    WriteProfileString("BoldPlain", "BoldPlain", "1");
    // The flags in slot 0 turn into weight 700 and italic 1, though the font entry itself names
    // only face and height.
    WriteProfileString("BoldPlain", "Color0", "0,1,1");
    WriteProfileString("BoldPlain", "Font", "Mono,-13");
    CQREditSettings settings;
    ASSERT_TRUE(settings.LoadSettings("BoldPlain"));
    EXPECT_EQ(settings.GetFont().weight, 700);
    EXPECT_EQ(settings.GetFont().italic, 1);
}

} // namespace
