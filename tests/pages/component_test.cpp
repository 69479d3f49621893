// The component base record: versions by their gates, scrambled event texts, and the
// property registration that runs while a record is read.
#include <gtest/gtest.h>

#include <string>

#include "core/object_registry.h"
#include "core/scrambler.h"
#include "pages/component.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

// Reads and writes component records and compares them with bytes built by hand, which pins the
// field order, the version gates and the limits from both sides. CBytes lays out a record field by
// field, LoadRecord reads it into a component and StoreRecord gives the bytes written back. The
// counting subclass overrides InitProperties to note how often registration ran and how many macro
// names the component held at that moment.
class CCountingComponent : public CComponent {
public:
    void InitProperties() override {
        ++inits;
        macrosWhenRegistered = m_macroNames.size();
    }
    int inits = 0;
    // Starts at a count none of these records gives, so the 0 expected later proves that the
    // override ran.
    size_t macrosWhenRegistered = 99;
};

class ComponentTest : public testing::Test {
protected:
    CObjectRegistry m_registry; // the record stores functions and variables through it
};

TEST_F(ComponentTest, VersionFiveRecordIsWrittenBackAsVersionTen) {
    CBytes v5;
    v5.U32(5).U32(10).U32(20).U32(110).U32(70).Text("F2").Text("Pump").U32(0).U32(1);
    v5.Count(0).Count(0); // macro texts, macro names
    CCountingComponent component;
    component.m_events[CComponent::kOnPaint] = "stale";
    LoadRecord(component, v5);
    EXPECT_EQ(component.GetName(), "Pump");
    EXPECT_EQ(component.m_rect.right, 110);
    EXPECT_EQ(component.Visible, 0);
    EXPECT_EQ(component.MoveLocked, 1);
    EXPECT_EQ(component.inits, 1);
    EXPECT_TRUE(component.m_macroNames.empty());

    CComponent fresh;
    LoadRecord(fresh, v5);
    for (const std::string& event : fresh.m_events) EXPECT_EQ(event, "");
    CBytes v10;
    v10.U32(10).U32(10).U32(20).U32(110).U32(70).Text("F2").Text("Pump").U32(0).U32(1);
    // The old record holds no event texts, and an empty event is written as an empty text, so four
    // of them stand here.
    for (int i = 0; i < 4; ++i) v10.Text("");
    v10.Text("").U32(2).U32(0).Count(0);
    for (int i = 0; i < 4; ++i) v10.Text("");
    v10.U32(2).U32(2).U32(0).Count(0).Count(0).Count(0).Count(0);
    EXPECT_EQ(StoreRecord(fresh), Bytes(v10));
}

TEST_F(ComponentTest, ARectangleBeyondAnyPageIsRefused) {
    // The limit itself is still accepted: 1 << 20 is 1048576, so a left of -1048576 loads while
    // -1048577 throws CArchiveException.
    const int32_t limit = 1 << 20;
    const struct {
        int32_t left, top, right, bottom;
        bool loads;
    } cases[] = {
        {10, 130 - 0x7FFFFFFF - 1, 110, 70, false}, // one flipped bit of a saved top
        {10, 20, 0x40000000, 70, false},
        {-limit - 1, 20, 110, 70, false},
        {-limit, -limit, limit, limit, true},
    };
    for (const auto& c : cases) {
        CBytes record;
        // The cast keeps the bits of a negative coordinate, so -1048577 goes into the record as
        // 0xFFEFFFFF.
        record.U32(5).U32(static_cast<uint32_t>(c.left)).U32(static_cast<uint32_t>(c.top));
        record.U32(static_cast<uint32_t>(c.right)).U32(static_cast<uint32_t>(c.bottom));
        record.Text("").Text("Symbol").U32(1).U32(0).Count(0).Count(0);
        CComponent component;
        if (c.loads) {
            LoadRecord(component, record);
            EXPECT_EQ(component.m_rect, CRect(c.left, c.top, c.right, c.bottom));
        } else {
            EXPECT_THROW(LoadRecord(component, record), CArchiveException) << c.left << " " << c.top << " " << c.right;
        }
    }
}

TEST_F(ComponentTest, EventTextsAndMacrosSurviveWithTheirOwnKeys) {
    // Five of the eight events share one key, so a swap among those would not show in the key; the
    // differing texts below tell them apart.
    const std::string_view keys[CComponent::kEventCount] = {
        ScrambleKeys::kComponentLButtonUp, ScrambleKeys::kComponentPaint, ScrambleKeys::kComponentMessage,
        ScrambleKeys::kComponentEvent,     ScrambleKeys::kComponentEvent, ScrambleKeys::kComponentEvent,
        ScrambleKeys::kComponentEvent,     ScrambleKeys::kComponentEvent,
    };
    CComponent component;
    component.SetName("Panel");
    // Each text holds every byte value once, shifted by its index: event 1 starts with byte 1 and
    // ends with byte 0. Zero bytes and bytes above 127 must therefore survive the record too.
    for (int e = 0; e < CComponent::kEventCount; ++e)
        for (int b = 0; b < 256; ++b) component.m_events[e] += static_cast<char>((b + e) & 0xFF);
    component.m_macroNames = {"Tank"};
    component.m_macroTexts = {"Tank2"};
    const Bytes bytes = StoreRecord(component);

    // Each event text stands scrambled with the key of its field: the first four after
    // the version, rectangle, speed key, name, visibility and lock; the last four after
    // the category and the functions.
    CArchive reader(bytes);
    uint32_t word = 0;
    for (int i = 0; i < 5; ++i) reader >> word;
    reader.ReadString();
    reader.ReadString();
    reader >> word >> word;
    for (int e = 0; e < 4; ++e) EXPECT_EQ(reader.ReadString(), ScrambleText(component.m_events[e], keys[e])) << e;
    reader.ReadString();
    reader >> word >> word;
    // The component declares no functions, so the count is 0 and the fifth event text follows at
    // once.
    reader.ReadCount();
    for (int e = 4; e < 8; ++e) EXPECT_EQ(reader.ReadString(), ScrambleText(component.m_events[e], keys[e])) << e;

    CCountingComponent loaded;
    LoadRecord(loaded, bytes);
    EXPECT_EQ(loaded.m_events, component.m_events);
    EXPECT_EQ(loaded.GetName(), "Panel");
    EXPECT_EQ(loaded.m_strNameCopy, "Panel");
    EXPECT_EQ(loaded.m_macroNames, component.m_macroNames);
    EXPECT_EQ(loaded.m_macroTexts, component.m_macroTexts);
    EXPECT_EQ(loaded.inits, 1);
    EXPECT_EQ(loaded.macrosWhenRegistered, 0u) << "registration runs before the macros are read";
    // Storing the loaded component again also covers the fields that are not compared one by one.
    EXPECT_EQ(StoreRecord(loaded), bytes);
}

TEST_F(ComponentTest, LocalVariablesTravelWithTheRecord) {
    CComponent component;
    ASSERT_EQ(component.m_localVariables.DeclareVariable("Level", 0, 0, 0), 1);
    CComponent loaded;
    LoadRecord(loaded, StoreRecord(component));
    EXPECT_EQ(loaded.m_localVariables.HasVariable("Level"), 1);
}

} // namespace
