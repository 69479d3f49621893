#pragma once
// The angular gauge (a pointer on a circular scale) and the logarithmic angular gauge. Both
// place the pointer from their main expression and the maximum and minimum markers from
// two optional ones at every draw; everything else is a stored property put into the
// control at the draw's scale.
#include "instruments/gauge_component_base.h"

class CGaugeComponent : public CGaugeComponentBase {
    KV_DECLARE_SERIAL(CGaugeComponent)

public:
    CGaugeComponent();
    void CreateControl() override;
};

class CLogGaugeComponent : public CGaugeComponentBase {
    KV_DECLARE_SERIAL(CLogGaugeComponent)

public:
    CLogGaugeComponent();
    void CreateControl() override;
};
