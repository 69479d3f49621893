#pragma once
#include <cstdint>
#include <string>

#include "core/object_clone.h"
#include "expr/value.h"
#include "graphs/chart3d/chart3d.h"
#include "graphs/graph_expression.h"
#include "pages/component.h"

class CArchive;
class CColors;
class CDC;

// What the 3D graph's property sheet edits: copies of the component's fields, the colour
// table as owned deep copies.
struct SWaterfallSheet {
    SWaterfallSheet() = default;
    ~SWaterfallSheet();
    SWaterfallSheet(const SWaterfallSheet&) = delete;
    SWaterfallSheet& operator=(const SWaterfallSheet&) = delete;

    // Main page.
    int32_t graphStyle = 1;
    int32_t plotMethod = 1;
    std::string expression, yScaleFrom, yScaleTo, viewingHeight, rotation;
    std::string xExpression, xScaleFrom, xScaleTo, zExpression, zScaleFrom, zScaleTo;
    // Details page.
    CTypedObArray<CColors> colors; // owned
    int32_t shadeBetweenColors = 0;
    int32_t showContour = 0;
    int32_t showContourLegends = 1;
    int32_t addSkirts = 1;
    int32_t polygonBorders = 1;
    std::string xAxisLabel, yAxisLabel, zAxisLabel;
    int32_t overallFontSize = 1;
    std::string speedKey;
    uint32_t graphForeground = 0x000000;
    uint32_t graphBackground = 0xFFFFFF;
    uint32_t textColor = 0x000000;
    uint32_t yAxisBackground = 0xFFFFFF;
    uint32_t xzAxisBackground = 0xFFFFFF;
    uint32_t deskBackground = 0xFFFFFF;
    float zDistance = -0.25f;
};

// Runs the sheet modally on the GUI thread: true after OK with the pages' fields written
// back into the data, false after Cancel. The windows library installs it; without one
// (a program without windows) no sheet is shown.
using WaterfallSheetRunner = bool (*)(SWaterfallSheet& data);
void SetWaterfallSheetRunner(WaterfallSheetRunner runner);

// The 3D graph component: a grid of values (the data expression's rows by columns, or its
// first row's columns by depth) drawn as a 3D surface, bars or scatter / waterfall lines
// through its own 3D chart, each point coloured by its value through a threshold colour
// table. Every setting is an expression or a plain field; scripts edit the colour table
// with "ClearColors" and "AddColor".
//
// Threads: the page draws the component under the page lock; scripts call the two
// functions on sequence threads; the sheet runs on the GUI thread. The component lock
// guards the colour table: the draw holds it for each point's colour lookup, the two
// functions and the archive step while they change the table. It comes after the draw lock
// (pages/component.h) and is never held with the 3D chart's.
class CWaterfallComponent : public CComponent {
    KV_DECLARE_SERIAL(CWaterfallComponent)

public:
    static constexpr uint32_t kVersion = 2;

    CWaterfallComponent();
    // Destroys the chart, the colour table entries and all compiled code.
    ~CWaterfallComponent() override;

    // The component record, then the version and the fields in their fixed order, the
    // colour table last. A failed read empties the colour table; a failed write leaves it.
    void Serialize(CArchive& ar) override;
    // The base rebuild, then every compiled expression is dropped.
    void Rebuild() override;
    // The ordinary pass only makes the chart; the first pass (full background) or a pass
    // with the background flag evaluates and plays the chart's picture.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // The "3D Graph Component" sheet; answers true whatever the button.
    bool EditProperties() override;

    // The colour of a value through the table with the shade flag, under the component lock.
    uint32_t ColorOfValue(double value);

    kvchart3d::HChart3D Chart() const { return m_chart; }

    // --- Fields -----------------------------------------------------------------------------

    CGraphExpression m_viewingHeight;
    CGraphExpression m_rotation;
    CGraphExpression m_xExpression;
    CGraphExpression m_expression;
    CGraphExpression m_zExpression;
    CGraphExpression m_yScaleFrom, m_yScaleTo;
    CGraphExpression m_xScaleFrom, m_xScaleTo;
    CGraphExpression m_zScaleFrom, m_zScaleTo;

    // A new component starts with shading off; loading and the sheet set it.
    int32_t m_bShadeBetweenColors = 0;
    CTypedObArray<CColors> m_colors; // owned, table order; guarded by the component lock
    uint32_t m_deskBackground = 0xFFFFFF;
    uint32_t m_graphForeground = 0x000000;
    uint32_t m_graphBackground = 0xFFFFFF;
    uint32_t m_textColor = 0x000000;
    uint32_t m_xzAxisBackground = 0xFFFFFF;
    uint32_t m_yAxisBackground = 0xFFFFFF;
    int32_t m_nOverallFontSize = 1;
    std::string m_strXAxisLabel, m_strYAxisLabel, m_strZAxisLabel;
    int32_t m_bAddSkirts = 1;
    int32_t m_bShowContourLegends = 1;
    int32_t m_bPolygonBorders = 1;
    int32_t m_nPlotMethod = 1;
    int32_t m_nGraphStyle = 1;
    int32_t m_nShowContour = 0;
    float m_fZDistance = -0.25f;

private:
    static int ClearColorsMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                                 int isAssignment);
    static int AddColorMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                              int isAssignment);
    // Compiles on first use, then evaluates with the component as scope; false when the
    // text is empty or either step fails.
    bool Evaluate(CGraphExpression& expression, CValue& result);
    // The expression's single number, when it evaluates.
    bool EvaluateNumber(CGraphExpression& expression, double& number);
    void DeleteColors();
    void DropCompiledCode();
    // The chart's settings, data and picture for one draw over the rectangle.
    void Plot(CDC& dc, const CRect& rect, float rotation, float viewingHeight, int32_t* cancel);

    kvchart3d::HChart3D m_chart = nullptr;
    // The draw's working values, kept so that a steady redraw reuses their storage.
    CValue m_data, m_x, m_z, m_number;
    std::vector<int32_t> m_pointColors;
};
