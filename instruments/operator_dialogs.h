#pragma once
// How the knob, slider, switch and valve components reach their properties dialogs
// without knowing them: the component copies what its dialog edits into one of these
// structures, the windows library runs the dialog or sheet (filled from it, written back
// into it after OK), and the component takes the fields back. Without an installed
// implementation (a program without windows) no dialog is shown and the component keeps
// its fields. GUI thread only; no lock of the component is held while a dialog runs.
#include <cstdint>
#include <string>
#include <vector>

#include "instruments/scale_ticks.h"

// The ticks page the slider and the knob share.
struct STicksPage : SScaleTicks {
    int32_t tickOrientation = 0;
    // The knob hides the orientation group.
    bool hideOrientation = false;
};

// What the "Knob Component" and "Slider Component" sheets edit on their Main pages, with
// the ticks page.
struct SKnobSheet {
    std::vector<std::string> macroNames;
    std::vector<std::string> macroTexts;
    std::string setChannel;
    double rangeMin = 0, rangeMax = 100;
    double arrowStep = 1, pageStep = 10, mouseWheel = 1;
    int32_t startDegrees = 225;
    int32_t arcLength = 270;
    int32_t jogWheel = 0;     // the check box
    int32_t jogDirection = 1; // 1 clockwise, 2 counter-clockwise
    float updateRate = 0;
    int32_t knobStyle = 0;
    int32_t showPosition = 1;
    int32_t positionPrecision = 1;
    std::string positionUnits;
    int32_t indicatorSize = 4;
    int32_t indicatorMargin = 5;
    uint32_t indicatorColor = 0xFF0000;
    int32_t indicatorStyle = 1;
    uint32_t activeColor = 0x0000FF;
    int32_t transparent = 1;
    uint32_t backColor = 0xB4B4B4;
    std::string speedKey;
    STicksPage ticks;
};

struct SSliderSheet {
    std::vector<std::string> macroNames;
    std::vector<std::string> macroTexts;
    std::string setChannel;
    double rangeMin = 0, rangeMax = 100;
    double arrowStep = 1, pageStep = 10, mouseWheel = 1;
    float updateRate = 0;
    int32_t trackStyle = 0;
    uint32_t trackColor = 0xFFFFFF;
    int32_t endsMargin = 1;
    int32_t reverseScale = 0;
    int32_t horizontal = 0;
    int32_t pointerSize = 10;
    int32_t pointerMargin = 10;
    uint32_t inactiveColor = 0xFF0000;
    int32_t pointerStyle = 0;
    uint32_t activeColor = 0x0000FF;
    int32_t transparent = 1;
    uint32_t backColor = 0xB4B4B4;
    std::string speedKey;
    STicksPage ticks;
};

// The switch dialogs and the valve's. Which fields a dialog shows follows its kind.
struct SSwitchDialog {
    //  kToggle   "Toggle Switch Component": set channel, enabled, orientation, height
    //  kLever    "Switch Component": set channel, enabled, background colour
    //  kRocker   "Switch Component": set channel, enabled, LED colour (in `color`)
    //  kThreeWay "Three-Way Switch Component": set channel, interval, repeat timing
    //  kFourWay  "Four-Way Switch Component": two set channels, two intervals, timing
    //  kValve    "Valve Component": set channel, enabled, orientation, colours
    enum EKind { kToggle, kLever, kRocker, kThreeWay, kFourWay, kValve };

    explicit SSwitchDialog(EKind kindOfDialog) : kind(kindOfDialog) {}

    EKind kind;
    std::vector<std::string> macroNames;
    std::vector<std::string> macroTexts;
    std::string setChannel;  // the X target of the four-way switch
    std::string setChannelY; // four-way only
    int32_t enabled = 1;
    int32_t horizontal = 0;
    int32_t switchHeight = 22;
    uint32_t color = 0; // the background colour; the rocker's LED colour
    double interval = 1.0;  // the X interval of the four-way switch
    double intervalY = 1.0; // four-way only
    int32_t repeatDelay = 500;
    int32_t repeatRate = 50;
    int32_t transparent = 1;
    std::string speedKey;
    // Valve only.
    uint32_t openColor = 0x00FF00;
    uint32_t closeColor = 0x0000FF;
    int32_t changeBodyColor = 1;
};

class COperatorDialogs {
public:
    virtual ~COperatorDialogs() = default;
    // Each runs its dialog modally; true after OK with the fields written back, false
    // after Cancel (the data then as it was given).
    virtual bool RunKnob(SKnobSheet& data) = 0;
    virtual bool RunSlider(SSliderSheet& data) = 0;
    virtual bool RunSwitch(SSwitchDialog& data) = 0;
};

// Installs the implementation (null removes it); it must outlive its use.
void SetOperatorDialogs(COperatorDialogs* dialogs);
COperatorDialogs* GetOperatorDialogs();

// The ticks page from and back into a slider or a knob; the orientation stays the
// instrument's own (the knob has none).
inline STicksPage TicksPageOf(const SScaleTicks& ticks, int32_t tickOrientation, bool hideOrientation) {
    STicksPage page;
    static_cast<SScaleTicks&>(page) = ticks;
    page.tickOrientation = tickOrientation;
    page.hideOrientation = hideOrientation;
    return page;
}
inline void TakeTicksPage(SScaleTicks& ticks, const STicksPage& page) { ticks = page; }
