#pragma once
#include <string>

#include "graphs/analysis/analysis_frame.h"

// The percentile tool's work: the data an expression gives in ascending order and, for
// each, its position (i + 0.5) / N, as two virtual channels that name each other in their
// notes, with an optional graph of position against value. No report line.
class CPercentileCalc {
public:
    std::string expression;
    std::string rangeFrom;
    std::string rangeTo;
    std::string valuesName;
    std::string percentileName;
    bool createGraph = true;

    // The create-graph choice from "DialogSettings" (default on), and back.
    void ReadSettings();
    void WriteSettings() const;

    // False after an alert. A failure writing the second channel leaves the first in place.
    bool Calculate(const SAnalysisHost& host);
};
