#pragma once
// What the chart tests share: a chart made through the property interface the way the
// graph sets one up, its picture as an image, and the screenshots folder.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPicture>

#include <cstdlib>
#include <string>
#include <vector>

#include "graphs/chart/chart.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "tests/pages/draw_support.h"

inline void EnsureWidgetApplication() {
    if (QCoreApplication::instance()) return;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "kelvara-test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// One subset: its chart axis and side, and its points.
struct STestSubset {
    int axis = 0;
    bool right = false;
    std::vector<double> x, y;
    uint32_t color = 0x0000C8;
    int lineType = kvchart::kMediumSolid;
    int pointType = kvchart::kSolidCircle;
    std::string label;
};

// A chart and the settings calls of a set-up, one per helper.
class CTestChart {
public:
    explicit CTestChart(int width = 400, int height = 300)
        : m_api(kvchart::Chart()), m_width(width), m_height(height) {
        m_chart = m_api.Create(kvchart::kObjectType2D, 0, CRect(0, 0, width, height), nullptr, 1001);
    }
    ~CTestChart() { m_api.Destroy(m_chart); }
    CTestChart(const CTestChart&) = delete;
    CTestChart& operator=(const CTestChart&) = delete;

    kvchart::HChart Handle() const { return m_chart; }
    kvchart::IChartApi& Api() { return m_api; }

    void Int(int id, int value) { m_api.SetInt(m_chart, id, value); }
    void Text(int id, const std::string& text) { m_api.SetText(m_chart, id, text.c_str()); }
    void Double(int id, double value) { m_api.SetArray(m_chart, id, &value, 1); }
    void Ints(int id, const std::vector<int32_t>& v) {
        m_api.SetArray(m_chart, id, v.data(), static_cast<int>(v.size()));
    }
    void Floats(int id, const std::vector<float>& v) {
        m_api.SetArray(m_chart, id, v.data(), static_cast<int>(v.size()));
    }
    void Doubles(int id, const std::vector<double>& v) {
        m_api.SetArray(m_chart, id, v.data(), static_cast<int>(v.size()));
    }

    // Left (or right) scale of a chart axis: range and method.
    void YAxis(int axis, bool right, double lo, double hi, int method = kvchart::kLine, int scaleType = 1) {
        namespace p = kvchart::prop;
        Int(p::kWorkingAxis, axis);
        Int(right ? p::kRightScaleControl : p::kLeftScaleControl, 3);
        Double(right ? p::kRightMin : p::kLeftMin, lo);
        Double(right ? p::kRightMax : p::kLeftMax, hi);
        Int(right ? p::kRightMethod : p::kLeftMethod, method);
        Int(right ? p::kRightScaleType : p::kLeftScaleType, scaleType);
        Int(p::kWorkingAxis, 0);
    }
    void XAxis(double lo, double hi, bool dateTime = false, int scaleType = 1) {
        namespace p = kvchart::prop;
        Int(p::kXScaleControl, 3);
        Double(p::kXMin, lo);
        Double(p::kXMax, hi);
        Int(p::kXDateTime, dateTime ? 1 : 0);
        Int(p::kXScaleType, scaleType);
    }
    // Subsets in chart axis order (left before right on each), with the grouping, the
    // rows (axes per row) and the data buffers.
    void Subsets(const std::vector<STestSubset>& subsets, const std::vector<int32_t>& axesPerRow = {}) {
        namespace p = kvchart::prop;
        int axes = 0;
        size_t points = 0;
        for (const STestSubset& s : subsets) {
            axes = std::max(axes, s.axis + 1);
            points = std::max(points, s.y.size());
        }
        std::vector<int32_t> perAxis(static_cast<size_t>(axes), 0), rightCount(static_cast<size_t>(axes), 0);
        for (const STestSubset& s : subsets) {
            ++perAxis[static_cast<size_t>(s.axis)];
            if (s.right) ++rightCount[static_cast<size_t>(s.axis)];
        }
        Int(p::kSubsetCount, static_cast<int>(subsets.size()));
        for (int a = 0; a < axes; ++a) {
            Int(p::kWorkingAxis, a);
            Int(p::kRightSubsets, rightCount[static_cast<size_t>(a)]);
        }
        Int(p::kWorkingAxis, 0);
        Ints(p::kSubsetsPerAxis, perAxis);
        Ints(p::kAxesPerRow, axesPerRow.empty() ? std::vector<int32_t>{axes} : axesPerRow);
        std::vector<int32_t> colors, lines, marks, legend;
        std::string labels;
        std::vector<double> xs, ys;
        for (size_t k = 0; k < subsets.size(); ++k) {
            const STestSubset& s = subsets[k];
            colors.push_back(static_cast<int32_t>(s.color));
            lines.push_back(s.lineType);
            marks.push_back(s.pointType);
            if (!s.label.empty()) legend.push_back(static_cast<int32_t>(k));
            labels += s.label + "\t";
            for (size_t i = 0; i < points; ++i) {
                xs.push_back(i < s.x.size() ? s.x[i] : kvchart::kGap);
                ys.push_back(i < s.y.size() ? s.y[i] : kvchart::kGap);
            }
        }
        Int(p::kPointCount, static_cast<int>(points));
        Ints(p::kSubsetColors, colors);
        Ints(p::kLineTypes, lines);
        Ints(p::kPointTypes, marks);
        Ints(p::kLegendSubsets, legend.empty() ? std::vector<int32_t>{-1} : legend);
        m_api.SetArray(m_chart, p::kSubsetLabels, labels.c_str(), static_cast<int>(subsets.size()));
        Doubles(p::kXData, xs);
        Doubles(p::kYData, ys);
    }

    // Lays out and plays the picture into an image through the page drawing context.
    QImage Render() {
        m_api.TakeIn(m_chart);
        m_api.LayOut(m_chart, m_width, m_height);
        QImage image(m_width, m_height, QImage::Format_RGB32);
        image.fill(Qt::white);
        CkvDC dc(&image);
        kvchart::PlayPicture(m_api.Picture(m_chart), &dc, CRect(0, 0, m_width, m_height));
        dc.Detach();
        return image;
    }

    // Into an image of the page drawing context at the offset, either laid out straight
    // into it or laid out and its picture played; the context's painter first given the
    // clip and a pen, brush and font of its own (which the chart must not inherit).
    QImage RenderInto(int offsetX, int offsetY, const QRect& clip, bool straight) {
        m_api.TakeIn(m_chart);
        QImage image(m_width + offsetX + 10, m_height + offsetY + 10, QImage::Format_RGB32);
        image.fill(Qt::white);
        CkvDC dc(&image);
        dc.IntersectClipRect(CRect(clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1));
        CPen pen(PS_DASH, 3, 0x0000FF);
        CBrush brush(0x00FF00);
        CFont font;
        font.CreatePointFont(300, "Liberation Serif");
        dc.SelectObject(&pen);
        dc.SelectObject(&brush);
        dc.SelectObject(&font);
        const CRect rect(offsetX, offsetY, offsetX + m_width, offsetY + m_height);
        if (straight) {
            m_api.LayOutInto(m_chart, &dc, rect);
        } else {
            m_api.LayOut(m_chart, m_width, m_height);
            kvchart::PlayPicture(m_api.Picture(m_chart), &dc, rect);
        }
        dc.Detach();
        return image;
    }

    // Value to pixel on a chart axis and side; false when the chart refuses.
    bool ToPixel(int axis, bool right, double x, double y, int* px, int* py) {
        return m_api.Convert(m_chart, &axis, px, py, &x, &y, right ? 1 : 0, 0, kvchart::kToPixels) != 0;
    }
    bool ToValue(int axis, bool right, int px, int py, double* x, double* y) {
        return m_api.Convert(m_chart, &axis, &px, &py, x, y, right ? 1 : 0, 0, kvchart::kToValues) != 0;
    }
    // The hot spot at the pixel (kind 0 when none).
    kvchart::SHotSpot HotSpot(int x, int y) {
        kvchart::SHotSpot spot;
        if (m_api.HotSpotAt(m_chart, x, y)) m_api.GetHotSpot(m_chart, kvchart::prop::kHotSpotRecord, &spot);
        return spot;
    }

private:
    kvchart::IChartApi& m_api;
    kvchart::HChart m_chart = nullptr;
    int m_width, m_height;
};

// Pastes images into a grid.
inline QImage Sheet(const std::vector<QImage>& images, int columns) {
    int w = images.front().width(), h = images.front().height();
    int rows = (static_cast<int>(images.size()) + columns - 1) / columns;
    QImage sheet(w * columns, h * rows, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (size_t k = 0; k < images.size(); ++k)
        painter.drawImage(static_cast<int>(k % columns) * w, static_cast<int>(k / columns) * h, images[k]);
    return sheet;
}

inline void SaveScreenshot(const QImage& image, const std::string& name) {
    image.save(QString::fromStdString(ScreenshotFolder() + "/" + name + ".png"));
}

// Whether a pixel within the radius of (x, y) has the colour (within a small tolerance).
inline bool ColorNear(const QImage& image, int x, int y, uint32_t color, int radius = 2, int tolerance = 40) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) continue;
            COLORREF c = PixelAt(image, px, py);
            if (std::abs(KvRed(c) - KvRed(color)) + std::abs(KvGreen(c) - KvGreen(color)) +
                    std::abs(KvBlue(c) - KvBlue(color)) <=
                tolerance)
                return true;
        }
    return false;
}
