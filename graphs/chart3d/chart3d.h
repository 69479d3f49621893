#pragma once
// The 3D chart the 3D graph draws through: a chart object that keeps numbered properties
// (integers, texts, numeric arrays) and a grid of (X, Y, Z) points in subsets (rows) of
// points (columns), one colour per point, and lays out a picture of a given size in a
// projection of its own: a surface (wire frame, filled, shaded, without borders, with
// contours), bars, or scatter / waterfall lines, with skirts, contour lines or colours on
// the top or the floor and their legend, the axis box with its backgrounds, scales and
// labels, seen from a viewing height and a rotation.
//
// The picture holds only polygons, polylines and texts, so that PDF and print keep it as
// drawn. Calls with an empty handle do nothing (getters answer 0). Unknown property ids
// are stored and otherwise ignored.
//
// Threads: every operation takes the chart's own lock, which comes last, after the page's
// draw lock and the component's locks (pages/component.h); the picture stays valid until
// the next LayOut or Destroy of that chart.
//
// No Qt here: the component's header includes this.
#include <cstdint>

#include "pages/gdi_types.h"

class QPicture;

namespace kvchart3d {

class CChart3D;
// A chart handle: null is "no chart".
using HChart3D = CChart3D*;

constexpr int kObjectType3D = 312;
// A Y value at or above this is no point.
constexpr double kNoValue = 1e308;

// Property ids the chart draws from.
namespace prop {
constexpr int kGraphStyle = 4013;       // int: 1 surface, 2 bars, 4 scatter / waterfall (EStyle)
constexpr int kMethod = 3090;           // int: plotting method of the style (EMethod)
constexpr int kSkirts = 4012;           // int: skirts from the edges down to the floor
constexpr int kContour = 4024;          // int: EContour
constexpr int kContourLegend = 4026;    // int: legend of the contour levels or colours
constexpr int kXScaleControl = 3615;    // int: 3 manual range, else from the data
constexpr int kXMax = 3625;             // double array of one
constexpr int kXMin = 3620;             // double array of one
constexpr int kZScaleControl = 3684;    // int: 3 manual range
constexpr int kZMax = 3683;             // double array of one
constexpr int kZMin = 3682;             // double array of one
constexpr int kYScaleControl = 3050;    // int: 3 manual range, 0 from the data
constexpr int kYMax = 3060;             // double array of one
constexpr int kYMin = 3055;             // double array of one
constexpr int kSubsetCount = 2115;      // int: rows of the grid
constexpr int kPointCount = 2120;       // int: points per row
constexpr int kYData = 3014;            // point property (SetPoint)
constexpr int kXData = 3013;            // point property
constexpr int kZData = 4048;            // point property
constexpr int kPointColors = 3258;      // int array: subset count times point count colours
constexpr int kGraphBackColor = 2340;   // int
constexpr int kDeskColor = 2320;        // int: around the axis box
constexpr int kShadowColor = 2330;      // int
constexpr int kGraphForeColor = 2335;   // int: box edges, grid, wire frame and borders
constexpr int kTextColor = 2325;        // int
constexpr int kYAxisBackColor = 4016;   // int: the two upright walls
constexpr int kXZAxisBackColor = 4015;  // int: the floor
constexpr int kMainTitle = 2105;        // text
constexpr int kSubTitle = 2110;         // text
constexpr int kXLabel = 3000;           // text
constexpr int kYLabel = 3005;           // text
constexpr int kZLabel = 4000;           // text
constexpr int kViewingHeight = 4008;    // int: degrees above the floor, 0 to 90
constexpr int kRotation = 4001;         // int: degrees about the upright axis
constexpr int kZDistance = 4022;        // int: kept, not drawn
constexpr int kNoPolygonBorders = 4009; // int: 1 leaves the polygons' borders out
constexpr int kFontSize = 2435;         // int: 0 large, 1 medium, 2 small
} // namespace prop

enum EStyle : int32_t { kSurface = 1, kBars = 2, kScatter = 4 };
// Methods of the surface and bar styles.
enum ESurfaceMethod : int32_t { kWireFrame = 0, kFilled = 1, kShaded = 2, kPixels = 3, kContours = 4 };
// Methods of the scatter style.
enum EScatterMethod : int32_t { kPoints = 0, kLines = 1, kPointsAndLines = 2, kWaterfall = 3 };
enum EContour : int32_t { kNoContour = 0, kLinesOnTop = 1, kLinesOnBottom = 2, kColorsOnTop = 3, kColorsOnBottom = 4 };

// A new chart at the rectangle's size; null when it cannot be made.
HChart3D Create(const CRect& rect);
void Destroy(HChart3D chart);
// Empties every property and point before they are set again.
void Reset(HChart3D chart);
void SetInt(HChart3D chart, int id, int32_t value);
int32_t GetInt(HChart3D chart, int id);
// The chart keeps its own copy (UTF-8; null empties it).
void SetText(HChart3D chart, int id, const char* text);
// Numeric arrays: kPointColors takes int32_t elements, the scale ends doubles. Count 0
// with no pointer empties the array.
void SetArray(HChart3D chart, int id, const void* elements, int count);
// Copies elements first .. first + count - 1 as doubles; answers how many were copied.
int GetArray(HChart3D chart, int id, int first, int count, double* buffer);
// One coordinate (kXData, kYData or kZData) of a point; outside the grid it is ignored.
void SetPoint(HChart3D chart, int id, int subset, int point, double value);
// The coordinate as set, kNoValue when none.
double GetPoint(HChart3D chart, int id, int subset, int point);
// Marks the end of a round of settings. The chart draws from its properties as they are
// at LayOut, so this changes nothing; it stands where the caller's order of calls has it.
void TakeIn(HChart3D chart);
// Lays out and draws the picture at that size in pixels.
void LayOut(HChart3D chart, int width, int height);
// The picture of the last lay-out (bounding rectangle 0, 0, width, height); null when none.
const QPicture* Picture(HChart3D chart);

} // namespace kvchart3d
