#pragma once
// The curve-fit tool's work, without widgets: the sheet's choices, its settings, and the
// calculation that runs once the sheet has closed with OK (the fit itself runs on a worker
// thread, watched by the driver it is given).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphs/analysis/analysis_frame.h"
#include "graphs/analysis/curve_fit_coefficients.h"

class CFitContext;
class CGraphComponent;

// How a curve fit run by its status window ended.
enum class ECurveFitEnd {
    Finished,  // the routine ended by itself (the context holds the outcome)
    Cancelled, // ended early after Cancel; the context holds the best coefficients reached
    Abandoned, // did not stop in time after Cancel: the fit still runs on its own and the
               // context is not to be read again
};

// Runs a prepared fit to its end (the status window, or a plain wait) and tells how it ended.
using CurveFitDriver = std::function<ECurveFitEnd(const std::shared_ptr<CFitContext>& context)>;

// The graph choice of the Main page.
enum ECurveFitGraph : int { kFitGraphNone = 0, kFitCreateGraph = 1, kFitAddToGraph = 2, kFitNeither = 3 };

class CCurveFitCalc {
public:
    // The list entry of the first model, the function text's default.
    static std::string DefaultFunction();

    // The Main page.
    std::string function = DefaultFunction(); // a function list entry: "Line: m*x + b"
    unsigned order = kMinFitOrder;            // the polynomial's
    std::string yExpression;
    std::string xExpression; // "Time" and empty allowed
    std::string rangeFrom;
    std::string rangeTo;
    std::string coefficientsName;
    std::string curveName;
    std::string residualsName;
    std::string goodnessName;
    std::string merit = "Linear Least Squares";
    std::string method = "Both";
    bool breakout = false;
    int graphChoice = kFitCreateGraph;
    // The Coefficients page.
    std::string weightsExpression;
    std::vector<CCurveFitCoefficient> coefficients;
    // The graph of the selection, for "Add to Gra&ph" (expired or empty: none).
    std::weak_ptr<CGraphComponent> graph;

    // The six choices of the Main page from "DialogSettings", and back.
    void ReadSettings();
    void WriteSettings() const;

    // The fit and its results. False after an alert (the report line may have gone out
    // before a missing "V").
    bool Calculate(const SAnalysisHost& host, const CurveFitDriver& driver);
};
