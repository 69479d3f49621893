#pragma once
#include <string>

#include "graphs/analysis/analysis_frame.h"

// The FFT tool's work: the data an expression gives, cut by rows, windowed by the library
// function the window names and transformed by the one the type names, as one virtual
// channel with an optional graph against point number. No report line.
class CFFTCalc {
public:
    // The choices the dialog's lists offer.
    static const char* const kWindows[8];
    static const char* const kTypes[4];

    std::string expression;
    std::string rangeFrom;
    std::string rangeTo;
    std::string window = "Hanning"; // "None", or any text that names no window: no windowing
    std::string type = "Power";
    std::string outputName;
    bool createGraph = true;

    // The three choices from "DialogSettings" ("Hanning", "Power", a graph), and back.
    void ReadSettings();
    void WriteSettings() const;

    // False after an alert. A type that names none of the four transforms is refused
    // before anything is evaluated.
    bool Calculate(const SAnalysisHost& host);
};
