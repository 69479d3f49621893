// The graph model's members part: the graph's script members and properties-pane rows, its
// script functions, and the member roads that take the page's draw lock and the graph lock.
#include <QCoreApplication>
#include <cctype>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/main_thread_calls.h"
#include "core/string_ops.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/held_pages.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "graphs/graph_component.h"
#include "graphs/graph_model.h"
#include "pages/group_component.h"
#include "pages/page.h"
#include "platform/critical_section.h"
#include "platform/thread.h"

namespace {

// RegisterMembers passes these with the four script functions; the marker X members pass
// kNoMemberHelp instead.
constexpr int32_t kAddTraceHelp = 60869;
constexpr int32_t kDeleteTraceHelp = 60870;
constexpr int32_t kDeleteAllTracesHelp = 60871;
constexpr int32_t kPrintGraphHelp = 60872;

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 127 can be. It works byte by byte, so it does not handle multi-byte letters.
std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The component at that address among these and the members of their groups, held; null
// when none is there. The address is only compared: the component may be gone.
std::shared_ptr<CComponent> HoldAmong(const std::vector<std::shared_ptr<CComponent>>& components,
                                      const CComponent* wanted) {
    for (const std::shared_ptr<CComponent>& component : components) {
        if (component.get() == wanted) return component;
        // A group's members can be groups themselves, so the search goes down through every level
        // before it moves on to the next component.
        if (auto* group = dynamic_cast<CGroupComponent*>(component.get()))
            if (std::shared_ptr<CComponent> found = HoldAmong(group->GetMembers(), wanted)) return found;
    }
    return nullptr;
}

// The component at that address on a page of the document, held; null when no page has it.
std::shared_ptr<CComponent> HoldOnPages(const CComponent* wanted) {
    // Without a document the answer is null, the same as for a component that is on no page, so
    // callers have one case to handle.
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return nullptr;
    // The loop holds the pages through shared pointers, so a page closed meanwhile is not
    // destroyed while its components are searched.
    for (const std::shared_ptr<CPage>& page : HoldAllPages(*doc))
        if (std::shared_ptr<CComponent> found = HoldAmong(page->GetComponents(), wanted)) return found;
    return nullptr;
}

// Argument 0 of a call as a text; false when it is missing or does not evaluate.
bool NameArgument(CChannelSpecifier& spec, std::string& name) {
    CValue value;
    std::string ignored;
    // The error text is thrown away: the handlers tell of a bad argument only by returning 0. On
    // failure the name keeps its old value.
    if (!spec.EvaluateIndex(0, 0, value, nullptr, nullptr, &ignored)) return false;
    name = value.GetString();
    return true;
}

} // namespace

// The model of the graph that owns a member.
CGraphModel& CGraphModel::ModelOf(void* owner) {
    // The cast from void* does no adjustment, so the owner must be the address of the
    // CGraphComponent itself, as given in RegisterMembers, and not that of one of its bases.
    return static_cast<CGraphComponent*>(owner)->m_model;
}

// The marker X members: read and assigned in the units scripts see; both succeed.
template <CGPoint CGraphComponent::*Marker>
int CGraphModel::MarkerXMember(CChannelSpecifier&, CValue& value, std::string&, void* owner,
                               int isAssignment) {
    // The marker is a template argument, so there is a separate handler for each of the four
    // markers and the table entry alone decides which one is read or set.
    CGraphComponent& graph = *static_cast<CGraphComponent*>(owner);
    if (isAssignment)
        graph.m_model.SetMarkerX(graph.*Marker, value.GetNumber());
    else
        value.SetNumber(graph.m_model.GetMarkerX(graph.*Marker));
    return 1;
}

int CGraphModel::AddTraceMember(CChannelSpecifier& spec, CValue&, std::string&, void* owner,
                                int isAssignment) {
    std::string name;
    // The assignment test comes first, so the argument of a call that will be refused anyway is
    // not evaluated. The result 0 stands for both an assignment and a missing name.
    if (isAssignment || !NameArgument(spec, name)) return 0;
    ModelOf(owner).AddTrace(name);
    return 1;
}

