/*
 * Stores a chart's settings, its grid of points and its last picture in one object, reached
 * through free functions that take its handle. Setters only change the stored data; nothing is
 * drawn until LayOut records a picture from it through DrawChart, and Picture then hands out that
 * recording. The two grid counts must be set before the points, because setting either count sizes
 * the coordinate arrays anew and drops what they held. The mutex covers data and picture alike, so
 * a setting made during a lay-out waits for it to end.
 */
#include "graphs/chart3d/chart3d.h"

#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <mutex>

#include "graphs/chart3d/chart3d_impl.h"

namespace kvchart3d {

class CChart3D {
public:
    std::mutex m_mutex; // guards everything below
    SChartData m_data;
    QPicture m_picture;
    bool m_hasPicture = false;
};

int SChartData::Int(int id, int fallback) const {
    const auto it = ints.find(id);
    return it == ints.end() ? fallback : static_cast<int>(it->second);
}

double SChartData::First(int id, double fallback) const {
    const auto it = arrays.find(id);
    return it == arrays.end() || it->second.empty() ? fallback : it->second.front();
}

// Returns a reference, so a missing text needs an object that outlives the call: the static empty
// string. A found text is referenced inside the map and must not be kept past the lock.
const std::string& SChartData::Text(int id) const {
    static const std::string empty;
    const auto it = texts.find(id);
    return it == texts.end() ? empty : it->second;
}

// Cuts a grid that is too large by giving up rows before points: a row keeps its length unless it
// alone exceeds the limit, and then one row is left.
void SChartData::SizeGrid(int subsetCount, int pointCount) {
    subsets = std::max(0, subsetCount);
    points = std::max(0, pointCount);
    // Multiplied in 64 bits, since two large int counts would overflow before the comparison.
    if (static_cast<long long>(subsets) * points > kMaxPoints) {
        if (points > kMaxPoints) points = static_cast<int>(kMaxPoints);
        subsets = points ? static_cast<int>(kMaxPoints / points) : 0;
    }
    const size_t n = static_cast<size_t>(subsets) * static_cast<size_t>(points);
    for (std::vector<double>* v : {&x, &y, &z}) v->assign(n, kNoValue);
}

std::vector<double>* SChartData::Coordinates(int id) {
    switch (id) {
    case prop::kXData: return &x;
    case prop::kYData: return &y;
    case prop::kZData: return &z;
    default: return nullptr;
    }
}

HChart3D Create(const CRect&) {
    try {
        return new CChart3D;
    } catch (...) {
        return nullptr;
    }
}

// Takes no lock, so no other call on this chart may still be running. Deleting a null handle does
// nothing.
void Destroy(HChart3D chart) { delete chart; }

void Reset(HChart3D chart) {
    if (!chart) return;
    std::lock_guard guard(chart->m_mutex);
    chart->m_data = SChartData{};
}

void SetInt(HChart3D chart, int id, int32_t value) {
    if (!chart) return;
    std::lock_guard guard(chart->m_mutex);
    SChartData& d = chart->m_data;
    d.ints[id] = value;
    // Runs for either count; until both are set the product is zero and the coordinate arrays are
    // empty.
    if (id == prop::kSubsetCount || id == prop::kPointCount)
        d.SizeGrid(d.Int(prop::kSubsetCount, 0), d.Int(prop::kPointCount, 0));
}

int32_t GetInt(HChart3D chart, int id) {
    if (!chart) return 0;
    std::lock_guard guard(chart->m_mutex);
    return chart->m_data.Int(id, 0);
}

void SetText(HChart3D chart, int id, const char* text) {
    if (!chart) return;
    std::lock_guard guard(chart->m_mutex);
    chart->m_data.texts[id] = text ? text : "";
}

void SetArray(HChart3D chart, int id, const void* elements, int count) {
    if (!chart) return;
    std::lock_guard guard(chart->m_mutex);
    std::vector<double>& a = chart->m_data.arrays[id];
    a.clear();
    if (!elements || count <= 0) return;
    a.resize(static_cast<size_t>(std::min<long long>(count, kMaxPoints)));
    // The id alone decides how the buffer is read, so colours must arrive as int32_t and other
    // arrays as double.
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = id == prop::kPointColors ? static_cast<const int32_t*>(elements)[i]
                                        : static_cast<const double*>(elements)[i];
}

int GetArray(HChart3D chart, int id, int first, int count, double* buffer) {
    if (!chart || !buffer || first < 0) return 0;
    std::lock_guard guard(chart->m_mutex);
    const auto it = chart->m_data.arrays.find(id);
    if (it == chart->m_data.arrays.end()) return 0;
    int copied = 0;
    for (; copied < count && static_cast<size_t>(first + copied) < it->second.size(); ++copied)
        buffer[copied] = it->second[static_cast<size_t>(first + copied)];
    return copied;
}

void SetPoint(HChart3D chart, int id, int subset, int point, double value) {
    if (!chart) return;
    std::lock_guard guard(chart->m_mutex);
    SChartData& d = chart->m_data;
    std::vector<double>* v = d.Coordinates(id);
    if (!v || subset < 0 || point < 0 || subset >= d.subsets || point >= d.points) return;
    (*v)[static_cast<size_t>(subset) * static_cast<size_t>(d.points) + static_cast<size_t>(point)] = value;
}

double GetPoint(HChart3D chart, int id, int subset, int point) {
    if (!chart) return kNoValue;
    std::lock_guard guard(chart->m_mutex);
    SChartData& d = chart->m_data;
    std::vector<double>* v = d.Coordinates(id);
    if (!v || subset < 0 || point < 0 || subset >= d.subsets || point >= d.points) return kNoValue;
    return (*v)[static_cast<size_t>(subset) * static_cast<size_t>(d.points) + static_cast<size_t>(point)];
}

void TakeIn(HChart3D) {}

void LayOut(HChart3D chart, int width, int height) {
    if (!chart) return;
    std::lock_guard guard(chart->m_mutex);
    chart->m_picture = QPicture();
    chart->m_hasPicture = false;
    if (width <= 0 || height <= 0) return;
    {
        // The inner block ends the painter, and with it the recording, before the bounding
        // rectangle is set.
        QPainter painter(&chart->m_picture);
        DrawChart(painter, chart->m_data, width, height);
    }
    chart->m_picture.setBoundingRect(QRect(0, 0, width, height));
    chart->m_hasPicture = true;
}

const QPicture* Picture(HChart3D chart) {
    if (!chart) return nullptr;
    std::lock_guard guard(chart->m_mutex);
    return chart->m_hasPicture ? &chart->m_picture : nullptr;
}

} // namespace kvchart3d
