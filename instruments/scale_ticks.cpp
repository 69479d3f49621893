/*
 * Publishes the tick settings of a scale under script names, so that the instruments sharing the
 * structure offer the same set. Each name is tied to one field, with a member kind for a number, a
 * flag or a colour.
 */
#include "instruments/scale_ticks.h"

#include "core/exposer.h"

// Hands over the addresses of the fields, not their values, so the structure must stay in place as
// long as the exposer uses these names.
void SScaleTicks::RegisterTicks(CExposer& exposer) {
    exposer.AddVariable("TicksMargin", kMemberInt, &TicksMargin, 1, 1, 1, 1);
    exposer.AddVariable("ShowTickLabels", kMemberFlag, &ShowTickLabels, 1, 1, 1, 1);
    exposer.AddVariable("TickLabelMargin", kMemberInt, &TickLabelMargin, 1, 1, 1, 1);
    exposer.AddVariable("TickLabelPrecision", kMemberInt, &TickLabelPrecision, 1, 1, 1, 1);
    exposer.AddVariable("TickLabelColor", kMemberColor, &TickLabelColor, 1, 1, 1, 1);
    exposer.AddVariable("ShowMajorTicks", kMemberFlag, &ShowMajorTicks, 1, 1, 1, 1);
    exposer.AddVariable("MajorTickCount", kMemberInt, &MajorTickCount, 1, 1, 1, 1);
    exposer.AddVariable("MajorTickLength", kMemberInt, &MajorTickLength, 1, 1, 1, 1);
    exposer.AddVariable("MajorTickColor", kMemberColor, &MajorTickColor, 1, 1, 1, 1);
    exposer.AddVariable("ShowMinorTicks", kMemberFlag, &ShowMinorTicks, 1, 1, 1, 1);
    exposer.AddVariable("MinorTickCount", kMemberInt, &MinorTickCount, 1, 1, 1, 1);
    exposer.AddVariable("MinorTickLength", kMemberInt, &MinorTickLength, 1, 1, 1, 1);
    exposer.AddVariable("MinorTickColor", kMemberColor, &MinorTickColor, 1, 1, 1, 1);
    exposer.AddVariable("MinorTickAlign", kMemberInt, &MinorTickAlign, 1, 1, 1, 1);
}