int CGraphModel::DeleteTraceMember(CChannelSpecifier& spec, CValue&, std::string&, void* owner,
                                   int isAssignment) {
    std::string name;
    // Success means that the name could be evaluated, not that a trace was found: deleting an
    // unknown name also returns 1.
    if (isAssignment || !NameArgument(spec, name)) return 0;
    ModelOf(owner).DeleteTrace(name);
    return 1;
}

int CGraphModel::DeleteAllTracesMember(CChannelSpecifier&, CValue&, std::string&, void* owner,
                                       int isAssignment) {
    // Takes no name, so being assigned to is the one case it refuses.
    if (isAssignment) return 0;
    ModelOf(owner).RemoveAllTraces();
    return 1;
}

// Reports success, so that a script calling it sees no error. It runs without the graph
// lock (NamesGraphMember leaves it out): the window runs an event loop of its own, in which
// page images of this graph are drawn.
int CGraphModel::PrintGraphMember(CChannelSpecifier&, CValue&, std::string&, void* owner,
                                  int isAssignment) {
    if (isAssignment) return 0;
    // On a thread other than the GUI thread this merely queues the window, so the script goes on
    // before the window has opened, and does not learn whether it ever did.
    ModelOf(owner).PrintGraph();
    return 1;
}

void CGraphModel::RegisterMembers() {
    // The flag belongs to the graph, while the table below belongs to the class: a second graph
    // passes this test but finds the table already built.
    if (m_graph.m_bPropertiesRegistered) return;
    m_graph.m_bPropertiesRegistered = 1;
    // A static local is initialised once, even with several threads arriving together, and here
    // from the first graph. An entry that depended on that graph's state would therefore be fixed
    // for all later graphs too. The entries must name members lying inside the graph object, since
    // they are found by their place in it.
    static const CExposerMembers members = CExposerMembers::Build(m_graph, [](CExposerMembers& t,
                                                                              CGraphComponent& g) {
        // Members without a row.
        t.AddVariable("MarkerA_Valid", kMemberFlag, &g.m_markerA.m_bValid, 1, 1, 1, 1);
        t.AddVariable("MarkerA_Y", kMemberDouble, &g.m_markerA.m_dY, 1, 1, 1, 1);
        // A marker's X goes through a handler because its value may need converting between a date
        // and program time; its Y is read and written directly as a number.
        t.AddFunction("MarkerA_X", kNoMemberHelp, &MarkerXMember<&CGraphComponent::m_markerA>, &g, 1, 1, 1, 1);
        t.AddFunction("MarkerB_X", kNoMemberHelp, &MarkerXMember<&CGraphComponent::m_markerB>, &g, 1, 1, 1, 1);
        t.AddVariable("MarkerB_Valid", kMemberFlag, &g.m_markerB.m_bValid, 1, 1, 1, 1);
        t.AddVariable("MarkerB_Y", kMemberDouble, &g.m_markerB.m_dY, 1, 1, 1, 1);
        t.AddFunction("PeakMarkerA_X", kNoMemberHelp, &MarkerXMember<&CGraphComponent::m_peakMarkerA>, &g, 1, 1, 1,
                      1);
        t.AddFunction("PeakMarkerB_X", kNoMemberHelp, &MarkerXMember<&CGraphComponent::m_peakMarkerB>, &g, 1, 1, 1,
                      1);
        t.AddVariable("PeakMarkerA_Valid", kMemberFlag, &g.m_peakMarkerA.m_bValid, 1, 1, 1, 1);
        t.AddVariable("PeakMarkerA_Y", kMemberDouble, &g.m_peakMarkerA.m_dY, 1, 1, 1, 1);
        t.AddVariable("PeakMarkerB_Valid", kMemberFlag, &g.m_peakMarkerB.m_bValid, 1, 1, 1, 1);
        t.AddVariable("PeakMarkerB_Y", kMemberDouble, &g.m_peakMarkerB.m_dY, 1, 1, 1, 1);
        t.AddVariable("PeakLocation", kMemberDouble, &g.PeakLocation, 1, 1, 1, 1);
        t.AddVariable("PeakArea", kMemberDouble, &g.PeakArea, 1, 1, 1, 1);
        t.AddVariable("BoxX1", kMemberInt, &g.BoxX1, 1, 1, 1, 1);
        t.AddVariable("BoxX2", kMemberInt, &g.BoxX2, 1, 1, 1, 1);
        t.AddVariable("BoxY1", kMemberInt, &g.BoxY1, 1, 1, 1, 1);
        t.AddVariable("BoxY2", kMemberInt, &g.BoxY2, 1, 1, 1, 1);
        t.AddVariable("BoxValid", kMemberFlag, &g.BoxValid, 1, 1, 1, 1);
        t.AddVariable("BoxTracking", kMemberFlag, &g.BoxTracking, 1, 1, 1, 1);
        t.AddVariable("Axes", kMemberChildArray, &g.m_axisChildren, 1, 1, 1, 1);
        t.AddVariable("Traces", kMemberChildArray, &g.m_traceChildren, 1, 1, 1, 1);
        // These have no value of their own: their handlers refuse an assignment, unlike the marker
        // X handlers, which accept one.
        t.AddFunction("AddTrace", kAddTraceHelp, &AddTraceMember, &g, 1, 0, 0, 1);
        t.AddFunction("DeleteTrace", kDeleteTraceHelp, &DeleteTraceMember, &g, 1, 0, 0, 1);
        t.AddFunction("DeleteAllTraces", kDeleteAllTracesHelp, &DeleteAllTracesMember, &g, 1, 0, 0, 1);
        t.AddFunction("PrintGraph", kPrintGraphHelp, &PrintGraphMember, &g, 1, 0, 0, 1);
        // These four texts are registered a second time below, with the prefix str, as
        // properties-pane rows. Both names reach the same string, so a field that is moved or
        // renamed needs both entries changed.
        t.AddVariable("UpperBoundText", kMemberText, &g.UpperBoundText, 1, 1, 0, 0);
        t.AddVariable("LowerBoundText", kMemberText, &g.LowerBoundText, 1, 1, 0, 0);
        t.AddVariable("MainTitle", kMemberText, &g.MainTitle, 1, 1, 0, 0);
        t.AddVariable("SubTitle", kMemberText, &g.SubTitle, 1, 1, 0, 0);

        // Properties-pane rows: category, type word and, for options, choices and values.
        t.AddMember("XAxisFrozen", kMemberFlag, &g.XAxisFrozen, "Freeze/Thaw", "", "bool");
        t.AddMember("YAxisFrozen", kMemberFlag, &g.YAxisFrozen, "Freeze/Thaw", "", "bool");
        t.AddMember("strMainTitle", kMemberText, &g.MainTitle, "Style", "", "string");
        t.AddMember("strSubTitle", kMemberText, &g.SubTitle, "Style", "", "string");
        // Choices and values are matched by position: bottom is the second choice and stores 1,
        // right is the fourth and stores 3. Both lists must keep the same length and order.
        t.AddMember("LegendLocation", kMemberUnsignedRead, &g.LegendLocation, "Style", "", "options",
                    "top;bottom;left;right", "0;1;2;3");
        t.AddMember("DataShadows", kMemberFlag, &g.DataShadows, "Style", "", "bool");
        t.AddMember("LineGapThreshold", kMemberDouble, &g.LineGapThreshold, "Trace", "", "double");
        t.AddMember("NULLGaps", kMemberFlag, &g.NULLGaps, "Trace", "", "bool");
        t.AddMember("DataPrecision", kMemberUnsignedRead, &g.DataPrecision, "Trace", "", "pinteger");
        t.AddMember("LogScaleExpLabels", kMemberFlag, &g.LogScaleExpLabels, "Ticks/Grid", "", "bool");
        t.AddMember("LogTickThreshold", kMemberUnsignedRead, &g.LogTickThreshold, "Ticks/Grid", "", "pinteger");
        // Matched the same way: dotted is the third choice and stores 2.
        t.AddMember("GridStyle", kMemberUnsignedRead, &g.GridStyle, "Ticks/Grid", "", "options",
                    "thin solid;thick solid;dotted;dashed", "0;1;2;3");
        t.AddMember("GridLineControl", kMemberUnsignedRead, &g.GridLineControl, "Ticks/Grid", "", "integer");
        t.AddMember("GridInFront", kMemberFlag, &g.GridInFront, "Ticks/Grid", "", "bool");
        t.AddMember("NoGridLineMultiples", kMemberFlag, &g.NoGridLineMultiples, "Ticks/Grid", "", "bool");
        t.AddMember("BarWidth", kMemberDouble, &g.BarWidth, "Trace", "", "double");
        t.AddMember("GraphDataLabels", kMemberFlag, &g.GraphDataLabels, "Trace", "", "bool");
        t.AddMember("PointSize", kMemberUnsignedRead, &g.PointSize, "Trace", "", "pzinteger");
        t.AddMember("DeskColor", kMemberColor, &g.DeskColor, "Style", "", "color");
        t.AddMember("GraphForeColor", kMemberColor, &g.GraphForeColor, "Style", "", "color");
        t.AddMember("GraphBackColor", kMemberColor, &g.GraphBackColor, "Style", "", "color");
        t.AddMember("TextColor", kMemberColor, &g.TextColor, "Style", "", "color");
        t.AddMember("ShadowColor", kMemberColor, &g.ShadowColor, "Style", "", "color");
        t.AddMember("FontSizeGlobal", kMemberFloat, &g.FontSizeGlobal, "Style", "", "double");
        t.AddMember("FontSizeTitle", kMemberFloat, &g.FontSizeTitle, "Style", "", "double");
        t.AddMember("FontSizeLegend", kMemberFloat, &g.FontSizeLegend, "Style", "", "double");
        t.AddMember("FontSize", kMemberUnsignedRead, &g.FontSize, "Style", "", "pinteger");
        t.AddMember("AxesAnnotSize", kMemberUnsignedRead, &g.AxesAnnotSize, "Ticks/Grid", "", "pzinteger");
        t.AddMember("strLowerBoundText", kMemberText, &g.LowerBoundText, "Bounds", "", "string");
        t.AddMember("LowerBoundValue", kMemberDouble, &g.LowerBoundValue, "Bounds", "", "double");
        t.AddMember("strUpperBoundText", kMemberText, &g.UpperBoundText, "Bounds", "", "string");
        t.AddMember("UpperBoundValue", kMemberDouble, &g.UpperBoundValue, "Bounds", "", "double");
    });
    // Runs for every graph, the first one included, since building the table does not by itself
    // give it to a graph.
    m_graph.UseClassMembers(members);
}

