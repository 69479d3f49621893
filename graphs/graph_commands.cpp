// The graph's commands that ask through a dialog first: Quick Add Trace, the capture of
// the shown data into virtual channels, and the graph's property sheet.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "core/alert.h"
#include "core/alert_queue.h"
#include "core/object_clone.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "expr/value.h"
#include "graphs/graph_component.h"
#include "graphs/graph_dialogs.h"
#include "graphs/graph_sheet_copy.h"
#include "pages/page.h"
#include "platform/critical_section.h"

namespace {

constexpr const char* kScratchPage = "Scratch";

// Part of one subset's array from the chart: points entries from points x subset.
std::vector<double> ReadSubset(kvchart::IChartApi& api, kvchart::HChart chart, int id, int32_t points,
                               uint32_t subset) {
    // Filled with gaps first, so an entry the chart does not write counts as an empty point.
    std::vector<double> values(static_cast<size_t>(points), kvchart::kGap);
    // Subsets lie one after another: with 100 points each, subset 2 starts at element 200.
    api.GetArray(chart, id, points * static_cast<int>(subset), points, values.data());
    return values;
}

// Writes the value as the whole contents of the virtual channel of that name; false when
// the document has no connection "V".
bool StoreVirtualChannel(CConnectionList& connections, const std::string& name, const CValue& value) {
    CVChannel channel;
    channel.Name = name;
    channel.SetHistory(value);
    CConnection* connection = nullptr;
    if (!connections.FindConnection("V", connection)) return false;
    connection->GetChannelList().AddOrUpdateChannel(channel, "V");
    return true;
}

} // namespace

// Works in two locked steps with the dialog between them, so the graph lock is not held while the
// user chooses. The new trace takes its axis by title, not by pointer.
void CGraphComponent::QuickAddTrace() {
    SQuickAddTrace dialog;
    dialog.yExpression.clear();
    {
        CSingleLock lock(&m_graphLock, true);
        // Found so that the loops below can leave it out. An axis with m_nChartAxis 6 is listed in
        // the first pass, one with 7 in the second.
        CAxis* xAxis = nullptr;
        GetXAxis(xAxis);
        // The axes on the chart first, then the others, each in array order.
        for (bool onChart : {true, false})
            for (const CAxis* axis : Axes)
                if (axis != xAxis && (axis->m_nChartAxis <= 6) == onChart) dialog.offeredAxes.push_back(axis->m_strTitle);
    }
    if (!RunQuickAddTrace(dialog)) return;
    CSingleLock lock(&m_graphLock, true);
    auto trace = std::make_unique<CTrace>();
    trace->YAxis = dialog.axisName;
    trace->YExpression.m_strText = dialog.yExpression;
    trace->XExpression.m_strText = dialog.xExpression;
    // The array holds plain pointers, so the trace is released into it and belongs to the graph
    // from here.
    Traces.push_back(trace.release());
    SetupAxes();
}

