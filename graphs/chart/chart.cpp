// The chart's operations and property store; the lay-out and drawing are chart_draw.cpp.
#include "graphs/chart/chart.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/kept_room.h"
#include "graphs/chart/chart_impl.h"
#include "pages/kv_dc.h"

namespace kvchart {

namespace {

struct SKindEntry {
    int id;
    EKind kind;
};

// Every property the chart knows, with its kind.
constexpr SKindEntry kKinds[] = {
    {prop::kXLabel, EKind::kText},
    {prop::kSubsetCount, EKind::kInt},
    {prop::kPointCount, EKind::kInt},
    {prop::kSubsetLabels, EKind::kTextArray},
    {prop::kSubsetColors, EKind::kIntArray},
    {prop::kPointColors, EKind::kIntArray},
    {prop::kXData, EKind::kDoubleArray},
    {prop::kYData, EKind::kDoubleArray},
    {prop::kLegendSubsets, EKind::kIntArray},
    {prop::kLineTypes, EKind::kIntArray},
    {prop::kPointTypes, EKind::kIntArray},
    {prop::kNullValueX, EKind::kDoubleArray},
    {prop::kNullValueY, EKind::kDoubleArray},
    {prop::kLineGapThreshold, EKind::kDoubleArray},
    {prop::kShowNullGaps, EKind::kInt},
    {prop::kDataShadows, EKind::kInt},
    {prop::kDataLabels, EKind::kInt},
    {prop::kDataPrecision, EKind::kInt},
    {prop::kPointSize, EKind::kInt},
    {prop::kBarWidth, EKind::kDoubleArray},
    {prop::kBubbleSize, EKind::kInt},
    {prop::kWorkingAxis, EKind::kInt},
    {prop::kSubsetsPerAxis, EKind::kIntArray},
    {prop::kAxesPerRow, EKind::kIntArray},
    {prop::kRowShares, EKind::kFloatArray},
    {prop::kRightSubsets, EKind::kInt},
    {prop::kLeftMax, EKind::kDoubleArray},
    {prop::kLeftMin, EKind::kDoubleArray},
    {prop::kLeftManualGrid, EKind::kInt},
    {prop::kLeftMinorTick, EKind::kDoubleArray},
    {prop::kLeftMajorGrid, EKind::kDoubleArray},
    {prop::kLeftScaleControl, EKind::kInt},
    {prop::kLeftColor, EKind::kInt},
    {prop::kLeftFormat, EKind::kText},
    {prop::kLeftLongTicks, EKind::kInt},
    {prop::kLeftInverted, EKind::kInt},
    {prop::kLeftLabel, EKind::kText},
    {prop::kLeftMethod, EKind::kInt},
    {prop::kLeftScaleType, EKind::kInt},
    {prop::kRightMax, EKind::kDoubleArray},
    {prop::kRightMin, EKind::kDoubleArray},
    {prop::kRightManualGrid, EKind::kInt},
    {prop::kRightMinorTick, EKind::kDoubleArray},
    {prop::kRightMajorGrid, EKind::kDoubleArray},
    {prop::kRightScaleControl, EKind::kInt},
    {prop::kRightColor, EKind::kInt},
    {prop::kRightFormat, EKind::kText},
    {prop::kRightLongTicks, EKind::kInt},
    {prop::kRightInverted, EKind::kInt},
    {prop::kRightLabel, EKind::kText},
    {prop::kRightMethod, EKind::kInt},
    {prop::kRightScaleType, EKind::kInt},
    {prop::kNegativeFromX, EKind::kInt},
    {prop::kXMax, EKind::kDoubleArray},
    {prop::kXMin, EKind::kDoubleArray},
    {prop::kXManualGrid, EKind::kInt},
    {prop::kXMinorTick, EKind::kDoubleArray},
    {prop::kXMajorGrid, EKind::kDoubleArray},
    {prop::kXScaleControl, EKind::kInt},
    {prop::kXColor, EKind::kInt},
    {prop::kXFormat, EKind::kText},
    {prop::kXLongTicks, EKind::kInt},
    {prop::kXInverted, EKind::kInt},
    {prop::kXDateTime, EKind::kInt},
    {prop::kXScaleType, EKind::kInt},
    {prop::kLogExpLabels, EKind::kInt},
    {prop::kLogTickThreshold, EKind::kInt},
    {prop::kGridStyle, EKind::kInt},
    {prop::kGridLines, EKind::kInt},
    {prop::kGridInFront, EKind::kInt},
    {prop::kNoGridMultiples, EKind::kInt},
    {prop::kLegendLocation, EKind::kInt},
    {prop::kDeskColor, EKind::kInt},
    {prop::kGraphForeColor, EKind::kInt},
    {prop::kGraphBackColor, EKind::kInt},
    {prop::kTextColor, EKind::kInt},
    {prop::kShadowColor, EKind::kInt},
    {prop::kFontScaleGlobal, EKind::kFloatArray},
    {prop::kFontScaleTitle, EKind::kFloatArray},
    {prop::kFontScaleLegend, EKind::kFloatArray},
    {prop::kFontSize, EKind::kInt},
    {prop::kAnnotationSize, EKind::kInt},
    {prop::kMainTitle, EKind::kText},
    {prop::kSubTitle, EKind::kText},
    {prop::kMainTitleFont, EKind::kText},
    {prop::kMainTitleBold, EKind::kInt},
    {prop::kMainTitleItalic, EKind::kInt},
    {prop::kMainTitleUnderline, EKind::kInt},
    {prop::kSubTitleFont, EKind::kText},
    {prop::kSubTitleBold, EKind::kInt},
    {prop::kSubTitleItalic, EKind::kInt},
    {prop::kSubTitleUnderline, EKind::kInt},
    {prop::kLabelFont, EKind::kText},
    {prop::kLabelBold, EKind::kInt},
    {prop::kLabelItalic, EKind::kInt},
    {prop::kLabelUnderline, EKind::kInt},
    {prop::kUpperBoundText, EKind::kText},
    {prop::kUpperBoundValue, EKind::kDoubleArray},
    {prop::kLowerBoundText, EKind::kText},
    {prop::kLowerBoundValue, EKind::kDoubleArray},
    {prop::kBoundsShown, EKind::kInt},
    {prop::kAxisMarkPositions, EKind::kDoubleArray},
    {prop::kAxisMarkColors, EKind::kIntArray},
    {prop::kAxisMarkTexts, EKind::kTextArray},
    {prop::kXLinePositions, EKind::kDoubleArray},
    {prop::kXLineColors, EKind::kIntArray},
    {prop::kXLineStyles, EKind::kIntArray},
    {prop::kXLineTexts, EKind::kTextArray},
    {prop::kYLinePositions, EKind::kDoubleArray},
    {prop::kYLineColors, EKind::kIntArray},
    {prop::kYLineStyles, EKind::kIntArray},
    {prop::kYLineAxes, EKind::kIntArray},
    {prop::kYLineTexts, EKind::kTextArray},
    {prop::kEndOfData3057, EKind::kInt},
    {prop::kEndOfData3040, EKind::kInt},
    {prop::kEndOfData3605, EKind::kInt},
    {prop::kEndOfData3256, EKind::kInt},
    {prop::kSettingsDone, EKind::kInt},
};

constexpr int kPerAxis[] = {
    prop::kRightSubsets,      prop::kNegativeFromX,   prop::kLeftMax,        prop::kLeftMin,
    prop::kLeftManualGrid,    prop::kLeftMinorTick,   prop::kLeftMajorGrid,  prop::kLeftScaleControl,
    prop::kLeftColor,         prop::kLeftFormat,      prop::kLeftLongTicks,  prop::kLeftInverted,
    prop::kLeftLabel,         prop::kLeftMethod,      prop::kLeftScaleType,  prop::kRightMax,
    prop::kRightMin,          prop::kRightManualGrid, prop::kRightMinorTick, prop::kRightMajorGrid,
    prop::kRightScaleControl, prop::kRightColor,      prop::kRightFormat,    prop::kRightLongTicks,
    prop::kRightInverted,     prop::kRightLabel,      prop::kRightMethod,    prop::kRightScaleType,
};

long long Key(int id, int axis) {
    return static_cast<long long>(axis < 0 ? 0 : axis) * 100000 + id;
}

std::mutex g_handlerMutex;
PrintWindowHandler g_printHandler;

// The real chart: each call locks the chart it reaches.
class CChartApi : public IChartApi {
public:
    HChart Create(int objectType, uint32_t, const CRect& rect, void*, int) override {
        if (objectType != kObjectType2D) return nullptr;
        return new CChart(rect);
    }
    void Destroy(HChart chart) override { delete chart; }
    void SetInt(HChart chart, int id, int32_t value) override {
        if (!chart) return;
        double v = value;
        std::lock_guard lock(chart->m_mutex);
        EKind kind = PropertyKind(id);
        if (kind == EKind::kInt || kind == EKind::kDoubleArray || kind == EKind::kFloatArray ||
            kind == EKind::kIntArray)
            chart->SetNumbers(id, &v, 1);
        else if (std::find(std::begin(prop::kCreateOptions), std::end(prop::kCreateOptions), id) !=
                 std::end(prop::kCreateOptions))
            chart->SetNumbers(id, &v, 1);
    }
    int32_t GetInt(HChart chart, int id) override {
        if (!chart) return 0;
        std::lock_guard lock(chart->m_mutex);
        double v = chart->Num(id, 0.0, IsPerAxis(id) ? chart->WorkingAxis() : -1);
        if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
        return static_cast<int32_t>(v);
    }
    void SetText(HChart chart, int id, const char* text) override {
        if (!chart) return;
        std::lock_guard lock(chart->m_mutex);
        EKind kind = PropertyKind(id);
        if (kind == EKind::kText)
            chart->SetText(id, text);
        else if (kind == EKind::kTextArray)
            chart->SetTexts(id, text);
    }
    void SetArray(HChart chart, int id, const void* elements, int count) override {
        if (!chart) return;
        std::lock_guard lock(chart->m_mutex);
        EKind kind = PropertyKind(id);
        if (kind == EKind::kTextArray || kind == EKind::kText) {
            // A text array is read to its end whatever the count says.
            if (kind == EKind::kTextArray)
                chart->SetTexts(id, elements ? static_cast<const char*>(elements) : "");
            else
                chart->SetText(id, elements ? static_cast<const char*>(elements) : "");
            return;
        }
        if (kind == EKind::kNone || count < 0 || (count > 0 && !elements)) return;
        count = std::min(count, kMaxElements);
        if (kind == EKind::kDoubleArray) {
            // Numbers already: no conversion buffer in between.
            chart->SetNumbers(id, static_cast<const double*>(elements), count);
            return;
        }
        std::vector<double>& scratch = m_scratch;
        scratch.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            if (kind == EKind::kFloatArray)
                scratch[i] = static_cast<const float*>(elements)[i];
            else if (kind == EKind::kDoubleArray)
                scratch[i] = static_cast<const double*>(elements)[i];
            else
                scratch[i] = static_cast<const int32_t*>(elements)[i];
        }
        chart->SetNumbers(id, scratch.data(), count);
    }
    int GetArray(HChart chart, int id, int first, int count, void* buffer) override {
        if (!chart || !buffer || first < 0 || count <= 0) return 0;
        std::lock_guard lock(chart->m_mutex);
        EKind kind = PropertyKind(id);
        const SValue* value = chart->Find(id, IsPerAxis(id) ? chart->WorkingAxis() : -1);
        if (!value || kind == EKind::kText || kind == EKind::kTextArray || kind == EKind::kNone) return 0;
        int n = static_cast<int>(value->nums.size());
        if (first >= n) return 0;
        int copied = std::min(count, n - first);
        for (int i = 0; i < copied; ++i) {
            double v = value->nums[static_cast<size_t>(first + i)];
            if (kind == EKind::kFloatArray)
                static_cast<float*>(buffer)[i] = static_cast<float>(v);
            else if (kind == EKind::kDoubleArray)
                static_cast<double*>(buffer)[i] = v;
            else
                static_cast<int32_t*>(buffer)[i] = static_cast<int32_t>(v);
        }
        return copied;
    }
    void SetElement(HChart chart, int id, int index, const void* element) override {
        if (!chart || !element || index < 0 || index >= kMaxElements) return;
        std::lock_guard lock(chart->m_mutex);
        EKind kind = PropertyKind(id);
        if (kind == EKind::kNone || kind == EKind::kText || kind == EKind::kTextArray) return;
        SValue* slot = chart->Slot(id);
        if (!slot) return;
        double v = kind == EKind::kFloatArray    ? *static_cast<const float*>(element)
                   : kind == EKind::kDoubleArray ? *static_cast<const double*>(element)
                                                 : *static_cast<const int32_t*>(element);
        if (slot->nums.size() <= static_cast<size_t>(index))
            slot->nums.resize(static_cast<size_t>(index) + 1, 0.0);
        slot->nums[static_cast<size_t>(index)] = v;
    }
    void TakeIn(HChart) override {
        // Settings apply as they are made; the next lay-out shows them.
    }
    void LayOut(HChart chart, int width, int height) override {
        if (chart) chart->LayOut(width, height);
    }
    void LayOutInto(HChart chart, CDC* dc, const CRect& rect) override {
        if (!chart) return;
        QPainter* painter = dc && !rect.IsRectEmpty() ? dc->GetPainter(rect) : nullptr;
        if (painter)
            chart->LayOutInto(*painter, QPoint(rect.left, rect.top), rect.Width(), rect.Height());
        else
            chart->LayOut(rect.Width(), rect.Height());
    }
    const QPicture* Picture(HChart chart) override { return chart ? chart->Picture() : nullptr; }
    int Convert(HChart chart, int* axis, int* pixelX, int* pixelY, double* graphX, double* graphY,
                int rightAxis, int, int direction) override {
        if (!chart || !axis || !pixelX || !pixelY || !graphX || !graphY) return 0;
        std::lock_guard lock(chart->m_mutex);
        const SGeometry& g = chart->m_geometry;
        int a = *axis;
        if (!g.valid || a < 0 || a >= g.axes || a >= kAxisSlots) return 0;
        const SScale& y = rightAxis ? g.right[a] : g.left[a];
        if (!y.valid || !g.x.valid) return 0;
        if (direction == kToPixels) {
            double px = 0, py = 0;
            if (!g.x.ToPixel(*graphX, &px) || !y.ToPixel(*graphY, &py)) return 0;
            if (std::fabs(px) > 1e9 || std::fabs(py) > 1e9) return 0;
            *pixelX = static_cast<int>(std::lround(px));
            *pixelY = static_cast<int>(std::lround(py));
            return 1;
        }
        *graphX = g.x.ToValue(*pixelX);
        *graphY = y.ToValue(*pixelY);
        return std::isfinite(*graphX) && std::isfinite(*graphY) ? 1 : 0;
    }
    int HotSpotAt(HChart chart, int x, int y) override {
        if (!chart) return 0;
        std::lock_guard lock(chart->m_mutex);
        return chart->HotSpotAt(x, y);
    }
    void GetHotSpot(HChart chart, int id, void* buffer) override {
        if (!chart || !buffer || id != prop::kHotSpotRecord) return;
        std::lock_guard lock(chart->m_mutex);
        std::memcpy(buffer, &chart->m_hot, sizeof(SHotSpot));
    }
    void ShowPrintWindow(HChart chart) override {
        if (!chart) return;
        PrintWindowHandler handler;
        {
            std::lock_guard lock(g_handlerMutex);
            handler = g_printHandler;
        }
        if (handler) handler(chart);
    }

private:
    // SetArray's conversion buffer; thread-local use is guaranteed by the caller's chart
    // lock only per chart, so it is per thread.
    static thread_local std::vector<double> m_scratch;
};

thread_local std::vector<double> CChartApi::m_scratch;

// Makes the numbers a copy of the values, in room kept as a graph's data grow by a few
// points a render until its time span is full.
void AssignNumbers(std::vector<double>& numbers, const double* first, const double* last) {
    ReserveKept(numbers, static_cast<size_t>(last - first));
    numbers.assign(first, last);
}

} // namespace

