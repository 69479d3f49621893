#pragma once
#include <cstdint>
#include <string>

#include "expr/formula_list.h"
#include "pages/component.h"

class CArchive;
class CDC;

// The progress component: the value of an expression as a progress bar between RangeMin
// and RangeMax, horizontal or vertical, in blocks or smooth, in its own bar and background
// colours. It is a plain component (no click actions, colour thresholds, blinking or
// visibility expression) and ignores clicks. It draws the bar itself in every foreground
// draw, so that the bar shows alike on screen, in page images, in print and in PDF.
//
// Threads: the page's drawing thread draws and owns the compiled expression (a rebuild
// and loading empty it); scripts write the members, which marks the component for rebuild.
class CProgressComponent : public CComponent {
    KV_DECLARE_SERIAL(CProgressComponent)

public:
    static constexpr uint32_t kVersion = 1;

    CProgressComponent();
    ~CProgressComponent() override;

    // The component record, the version (read back unchecked), BackColor, Smooth,
    // Vertical, RangeMin, RangeMax, the expression text and BarColor.
    void Serialize(CArchive& ar) override;
    // The component's rebuild, then the compiled expression goes.
    void Rebuild() override;
    // The foreground pass only.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // The progress dialog; true after OK.
    bool EditProperties() override;
    // Clicks do nothing.
    bool OnClick(const std::string&, bool) override { return false; }

    // The bar's position for a value: truncated toward zero, then held within the range
    // (an empty or reversed range gives RangeMin).
    int32_t PositionFor(double value) const;
    // The filled part of the bar's inside for a position, in pixels along its length.
    static int32_t FilledLength(int32_t length, int32_t position, int32_t rangeMin, int32_t rangeMax);

    // --- Fields (in the order the component keeps them) ------------------------------------

    std::string strExpression = "50";
    CFormulaList m_compiledExpression; // owned; the drawing thread's
    int32_t Smooth = 0;
    int32_t Vertical = 0;
    int32_t RangeMin = 0;
    int32_t RangeMax = 100;
    uint32_t BackColor = 13160660;   // 0x00BBGGRR: (212, 208, 200)
    uint32_t BarColor = 0xC80000;    // blue 200

private:
    void DrawBar(CDC& dc, const CRect& rect, int32_t position);
};
