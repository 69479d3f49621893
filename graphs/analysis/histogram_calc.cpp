/*
 * Counts how many values of an expression fall into each bin and writes the counts, and optionally
 * the bin edges, as result channels. The edges come either from a second expression or from the
 * manual start, end and size, and from there on both kinds take the same path. Settings are stored
 * once the document and destination checks pass, before anything is evaluated, and the graph comes
 * last because it refers to the channels by name.
 */
#include "graphs/analysis/histogram_calc.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/number_format.h"
#include "expr/value.h"
#include "platform/profile.h"

namespace {

constexpr const char* kTool = "Histogram";
constexpr const char* kStartKey = "HistogramBinStart";
constexpr const char* kEndKey = "HistogramBinEnd";
constexpr const char* kSizeKey = "HistogramBinSize";
constexpr const char* kCreateGraphKey = "HistogramCreateGraph";
constexpr const char* kManualKey = "HistogramManualBins";

} // namespace

void CHistogramCalc::ReadSettings() {
    // The bin numbers pass through text both ways, so they come back only as precisely as
    // FormatNumber wrote them.
    binStart = TextToNumber(GetProfileString(kAnalysisSettings, kStartKey, "0"));
    binEnd = TextToNumber(GetProfileString(kAnalysisSettings, kEndKey, "10"));
    binSize = TextToNumber(GetProfileString(kAnalysisSettings, kSizeKey, "1"));
    createGraph = GetProfileInt(kAnalysisSettings, kCreateGraphKey, 1) != 0;
    manualBins = GetProfileInt(kAnalysisSettings, kManualKey, 0) != 0;
}

void CHistogramCalc::WriteSettings() const {
    WriteProfileString(kAnalysisSettings, kStartKey, FormatNumber(binStart));
    WriteProfileString(kAnalysisSettings, kEndKey, FormatNumber(binEnd));
    WriteProfileString(kAnalysisSettings, kSizeKey, FormatNumber(binSize));
    WriteProfileInt(kAnalysisSettings, kCreateGraphKey, createGraph ? 1 : 0);
    WriteProfileInt(kAnalysisSettings, kManualKey, manualBins ? 1 : 0);
}

// The comparisons are written negated so that a NaN among the bin numbers is refused as well.
bool CHistogramCalc::ManualEdges(CValue& edges) const {
    // The edge count must be a number of rows a value can have.
    if (!(binSize > 0) || !(binEnd >= binStart)) return false;
    // From 0 to 10 by 1 this gives 11 edges, 0 to 10. By 3 it is 4.33, cut to 4: the edges are 0,
    // 3, 6 and 9, and the end itself is not one. An equal start and end give a single edge.
    const double count = std::trunc((binEnd - binStart) / binSize + 1);
    // Must stand before the casts below: a double too large for the integer type has no defined
    // conversion. An infinite count is stopped here too.
    if (!(count <= std::numeric_limits<uint32_t>::max())) return false;
    std::vector<double> numbers(static_cast<size_t>(count));
    // Each edge is computed from the start instead of from the edge before it, so rounding errors
    // do not add up along the column.
    for (size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = binStart + static_cast<double>(i) * binSize;
    edges.SetFromDoubleArrays(numbers, static_cast<uint32_t>(numbers.size()), 1, 1);
    return true;
}

bool CHistogramCalc::Calculate(const SAnalysisHost& host) {
    if (!host.document) return PostAnalysisAlert(NoDocumentText(kTool)), false;
    if (histogramName.empty()) return PostAnalysisAlert(kNoDestinationText), false;
    WriteSettings();
    CValue data;
    if (!EvaluateAnalysisExpression(expression, data)) return PostAnalysisAlert(kExpressionFailedText), false;
    CValue edges;
    if (manualBins) {
        if (!ManualEdges(edges)) {
            PostAnalysisAlert(
                "Histogram calculation failed.  The bin size must be above 0 and the end may not lie "
                "below the start.");
            return false;
        }
    } else if (!EvaluateAnalysisExpression(binsExpression, edges)) {
        PostAnalysisAlert("Calculation failed.  Unable to compile bins expression.");
        return false;
    }
    // Only the data is cut to the range; the edges are used whole.
    CutByShape(data, ReadAnalysisRange(rangeFrom, rangeTo));

    CValue counts;
    if (!counts.Histogram(data, edges)) {
        PostAnalysisAlert("Histogram calculation failed: Improper Dimensions.");
        return false;
    }
    const std::string range = RangeLine(rangeFrom, rangeTo);
    const std::string bins = manualBins ? "Bin Settings: Start: " + FormatNumber(binStart) +
                                              ", End: " + FormatNumber(binEnd) +
                                              ", Bin Size: " + FormatNumber(binSize) + "\r\n"
                                        : "Bin settings: " + binsExpression + "\r\n";
    // The channels hold pointers to counts and edges, so both values must outlive the
    // WriteResultChannels call.
    std::vector<SResultChannel> channels{{histogramName,
                                          "Result from Histogram calculation of " + expression + ".\r\n" +
                                              range + bins +
                                              (binsName.empty() ? std::string("No associated bins channel.")
                                                                : "Associated bin channel: V." + binsName),
                                          &counts}};
    // The two channels name each other in their notes; without a bins name only the counts are
    // written and their notes say so.
    if (!binsName.empty())
        channels.push_back({binsName,
                            "Bin result from Histogram calculation of " + expression + "\r\n" + range + bins +
                                "Associated histogram channel: V." + histogramName,
                            &edges});
    if (!WriteResultChannels(*host.document, channels))
        return PostAnalysisAlert(NoVirtualListText(kTool)), false;

    if (createGraph) {
        // With no bins channel the graph's second expression stays empty.
        SResultGraph graph{"V." + histogramName, binsName.empty() ? std::string() : "V." + binsName};
        graph.leftAxisMethod = kStepMethod;
        graph.pairRows = true;
        AddResultGraph(*host.document, graph);
    }
    return true;
}