EKind PropertyKind(int id) {
    for (const SKindEntry& e : kKinds)
        if (e.id == id) return e.kind;
    return EKind::kNone;
}

bool IsPerAxis(int id) {
    return std::find(std::begin(kPerAxis), std::end(kPerAxis), id) != std::end(kPerAxis);
}

int CChart::WorkingAxis() const {
    int a = Int(prop::kWorkingAxis, 0);
    return a >= 0 && a < kAxisSlots ? a : -1;
}

SValue* CChart::Slot(int id) {
    if (IsPerAxis(id)) {
        int a = WorkingAxis();
        if (a < 0) return nullptr; // the working axis is outside the chart's axes
        return &m_live.values[Key(id, a)];
    }
    return &m_live.values[Key(id, -1)];
}

void CChart::SetNumbers(int id, const double* values, int count) {
    SValue* slot = Slot(id);
    if (slot) AssignNumbers(slot->nums, values, values + count);
}

void CChart::SetText(int id, const char* text) {
    SValue* slot = Slot(id);
    if (slot) slot->text = text ? text : "";
}

void CChart::SetTexts(int id, const char* joined) {
    SValue* slot = Slot(id);
    if (!slot) return;
    slot->texts.clear();
    if (!joined) return;
    std::string current;
    for (const char* p = joined; *p; ++p) {
        if (*p == '\t') {
            slot->texts.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty()) slot->texts.push_back(current);
}

const SValue* SStore::Find(int id, int axis) const {
    auto it = values.find(Key(id, IsPerAxis(id) ? std::max(axis, 0) : -1));
    return it == values.end() ? nullptr : &it->second;
}

int SStore::Int(int id, int fallback, int axis) const {
    const SValue* v = Find(id, axis);
    if (!v || v->nums.empty()) return fallback;
    double d = v->nums[0];
    if (!(d > -2147483648.0 && d < 2147483647.0)) return fallback;
    return static_cast<int>(d);
}

double SStore::Num(int id, double fallback, int axis) const {
    const SValue* v = Find(id, axis);
    return !v || v->nums.empty() ? fallback : v->nums[0];
}

const std::vector<double>* SStore::Array(int id) const {
    const SValue* v = Find(id);
    return v ? &v->nums : nullptr;
}

const std::string& SStore::Text(int id, int axis) const {
    static const std::string empty;
    const SValue* v = Find(id, axis);
    return v ? v->text : empty;
}

const std::vector<std::string>* SStore::Texts(int id) const {
    const SValue* v = Find(id);
    return v ? &v->texts : nullptr;
}

void SStore::CopyFrom(const SStore& other) {
    // Both maps walked once side by side: keys the other lacks go, keys it has are kept
    // (with their buffers) or added in place.
    auto mine = values.begin();
    for (const auto& [key, value] : other.values) {
        while (mine != values.end() && mine->first < key)
            mine = values.erase(mine);
        if (mine == values.end() || mine->first != key) mine = values.emplace_hint(mine, key, SValue());
        AssignNumbers(mine->second.nums, value.nums.data(), value.nums.data() + value.nums.size());
        mine->second.text = value.text;
        mine->second.texts = value.texts;
        ++mine;
    }
    values.erase(mine, values.end());
}

IChartApi& Chart() {
    static CChartApi api;
    return api;
}

void PlayPicture(const QPicture* picture, CDC* dc, const CRect& rect) {
    if (!picture || !dc || rect.IsRectEmpty()) return;
    QRect size = picture->boundingRect();
    if (size.width() <= 0 || size.height() <= 0) return;
    // The picture's bounding rectangle is scaled onto the rectangle; what it draws at
    // other places lies that far off it.
    const double sx = static_cast<double>(rect.Width()) / size.width();
    const double sy = static_cast<double>(rect.Height()) / size.height();
    const QRect reach =
        QRectF(rect.left + size.left() * sx, rect.top + size.top() * sy, rect.Width(), rect.Height())
            .toAlignedRect();
    QPainter* painter =
        dc->GetPainter(CRect(reach.left(), reach.top(), reach.right() + 1, reach.bottom() + 1));
    if (!painter) return;
    painter->save();
    painter->translate(rect.left, rect.top);
    painter->scale(sx, sy);
    painter->drawPicture(0, 0, *picture);
    painter->restore();
}

void SetPrintWindowHandler(PrintWindowHandler handler) {
    std::lock_guard lock(g_handlerMutex);
    g_printHandler = std::move(handler);
}

// --- the recorder

std::vector<CChartCallLog::SCall> CChartCallLog::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void CChartCallLog::Clear() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

std::vector<double> CChartCallLog::LastValues(int id) const {
    std::lock_guard lock(m_mutex);
    for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it)
        if (it->id == id && (it->op == SCall::EOp::kSetInt || it->op == SCall::EOp::kSetArray))
            return it->values;
    return {};
}

