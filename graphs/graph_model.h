#pragma once
// The graph's model part: the graph's traces, thirteen axes and annotations as the program
// makes, finds and archives them. The arrays and settings themselves stay the graph's
// members, which scripts, the property sheet and the hosting views reach by name; the
// graph owns one of these and forwards its model operations to it, whose meaning is
// written on the graph's operations.
//
// Locks as the graph's (graph_component.h): what reads or writes the arrays takes the
// graph lock.
#include <cstdint>
#include <string>

class CArchive;
class CAxis;
class CGraphComponent;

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

private:
    CGraphComponent& m_graph;
};
