#pragma once
// The curve fit's coefficient records, which both pages of the curve-fit sheet edit and the
// calculation reads: one per coefficient of the chosen model, with its start value, hold
// and bounds, and how a record becomes a row of the coefficient grid and back.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/number_format.h"

struct CCurveFitCoefficient {
    std::string name;
    double initial = 1.0;   // kNaN: none (shown blank)
    int32_t hold = 0;       // non-zero keeps the coefficient at its initial value
    double lower = -kNaN;   // -kNaN: none
    double upper = kNaN;    // kNaN: none
};

// The polynomial's order range.
inline constexpr unsigned kMinFitOrder = 2;
inline constexpr unsigned kMaxFitOrder = 20;

// Replaces the records by the defaults of the model whose list entry ("Line: m*x + b")
// equals the function text exactly: one per name of its parameter list, or order + 1
// records "k0" ... for a text that begins with "Polynomial". A text that names no entry
// changes nothing and answers false.
bool ResetCoefficients(const std::string& functionText, unsigned order, std::vector<CCurveFitCoefficient>& records);

// The grid's columns: name, initial value, hold, lower bound, upper bound.
using CoefficientCells = std::array<std::string, 5>;

// A record as grid cells: values that are none are blank; the hold is "0" or "1".
CoefficientCells CellsOfCoefficient(const CCurveFitCoefficient& record);
// A grid row as a record: a blank initial value (trailing blanks ignored) is none; the
// bounds count only as a pair, so a lower bound without an upper one, or the reverse,
// leaves both unbounded.
CCurveFitCoefficient CoefficientOfCells(const CoefficientCells& cells);
