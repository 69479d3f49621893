/*
 * Builds a fresh set of coefficient records from a model's list entry, and carries a record to and
 * from the five text cells of a grid row. Both conversions go by cell position, so they must keep
 * the same column order.
 */
#include "graphs/analysis/curve_fit_coefficients.h"

#include "core/string_ops.h"
#include "expr/fit_models.h"

namespace {

constexpr const char* kPolynomial = "Polynomial";

bool IsBlank(const std::string& text) { return text.find_last_not_of(' ') == std::string::npos; }

} // namespace

bool ResetCoefficients(const std::string& functionText, unsigned order, std::vector<CCurveFitCoefficient>& records) {
    const SFitModelInfo* model = nullptr;
    for (const SFitModelInfo& entry : FitModels())
        if (FitModelEntryText(entry) == functionText) model = &entry;
    if (!model) return false;
    records.clear();
    if (functionText.compare(0, 10, kPolynomial) != 0) {
        // Stops at the first empty field of the comma-separated list, so an empty name in the
        // middle would cut off those after it.
        for (int k = 0;; ++k) {
            const std::string name = ExtractField(model->coefficients, k, ",");
            if (name.empty()) break;
            records.push_back({name});
        }
    } else {
        // Order 2 gives three records, k0, k1 and k2.
        for (unsigned k = 0; k <= order; ++k) records.push_back({"k" + std::to_string(k)});
    }
    return true;
}

CoefficientCells CellsOfCoefficient(const CCurveFitCoefficient& record) {
    return {record.name, IsNaN(record.initial) ? "" : FormatNumber(record.initial), std::to_string(record.hold),
            record.lower < -1e100 ? "" : FormatNumber(record.lower), IsNaN(record.upper) ? "" : FormatNumber(record.upper)};
}

CCurveFitCoefficient CoefficientOfCells(const CoefficientCells& cells) {
    CCurveFitCoefficient record;
    record.name = cells[0];
    record.initial = IsBlank(cells[1]) ? kNaN : TextToNumber(cells[1]);
    record.hold = TextToInt(cells[2]);
    // A row with lower "1" and a blank upper keeps the record's default bounds, so the "1" is
    // dropped.
    if (!IsBlank(cells[3]) && !IsBlank(cells[4])) {
        record.lower = TextToNumber(cells[3]);
        record.upper = TextToNumber(cells[4]);
    }
    return record;
}
