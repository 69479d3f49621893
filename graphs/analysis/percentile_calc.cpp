#include "graphs/analysis/percentile_calc.h"

#include "expr/value.h"
#include "platform/profile.h"

namespace {

constexpr const char* kTool = "Percentile";
constexpr const char* kCreateGraphKey = "PercentileCreateGraph";

} // namespace

void CPercentileCalc::ReadSettings() {
    createGraph = GetProfileInt(kAnalysisSettings, kCreateGraphKey, 1) != 0;
}

void CPercentileCalc::WriteSettings() const {
    WriteProfileInt(kAnalysisSettings, kCreateGraphKey, createGraph ? 1 : 0);
}

bool CPercentileCalc::Calculate(const SAnalysisHost& host) {
    if (!host.document) return PostAnalysisAlert(NoDocumentText(kTool)), false;
    if (valuesName.empty() || percentileName.empty()) return PostAnalysisAlert(kNoDestinationText), false;
    WriteSettings();
    CValue data;
    if (!EvaluateAnalysisExpression(expression, data)) return PostAnalysisAlert(kExpressionFailedText), false;
    CutByShape(data, ReadAnalysisRange(rangeFrom, rangeTo));

    CValue values;
    CValue positions;
    std::string error;
    if (!CValue::Percentile(data, values, positions, &error)) {
        PostAnalysisAlert(std::string(kTool) + " calculation failed: " + error);
        return false;
    }
    const std::string range = RangeLine(rangeFrom, rangeTo);
    const SResultChannel valuesChannel{valuesName,
                                       "Result from Percentile calculation of " + expression + ".\r\n" +
                                           range + "Associated percentile channel: " + percentileName,
                                       &values};
    const SResultChannel percentileChannel{percentileName,
                                           "Percentile result from Percentile calculation of " + expression +
                                               ".\r\n" + range + "Associated value channel: " + valuesName,
                                           &positions};
    // Each channel under a document lock of its own.
    for (const SResultChannel* channel : {&valuesChannel, &percentileChannel})
        if (!WriteResultChannels(*host.document, {*channel}))
            return PostAnalysisAlert(NoVirtualListText(kTool)), false;

    if (createGraph)
        AddResultGraph(
            *host.document,
            {.yExpression = "V." + percentileName, .xExpression = "V." + valuesName, .pairRows = true});
    return true;
}