void CChartCallLog::Add(SCall call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
}

HChart CChartCallLog::Create(int objectType, uint32_t style, const CRect& rect, void* parent, int controlId) {
    Add({SCall::EOp::kCreate, objectType, {}, {}, 0, 0});
    if (m_next) return m_next->Create(objectType, style, rect, parent, controlId);
    static char dummy;
    return reinterpret_cast<HChart>(&dummy);
}

void CChartCallLog::Destroy(HChart chart) {
    Add({SCall::EOp::kDestroy, 0, {}, {}, 0, 0});
    if (m_next) m_next->Destroy(chart);
}

void CChartCallLog::SetInt(HChart chart, int id, int32_t value) {
    Add({SCall::EOp::kSetInt, id, {static_cast<double>(value)}, {}, 1, 0});
    if (m_next) m_next->SetInt(chart, id, value);
}

int32_t CChartCallLog::GetInt(HChart chart, int id) {
    return m_next ? m_next->GetInt(chart, id) : 0;
}

void CChartCallLog::SetText(HChart chart, int id, const char* text) {
    Add({SCall::EOp::kSetText, id, {}, text ? text : "", 0, 0});
    if (m_next) m_next->SetText(chart, id, text);
}

void CChartCallLog::SetArray(HChart chart, int id, const void* elements, int count) {
    SCall call{SCall::EOp::kSetArray, id, {}, {}, count, 0};
    EKind kind = PropertyKind(id);
    if (kind == EKind::kTextArray || kind == EKind::kText) {
        call.text = elements ? static_cast<const char*>(elements) : "";
    } else if (elements && count > 0) {
        int n = std::min(count, kMaxElements);
        call.values.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            call.values.push_back(kind == EKind::kFloatArray    ? static_cast<const float*>(elements)[i]
                                  : kind == EKind::kDoubleArray ? static_cast<const double*>(elements)[i]
                                  : kind == EKind::kNone        ? 0.0
                                                                : static_cast<const int32_t*>(elements)[i]);
    }
    Add(std::move(call));
    if (m_next) m_next->SetArray(chart, id, elements, count);
}