// --- Script functions --------------------------------------------------------------------

void CGraphModel::AddTrace(const std::string& name) {
    // No check for an existing trace of that name is made, so calling twice adds two, and
    // DeleteTrace then removes both. Only the name is set: axis and expressions stay as CTrace
    // makes them, unlike in CreateTrace.
    CSingleLock lock(&m_graph.m_graphLock, true);
    auto trace = std::make_unique<CTrace>();
    trace->SetName(name);
    m_graph.Traces.push_back(trace.release());
    m_graph.SetupAxes();
}

void CGraphModel::DeleteTrace(const std::string& name) {
    CSingleLock lock(&m_graph.m_graphLock, true);
    CTypedObArray<CTrace>& traces = m_graph.Traces;
    // Walks from the back because an erase shifts only the elements behind it, which have been
    // visited already. With three traces and matches at 1 and 2, index 2 is erased, then 1, then 0
    // is looked at. The test precedes the decrement, so an empty array ends the loop before i is
    // used.
    for (size_t i = traces.size(); i-- > 0;) {
        if (!IsSameName(traces[i]->GetName(), name)) continue;
        // The array holds plain pointers, so erasing alone would leak the trace; the delete must
        // come first, while the element still gives its address.
        delete traces[i];
        traces.erase(traces.begin() + static_cast<std::ptrdiff_t>(i));
    }
    m_graph.SetupAxes();
}

