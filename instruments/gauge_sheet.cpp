/*
 * Holds the installed sheet implementation, which starts as null and is not owned, and fills a
 * sheet with the clock preset.
 */
#include "instruments/gauge_sheet.h"

#include <atomic>

namespace {
std::atomic<CGaugeSheets*> g_sheets{nullptr};
} // namespace

void SetGaugeSheets(CGaugeSheets* sheets) {
    // Release here pairs with acquire in the getter, so a thread that sees the pointer also sees
    // the object as it was set up before.
    g_sheets.store(sheets, std::memory_order_release);
}

CGaugeSheets* GetGaugeSheets() {
    return g_sheets.load(std::memory_order_acquire);
}

// Overwrites only the fields named below; label details, orientation, speed key and the fifth
// section colour keep their values.
void ApplyAnalogClockPreset(SGaugeSheet& s) {
    // Main page.
    s.expression = "SysTime() % (3600 * 12) / 3600";
    // The expressions map onto this 0 to 12 scale: a SysTime() of 54000 leaves 10800 after the
    // modulo and puts the hour pointer at 3.
    s.rangeMin = 0;
    s.rangeMax = 12;
    s.pointerSize = 5;
    s.pointerMargin = 10;
    s.pointerColor = 0x000000;
    s.pointerType = 3;
    s.transparent = 0;
    s.backColor = 0xB4B4B4;
    // Arc page.
    s.rangeDegrees = 360;
    s.startDegrees = 90;
    s.showInnerArc = 1;
    s.showOuterArc = 1;
    s.showHub = 1;
    s.hubSize = 10;
    s.hubColor = 0x007800;
    s.maxText = "(SysTime() % 3600) / 3600 * 12";
    s.minText = "SysTime() % 60 * 12 / 60";
    s.maxColor = 0x000000;
    s.minColor = 0x000000;
    s.mmSize = 5;
    s.mmMargin = 0;
    s.mmType = 3;
    // Ticks page.
    s.tickMargin = 2;
    s.showLabels = 0;
    s.showMajor = 1;
    // Thirteen ticks bound twelve intervals, one per hour; over 360 degrees the first and last
    // coincide.
    s.majorTickCount = 13;
    s.majorTickLength = 10;
    s.majorTickColor = 0x000000;
    s.showMinor = 1;
    s.minorTickCount = 4;
    s.minorTickLength = 5;
    s.minorTickColor = 0x000000;
    s.minorAlignment = 0;
    // Sections page.
    s.sectionCount = 4;
    s.sectionEnds = {3, 6, 9, 12};
    s.sectionColors[0] = 0x0000C8;
    s.sectionColors[1] = 0x00C800;
    s.sectionColors[2] = 0xC80000;
    s.sectionColors[3] = 0xC8C800;
}
