/*
 * Keeps a value and a highest-seen peak for each of a fixed number of bars and paints those that
 * the bar count and the width allow. SetBar feeds both arrays, Paint only reads them, and Invoke
 * wipes the peaks but leaves the bars. The count is a property, so OnPut clears the entries beyond
 * it when it is put.
 */
#include "instruments/controls/spectrum_ctrl.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "instruments/controls/operator_paint.h"

namespace {
constexpr double kNoPeak = std::numeric_limits<double>::quiet_NaN();
}

CSpectrumCtrl::CSpectrumCtrl()
    : CIoCompCtrl({kWidth, kHeight, kAfterCreate, kBackColor, kEnableUpdates}), m_bars(kMaxBars, 0.0),
      m_peaks(kMaxBars, kNoPeak) {}

int32_t CSpectrumCtrl::BarCount() const {
    return std::clamp(GetInt(kBarCount, 0), 0, kMaxBars);
}

void CSpectrumCtrl::OnPut(int32_t dispid) {
    if (dispid != kBarCount) return;
    // Bars beyond a lowered count start again from nothing when the count grows.
    for (int32_t i = BarCount(); i < kMaxBars; ++i) {
        m_bars[static_cast<size_t>(i)] = 0.0;
        m_peaks[static_cast<size_t>(i)] = kNoPeak;
    }
}

void CSpectrumCtrl::SetBar(int32_t index, double value) {
    if (index < 0 || index >= BarCount()) return;
    const auto i = static_cast<size_t>(index);
    m_bars[i] = value;
    // NaN compares false with everything, so the first finite value needs the isnan test. A NaN or
    // infinite value is stored as the bar but leaves the peak alone.
    if (std::isfinite(value) && (std::isnan(m_peaks[i]) || value > m_peaks[i])) m_peaks[i] = value;
}

double CSpectrumCtrl::Bar(int32_t index) const {
    return index >= 0 && index < kMaxBars ? m_bars[static_cast<size_t>(index)] : 0.0;
}

double CSpectrumCtrl::Peak(int32_t index) const {
    return index >= 0 && index < kMaxBars ? m_peaks[static_cast<size_t>(index)] : kNoPeak;
}

bool CSpectrumCtrl::Invoke(int32_t dispid) {
    if (dispid != kMethodClearPeaks) return false;
    std::fill(m_peaks.begin(), m_peaks.end(), kNoPeak);
    return true;
}

void CSpectrumCtrl::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    using OperatorPaint::Color;
    if (!transparent) p.fillRect(0, 0, w, h, Color(BackColor(0)));
    const double top = GetDouble(kMax, 100);
    const double bottom = GetDouble(kMin, 0);
    const double range = top - bottom;
    const int32_t barWidth = std::clamp(GetInt(kBarWidth, 10), 1, std::max(w, 1));
    const int32_t spacing = std::clamp(GetInt(kSpacing, 1), 0, std::max(w, 0));
    const QColor barColor = Color(GetColor(kBarColor, 0x0000FF));
    const QColor peakColor = Color(GetColor(kPeakColor, 0xFF0000));
    const bool showPeak = GetBool(kShowPeak, true);
    // The height of a value, held inside the picture.
    const auto heightOf = [&](double value) {
        if (!std::isfinite(value) || !std::isfinite(range) || range == 0) return 0.0;
        // On a scale of 0 to 100 in a picture 200 high, 25 gives 50 pixels and 130 is held at 200.
        return std::clamp((value - bottom) / range, 0.0, 1.0) * h;
    };
    const int32_t count = BarCount();
    int32_t x = spacing;
    // The first bar that would cross the right edge ends the row: width 32, bars of 10 and spacing
    // 1 show bars at 1 and 12, but not at 23.
    for (int32_t i = 0; i < count && x + barWidth <= w; ++i, x += barWidth + spacing) {
        const double barHeight = heightOf(m_bars[static_cast<size_t>(i)]);
        if (barHeight > 0) p.fillRect(QRectF(x, h - barHeight, barWidth, barHeight), barColor);
        const double peak = m_peaks[static_cast<size_t>(i)];
        if (showPeak && !std::isnan(peak)) {
            // The mark fills the two pixels above the peak's height. The limits keep it whole at
            // both ends: its top is at h - 4 for a peak at the scale's bottom and at 0 for one at
            // the top.
            const double y = std::min(h - heightOf(peak), h - 2.0);
            p.fillRect(QRectF(x, std::max(y - 2, 0.0), barWidth, 2), peakColor);
        }
    }
}
