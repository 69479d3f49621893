#pragma once
// The fixed-look instruments: the odometer, the pipe, the seven-segment display, the
// sliding compass, the sliding scale, the tank and the thermometer show their control in
// its own default look, with no value, no properties of their own and no dialog. Their
// record is empty (not even the instrument's): a saved page gives them back with a new
// one's defaults. Presses inside reach the control. The pipe's control paints nothing, so
// a pipe shows nothing, though its first draw still makes the control.
#include "instruments/io_comp_component.h"

// What the seven share (it has no run-time record of its own).
class CFixedInstrument : public CIoCompComponent {
public:
    // Writes and reads nothing.
    void Serialize(CArchive&) override {}
    // No dialog: true.
    bool EditProperties() override { return true; }
    // Puts nothing: the control keeps its own look.
    bool ApplyProperties() override { return true; }
};

class COdometerComponent : public CFixedInstrument {
    KV_DECLARE_SERIAL(COdometerComponent)

public:
    void CreateControl() override;
};

class CPipeComponent : public CFixedInstrument {
    KV_DECLARE_SERIAL(CPipeComponent)

public:
    void CreateControl() override;
};

class CSevenSegmentComponent : public CFixedInstrument {
    KV_DECLARE_SERIAL(CSevenSegmentComponent)

public:
    void CreateControl() override;
};

class CSlidingCompassComponent : public CFixedInstrument {
    KV_DECLARE_SERIAL(CSlidingCompassComponent)

public:
    void CreateControl() override;
};

class CSlidingScaleComponent : public CFixedInstrument {
    KV_DECLARE_SERIAL(CSlidingScaleComponent)

public:
    void CreateControl() override;
};

class CTankComponent : public CFixedInstrument {
    KV_DECLARE_SERIAL(CTankComponent)

public:
    void CreateControl() override;
};

class CThermometerComponent : public CFixedInstrument {
    KV_DECLARE_SERIAL(CThermometerComponent)

public:
    void CreateControl() override;
};
