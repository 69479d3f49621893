#pragma once
// The rotary knob of a page: it shows the number its set target holds and, when the
// operator turns it with the mouse, writes the new position back to that name (at most
// once per update interval). In jog-wheel mode it turns without stops and accumulates an
// unbounded value while the pointer goes round. The knob handles the mouse itself: no
// message reaches its control, and the component's own mouse events and click actions do
// not run for it.
//
// Threads: everything runs on the GUI thread (draws, mouse, the control's change event,
// the dialog and the writes); the follow state is kept under the component lock all the
// same, since a page image may be drawn on another thread.
#include <cstdint>
#include <string>

#include "expr/channel_specifier.h"
#include "instruments/io_comp_component.h"
#include "instruments/scale_ticks.h"
#include "instruments/knob_drag.h"
#include "instruments/set_target.h"

class CKnobComponent : public CIoCompComponent, public SScaleTicks {
    KV_DECLARE_SERIAL(CKnobComponent)

public:
    static constexpr uint32_t kVersion = 4;

    CKnobComponent();

    // The instrument record, then version 4, an empty legacy text, the fields, the set
    // target, the update interval and the jog-wheel mode. Reading version 1 takes the set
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
    // Nothing goes to the control: the knob turns it itself.
    bool FilterMessage(const SWindowMessage&) override { return false; }
    // Writes the control's position (the accumulated value in jog-wheel mode) to the set
    // target when it differs from the last known position and the update interval allows.
    void OnControlChanged() override;
    void CreateControl() override;
    // In jog-wheel mode the start, arc, range start and text options take the jog wheel's
    // (and stay so); otherwise the start angle comes into one turn and a reversed range is
    // put in order. Then every property goes to the control.
    void ApplyPropertiesScaled(double scale) override;

    float RangeMin = 0;
    float RangeMax = 100;
    float ArrowStep = 1;
    float PageStep = 10;
    float MouseWheel = 1;
    int32_t StartDegrees = 225;
    int32_t ArcLength = 270;
    int32_t KnobStyle = 0;
    uint32_t ActiveColor = 0x0000FF;
    uint32_t IndicatorColor = 0xFF0000;
    int32_t IndicatorStyle = 1;
    int32_t IndicatorSize = 4;
    int32_t IndicatorMargin = 5;
    int32_t ShowPosition = 1;
    int32_t PositionPrecision = 1;
    std::string PositionUnits;
    double UpdateRate = 0;
    CChannelSpecifier SetChannel;

    int32_t m_nJogMode = 0; // 0 off, 1 clockwise, 2 counter-clockwise
    double m_dAccumulated = 0;

    // What the knob last wrote or took over (SSetPointFollow::kNone: nothing yet).
    double LastKnownPosition();

protected:
    // The program clock; tests step their own.
    virtual double ClockTime();

private:
    bool Inside(int32_t x, int32_t y) const;
    void DragStep(double angle);

    SSetPointFollow m_follow; // under the component lock
    CKnobDrag m_drag;         // GUI thread
};
