/*
 * Draws a titled chart from a list of labelled values, as a pie or as a stacked bar, with a legend
 * beside it. Both Paint methods run the same way: PaintTitle returns the y where the body starts,
 * Total gives the divisor for the shares, the body is drawn, and PaintLegend fills what is left at
 * the right. Values pass through Share wherever a proportion is formed, so slices, parts and
 * percentages agree. Item slots, legend texts and the slice's points outlive a draw, so m_count,
 * not a vector's size, says how many items are valid.
 */
#include "instruments/controls/pie_ctrls.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "instruments/controls/gauge_paint.h"
#include "instruments/controls/operator_paint.h"

namespace {

double Share(double value) {
    return std::isfinite(value) && value > 0 ? value : 0.0;
}

double Pixels(int32_t value, double extent) {
    // std::clamp needs its bounds in order, and the extent can be negative, as when margins exceed
    // the width; the result is then 0.
    return std::clamp(static_cast<double>(value), 0.0, std::max(extent, 0.0));
}

int ChartPixels(double pixels) {
    // QFont::setPixelSize accepts only sizes above 0.
    return std::max(1, static_cast<int>(pixels));
}

// The closed outline of a rectangle, as QPolygonF makes it of one.
std::array<QPointF, 5> Outline(const QRectF& r) {
    return {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), r.topLeft()};
}

} // namespace

void CChartItemsCtrl::AddItem(const std::string& label, uint32_t color, double value) {
    // Slots left over from an earlier list are used again before the vector grows. Each field has
    // to be assigned here, or the old item would show through. Growth can move the items, so a
    // reference from Item() must not be held across this call.
    if (m_count == m_items.size()) m_items.emplace_back();
    SItem& item = m_items[m_count++];
    item.label.assign(label);
    item.color = color;
    item.value = value;
}

double CChartItemsCtrl::Total() const {
    double total = 0;
    for (size_t i = 0; i < m_count; ++i) total += Share(m_items[i].value);
    return total;
}

double CChartItemsCtrl::PaintTitle(QPainter& p, int32_t width) {
    const std::string* text = GetText(kCaption);
    const double margin = Pixels(GetInt(kTitleMargin, 10), width);
    if (!text || text->empty()) return margin;
    const QFont& font = m_titleFont.At(ChartPixels(std::max(8.0, Height() / 16.0)));
    p.setPen(PaintCache::Pen(QColor(0, 0, 0)));
    const double line = QFontMetricsF(font).height();
    m_title.Set(p, font, *text);
    m_title.Draw(p, QRectF(0, margin, width, line), Qt::AlignHCenter | Qt::AlignTop);
    return margin + line + margin;
}

void CChartItemsCtrl::PaintLegend(QPainter& p, double left, double top, double right, double bottom, double total) {
    if (m_count == 0 || right - left < 4) return;
    // Lines grow with the picture, so a printed chart keeps its proportions.
    const double line = std::clamp((bottom - top) / static_cast<double>(m_count), 4.0, std::max(12.0, Height() / 10.0));
    const QFont& font = m_legendFont.At(ChartPixels(line * 0.7));
    const bool showValue = GetBool(kShowValue, false);
    const bool showPercent = GetBool(kShowPercent, false);
    const int valuePrecision = std::clamp(GetInt(kValuePrecision, 1), 0, 10);
    const int percentPrecision = std::clamp(GetInt(kPercentPrecision, 1), 0, 10);
    double y = top;
    // Lines that don't fit are left out: 100 items in 150 pixels get 4 each, so 37 are drawn. The
    // half pixel allows for rounding when the lines fill the height exactly.
    for (size_t i = 0; i < m_count && y + line <= bottom + 0.5; ++i, y += line) {
        const SItem& item = m_items[i];
        const double box = line * 0.6;
        // Circle may have left NoPen on the painter, and CPaintedText::Draw draws nothing with
        // that.
        p.setPen(PaintCache::Pen(QColor(0, 0, 0)));
        p.setBrush(PaintCache::Brush(OperatorPaint::Color(item.color)));
        const auto square = Outline(QRectF(left, y + (line - box) / 2, box, box));
        p.drawPolygon(square.data(), static_cast<int>(square.size()));
        const double percent = total > 0 ? Share(item.value) * 100.0 / total : 0.0;
        // The legend line stands for its label and the numbers it shows.
        m_key.assign(item.label);
        // Numbers enter the key as raw bytes, which saves formatting them on a warm paint.
        // Whatever changes the text must be added here too, or the old layout would go on being
        // drawn.
        const auto add = [this](const auto& part) { m_key.append(reinterpret_cast<const char*>(&part), sizeof part); };
        add(showValue);
        if (showValue) add(item.value), add(valuePrecision);
        add(showPercent);
        if (showPercent) add(percent), add(percentPrecision);
        // The index rises by one from 0, so a single new element is enough. Texts beyond a shorter
        // list stay for later draws.
        if (i == m_legend.size()) m_legend.emplace_back();
        CPaintedText& legend = m_legend[i];
        // Called only when the key, font or resolution has changed. "Oil" with value 12.5 of a
        // total of 50, both precisions 1, gives "Oil  12.5  25.0%".
        legend.Set(p, font, m_key, [&] {
            QString text = QString::fromStdString(item.label);
            if (showValue) text += QStringLiteral("  ") + OperatorPaint::Number(item.value, valuePrecision);
            if (showPercent)
                text += QStringLiteral("  ") + OperatorPaint::Number(percent, percentPrecision) + QLatin1Char('%');
            return text;
        });
        legend.Draw(p, QRectF(left + box + 4, y, std::max(right - left - box - 4, 0.0), line),
                    Qt::AlignLeft | Qt::AlignVCenter);
    }
}

