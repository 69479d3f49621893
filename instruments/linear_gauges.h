#pragma once
// The linear gauge and the logarithmic linear gauge: a pointer on a straight scale that
// runs horizontally while the component is wider than tall and vertically otherwise. New
// ones are 40 pixels wide.
#include "instruments/gauge_component_base.h"

class CLinearGaugeComponent : public CGaugeComponentBase {
    KV_DECLARE_SERIAL(CLinearGaugeComponent)

public:
    static constexpr int32_t kDefaultWidth = 40;

    CLinearGaugeComponent();
    void CreateControl() override;
    // 40 pixels wide from the left edge; the height is kept.
    void SetDefaultSize() override;
};

class CLinearLogGaugeComponent : public CGaugeComponentBase {
    KV_DECLARE_SERIAL(CLinearLogGaugeComponent)

public:
    CLinearLogGaugeComponent();
    void CreateControl() override;
    void SetDefaultSize() override;
};