void CGraphModel::PrintGraph() {
    // Shows the window at once on the GUI thread, or when the program has none; from other threads
    // the request is queued. A graph without a chart shows nothing.
    if (!HasGuiThread() || IsGuiThread()) {
        if (kvchart::HChart chart = m_graph.GetChart()) m_graph.ChartApi().ShowPrintWindow(chart);
        return;
    }
    // The window is the GUI thread's: it opens there if a page still has the graph then,
    // and the graph is held until the window closes.
    const CComponent* graph = &m_graph;
    // Only the address is captured, and it is used for nothing but comparison, because the graph
    // may be deleted before the call runs. Capturing this and using it would reach into a deleted
    // object.
    QueueMainThreadCall([graph] {
        // Another component may have come at the address since: only a graph is shown.
        std::shared_ptr<CComponent> held = HoldOnPages(graph);
        // The cast gives null both when nothing was found and when the component found is of
        // another kind, so one test covers the two.
        if (!dynamic_cast<CGraphComponent*>(held.get())) return;
        // The copy of the shared pointer inside the lambda is what keeps the graph alive while the
        // window is open. Called again on the GUI thread, PrintGraph takes the direct branch above
        // and does not queue a second time.
        const auto show = [held] { static_cast<CGraphComponent&>(*held).PrintGraph(); };
        // Shown from the event loop, not from inside this drain, whose other calls would
        // wait for the window to close.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, show, Qt::QueuedConnection);
        else
            show();
    });
}