// --- Pie chart ----------------------------------------------------------------------------------

CPieChartCtrl::CPieChartCtrl() : CChartItemsCtrl({kWidth, kHeight, kAfterCreate, kBackColor, -1}) {}

void CPieChartCtrl::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    if (!transparent) p.fillRect(0, 0, w, h, OperatorPaint::Color(BackColor(0xB4B4B4)));
    const double top = PaintTitle(p, w);
    const double margin = Pixels(GetInt(kOuterMargin, 10), std::min(w, h));
    const double legendMargin = Pixels(GetInt(kLegendMargin, 10), w);
    // The pie takes a square at the left, the legend what is left at the right.
    const double diameter = std::min(h - top - margin, w * 0.6 - 2 * margin);
    // At 400 by 300 with margins of 10 and no title, the diameter is min(280, 220) = 220 and the
    // legend runs from x = 240 to 390. When the pie has no room, the legend is left out too.
    if (diameter > 2) {
        const QPointF c(margin + diameter / 2, top + diameter / 2);
        const double total = Total();
        double angle = GetDouble(kStartOrBarWidth, 90);
        // The angle is carried from slice to slice, so a NaN or infinity here would spoil the
        // points of them all.
        if (!std::isfinite(angle)) angle = 0;
        p.setPen(PaintCache::Pen(QColor(0, 0, 0)));
        if (total <= 0) {
            // Circle without an edge switches the pen off, so this white disc has no outline,
            // unlike the slices.
            OperatorPaint::Circle(p, c.x(), c.y(), diameter / 2, QColor(255, 255, 255));
        } else {
            for (size_t i = 0; i < ItemCount(); ++i) {
                const double sweep = Share(Item(i).value) * 360.0 / total;
                if (sweep <= 0) continue;
                m_slice.clear();
                m_slice.push_back(c);
                // The arc is cut into steps of about 4 degrees: a sweep of 90 gives 22 steps, so
                // 23 arc points plus the centre. The minimum of 2 keeps a thin slice a real
                // polygon.
                const int steps = std::max(2, static_cast<int>(sweep / 4));
                for (int s = 0; s <= steps; ++s) m_slice.push_back(PolarPoint(c, diameter / 2, angle + sweep * s / steps));
                p.setBrush(PaintCache::Brush(OperatorPaint::Color(Item(i).color)));
                p.drawPolygon(m_slice.data(), static_cast<int>(m_slice.size()));
                angle += sweep;
            }
        }
        PaintLegend(p, margin + diameter + legendMargin, top, w - margin, h - margin, total);
    }
}

// --- Percent bar --------------------------------------------------------------------------------

CPercentBarCtrl::CPercentBarCtrl() : CChartItemsCtrl({kWidth, kHeight, kAfterCreate, kBackColor, -1}) {}

void CPercentBarCtrl::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    if (!transparent) p.fillRect(0, 0, w, h, OperatorPaint::Color(BackColor(0xB4B4B4)));
    const double top = PaintTitle(p, w);
    const double margin = Pixels(GetInt(kOuterMargin, 10), std::min(w, h));
    const double legendMargin = Pixels(GetInt(kLegendMargin, 10), w);
    const double barWidth = Pixels(GetInt(kStartOrBarWidth, 90), w - 2 * margin);
    const double bottom = h - margin;
    // Without room for the bar, the legend is skipped as well.
    if (bottom - top < 2 || barWidth < 1) return;
    const double total = Total();
    p.setPen(PaintCache::Pen(QColor(0, 0, 0)));
    double y = bottom;
    if (total > 0) {
        for (size_t i = 0; i < ItemCount(); ++i) {
            const double part = Share(Item(i).value) * (bottom - top) / total;
            if (part <= 0) continue;
            p.setBrush(PaintCache::Brush(OperatorPaint::Color(Item(i).color)));
            // y is the bottom of the part and moves up as parts are stacked. Values 30 and 10 in a
            // bar 200 high give 150 and then 50 pixels, which fill it exactly.
            const auto piece = Outline(QRectF(margin, y - part, barWidth, part));
            p.drawPolygon(piece.data(), static_cast<int>(piece.size()));
            y -= part;
        }
    } else {
        // With nothing to divide by, the whole bar is drawn as one white outlined box.
        p.setBrush(PaintCache::Brush(QColor(255, 255, 255)));
        const auto piece = Outline(QRectF(margin, top, barWidth, bottom - top));
        p.drawPolygon(piece.data(), static_cast<int>(piece.size()));
    }
    PaintLegend(p, margin + barWidth + legendMargin, top, w - margin, bottom, total);
}
