// One page drawn by two threads at once, as the page view, web page images, captures and
// PDF pages draw it: each thread's picture is the picture that thread draws alone. And a
// component deleted while one of its local threads runs.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "components/canvas_component.h"
#include "components/image_component.h"
#include "components/value_component.h"
#include "core/alert_queue.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "instruments/angular_gauges.h"
#include "sequences/sequence.h"
#include "tests/instruments/page_picture_fixture.h"
#include "tests/support/stop_grace.h"

namespace page_drawers {

constexpr auto kStartBound = std::chrono::seconds(10);
constexpr uint32_t kEndBoundMs = 10000;

// A drawer: one picture of the page as one thread draws it.
using Drawer = std::function<QImage()>;

class PageDrawersTest : public PagePictureTest {
protected:
    // The page at the zoom through the passes a drawer takes: the full background (as web
    // images draw it), the background (as the page view and captures do) and the foreground.
    QImage Passes(double zoom, bool fullBackground, bool background) {
        QImage image(static_cast<int>(m_width * zoom), static_cast<int>(m_height * zoom), QImage::Format_RGB32);
        image.fill(QColor(192, 192, 192));
        CkvDC dc(&image);
        dc.m_dZoom = zoom;
        if (fullBackground) m_page.DrawComponents(dc, true, false, nullptr);
        if (background) m_page.DrawComponents(dc, false, true, nullptr);
        m_page.DrawComponents(dc, false, false, nullptr);
        return image;
    }

    // Each drawer draws `rounds` pictures on a thread of its own, both starting together,
    // while `meanwhile` (when given) runs on a third thread until they are done. Answers how
    // many pictures differed from what the same drawer draws alone.
    int DifferingPictures(const std::vector<Drawer>& drawers, int rounds, std::function<void()> meanwhile = {}) {
        std::vector<QImage> alone;
        for (const Drawer& draw : drawers) {
            draw(); // the caches warm, as after the first paint
            alone.push_back(draw());
        }
        std::atomic<int> differing{0};
        std::atomic<bool> done{false};
        std::latch start(static_cast<std::ptrdiff_t>(drawers.size()) + (meanwhile ? 1 : 0));
        std::vector<std::thread> threads;
        for (size_t i = 0; i < drawers.size(); ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                for (int round = 0; round < rounds; ++round)
                    if (drawers[i]() != alone[i]) ++differing;
            });
        std::thread writer;
        if (meanwhile)
            writer = std::thread([&] {
                start.arrive_and_wait();
                while (!done.load()) meanwhile();
            });
        for (std::thread& thread : threads) thread.join();
        done.store(true);
        if (writer.joinable()) writer.join();
        return differing.load();
    }

    // A value component on the page with its local thread "t" running a loop that writes and
    // reads members that the value component's own destructor and the display base's free.
    // Most of the loop's time goes to a sum that no stop interrupts, after which the line
    // writes a member: a stop that gives up waiting finds the thread there.
    std::shared_ptr<CDisplayValueComponent> AddSpinning(std::shared_ptr<CUserThread>& thread) {
        auto value = Add<CDisplayValueComponent>(10, 10, 150, 60);
        value->DefineFunction("Spin",
                              "? \"spinning\"\nwhile (1)\n  strCaption = strUnits\n"
                              "  Padding = Sum(SeqAdd(0, 1, 200000)) * 0 + Precision\nendwhile",
                              0);
        CChannelSpecifier start;
        start.SetText("StartLocalThread(\"Spin()\", \"t\")");
        CValue answer;
        std::string error;
        EXPECT_EQ(value->GetMember(start, answer, error), 1) << error;
        thread = value->GetLocalThreads().FindThread("t");
        EXPECT_TRUE(thread && WaitForAlerts(1, kStartBound)) << "the thread runs its loop";
        DrainAlertQueue();
        return value;
    }

    // Deleted from its page, or let go of last outside any page.
    void Delete(std::shared_ptr<CDisplayValueComponent> value, bool onPage) {
        CComponent* const raw = value.get();
        if (onPage) {
            value.reset();
            EXPECT_EQ(m_page.DeleteComponent(raw), 1);
        } else {
            m_page.DetachComponent(raw);
            value.reset();
        }
    }
};

