/*
 * Holds the names and defaults of the expression colours and the one shared copy of the preference
 * values, which is filled from the settings on the first call.
 */
#include "shell/preference_values.h"

#include "core/registry_settings.h"

const char* const kExpressionColorNames[SPreferenceValues::kColorCount] = {
    "DefaultExpressionColor",   "OperatorExpressionColor", "NumberExpressionColor",
    "StringExpressionColor",    "CommentExpressionColor",  "GenericBkExpressionColor",
    "NumberBkExpressionColor",  "StringBkExpressionColor", "InvalidBkExpressionColor"};

// Red is the low byte: 16711680 is 0xFF0000, pure blue, and 128 is a dark red.
const uint32_t kExpressionColorDefaults[SPreferenceValues::kColorCount] = {
    32768, 16711680, 8421376, 8421376, 128, 16777215, 14483420, 14802140, 14474495};

SPreferenceValues& ProgramPreferences() {
    // The initialiser runs once. Callers get a reference to the same object, so what one writes
    // the later ones read.
    static SPreferenceValues values = [] {
        SPreferenceValues read{};
        for (int i = 0; i < SPreferenceValues::kColorCount; ++i)
            read.colors[i] = static_cast<uint32_t>(GetRegistryNumber(
                kExpressionColorNames[i], static_cast<int>(kExpressionColorDefaults[i]), "Preferences"));
        read.syntaxColor = GetRegistryNumber("SyntaxColor", 1, "Preferences");
        read.sequenceLoopCheck = GetRegistryNumber("SequenceLoopCheck", 0, "Preferences");
        read.sequenceLoopCheckTotal = GetRegistryNumber("SequenceLoopCheckTotal", 100, "Preferences");
        read.alertFlash = GetRegistryNumber("AlertFlash", 1, "Preferences");
        return read;
    }();
    return values;
}
