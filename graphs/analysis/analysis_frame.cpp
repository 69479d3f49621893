/*
 * Carries the steps the analysis calculators share, from typed texts to stored results. A
 * calculator evaluates its expressions, turns two range texts into an ordered range, cuts its
 * values with it, computes, and hands the outcome on as channels and perhaps a graph. Nothing is
 * remembered here between calls; all state lives in the arguments, the document and the alert
 * queue. Evaluating, writing and graphing report failure by false or null and post no alert
 * themselves, so the caller chooses the wording. Channels must be written before a graph that
 * names them, because the graph is scaled while it is being built.
 */
#include "graphs/analysis/analysis_frame.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "core/alert_queue.h"
#include "core/number_format.h"
#include "core/string_ops.h"
#include "core/time_text.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "graphs/graph_component.h"
#include "pages/page.h"
#include "platform/critical_section.h"

namespace {

constexpr const char* kScratchPage = "Scratch";
constexpr uint32_t kScratchInterval = 5000;
constexpr int32_t kResultGraphSize = 500;
constexpr const char* kVirtualConnection = "V";
// An alignment threshold below 0 matches rows by their order (`CValue::AlignTo`).
constexpr double kPairByRow = -1;

// The compiled code of one evaluation, deleted however the evaluation ends.
struct SCompiledExpression {
    CFormulaList list;
    ~SCompiledExpression() { DeleteFormulaItems(list); }
};

} // namespace

void PostAnalysisAlert(const std::string& text) {
    PostAlertText(text, 0, 1);
}

// Pass the bare tool name: the tail brings its own leading space, so "Curve Fit" gives "Curve Fit
// calculation failed."
std::string NoDocumentText(const std::string& tool) {
    return tool + " calculation failed.  Unable to find the document.  Save immediately to a new file name "
                  "and restart.";
}

std::string NoVirtualListText(const std::string& tool) {
    return tool + " calculation failed.  Unable to find the V (Virtual Channel) list.  Save immediately to a "
                  "new file name and "
                  "restart.";
}

// --- Ranges --------------------------------------------------------------------------------

double ReadRangeBound(const std::string& text) {
    // One matching letter anywhere decides: "10s" goes to TextToTime, while "12.5" and "1e5" hold
    // none of these letters and go to TextToNumber.
    return text.find_first_of("YMDHSymdhs") != std::string::npos ? TextToTime(text) : TextToNumber(text);
}

SAnalysisRange ReadAnalysisRange(const std::string& fromText, const std::string& toText) {
    SAnalysisRange range;
    // One empty text is enough to drop the range: "10" with "" leaves given false and both bounds
    // 0.
    if (fromText.empty() || toText.empty()) return range;
    range.given = true;
    range.from = ReadRangeBound(fromText);
    range.to = ReadRangeBound(toText);
    // Bounds typed backwards still work: "20" and "10" give 10 to 20. The cuts rely on this order,
    // and CutByShape tests only the lower bound to recognise times.
    if (range.to < range.from) std::swap(range.from, range.to);
    return range;
}

std::string RangeLine(const std::string& fromText, const std::string& toText) {
    // This is the same emptiness test as in ReadAnalysisRange, so the notes agree with what was
    // cut. The texts keep their typed order, even where the cut swapped them.
    if (fromText.empty() || toText.empty()) return "Full Range\r\n";
    return "Range: " + fromText + " to " + toText + "\r\n";
}

void CutRows(CValue& value, const SAnalysisRange& range) {
    if (range.given) value.Subset(range.from, range.to, 0, 0, 0, 0);
}

void CutByShape(CValue& value, const SAnalysisRange& range) {
    if (!range.given) return;
    // With 10 to 20, a value of 50 rows and one column keeps rows 10 to 20, but one row of 50
    // columns keeps columns 10 to 20. Several rows and columns at depth 1 also take the column
    // branch, which leaves row 0 alone.
    if (range.from > 1e9 || value.GetNumCols() == 1 || value.GetDepth() != 1)
        value.Subset(range.from, range.to, 0, 0, 0, 0);
    else
        value.Subset(0, 0, range.from, range.to, 0, 0);
}

// --- Expressions ---------------------------------------------------------------------------

bool EvaluateAnalysisExpression(const std::string& text, CValue& result, CValue* input, std::string* error) {
    SCompiledExpression code;
    std::string message;
    if (!CompileExpression(text, code.list, message)) {
        if (error) *error = message;
        return false;
    }
    // The message is copied out only on failure, so after a success the caller's error text is
    // what it was before the call.
    const bool ok = EvaluateFormulaInDocument(&code.list, input, result, &message) != 0;
    if (!ok && error) *error = message;
    return ok;
}

