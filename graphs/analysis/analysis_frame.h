#pragma once
// What the analysis tools share, without widgets: where a calculation runs, how a range is
// read and cuts a value, how an expression is evaluated, how results become virtual
// channels of "V", a graph on the page "Scratch" and report lines, and how a dialog is
// prefilled from the focused graph's selection.
//
// Every tool runs on the GUI thread. Errors are alerts (time now, flag 1), report lines go
// through the main frame's results bar (flag 0).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pages/component.h"

class CControlDoc;
class CGraphComponent;
class CResultsBar;
class CValue;

// The per-user profile section of every tool's dialog choices.
inline constexpr const char* kAnalysisSettings = "DialogSettings";

// Where a calculation runs: the document (null: there is none) and the main frame's results
// bar (null: there is no main frame).
struct SAnalysisHost {
    CControlDoc* document = nullptr;
    CResultsBar* results = nullptr;
};

// Posts a tool's error: time now, flag 1 (an equal text still waiting is not queued again).
void PostAnalysisAlert(const std::string& text);

// The tool's name followed by the fixed tails of the two failures that every tool reports
// alike: no document, and no connection "V".
std::string NoDocumentText(const std::string& tool);
std::string NoVirtualListText(const std::string& tool);
// The texts several tools share word for word.
inline constexpr const char* kNoDestinationText =
    "Calculation failed.  No destination channel name specified.";
inline constexpr const char* kExpressionFailedText = "Calculation failed.  Unable to compile expression.";

// --- Ranges ------------------------------------------------------------------------------

// A range from two texts: used only when both are non-empty; each bound is a time when
// its text holds any letter of "YMDHSymdhs", else a number; from <= to.
struct SAnalysisRange {
    bool given = false;
    double from = 0;
    double to = 0;
};
SAnalysisRange ReadAnalysisRange(const std::string& fromText, const std::string& toText);
double ReadRangeBound(const std::string& text);

// The notes line of a range, with the texts as typed: "Range: <from> to <to>\r\n", or
// "Full Range\r\n" when the range is not given.
std::string RangeLine(const std::string& fromText, const std::string& toText);

// Cuts the value in place by its own shape: rows from..to of column 0 and depth 0 when
// from is a time (above 1e9), when the value has one column or when its depth is not 1;
// otherwise columns from..to of row 0. Nothing when the range is not given.
void CutByShape(CValue& value, const SAnalysisRange& range);
// Cuts rows from..to of column 0 and depth 0, whatever the shape. Nothing when not given.
void CutRows(CValue& value, const SAnalysisRange& range);

// --- Expressions -------------------------------------------------------------------------

// Compiles the text and evaluates it in the document (with the input as "Value" when
// given); the compiled code is deleted right after, also when the evaluation throws.
// False on a compile or evaluation failure (the message in *error when given).
bool EvaluateAnalysisExpression(const std::string& text, CValue& result, CValue* input = nullptr,
                                std::string* error = nullptr);

// --- Results -----------------------------------------------------------------------------

// One virtual channel a tool writes: a data channel holding the value as its history.
struct SResultChannel {
    std::string name;
    std::string notes;
    const CValue* value = nullptr;
};

// Writes the channels into the connection "V", in order, under one document lock and the
// connection's lock: a channel of that name is created or takes the new settings and value.
// Then "V" is queued for a workspace-tree update. False, with nothing written, when the
// document has no connection "V".
bool WriteResultChannels(CControlDoc& document, const std::vector<SResultChannel>& channels);

// A result graph: one trace on a new 500 x 500 graph on the page "Scratch".
struct SResultGraph {
    std::string yExpression;
    std::string xExpression;
    // Clears the X axis's use-time-width flag and plotting style (a plain X axis).
    bool plainXAxis = true;
    // When set, the plotting method of the axis titled "Left Axis 1".
    std::optional<uint32_t> leftAxisMethod;
    // Plots Y row i against X row i, as the tool computed them: the X axis's alignment
    // threshold is made negative, so the rows are not matched by time. A tool's result
    // channels carry one time in every row (the time they were stored), so matching by
    // time would give every X the first Y.
    bool pairRows = false;
};

// Makes the page "Scratch" when there is none (key "S", 5000 ms, white), puts a new graph
// with the trace on it, sets it up, auto-scales both axes and shows the page. The graph
// (owned by the page), or null when the page could not be had.
CGraphComponent* AddResultGraph(CControlDoc& document, const SResultGraph& graph);

// --- Prefill from the graph selection ----------------------------------------------------

// The focused graph's selection (SAnalysisSelection, pages/component.h) is asked of the
// document: CControlDoc::GetAnalysisSelection.

// What the selection offers the range: "&Markers" enabled and the two marker texts. A time
// range (from above 1e8) gives time stamps with milliseconds; a range of point numbers
// (empty X expression, from differing from to) gives whole numbers, and wins when both
// apply. Otherwise nothing is offered and the texts stay empty.
struct SMarkerTexts {
    bool enabled = false;
    std::string from;
    std::string to;
};
SMarkerTexts MarkerTextsOf(const SAnalysisSelection& selection);

// The default name of an output channel: MakeValidName of the expression plus the suffix.
std::string OutputChannelName(const std::string& expression, const std::string& suffix);
