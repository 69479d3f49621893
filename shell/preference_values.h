#pragma once
#include <cstdint>

// The program-wide user-interface values of the machine settings under "Preferences":
// the expression colours (Windows colour values, red in the low byte), syntax colouring,
// the sequence loop check and the alert flash. Read from the settings on first use, with
// their defaults; the Preferences dialog's OK replaces them. GUI thread only.
struct SPreferenceValues {
    enum EColor {
        kDefault,
        kOperator,
        kNumber,
        kString,
        kComment,
        kGenericBk,
        kNumberBk,
        kStringBk,
        kInvalidBk,
        kColorCount
    };
    uint32_t colors[kColorCount];
    int32_t syntaxColor;
    int32_t sequenceLoopCheck;
    int32_t sequenceLoopCheckTotal;
    int32_t alertFlash;
};

// The values' names under "Preferences", in the order of SPreferenceValues::EColor, and
// their defaults.
extern const char* const kExpressionColorNames[SPreferenceValues::kColorCount];
extern const uint32_t kExpressionColorDefaults[SPreferenceValues::kColorCount];

SPreferenceValues& ProgramPreferences();
