#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/doc_exposer.h"
#include "graphs/graph_expression.h"

class CArchive;

// Marks the times on a date-and-time X axis at which its expression is non-zero, with
// its text in its colour.
class CAxisAnnotation : public CDocumentObject {
    KV_DECLARE_SERIAL(CAxisAnnotation)

public:
    CAxisAnnotation() = default;

    // Version 1: reserved text, colour, expression, text.
    void Serialize(CArchive& ar) override;
    // Drops the compiled code of the expression.
    void OnMemberChanged() override;

    CGraphExpression m_expression;
    std::string m_strText;
    std::string m_strReserved; // stored and loaded only
    uint32_t m_nColor = 0;
    std::vector<double> m_positions; // found by the last set-up; never stored
};

// A line across the plot at the values of its expression on the axis whose title it
// names (exactly, letter case included): vertical on the X axis, horizontal on a Y axis.
class CLineAnnotation : public CDocumentObject {
    KV_DECLARE_SERIAL(CLineAnnotation)

public:
    // Line style codes 0 to 8.
    enum : int32_t { kThinSolidLine = 0, kDottedLine = 2, kGridLine = 8 };

    CLineAnnotation() = default;

    // Version 1: axis title, colour, expression, text, line style.
    void Serialize(CArchive& ar) override;
    // Drops the compiled code of the expression.
    void OnMemberChanged() override;

    // The text of the line style; a code outside 0 to 8 becomes 0 first.
    std::string GetLineStyleText();
    // The first matching text sets the code; a text that matches none leaves it.
    void SetLineStyleFromText(const std::string& text);
    // The choices offered for a new line: texts 0 to 6, each followed by a line feed.
    static std::string LineStyleChoices();

    CGraphExpression m_expression;
    std::string m_strText;
    std::string m_strAxisTitle;
    int32_t m_nLineStyle = kDottedLine;
    uint32_t m_nColor = 0;
    std::vector<double> m_positions; // found by the last set-up; never stored
    int32_t m_nChartAxis = 0;        // copied from the named axis by the last set-up
    int32_t m_bXAxis = 0;
};
