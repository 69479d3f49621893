#pragma once
// The chart object behind the handle: what its properties and points hold, and the
// drawing that turns them into a picture. Internal to graphs/chart3d.
#include <map>
#include <string>
#include <vector>

#include "graphs/chart3d/chart3d.h"

class QPainter;

namespace kvchart3d {

// The most points a chart holds; a larger grid is cut to it.
constexpr long long kMaxPoints = 1 << 22;

// The properties and points of a chart.
struct SChartData {
    std::map<int, double> ints;                // integer properties
    std::map<int, std::vector<double>> arrays; // numeric arrays
    std::map<int, std::string> texts;
    int subsets = 0;
    int points = 0;
    std::vector<double> x, y, z; // subset after subset; kNoValue where not set

    int Int(int id, int fallback) const;
    double First(int id, double fallback) const; // element 0 of an array
    const std::string& Text(int id) const;
    // Sizes the grid (cut to kMaxPoints), keeping no old points.
    void SizeGrid(int subsetCount, int pointCount);
    std::vector<double>* Coordinates(int id);
};

// Draws the chart at the size on the painter.
void DrawChart(QPainter& painter, const SChartData& data, int width, int height);

} // namespace kvchart3d