int CChartCallLog::GetArray(HChart chart, int id, int first, int count, void* buffer) {
    return m_next ? m_next->GetArray(chart, id, first, count, buffer) : 0;
}

void CChartCallLog::SetElement(HChart chart, int id, int index, const void* element) {
    SCall call{SCall::EOp::kSetElement, id, {}, {}, 1, index};
    EKind kind = PropertyKind(id);
    if (element && kind != EKind::kNone && kind != EKind::kText && kind != EKind::kTextArray)
        call.values.push_back(kind == EKind::kFloatArray    ? *static_cast<const float*>(element)
                              : kind == EKind::kDoubleArray ? *static_cast<const double*>(element)
                                                            : *static_cast<const int32_t*>(element));
    Add(std::move(call));
    if (m_next) m_next->SetElement(chart, id, index, element);
}

void CChartCallLog::TakeIn(HChart chart) {
    Add({SCall::EOp::kTakeIn, 0, {}, {}, 0, 0});
    if (m_next) m_next->TakeIn(chart);
}

void CChartCallLog::LayOut(HChart chart, int width, int height) {
    Add({SCall::EOp::kLayOut, 0, {static_cast<double>(width), static_cast<double>(height)}, {}, 0, 0});
    if (m_next) m_next->LayOut(chart, width, height);
}

