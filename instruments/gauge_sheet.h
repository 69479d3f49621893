#pragma once
// How the gauges reach their property sheet without knowing it: the gauge copies what its
// pages edit into one SGaugeSheet, the windows library shows the gauge property sheet with
// the pages of that kind (filled from it, and written back into it after OK), and the
// gauge takes the fields back. Without an installed implementation (a program without
// windows) no sheet is shown and the gauge keeps its fields. GUI thread only; no model
// lock is held while the sheet runs.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SGaugeSheet {
    // Which gauge's sheet: its caption, help key and pages.
    //  kAngular    "Angular Gauge Component": Main, Arc + Min/Max, Ticks, Sections
    //  kLogAngular "Angular Log Gauge Component": Main, Arc + Min/Max, log Ticks, Sections
    //  kLinear     "Linear Gauge Component": linear Main, Min/Max, Ticks, Sections
    //  kLogLinear  "Log Gauge Component": linear Main, Min/Max, log Ticks, Sections
    //  kLEDBar     "LED Bar Gauge Component": the LED bar's Main and Sections
    enum EKind { kAngular, kLogAngular, kLinear, kLogLinear, kLEDBar };

    explicit SGaugeSheet(EKind kindOfSheet) : kind(kindOfSheet) {}

    EKind kind;

    // The placeholders of the expression boxes and their replacements.
    std::vector<std::string> macroNames;
    std::vector<std::string> macroTexts;

    // Main page.
    std::string expression;
    double rangeMin = 0.0;
    double rangeMax = 10.0;
    int32_t pointerSize = 5;
    int32_t pointerMargin = 2;
    uint32_t pointerColor = 0;
    uint8_t pointerType = 3;
    uint8_t orientation = 0; // linear gauges: Orientation or TickOrientation
    int32_t transparent = 0;
    uint32_t backColor = 0xB4B4B4;
    std::string speedKey;

    // Arc and minimum / maximum pages.
    double rangeDegrees = 270.0;
    double startDegrees = 225.0;
    int32_t showInnerArc = 1;
    int32_t showOuterArc = 1;
    int32_t showHub = 1;
    int32_t hubSize = 10;
    uint32_t hubColor = 0;
    std::string maxText;
    uint32_t maxColor = 0xC80000;
    std::string minText;
    uint32_t minColor = 0x00C800;
    int32_t mmSize = 5;
    int32_t mmMargin = 5;
    uint8_t mmType = 0;

    // Ticks pages.
    int32_t tickMargin = 2;
    int32_t showLabels = 1;
    int32_t labelPrecision = 0;
    int32_t labelMargin = 5;
    uint32_t labelColor = 0;
    uint32_t labelStyle = 0; // log ticks page
    int32_t showMajor = 1;
    int32_t majorTickCount = 11;
    int32_t majorTickLength = 10;
    uint32_t majorTickColor = 0;
    int32_t showMinor = 1;
    int32_t minorTickCount = 4;
    int32_t minorTickLength = 5;
    uint32_t minorTickColor = 0;
    uint8_t minorAlignment = 0;

    // Sections page.
    int32_t sectionCount = 3;
    std::array<double, 4> sectionEnds{5.0, 8.0, 10.0, 0.0};
    std::array<uint32_t, 5> sectionColors{0x00FF00, 0x00FFFF, 0x0000FF, 0x00FFFF, 0x00FFFF};

    // The LED bar's Main page (its sections use the section fields above: the count, the
    // first two ends and the first three colours).
    int32_t displayOffSegs = 1;
    uint32_t segmentSize = 5;
    uint32_t segmentSpacing = 2;
    uint32_t segmentMargin = 2;
    uint32_t barOrientation = 0; // 0 up, 1 down, 2 right, 3 left
    uint32_t segmentStyle = 0;   // 0 rectangle, 1 circle, 2 triangle
};

// The angular gauge's "Analog Clock" preset: an hour pointer and minute and second markers
// on a 0 to 12 scale around the whole circle, with its arc, ticks and sections.
void ApplyAnalogClockPreset(SGaugeSheet& sheet);

class CGaugeSheets {
public:
    virtual ~CGaugeSheets() = default;
    // Runs the sheet of the data's kind modally; true after OK with every page's fields
    // written back into `data`, false after Cancel (data then as it was given).
    virtual bool Run(SGaugeSheet& data) = 0;
};

// Installs the implementation (null removes it); it must outlive its use.
void SetGaugeSheets(CGaugeSheets* sheets);
CGaugeSheets* GetGaugeSheets();
