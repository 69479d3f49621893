#pragma once
// The linear slider of a page: it shows the number its set target holds and, when the
// operator drags its pointer along the track, writes the new position back to that name
// (at most once per update interval). The slider handles the mouse itself: no message
// reaches its control, and the component's own mouse events and click actions do not run
// for it.
//
// Threads: everything runs on the GUI thread (draws, mouse, the control's change event,
// the dialog and the writes); the follow state is kept under the component lock all the
// same, since a page image may be drawn on another thread.
#include <cstdint>
#include <string>

#include "expr/channel_specifier.h"
#include "instruments/io_comp_component.h"
#include "instruments/scale_ticks.h"
#include "instruments/set_target.h"
#include "instruments/slider_drag.h"

class CSliderComponent : public CIoCompComponent, public SScaleTicks {
    KV_DECLARE_SERIAL(CSliderComponent)

public:
    static constexpr uint32_t kVersion = 3;

    CSliderComponent();

    // The instrument record, then version 3, an empty legacy text, the fields, a reserved
    // 0, the set target and the update interval. Reading version 1 (or 0) takes the set
    // target from the legacy text; later versions ignore it; fields an older version lacks
    // keep their defaults. After reading, no position is known yet.
    void Serialize(CArchive& ar) override;
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    bool EditProperties() override;
    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override;
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName) override;
    bool OnMouseMove(uint32_t flags, int32_t x, int32_t y) override;
    void KillFocus() override;
    // Nothing goes to the control: the slider moves it itself.
    bool FilterMessage(const SWindowMessage&) override { return false; }
    // Writes the control's position to the set target when it differs from the last
    // known position and the update interval allows.
    void OnControlChanged() override;
    void CreateControl() override;
    void ApplyPropertiesScaled(double scale) override;

    float RangeMin = 0;
    float RangeMax = 100;
    float ArrowStep = 1;
    float PageStep = 10;
    float MouseWheel = 1;
    uint32_t ActiveColor = 0x0000FF;
    uint32_t InactiveColor = 0xFF0000;
    int32_t PointerStyle = 0;
    int32_t PointerSize = 10;
    int32_t PointerMargin = 10;
    int32_t ReverseScale = 0;
    int32_t Horizontal = 0;
    int32_t TickOrientation = 0;
    int32_t TrackStyle = 0;
    uint32_t TrackColor = 0xFFFFFF;
    int32_t EndsMargin = 1;
    double UpdateRate = 0;
    CChannelSpecifier SetChannel;
    int32_t m_nReserved = 0;

    // What the slider last wrote or took over (SSetPointFollow::kNone: nothing yet).
    double LastKnownPosition();

protected:
    // The program clock; tests step their own.
    virtual double ClockTime();

private:
    bool Inside(int32_t x, int32_t y) const;
    void DragStep(int32_t x, int32_t y);

    SSetPointFollow m_follow; // under the component lock
    CSliderDrag m_drag;       // GUI thread
};
