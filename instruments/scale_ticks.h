#pragma once
// The scale ticks and their labels that the knob and the slider share: the same settings
// with the same defaults, registered under the same member names and put to their controls
// under the same property names (each control numbers them its own way), edited on the
// same sheet page. Each component keeps its own archive order.
#include <cstdint>

#include "instruments/set_target.h"

class CExposer;

struct SScaleTicks {
    int32_t TicksMargin = 5;
    int32_t ShowTickLabels = 1;
    int32_t TickLabelPrecision = 0;
    int32_t TickLabelMargin = 15;
    uint32_t TickLabelColor = 0;
    int32_t ShowMajorTicks = 1;
    int32_t MajorTickCount = 5;
    int32_t MajorTickLength = 7;
    uint32_t MajorTickColor = 0;
    int32_t ShowMinorTicks = 1;
    int32_t MinorTickCount = 4;
    int32_t MinorTickLength = 3;
    uint32_t MinorTickColor = 0;
    int32_t MinorTickAlign = 0;

    // The members from "TicksMargin" to "MinorTickAlign", in that order.
    void RegisterTicks(CExposer& exposer);

    // Margins and lengths scale; counts, precision, colours and the alignment do not.
    template <class Ids, class Control>
    void PutTicks(Control& control, double scale) const {
        control.PutInt(Ids::kTicksMargin, ScaledSize(TicksMargin, scale));
        control.PutBool(Ids::kShowTickLabels, ShowTickLabels != 0);
        control.PutInt(Ids::kTickLabelPrecision, TickLabelPrecision);
        control.PutInt(Ids::kTickLabelMargin, ScaledSize(TickLabelMargin, scale));
        control.PutBool(Ids::kShowMajorTicks, ShowMajorTicks != 0);
        control.PutInt(Ids::kMajorTickCount, MajorTickCount);
        control.PutInt(Ids::kMajorTickLength, ScaledSize(MajorTickLength, scale));
        control.PutInt(Ids::kMajorTickColor, static_cast<int32_t>(MajorTickColor));
        control.PutBool(Ids::kShowMinorTicks, ShowMinorTicks != 0);
        control.PutInt(Ids::kMinorTickCount, MinorTickCount);
        control.PutInt(Ids::kMinorTickLength, ScaledSize(MinorTickLength, scale));
        control.PutInt(Ids::kMinorTickColor, static_cast<int32_t>(MinorTickColor));
        control.PutInt(Ids::kMinorTickAlign, MinorTickAlign);
    }
};