TEST_F(PageDrawersTest, ACanvasPaintsOnTheContextOfTheThreadThatDrawsIt) {
    auto canvas = Add<CCanvasComponent>(20, 20, 220, 120);
    canvas->m_strPaintCode = "Draw.SetBrush(255)\nDraw.FillRect(DC, Position)\n";
    // The two drawers' contexts differ in size: a run painting on the other's context, or
    // with its rectangle, shows in the pictures.
    EXPECT_EQ(DifferingPictures({[&] { return Passes(1.0, false, false); }, [&] { return Passes(2.0, false, false); }},
                                60),
              0);
    const QImage image = Passes(2.0, false, false);
    EXPECT_EQ(PixelAt(image, 100, 100), kRed);
    EXPECT_EQ(DrainAlertQueue().size(), 0u);
}

TEST_F(PageDrawersTest, AnImageDrawnByBothBackgroundPassesAtOnceKeepsItsPicture) {
    auto image = Add<CImageComponent>(10, 10, 210, 190);
    image->RGBColor = 1;
    image->strExpression = "{{255, 65280, 16711680, 16777215}, {16711680, 255, 65280, 16777215}}";
    image->strXScale = "10";
    image->strYScale = "10";
    // At two zooms the picture buffer is replaced at every draw.
    EXPECT_EQ(DifferingPictures({[&] { return Passes(1.0, true, false); }, [&] { return Passes(2.0, false, true); }},
                                60),
              0);
    EXPECT_EQ(PixelAt(Passes(1.0, true, false), 15, 15), kRed);
}

TEST_F(PageDrawersTest, AGaugeDrawnByTwoThreadsWhileAScriptWritesAMember) {
    auto gauge = Add<CGaugeComponent>(10, 10, 185, 185);
    gauge->strExpression = "6.5";
    gauge->strMax = "9";
    gauge->strMin = "2";
    gauge->SetName("Tank");
    const double rangeMax = gauge->RangeMax;
    // Each write marks the gauge for rebuild: its compiled expressions are dropped and made
    // again by whichever thread draws next. It takes a script's road, through the page.
    const auto writeMember = [&] {
        CChannelSpecifier spec;
        spec.SetText("Component.Tank.RangeMax");
        CValue value;
        value.SetNumber(rangeMax);
        std::string error;
        EXPECT_EQ(m_page.SetMember(spec, value, error), 1);
    };
    EXPECT_EQ(DifferingPictures({[&] { return Passes(1.0, false, true); }, [&] { return Passes(2.0, false, true); }},
                                40, writeMember),
              0);
}

TEST_F(PageDrawersTest, AGaugeDrawnByTwoThreadsWhileItsOwnLocalThreadFlipsItsExpression) {
    auto gauge = Add<CGaugeComponent>(10, 10, 185, 185);
    gauge->strMax = "9";
    gauge->strMin = "2";
    // Two texts of one value, too long to live inside the text object: each write frees
    // the text a draw may be reading, and marks the gauge for rebuild. The writes take the
    // component's own road (a local thread's assignments), not the page's.
    const std::string sum = "0 * (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14 + 15)";
    gauge->strExpression = "6.5 + " + sum;
    gauge->DefineFunction("Flip",
                          "while (1)\n  strExpression = \"6.5 + " + sum + "\"\n  strExpression = \"" + sum +
                              " + 6.5\"\nendwhile",
                          0);
    const auto call = [&](const std::string& text) {
        CChannelSpecifier spec;
        spec.SetText(text);
        CValue answer;
        std::string error;
        EXPECT_EQ(gauge->GetMember(spec, answer, error), 1) << text << ": " << error;
    };
    const auto passes = [&](double zoom) { return [this, zoom] { return Passes(zoom, false, true); }; };
    const std::vector<Drawer> drawers = {passes(1.0), passes(2.0)};
    const QImage alone = Passes(1.0, false, true);
    call("StartLocalThread(\"Flip()\", \"t\")");
    const std::shared_ptr<CUserThread> thread = gauge->GetLocalThreads().FindThread("t");
    ASSERT_TRUE(thread && thread->IsRunning());
    EXPECT_EQ(DifferingPictures(drawers, 150), 0);
    EXPECT_TRUE(thread->IsRunning()) << "the thread flipped all along";
    call("StopLocalThread(\"t\")");
    EXPECT_EQ(Passes(1.0, false, true), alone);
    EXPECT_EQ(DrainAlertQueue().size(), 0u);
}