// The conversion follows the X axis's style at the moment of the call. The stored number is not
// rewritten when the style changes, so the same marker can read differently before and after.
// Without an X axis the stored number is returned as it is.
double CGraphModel::GetMarkerX(const CGPoint& marker) {
    // GetXAxis takes this lock again, so it has to be one that a thread may enter repeatedly.
    // Holding it here keeps the style and the marker's value from changing between the two reads.
    CSingleLock lock(&m_graph.m_graphLock, true);
    CAxis* xAxis = nullptr;
    if (GetXAxis(xAxis) && xAxis->PlottingStyle == kPlotDateTime) return DateToTime(marker.m_dX);
    return marker.m_dX;
}

// The inverse of GetMarkerX and tied to the same test: if one changed its condition alone, a
// script that reads a marker's X and writes it back would move the marker.
void CGraphModel::SetMarkerX(CGPoint& marker, double x) {
    CSingleLock lock(&m_graph.m_graphLock, true);
    CAxis* xAxis = nullptr;
    marker.m_dX = GetXAxis(xAxis) && xAxis->PlottingStyle == kPlotDateTime ? TimeToDate(x) : x;
}

// --- Member roads under the draw lock and the graph lock -------------------------------------

namespace {

// The page's draw lock, then the graph lock: the order of every draw, which takes the graph
// lock inside the draw lock, and of every road below, whose component part takes the draw
// lock again. Release lets both go.
class CMemberLocks {
public:
    // The draw lock's scope is built inside an optional so that Release can end it before the
    // object itself is destroyed.
    CMemberLocks(const CComponent& graph, CSectionLock& graphLock)
        : m_drawing(std::in_place, graph), m_graphLock(&graphLock, true) {}
    // Lets go in the reverse of the order taken, as the destructor does.
    void Release() {
        m_graphLock.Unlock();
        m_drawing.reset();
    }

private:
    // Members are built in the order of their declaration, so this order is the lock order.
    // Swapping the two would take the graph lock first and could deadlock against a draw, which
    // holds the draw lock while it waits for the graph lock.
    std::optional<CComponent::CDrawLockScope> m_drawing;
    CSingleLock m_graphLock;
};

} // namespace

// Looks one segment ahead and puts the index back, so the component's road afterwards parses the
// specifier from the same place.
bool CGraphModel::NamesGraphMember(CChannelSpecifier& spec) {
    const int32_t start = spec.GetSegmentIndex();
    std::string name;
    spec.GetNextSegment(name);
    spec.SetSegmentIndex(start);
    uint64_t scriptFunction = 0;
    // False for an empty name, PrintGraph in any letter case, a name the graph does not have, and
    // a script function defined on it. AddTrace is none of these, so it runs under the locks.
    // Script functions are looked up in lower case; only whether one is found counts, not its id.
    return !name.empty() && !IsSameName(name, "PrintGraph") && m_graph.FindMember(name) &&
           !m_graph.FindScriptFunctionId(LowerCase(name), scriptFunction);
}

int CGraphModel::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    // The locks are taken before the name is looked up, because the lookup itself needs them. They
    // are let go when the name leads elsewhere, since a script function or the print window may
    // run for long and would hold up drawing.
    CMemberLocks locks(m_graph, m_graph.m_graphLock);
    if (!NamesGraphMember(spec)) locks.Release();
    // The qualified name calls the component's own version. An unqualified call would reach the
    // graph's, which forwards here, and would never end.
    return m_graph.CComponent::GetMember(spec, value, error);
}

