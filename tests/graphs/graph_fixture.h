#pragma once
// What the graph drawing tests share: a new document with virtual channels to plot, a
// graph whose chart calls are recorded on their way to the real chart, passes drawn into
// an image or into a recording context, and the pens and texts a recording holds.
#include <gtest/gtest.h>

#include <QImage>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "document/global_accessors.h"
#include "expr/value.h"
#include "graphs/chart/chart.h"
#include "graphs/graph_component.h"
#include "pages/dc_recording.h"
#include "pages/kv_dc.h"
#include "tests/graphs/chart_support.h"
#include "tests/support/temp_dir.h"

// A drawing context that records what is drawn.
class CRecordingDC : public CDC {
public:
    CRecordingDC() { SetOutput(std::make_unique<CDcRecording>()); }
    const std::vector<SMetaRecord>& Records() const { return static_cast<CDcRecording*>(Output())->Records(); }

    // A line drawn: its points and the pen it was drawn with.
    struct SStroke {
        std::vector<CPoint> points;
        COLORREF color = 0;
        int width = 0;
    };
    // Every polyline and line (move-to, line-to) with its pen, in order.
    std::vector<SStroke> Strokes() const {
        std::map<uint32_t, std::pair<COLORREF, int>> pens;
        std::pair<COLORREF, int> pen{0, 1};
        std::vector<SStroke> strokes;
        CPoint position;
        for (const SMetaRecord& r : Records()) {
            switch (r.type) {
            case kEmrCreatePen: pens[r.index] = {r.color, r.width}; break;
            case kEmrSelectObject:
                if (pens.count(r.index)) pen = pens[r.index];
                break;
            case kEmrMoveToEx: position = r.points.at(0); break;
            case kEmrLineTo:
                strokes.push_back({{position, r.points.at(0)}, pen.first, pen.second});
                position = r.points.at(0);
                break;
            case kEmrPolyline16: strokes.push_back({r.points, pen.first, pen.second}); break;
            default: break;
            }
        }
        return strokes;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const SMetaRecord& r : Records())
            if (r.type == kEmrExtTextOutW) texts.push_back(QString::fromStdU16String(r.text).toStdString());
        return texts;
    }
};

class GraphFixture : public testing::Test {
protected:
    static constexpr int kWidth = 400, kHeight = 300;
    // A moment of program time from which the test histories count back, one row a second.
    static constexpr double kNow = 1.7e9;

    void SetUp() override {
        EnsureWidgetApplication();
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        DrainAlertQueue();
        SetDeferredPageDrawing(true);
        m_graph.SetChartApi(&m_log);
        m_graph.m_rect = CRect(0, 0, kWidth, kHeight);
        m_graph.CreateChartWindow();
        m_log.Clear();
    }
    void TearDown() override { DrainAlertQueue(); }

    // A virtual channel holding the numbers as its history, newest first; with times
    // kNow, kNow - step, ... unless told to keep none.
    void AddChannel(const std::string& name, const std::vector<double>& numbers, bool withTimes = true,
                    double step = 1.0) {
        std::vector<double> times;
        for (size_t i = 0; i < numbers.size(); ++i) times.push_back(kNow - static_cast<double>(i) * step);
        CValue value;
        value.SetFromDoubleArrays(numbers, static_cast<uint32_t>(numbers.size()), 1, 1, withTimes ? &times : nullptr);
        CVChannel channel;
        channel.Name = name;
        channel.SetHistory(value);
        CConnection* connection = nullptr;
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("V", connection));
        ASSERT_TRUE(connection->GetChannelList().AddOrUpdateChannel(channel, "V"));
    }
    // The history numbers of a virtual channel, newest first.
    std::vector<double> History(const std::string& name) {
        CConnection* connection = nullptr;
        CChannel* channel = nullptr;
        if (!m_doc.GetConnectionList().FindConnection("V", connection) ||
            !connection->GetChannelList().FindChannel(name, channel))
            return {};
        CValue copy;
        copy.Copy(channel->History);
        copy.Unroll();
        std::vector<double> numbers;
        copy.GetNumberArray(numbers);
        return numbers;
    }

    CTrace* AddTrace(const std::string& y, const std::string& x = "Time", const std::string& axis = "Left Axis 1") {
        auto* trace = new CTrace;
        trace->YExpression.m_strText = y;
        trace->XExpression.m_strText = x;
        trace->YAxis = axis;
        m_graph.Traces.push_back(trace);
        m_graph.SetupAxes();
        return trace;
    }
    CAxis& XAxis() { return *m_graph.Axes.back(); }
    CAxis& LeftAxis1() { return *m_graph.Axes.front(); }
    // Plain numbers along X, from..to, instead of a time window.
    void LinearXAxis(const std::string& from, const std::string& to) {
        XAxis().PlottingStyle = kPlotLinear;
        XAxis().UseTimeWidth = 0;
        XAxis().ScaleFrom.m_strText = from;
        XAxis().ScaleTo.m_strText = to;
        XAxis().OnMemberChanged();
    }
    void YScale(const std::string& from, const std::string& to) {
        LeftAxis1().ScaleFrom.m_strText = from;
        LeftAxis1().ScaleTo.m_strText = to;
        LeftAxis1().OnMemberChanged();
    }

    // One pass into a white image, under the graph's draw lock as every drawer holds it: a
    // trace's expression that reads the graph's member takes that lock inside the graph's.
    QImage Drawn(bool blank, bool data, int32_t* cancel = nullptr) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        CkvDC dc(&image);
        const CComponent::CDrawLockScope drawing(m_graph);
        m_graph.Draw(dc, blank, data, cancel);
        return image;
    }
    void DataPass() { Drawn(false, true); }

    // The values of the last setting of the id, and how often the id was set.
    std::vector<double> Last(int id) const { return m_log.LastValues(id); }
    size_t TimesSet(int id) const {
        size_t n = 0;
        for (const auto& call : m_log.Calls())
            if (call.id == id && call.op != kvchart::CChartCallLog::SCall::EOp::kCreate) ++n;
        return n;
    }
    bool LaidOut() const {
        for (const auto& call : m_log.Calls())
            if (call.op == kvchart::CChartCallLog::SCall::EOp::kLayOut) return true;
        return false;
    }
    static bool AllWhite(const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) return false;
        return true;
    }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
    kvchart::CChartCallLog m_log{&kvchart::Chart()}; // outlives the graph, which destroys its chart through it
    CGraphComponent m_graph;
};
