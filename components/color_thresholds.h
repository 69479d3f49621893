#pragma once
#include <cstdint>

#include "core/object_clone.h"

// The colour that a threshold list (CColors entries, in list order) gives a value: the
// first entry whose threshold is at or above the value decides. At or below the first
// threshold (a value that is not a number too) the first colour, above the last the last
// colour; between two thresholds each of the red, green and blue bytes is interpolated and
// truncated toward zero. An empty list, or an entry on the way that is not a CColors,
// gives the default. Colours are 0x00BBGGRR.
uint32_t ColorForValue(const CObArray& thresholds, double value, uint32_t defaultColor);
