#pragma once
// The spectrum display control: a row of vertical bars from the bottom, each its value's
// height between the scale's bottom and top (values outside are held at the ends), with a
// peak mark over each bar at the highest value it showed since the peaks were last
// cleared. The bar count limits the bars; bars of the given width and spacing that do not
// fit the width are not drawn. Method 21 clears the peaks (a click on the component).
#include <vector>

#include "instruments/controls/io_comp_ctrl.h"

class CSpectrumCtrl : public CIoCompCtrl {
public:
    enum EDispid : int32_t {
        kEnableUpdates = 2,
        kFixedSeven = 7, // false, put by the component
        kBarCount = 10,
        kBarWidth = 11,
        kSpacing = 12,
        kBarColor = 13,
        kShowPeak = 14,
        kPeakColor = 15,
        kFixedSixteen = 16, // 0, put by the component
        kBackColor = 17,
        kMethodClearPeaks = 21,
        kMethodSetBar = 22,
        kMax = 30,
        kMin = 31,
        kWidth = 32,
        kHeight = 33,
        kAfterCreate = 45,
    };
    // The most bars a control keeps.
    static constexpr int32_t kMaxBars = 999;

    CSpectrumCtrl();

    // Sets one bar's value (method 22); an index outside 0..count-1 is ignored.
    void SetBar(int32_t index, double value);
    double Bar(int32_t index) const;
    double Peak(int32_t index) const;
    int32_t BarCount() const;

protected:
    void OnPut(int32_t dispid) override;
    bool Invoke(int32_t dispid) override;
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;

private:
    std::vector<double> m_bars;  // kMaxBars entries, made once
    std::vector<double> m_peaks; // NaN: no peak yet
};
