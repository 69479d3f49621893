/*
 * Evaluates an expression, cuts it to the chosen rows, passes it through an optional window
 * function and then a transform, and writes the spectrum as one result channel. Two small tables
 * translate the dialog's choice texts into library function names, whose codes drive both steps.
 * Each step that fails posts an alert and ends the run, so a channel is written only after the
 * transform has succeeded.
 */
#include "graphs/analysis/fft_calc.h"

#include <cstdint>
#include <string_view>

#include "expr/value.h"
#include "expr/vocabulary.h"
#include "platform/profile.h"

namespace {

constexpr const char* kTool = "FFT";
constexpr const char* kCreateGraphKey = "FFTCreateGraph";
constexpr const char* kWindowKey = "FFTWindow";
constexpr const char* kTypeKey = "FFTType";

struct SNamedFunction {
    std::string_view choice;
    const char* function;
};

// The library function behind each window and each transform.
constexpr SNamedFunction kWindowFunctions[] = {
    {"Hamming", "Hamming"},
    {"Hanning", "Hanning"},
    {"Blackman", "Blackman"},
    {"BlackmanHarris3", "BlackmanHarris3"},
    {"BlackmanHarris4", "BlackmanHarris4"},
    {"Triangle", "TriangleWindow"},
    {"Cosine", "CosineWindow"},
};
constexpr SNamedFunction kTypeFunctions[] = {
    {"Real", "FFTReal"}, {"Power", "FFTPower"}, {"Modulus", "FFTModulus"}, {"Normal", "FFTNorm"}};

// The keyword code of the function for the choice, or 0.
template <size_t N> uint32_t CodeOf(const SNamedFunction (&table)[N], const std::string& choice) {
    // The match is exact, including case: "hanning" finds no row and gives 0, which the callers
    // read as no function chosen.
    for (const SNamedFunction& entry : table)
        if (entry.choice == choice) return GetFunctionCode(entry.function);
    return 0;
}

} // namespace

// "None" is offered here but has no row in kWindowFunctions; that absence is what turns windowing
// off.
const char* const CFFTCalc::kWindows[8] = {"Hamming",         "Hanning",  "Blackman", "BlackmanHarris3",
                                           "BlackmanHarris4", "Triangle", "Cosine",   "None"};
const char* const CFFTCalc::kTypes[4] = {"Real", "Power", "Modulus", "Normal"};

void CFFTCalc::ReadSettings() {
    createGraph = GetProfileInt(kAnalysisSettings, kCreateGraphKey, 1) != 0;
    window = GetProfileString(kAnalysisSettings, kWindowKey, "Hanning");
    type = GetProfileString(kAnalysisSettings, kTypeKey, "Power");
}

void CFFTCalc::WriteSettings() const {
    WriteProfileInt(kAnalysisSettings, kCreateGraphKey, createGraph ? 1 : 0);
    WriteProfileString(kAnalysisSettings, kWindowKey, window);
    WriteProfileString(kAnalysisSettings, kTypeKey, type);
}

bool CFFTCalc::Calculate(const SAnalysisHost& host) {
    if (!host.document) return PostAnalysisAlert(NoDocumentText(kTool)), false;
    if (outputName.empty()) return PostAnalysisAlert(kNoDestinationText), false;
    const uint32_t transform = CodeOf(kTypeFunctions, type);
    if (transform == 0) return PostAnalysisAlert("FFT calculation failed.  No FFT type chosen."), false;
    // The choices are stored before the data is evaluated, so they are kept even when the
    // calculation then fails.
    WriteSettings();
    CValue data;
    if (!EvaluateAnalysisExpression(expression, data)) return PostAnalysisAlert(kExpressionFailedText), false;
    CutRows(data, ReadAnalysisRange(rangeFrom, rangeTo));
    // Tested after the cut, so a range that leaves no rows stops here too. A string skips this
    // test and goes on to the function calls.
    if (!data.IsString() && data.GetNumRowsCols() == 0)
        return PostAnalysisAlert("FFT calculation failed.  No data to transform."), false;

    std::string error;
    CValue windowed;
    if (const uint32_t code = CodeOf(kWindowFunctions, window)) {
        if (!windowed.ApplyUnaryFunction(data, static_cast<int>(code), error)) {
            PostAnalysisAlert("Window calculation failed: " + error);
            return false;
        }
    } else {
        // Without a window the data moves on unchanged; nothing below reads data again.
        windowed.TakeContents(data);
    }
    CValue spectrum;
    if (!spectrum.ApplyUnaryFunction(windowed, static_cast<int>(transform), error)) {
        PostAnalysisAlert(std::string(kTool) + " calculation failed: " + error);
        return false;
    }
    const std::string notes = "Result from " + type + " FFT calculation of " + expression + ".\r\n" +
                              RangeLine(rangeFrom, rangeTo) + "Windowing: " + window;
    if (!WriteResultChannels(*host.document, {{outputName, notes, &spectrum}}))
        return PostAnalysisAlert(NoVirtualListText(kTool)), false;
    // The graph refers to the channel by name, so the channel has to be written first.
    if (createGraph) AddResultGraph(*host.document, {"V." + outputName, ""});
    return true;
}
