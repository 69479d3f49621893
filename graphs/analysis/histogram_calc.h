#pragma once
#include <string>

#include "graphs/analysis/analysis_frame.h"

// The histogram tool's work: how many values of the data fall into each bin, the bins
// given by a second expression or by a manual start, end and size, as a virtual channel of
// counts and, when named, one of the bin edges, with an optional step graph. No report line.
class CHistogramCalc {
public:
    // The plotting method of the graph's counts axis ("Step").
    static constexpr uint32_t kStepMethod = 21;

    std::string expression;
    std::string rangeFrom;
    std::string rangeTo;
    std::string binsExpression;
    bool manualBins = false;
    double binStart = 0;
    double binEnd = 10;
    double binSize = 1;
    std::string histogramName;
    std::string binsName; // may be empty
    bool createGraph = true;

    // The five choices from "DialogSettings" (bins from an expression, 0 to 10 by 1, a
    // graph), and back; the bin numbers are kept as texts.
    void ReadSettings();
    void WriteSettings() const;

    // The manual bins' edges start + i x size for i = 0 .. (end - start) / size (truncated),
    // as a column; false for a size that is not above 0 or an end below the start.
    bool ManualEdges(CValue& edges) const;

    // False after an alert.
    bool Calculate(const SAnalysisHost& host);
};