// Copies the chosen subsets from the chart into channels of connection "V". On request it then
// clones the graph, keeps the chosen traces and points them at those channels.
void CGraphComponent::CaptureTraces() {
    CControlDoc* document = nullptr;
    const kvchart::HChart chart = GetChart();
    if (!chart || !GetDocument(document)) return;
    SGraphCapture dialog;
    {
        CSingleLock lock(&m_graphLock, true);
        dialog.title = MainTitle;
        dialog.traces.assign(Traces.begin(), Traces.end());
    }
    dialog.mode = 0;
    dialog.markersAvailable = m_markerA.m_bValid && m_markerB.m_bValid;
    const int result = RunGraphCapture(dialog);
    if (result != SGraphCapture::kOk && result != SGraphCapture::kOkCreateGraph) return;
    if (dialog.chosenRows.empty()) return;

    kvchart::IChartApi& api = ChartApi();
    const int32_t points = api.GetInt(chart, kvchart::prop::kPointCount);
    const int32_t subsets = api.GetInt(chart, kvchart::prop::kSubsetCount);
    if (points < 2) return;
    CAxis* xAxis = nullptr;
    if (!GetXAxis(xAxis)) return;
    // Decides how X is kept: beside Y in the same value for a date axis, otherwise in a channel of
    // its own.
    const bool dateAxis = xAxis->PlottingStyle == kPlotDateTime;

    CConnectionList& connections = document->GetConnectionList();
    // Rows and names are parallel lists, so the loop stops at the end of the shorter one.
    for (size_t j = 0; j < dialog.chosenRows.size() && j < dialog.chosenNames.size(); ++j) {
        const uint32_t row = dialog.chosenRows[j];
        const std::string& name = dialog.chosenNames[j];
        // Widened to 64 bits so the comparison is signed; as unsigned, a negative subset count
        // would pass for a huge one.
        if (static_cast<int64_t>(row) >= subsets) break;
        std::vector<double> y = ReadSubset(api, chart, kvchart::prop::kYData, points, row);
        std::vector<double> x;
        CValue value;
        if (dateAxis) {
            x = ReadSubset(api, chart, kvchart::prop::kXData, points, row);
            TrimEmptyGraphPoints(y, &x, kvchart::kGap);
            // Each Y value needs its own X entry, so both arrays get the same length.
            x.resize(y.size());
            value.SetFromDoubleArrays(y, static_cast<uint32_t>(y.size()), 1, 1, &x);
        } else {
            TrimEmptyGraphPoints(y, nullptr, kvchart::kGap);
            value.SetFromDoubleArrays(y, static_cast<uint32_t>(y.size()), 1, 1);
        }
        // Taken anew for each trace, after its Y data has been read from the chart.
        CSingleLock lock(&connections.GetLock(), true);
        // Without connection "V" the whole command ends here, and no graph is created either.
        if (!StoreVirtualChannel(connections, name, value)) return;
        // A trace named "Flow" gives the channels "Flow" and "Flow_X".
        if (!dateAxis) {
            x = ReadSubset(api, chart, kvchart::prop::kXData, points, row);
            TrimEmptyGraphPoints(x, nullptr, kvchart::kGap);
            CValue xValue;
            xValue.SetFromDoubleArrays(x, static_cast<uint32_t>(x.size()), 1, 1);
            StoreVirtualChannel(connections, name + "_X", xValue);
        }
    }
    {
        // One tree update is queued after the loop instead of one for each channel.
        CSingleLock lock(&connections.GetLock(), true);
        CConnection* connection = nullptr;
        if (connections.FindConnection("V", connection)) connection->QueueTreeUpdate();
    }
    if (result != SGraphCapture::kOkCreateGraph) return;

    CGraphComponent* copy = nullptr;
    {
        CSingleLock lock(&m_graphLock, true);
        if (!CloneObject(this, copy)) return;
    }
    // Owns the clone from here, so the early return below frees it.
    std::shared_ptr<CComponent> held(copy);
    document->AddPage(kScratchPage, "S", 500, 0xFFFFFF, 0);
    CPage* page = nullptr;
    int index = -1;
    if (!document->FindPage(kScratchPage, page, index) || !page) {
        PostAlert("Unable to add the captured graph: no page \"Scratch\"");
        return;
    }
    {
        CSingleLock lock(&copy->m_graphLock, true);
        // Runs backwards because a deletion shifts only the later traces, so t still matches the
        // dialog's row. With rows 0 and 2 chosen of four, it deletes 3, keeps 2, deletes 1 and
        // keeps 0.
        for (size_t t = copy->Traces.size(); t-- > 0;) {
            const auto chosen = std::find(dialog.chosenRows.begin(), dialog.chosenRows.end(), static_cast<uint32_t>(t));
            if (chosen == dialog.chosenRows.end()) {
                DeleteObjectAt(copy->Traces, t);
                continue;
            }
            // The row's position among the chosen rows selects its name: for rows 2, 0 and names
            // A, B, trace 2 gets A.
            const std::string& name = dialog.chosenNames[static_cast<size_t>(chosen - dialog.chosenRows.begin())];
            CTrace& trace = *copy->Traces[t];
            trace.YExpression.m_strText = "V." + name;
            trace.XExpression.m_strText = dateAxis ? std::string("Time") : "V." + name + "_X";
            trace.OnMemberChanged();
        }
        copy->m_rect = m_rect;
        copy->SetupAxes();
    }
    page->AddComponent(std::move(held));
}

bool CGraphComponent::EditProperties() {
    return ShowPropertySheet(0, "");
}

// The sheet edits copies, and the graph changes only when they are applied. False means there is
// no chart or the copies could not be made; a cancelled sheet or a failed apply still returns
// true.
bool CGraphComponent::ShowPropertySheet(int32_t page, const std::string& axisName) {
    if (!GetChart()) return false;
    SGraphSheet sheet;
    sheet.page = page;
    sheet.initialAxis = axisName;
    bool copied = false;
    {
        // Scripts write the texts the copies read.
        CSingleLock lock(&m_graphLock, true);
        copied = FillGraphSheet(*this, sheet);
    }
    if (!copied) {
        PostAlertText("The graph's settings could not be copied for editing", 0, 1);
        return false;
    }
    if (!RunGraphSheet(sheet)) return true;
    CSingleLock lock(&m_graphLock, true);
    if (!ApplyGraphSheet(sheet, *this)) {
        PostAlertText("The graph's new settings could not be copied: the graph is unchanged", 0, 1);
        return true;
    }
    // Reached only after the settings were applied, with the graph lock still held through the
    // calls below.
    m_bModified = 1;
    OnMemberChanged();
    SetupAxes();
    ApplyGraphSettings();
    return true;
}
