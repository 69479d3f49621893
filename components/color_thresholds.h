#pragma once
#include <cstdint>
#include <vector>

#include "core/object_clone.h"

class CColors;

// The colour that a threshold list (CColors entries, in list order) gives a value: the
// first entry whose threshold is at or above the value decides. At or below the first
// threshold (a value that is not a number too) the first colour, above the last the last
// colour. Between two thresholds each of the red, green and blue bytes is interpolated and
// truncated toward zero, or, without interpolation, the entry below the value gives its
// colour (the list acts as steps). An empty list, or an entry on the way that is not a
// CColors, gives the default. Colours are 0x00BBGGRR. Takes no lock: the caller guards
// the list.
template <class Entry>
uint32_t ColorForValue(const std::vector<Entry*>& thresholds, double value, uint32_t defaultColor,
                       bool interpolate = true);
extern template uint32_t ColorForValue(const CObArray&, double, uint32_t, bool);
extern template uint32_t ColorForValue(const CTypedObArray<CColors>&, double, uint32_t, bool);

// The rule with white as the default and no test for the value convention's not-a-number
// (1e308 lies above every threshold and takes the last colour).
template <class Entry>
uint32_t LookupColorForValue(double value, const std::vector<Entry*>& thresholds, int interpolate) {
    return ColorForValue(thresholds, value, 0xFFFFFF, interpolate != 0);
}