void CChartCallLog::LayOutInto(HChart chart, CDC* dc, const CRect& rect) {
    const std::vector<double> size{static_cast<double>(rect.Width()), static_cast<double>(rect.Height())};
    Add({SCall::EOp::kLayOut, 0, size, {}, 0, 0});
    if (m_next) m_next->LayOutInto(chart, dc, rect);
}

const QPicture* CChartCallLog::Picture(HChart chart) {
    return m_next ? m_next->Picture(chart) : nullptr;
}

int CChartCallLog::Convert(HChart chart, int* axis, int* pixelX, int* pixelY, double* graphX, double* graphY,
                           int rightAxis, int secondAxis, int direction) {
    return m_next ? m_next->Convert(chart, axis, pixelX, pixelY, graphX, graphY, rightAxis, secondAxis,
                                    direction)
                  : 0;
}

int CChartCallLog::HotSpotAt(HChart chart, int x, int y) {
    return m_next ? m_next->HotSpotAt(chart, x, y) : 0;
}

void CChartCallLog::GetHotSpot(HChart chart, int id, void* buffer) {
    if (m_next) m_next->GetHotSpot(chart, id, buffer);
}

void CChartCallLog::ShowPrintWindow(HChart chart) {
    if (m_next) m_next->ShowPrintWindow(chart);
}

} // namespace kvchart
