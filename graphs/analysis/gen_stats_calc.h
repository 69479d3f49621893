#pragma once
#include <string>

#include "graphs/analysis/analysis_frame.h"

// The general statistics tool's work: the number of points, mean, standard deviation,
// minimum, maximum and variance of the data an expression gives, over the whole value or a
// range, reported as one line of three parts each ended by a carriage return. The numbers
// are the library's own Avg, StdDev, Min, Max and Variance of the data. It writes no channel
// and keeps no settings.
class CGenStatsCalc {
public:
    std::string expression;
    std::string rangeFrom;
    std::string rangeTo;

    // Reports the line through the host's results bar; false after an alert (no document,
    // no main frame, an expression that does not evaluate).
    bool Calculate(const SAnalysisHost& host);
    // The report line for data already evaluated and cut.
    std::string ReportText(CValue& data) const;
};
