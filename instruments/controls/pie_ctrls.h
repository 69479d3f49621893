#pragma once
// The pie chart and percent bar controls: a titled chart of items (a label, a colour and a
// value each) with a legend that can show each value and its percentage of the total.
// The pie draws the items as slices from the start angle on, anticlockwise; the percent
// bar as stacked parts of one bar, the first at the bottom. Items with a value that is
// not a positive finite number take no room but keep their legend line.
//
// The items are replaced at each draw (ClearItems, then AddItem per item); their storage
// is kept, so warm draws with labels of the same lengths allocate nothing.
#include <string>
#include <vector>

#include <QPointF>

#include "instruments/controls/io_comp_ctrl.h"
#include "instruments/controls/paint_cache.h"

class CChartItemsCtrl : public CIoCompCtrl {
public:
    enum EDispid : int32_t {
        kOuterMargin = 6,
        kStartOrBarWidth = 7, // the pie's start angle in degrees; the bar's width in pixels
        kLegendMargin = 9,
        kCaption = 10,
        kTitleMargin = 11,
        kShowValue = 14,
        kShowPercent = 15,
        kValuePrecision = 16,
        kPercentPrecision = 18,
        kBackColor = 20,
        kChartOption = 21,
        kWidth = 31,
        kHeight = 32,
        kAfterCreate = 4,
    };

    struct SItem {
        std::string label;
        uint32_t color = 0;
        double value = 0;
    };

    // Empties the item list (the clear method of the kind).
    void ClearItems() { m_count = 0; }
    // Appends an item (the add method of the kind).
    void AddItem(const std::string& label, uint32_t color, double value);
    size_t ItemCount() const { return m_count; }
    const SItem& Item(size_t index) const { return m_items[index]; }

protected:
    using CIoCompCtrl::CIoCompCtrl;
    // The legend at the right of `left`; the share of each item (0 when the total is not
    // above 0).
    void PaintLegend(QPainter& p, double left, double top, double right, double bottom, double total);
    // The title across the top; the height it took.
    double PaintTitle(QPainter& p, int32_t width);
    // The sum of the values that take room.
    double Total() const;

private:
    std::vector<SItem> m_items; // the first m_count are the items
    size_t m_count = 0;
    CPixelFont m_titleFont{"Liberation Sans"};
    CPixelFont m_legendFont{"Liberation Sans"};
    CPaintedText m_title;
    std::vector<CPaintedText> m_legend; // a line per item
    std::string m_key;                  // what a legend line stands for, its storage kept

protected:
    std::vector<QPointF> m_slice; // the pie's slice being drawn, its storage kept
};

class CPieChartCtrl : public CChartItemsCtrl {
public:
    static constexpr int32_t kMethodAddItem = 45;
    static constexpr int32_t kMethodClearItems = 47;
    CPieChartCtrl();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};

class CPercentBarCtrl : public CChartItemsCtrl {
public:
    static constexpr int32_t kMethodAddItem = 44;
    static constexpr int32_t kMethodClearItems = 46;
    CPercentBarCtrl();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};