TEST_F(PageDrawersTest, AMemberReadWhileTheComponentsOwnThreadRewritesItIsOneOfItsTexts) {
    // A value's local thread swaps its caption between two texts too long to live inside
    // the text object; other threads read it on every road a read takes: a script through
    // the page, the component's own code, the native text road. Each read sees a whole text.
    auto value = Add<CDisplayValueComponent>(10, 10, 150, 60);
    value->SetName("Tag");
    const std::string first(64, 'a'), second(80, 'b');
    value->strCaption = first;
    value->DefineFunction(
        "Swap", "while (1)\n  strCaption = \"" + second + "\"\n  strCaption = \"" + first + "\"\nendwhile",
        0);
    CChannelSpecifier start;
    start.SetText("StartLocalThread(\"Swap()\", \"t\")");
    CValue answer;
    std::string error;
    ASSERT_EQ(value->GetMember(start, answer, error), 1) << error;
    const std::shared_ptr<CUserThread> thread = value->GetLocalThreads().FindThread("t");
    ASSERT_TRUE(thread && thread->IsRunning());
    const auto whole = [&](const std::string& text) { return text == first || text == second; };
    std::atomic<int> torn{0};
    const auto reader = [&](int road) {
        CSequence sequence;
        sequence.SetNoStatus(1);
        for (int i = 0; i < 3000; ++i) {
            std::string text;
            if (road == 0) {
                CChannelSpecifier spec;
                spec.SetText("Component.Tag.strCaption");
                CValue read;
                std::string ignored;
                m_page.GetMember(spec, read, ignored);
                text = read.GetString();
            } else if (road == 1) {
                CValue read;
                std::string ignored;
                sequence.CallSynchronous("return strCaption", &ignored, nullptr, &read, value.get(), "read");
                text = read.GetString();
            } else {
                value->GetMemberText("strCaption", text);
            }
            if (!whole(text)) ++torn;
        }
    };
    std::vector<std::thread> readers;
    for (int road = 0; road < 3; ++road)
        readers.emplace_back(reader, road);
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_TRUE(thread->IsRunning()) << "the thread swapped all along";
    CChannelSpecifier stop;
    stop.SetText("StopLocalThread(\"t\")");
    EXPECT_EQ(value->GetMember(stop, answer, error), 1) << error;
    EXPECT_EQ(DrainAlertQueue().size(), 0u);
}

TEST_F(PageDrawersTest, TwentyValuesAtZoomsOneAndTwoAtOnceDrawAsEachZoomAlone) {
    for (int i = 0; i < 20; ++i) {
        const int left = 10 + (i % 4) * 150, top = 10 + (i / 4) * 75;
        auto value = Add<CDisplayValueComponent>(left, top, left + 140, top + 60);
        value->strExpression = std::to_string(i) + " * 1.25";
        value->XSizeMin = static_cast<float>(14 + i % 5 * 3);
        if (i % 2) value->strFontName = "Courier New";
    }
    const int differing =
        DifferingPictures({[&] { return Passes(1.0, false, true); }, [&] { return Passes(2.0, false, true); }}, 50);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(Count(Passes(1.0, false, true), kBlack), 500) << "the texts";
}

// --- A component deleted while its local thread runs ----------------------------------------

TEST_F(PageDrawersTest, AValueComponentGoesOnlyAfterItsRunningLocalThreadStopped) {
    for (const bool onPage : {true, false}) {
        std::shared_ptr<CUserThread> thread;
        auto value = AddSpinning(thread);
        ASSERT_TRUE(thread);
        Delete(std::move(value), onPage);
        EXPECT_FALSE(thread->IsRunning()) << (onPage ? "deleted from the page" : "let go of");
        EXPECT_TRUE(thread->WaitForEnd(0));
        EXPECT_EQ(m_page.GetComponentCount(), 0u);
    }
}

TEST_F(PageDrawersTest, AValueComponentWhoseThreadOutlastsTheGraceGoesOnlyWithThatThread) {
    // No grace: each stop gives up waiting while the thread is still in its loop. A few
    // rounds, since the stop may also come where the loop touches nothing of the component.
    const CShortStopGrace grace(0);
    for (const bool onPage : {true, false, true, false, true, false}) {
        std::shared_ptr<CUserThread> thread;
        auto value = AddSpinning(thread);
        ASSERT_TRUE(thread);
        const std::weak_ptr<CComponent> watch = value;
        Delete(std::move(value), onPage);
        if (!onPage) EXPECT_TRUE(thread->WaitForEnd(0)) << "nothing else holds the component: its end waits";
        // Deleted from the page, the thread may be left running: it holds the component,
        // which goes when the thread ends.
        ASSERT_TRUE(thread->WaitForEnd(kEndBoundMs));
        EXPECT_TRUE(watch.expired()) << (onPage ? "deleted from the page" : "let go of");
        DrainAlertQueue();
    }
}

} // namespace page_drawers
