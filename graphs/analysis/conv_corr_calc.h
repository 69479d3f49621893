#pragma once
#include <string>

#include "graphs/analysis/analysis_frame.h"

// The convolution and correlation tool's work: two expressions, each cut by its own range,
// convolved or correlated by the library, directly or through the FFT, into one virtual
// channel; a single number is also reported as a line, anything larger may get a graph.
class CConvCorrCalc {
public:
    std::string firstExpression;
    std::string firstFrom;
    std::string firstTo;
    std::string secondExpression;
    std::string secondFrom;
    std::string secondTo;
    bool normal = true;     // else through the FFT
    bool correlate = false; // else convolve
    std::string outputName;
    bool createGraph = true;

    // "Convolution" or "Correlation".
    const char* CalculationName() const { return correlate ? "Correlation" : "Convolution"; }

    // The two choices from "DialogSettings" (a graph, normal), and back.
    void ReadSettings();
    void WriteSettings() const;

    // False after an alert. The report line comes after the channel is written; the alert
    // that a single number gets no graph comes after the report line.
    bool Calculate(const SAnalysisHost& host);
};