int CGraphModel::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    // The name is not looked up here: both locks stay until the component's assignment has
    // returned, whatever the name is.
    const CMemberLocks locks(m_graph, m_graph.m_graphLock);
    return m_graph.CComponent::SetMember(spec, value, error);
}

int CGraphModel::GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    CMemberLocks locks(m_graph, m_graph.m_graphLock);
    // The same early release as in GetMember, for the road that starts from an outer name.
    if (!NamesGraphMember(spec)) locks.Release();
    return m_graph.CComponent::GetOuterMember(spec, value, error);
}

int CGraphModel::SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    CMemberLocks locks(m_graph, m_graph.m_graphLock);
    // Unlike SetMember, this one looks the name up first, so a name that is not the graph's own is
    // assigned without holding up its drawing.
    if (!NamesGraphMember(spec)) locks.Release();
    return m_graph.CComponent::SetOuterMember(spec, value, error);
}

int CGraphModel::SetMemberText(const std::string& name, const std::string& text) {
    // This road and the ones below that take a plain name have no specifier to look ahead in, so
    // they keep both locks to the end. The object is const, which rules out a call of Release.
    const CMemberLocks locks(m_graph, m_graph.m_graphLock);
    return m_graph.CComponent::SetMemberText(name, text);
}

int CGraphModel::SetMemberNumber(const std::string& name, double number) {
    const CMemberLocks locks(m_graph, m_graph.m_graphLock);
    return m_graph.CComponent::SetMemberNumber(name, number);
}

int CGraphModel::GetMemberText(const std::string& name, std::string& text) {
    const CMemberLocks locks(m_graph, m_graph.m_graphLock);
    return m_graph.CComponent::GetMemberText(name, text);
}

int CGraphModel::GetMemberNumber(const std::string& name, double& number) {
    // The number is copied out while the locks are held, so the caller gets a value that no longer
    // depends on them.
    const CMemberLocks locks(m_graph, m_graph.m_graphLock);
    return m_graph.CComponent::GetMemberNumber(name, number);
}

int CGraphModel::GetMemberAsValue(const std::string& name, CValue& value) {
    const CMemberLocks locks(m_graph, m_graph.m_graphLock);
    return m_graph.CComponent::GetMemberAsValue(name, value);
}

int CGraphModel::GetAllMembers(std::vector<std::string>& names, std::vector<std::unique_ptr<CValue>>& values,
                               std::array<std::vector<std::string>, 5>& propertyTexts) {
    // The three lists are filled under one hold of the locks, so they describe the same state of
    // the graph and no trace is added or removed between them.
    const CMemberLocks locks(m_graph, m_graph.m_graphLock);
    return m_graph.CComponent::GetAllMembers(names, values, propertyTexts);
}

int CGraphModel::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    // The component's help is asked first and without taking the locks here. Only when it returns
    // 0 are they taken, for the exposer's help on the graph's members.
    if (m_graph.CComponent::GetMemberHelp(spec, text)) return 1;
    const CMemberLocks locks(m_graph, m_graph.m_graphLock);
    return m_graph.CExposer::GetMemberHelp(spec, text);
}

void CGraphModel::GetVariableNames(const std::string& prefix, std::vector<std::string>& list) {
    // The names are added to the caller's list under the locks; the list itself is the caller's
    // and is not guarded by them.
    const CMemberLocks locks(m_graph, m_graph.m_graphLock);
    m_graph.CComponent::GetVariableNames(prefix, list);
}

void CGraphModel::GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) {
    const CMemberLocks locks(m_graph, m_graph.m_graphLock);
    m_graph.CComponent::GetFunctionNames(prefix, list);
}

void CGraphModel::ReplaceName(const std::string& find, const std::string& replacement, int matchCase) {
    // Replacing can rewrite texts that a draw reads, so both locks are held until the component
    // has gone through them.
    const CMemberLocks locks(m_graph, m_graph.m_graphLock);
    m_graph.CComponent::ReplaceName(find, replacement, matchCase);
}