// --- Results -------------------------------------------------------------------------------

bool WriteResultChannels(CControlDoc& document, const std::vector<SResultChannel>& channels) {
    CConnectionList& connections = document.GetConnectionList();
    // The list's lock is taken before the connection's and held until return, so the connection
    // found below is used under it throughout. Keep this order when adding locks.
    CSingleLock documentLock(&connections.GetLock(), true);
    CConnection* connection = nullptr;
    if (!connections.FindConnection(kVirtualConnection, connection) || !connection) return false;
    {
        CSingleLock connectionLock(&connection->GetLock(), true);
        for (const SResultChannel& result : channels) {
            CVChannel channel;
            channel.ContentFlag = 1;
            channel.DataFlag = 1;
            channel.Name = result.name;
            channel.strNotes = result.notes;
            // A result without a value still creates or updates its channel, with name and notes
            // only.
            if (result.value) {
                CChannelSpecifier whole;
                CValue copy;
                // The result is const and stays the caller's, so SetMember is given a local copy.
                // The caller may destroy its value once this function returns.
                copy.Copy(*result.value);
                std::string error;
                channel.SetMember(whole, copy, error);
            }
            connection->GetChannelList().AddOrUpdateChannel(channel, connection->GetName());
        }
    }
    // The connection's own lock is already released here, while the list's lock is still held.
    connection->QueueTreeUpdate();
    return true;
}

CGraphComponent* AddResultGraph(CControlDoc& document, const SResultGraph& spec) {
    document.AddPage(kScratchPage, "S", kScratchInterval, 0xFFFFFF, 0);
    CPage* page = nullptr;
    int index = -1;
    // The page is looked up by name, so one that already existed and one just added take the same
    // path.
    if (!document.FindPage(kScratchPage, page, index) || !page) return nullptr;

    auto graph = std::make_shared<CGraphComponent>();
    graph->m_rect = CRect(0, 0, kResultGraphSize, kResultGraphSize);
    CAxis* xAxis = nullptr;
    if (spec.plainXAxis && graph->GetXAxis(xAxis)) {
        xAxis->UseTimeWidth = 0;
        xAxis->PlottingStyle = kPlotLinear;
    }
    // The axis is fetched again because the lookup above is skipped when plainXAxis is false.
    if (spec.pairRows && graph->GetXAxis(xAxis)) xAxis->Alignment = kPairByRow;
    CAxis* leftAxis = nullptr;
    if (spec.leftAxisMethod && graph->FindAxisByTitle("Left Axis 1", leftAxis))
        leftAxis->PlottingMethod = *spec.leftAxisMethod;
    auto trace = std::make_unique<CTrace>();
    trace->YExpression.m_strText = spec.yExpression;
    trace->XExpression.m_strText = spec.xExpression;
    // The graph's list takes the raw pointer, so the trace no longer belongs to this function.
    graph->Traces.push_back(trace.release());
    // The axis choices and the trace are in place before setup, and scaling comes last so that it
    // has the trace to work from.
    graph->SetupAxes();
    graph->ApplyGraphSettings();
    graph->AutoScale(true, true, false);

    // The plain pointer is taken now because the move below empties the shared one; from then on
    // the page keeps the graph alive.
    CGraphComponent* added = graph.get();
    page->AddComponent(std::move(graph));
    document.SetCurrentPages(kScratchPage);
    return added;
}

// --- Prefill -------------------------------------------------------------------------------

SMarkerTexts MarkerTextsOf(const SAnalysisSelection& selection) {
    SMarkerTexts texts;
    if (selection.from > 1e8) {
        texts.enabled = true;
        texts.from = FormatTimeStamp(selection.from, true);
        texts.to = FormatTimeStamp(selection.to, true);
    }
    // This test runs second and overwrites any time stamps. From 10 to 20 with no X expression
    // gives "10" and "20", and 10.7 would be written "11"; equal ends leave the texts as they
    // were.
    if (selection.xExpression.empty() && selection.from != selection.to) {
        char buffer[400]; // room for any double written whole
        texts.enabled = true;
        std::snprintf(buffer, sizeof buffer, "%.0f", selection.from);
        texts.from = buffer;
        std::snprintf(buffer, sizeof buffer, "%.0f", selection.to);
        texts.to = buffer;
    }
    return texts;
}

std::string OutputChannelName(const std::string& expression, const std::string& suffix) {
    // Only the expression goes through MakeValidName; the suffix is appended as given.
    return MakeValidName(expression) + suffix;
}
