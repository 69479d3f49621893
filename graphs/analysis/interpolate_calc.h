#pragma once
#include <string>

#include "graphs/analysis/analysis_frame.h"

// The interpolation tool's work: Y data against X data (an expression, the times of Y for
// "Time", or the point numbers of Y when empty) interpolated at new X positions by a
// polynomial or a rational function, as a virtual channel of the interpolated values and,
// when named, one of the positions, with an optional graph. No report line.
class CInterpolateCalc {
public:
    std::string yExpression;
    std::string xExpression;
    std::string rangeFrom;
    std::string rangeTo;
    std::string toExpression; // the positions to interpolate at
    bool polynomial = true;   // else rational
    std::string yName;
    std::string xName; // may be empty
    bool createGraph = true;

    // The two choices from "DialogSettings" (a graph, polynomial), and back.
    void ReadSettings();
    void WriteSettings() const;

    // False after an alert.
    bool Calculate(const SAnalysisHost& host);
};
