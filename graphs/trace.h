#pragma once
#include <cstdint>
#include <string>

#include "components/colors.h"
#include "core/doc_exposer.h"
#include "graphs/graph_expression.h"

class CArchive;

// The text of a line type code, and the code of a text (5, medium solid, for a text
// not in the table). Codes 7 and 8 have no text.
std::string LineTypeText(uint32_t code);
uint32_t LineTypeFromText(const std::string& text);
// The same for point types; a text not in the table gives 2 (circle).
std::string PointTypeText(uint32_t code);
uint32_t PointTypeFromText(const std::string& text);

// The error bars and wind barbs of one trace. Not script-visible by itself: the trace
// registers its members.
class CErrorBar : public CObject {
    KV_DECLARE_SERIAL(CErrorBar)

public:
    CErrorBar() = default;

    // Version 2; version 1 holds neither the wind-barb texts nor the bar colour. The
    // compiled code is dropped after reading.
    void Serialize(CArchive& ar) override;
    void DiscardCode();

    CGraphExpression YPlus;
    CGraphExpression YMinus;
    double YEndWidth = 5.0;
    CGraphExpression XPlus;
    CGraphExpression XMinus;
    double XEndWidth = 5.0;
    uint32_t EndThickness = 1;
    uint32_t LineThickness = 1;
    int32_t XYBox = 0;
    CGraphExpression WindBarbDir;
    CGraphExpression WindBarbSpeed;
    CGraphExpression WindBarbLength;
    CMultiColors m_barColor; // one black entry
};

// One curve of a graph: a Y expression against an X expression ("Time": against the Y
// values' time stamps) on the axis whose title YAxis names, with its legend text, colour
// table, line and point types and error bar. Scripts reach it by its object name.
class CTrace : public CDocumentObject {
    KV_DECLARE_SERIAL(CTrace)

public:
    CTrace();
    ~CTrace() override;

    // Version 3. The error bar and the colour table stand before the trace's own fields
    // in documents of format version below 13, after them from 13 on. A version-1 record
    // holds no name.
    void Serialize(CArchive& ar) override;
    // Drops the compiled code of the Y and X expressions, the colour table and the error bar.
    void OnMemberChanged() override;

    CGraphExpression YExpression{"New Trace"};
    CGraphExpression XExpression{"Time"};
    std::string YAxis = "Left Axis 1";
    std::string Label;
    CMultiColors m_color; // one black entry
    // The colour table's expression as last compiled by a render (its text and code).
    CGraphExpression m_colorCode;
    uint32_t LineType = 5;
    uint32_t PointType = 2;
    CErrorBar m_errorBar;
    // How renders read a Y expression that is a bare channel name (used under the graph lock).
    SGraphHistoryRead m_yRead;
};
