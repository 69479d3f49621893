#pragma once
// The graph's model part: the graph's traces, thirteen axes and annotations as the program
// makes, finds and archives them, and the graph's script members: their table and
// properties-pane rows, the script functions and the member roads. The arrays, settings
// and markers themselves stay the graph's members, which scripts reach by their place in
// the graph, and the property sheet and the hosting views by name; the graph owns one of
// these and forwards its model operations to it, whose meaning is written on the graph's
// operations.
//
// Locks as the graph's (graph_component.h): what reads or writes the arrays takes the
// graph lock, and the member roads take the page's draw lock and then the graph lock
// whenever they reach a member of the graph.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CArchive;
class CAxis;
class CChannelSpecifier;
class CExposerMembers;
class CGPoint;
class CGraphComponent;
class CValue;

class CGraphModel {
public:
    explicit CGraphModel(CGraphComponent& graph) : m_graph(graph) {}
    CGraphModel(const CGraphModel&) = delete;
    CGraphModel& operator=(const CGraphModel&) = delete;

    // The six left, six right and the bottom axis of a new graph, the bottom one the X
    // axis, showing date and time over a time width of 60 seconds.
    void MakeAxes();
    void CreateTrace(const std::string& yExpression, const std::string& xExpression, uint32_t color,
                     const std::string& axisName, const std::string& scaleFrom, const std::string& scaleTo,
                     int32_t autoScale);
    void RemoveAllTraces();
    bool GetXAxis(CAxis*& axis);
    bool FindAxisByTitle(const std::string& title, CAxis*& axis);
    bool IsTimeXAxis();

    // The object arrays, markers and axes, in the framework's object-array form (dynamic
    // false) or the dynamic-object array form.
    void SerializeModel(CArchive& ar, bool dynamic);
    // Items after the model, in the alphabetical order of their names.
    void SerializeSettings(CArchive& ar);
    // Deletes the traces and the annotations (the axes stay).
    void DeleteModelArrays();

    // --- Members (graph_model_members.cpp) -----------------------------------------------

    // Installs the graph class's table of script members and properties-pane rows (built
    // from the first graph that asks), once per graph.
    void RegisterMembers();
    void AddTrace(const std::string& name);
    // DeleteTrace: deletes every trace of that name (letters of any case) and sets the
    // axes up, whether or not one matched.
    void DeleteTrace(const std::string& name);
    void PrintGraph();
    // A marker's X in the units scripts see: program time (seconds since 1970) while the
    // X axis shows date and time (the marker keeps a date), else the stored number.
    double GetMarkerX(const CGPoint& marker);
    void SetMarkerX(CGPoint& marker, double x);

    // The member roads: the component's own, under the draw lock and then the graph lock
    // whenever they reach a member of the graph (script functions defined on the graph and
    // PrintGraph run without either).
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error);
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error);
    int GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error);
    int SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error);
    int SetMemberText(const std::string& name, const std::string& text);
    int SetMemberNumber(const std::string& name, double number);
    int GetMemberText(const std::string& name, std::string& text);
    int GetMemberNumber(const std::string& name, double& number);
    int GetMemberAsValue(const std::string& name, CValue& value);
    int GetAllMembers(std::vector<std::string>& names, std::vector<std::unique_ptr<CValue>>& values,
                      std::array<std::vector<std::string>, 5>& propertyTexts);
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text);
    void GetVariableNames(const std::string& prefix, std::vector<std::string>& list);
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list);
    void ReplaceName(const std::string& find, const std::string& replacement, int matchCase);

private:
    // Whether the member road's next segment names a member of the graph that runs under
    // the draw lock and the graph lock: not a script function defined on it, nor
    // PrintGraph; both locks are held.
    bool NamesGraphMember(CChannelSpecifier& spec);

    // The handlers of the script functions and the marker X members; the owner is the graph.
    static CGraphModel& ModelOf(void* owner);
    template <CGPoint CGraphComponent::*Marker>
    static int MarkerXMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                             int isAssignment);
    static int AddTraceMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                              int isAssignment);
    static int DeleteTraceMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                                 int isAssignment);
    static int DeleteAllTracesMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                                     int isAssignment);
    static int PrintGraphMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                                int isAssignment);

    CGraphComponent& m_graph;
};
