// Every class the component factory makes, on a page that one thread draws over and over
// while a second thread reads and writes the component's members along every road a member
// takes. A draw holds the page's draw lock and takes the component's own locks inside it;
// a member road that held one of the component's own locks and then waited for the draw
// lock would stop both threads for good. A watchdog ends such a case within seconds,
// naming both threads and where each stood; the thread checker (tools/tsan) reports the
// inverted order even on a run that did not stop.
#include <gtest/gtest.h>

#include <pthread.h>

#include <QImage>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/canvas_component.h"
#include "components/draw_object.h"
#include "document/control_doc.h"
#include "document/global_accessors.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/component_factory.h"
#include "pages/group_component.h"
#include "pages/kv_dc.h"
#include "pages/page.h"
#include "tests/components/component_fixture.h"

namespace component_lock_order {

// How long neither thread may come further before the case counts as stopped. A draw or a
// round of the roads takes milliseconds, even under the sanitizers on a loaded machine.
constexpr auto kStallBound = std::chrono::seconds(10);
// What each thread does at least while the other runs.
constexpr int kDraws = 4;
constexpr int kRounds = 4;

enum class EDrawing {
    kDirect,   // the page view draws the background and the foreground itself
    kDeferred, // the idle worker draws the backgrounds apart, as a graph switches the view to
};

// The component under test, where it sits, and the members the roads take.
struct SProbe {
    CPage& page;
    CComponent& component;
    std::string path;   // the page's road to the component ("Component.Probe")
    std::string number; // a plain number member
    std::string text;   // a plain text member; empty when the class has none
};

// A name or call as scripts write it.
struct SSpec : CChannelSpecifier {
    explicit SSpec(const std::string& text) { SetText(text); }
};

// --- The member roads: most read, and write back what they read; true when they answered --

bool PageRoad(SProbe& p) {
    SSpec spec(p.path + "." + p.number);
    CValue value;
    std::string error;
    if (!p.page.GetMember(spec, value, error)) return false;
    SSpec write(p.path + "." + p.number);
    return p.page.SetMember(write, value, error) != 0;
}

bool PageRoadRead(SProbe& p) {
    SSpec spec(p.path + "." + p.number);
    CValue value;
    std::string error;
    return p.page.GetMember(spec, value, error) != 0;
}

// The road of the component's own code: its event code, local threads and script functions.
bool OuterRoad(SProbe& p) {
    SSpec spec(p.number);
    CValue value;
    std::string error;
    if (!p.component.GetOuterMember(spec, value, error)) return false;
    SSpec write(p.number);
    return p.component.SetOuterMember(write, value, error) != 0;
}

bool OuterRoadWrite(SProbe& p) {
    CValue value;
    value.SetNumber(10);
    SSpec write(p.number);
    std::string error;
    return p.component.SetOuterMember(write, value, error) != 0;
}

// The properties pane's road.
bool AllMembers(SProbe& p) {
    std::vector<std::string> names;
    std::vector<std::unique_ptr<CValue>> values;
    std::array<std::vector<std::string>, 5> texts;
    p.component.GetAllMembers(names, values, texts);
    for (const std::string& name : names)
        if (name == p.number) return true;
    return false;
}

bool MemberAsValue(SProbe& p) {
    CValue value;
    return p.component.GetMemberAsValue(p.number, value) != 0;
}

bool NumberRoad(SProbe& p) {
    double number = 0;
    return p.component.GetMemberNumber(p.number, number) && p.component.SetMemberNumber(p.number, number);
}

bool TextRoad(SProbe& p) {
    if (p.text.empty()) return true;
    std::string text;
    return p.component.GetMemberText(p.text, text) && p.component.SetMemberText(p.text, text);
}

// A plain member may have no help text: the call is what counts.
bool HelpRoad(SProbe& p) {
    SSpec spec(p.number);
    std::string help;
    p.component.GetMemberHelp(spec, help);
    return true;
}

// A function member every component has, called through the page.
bool FunctionRoad(SProbe& p) {
    SSpec spec(p.path + ".MoveBy(0, 0)");
    CValue value;
    std::string error;
    return p.page.GetMember(spec, value, error) != 0;
}

// The document's drawing object, called outside any draw (as a page's "OnPostDraw" code
// calls it) with an argument that reads the member through the page.
bool DrawingObjectRoad(SProbe& p) {
    CControlDoc* document = CControlDoc::Published();
    if (!document) return false;
    SSpec spec("SetTextColor(Page." + p.page.GetName() + "." + p.path + "." + p.number + ")");
    CValue value;
    std::string error;
    return document->GetDrawObject().GetMember(spec, value, error) != 0;
}

struct SRoad {
    const char* name;
    bool (*run)(SProbe&);
};

constexpr SRoad kEveryRoad[] = {
    {"the page's road", &PageRoad},
    {"the component's own road", &OuterRoad},
    {"all members", &AllMembers},
    {"a member as a value", &MemberAsValue},
    {"the number road", &NumberRoad},
    {"the text road", &TextRoad},
    {"the help road", &HelpRoad},
    {"a function member through the page", &FunctionRoad},
    {"the drawing object", &DrawingObjectRoad},
};

// --- The two threads and their watchdog ---------------------------------------------------

constexpr const char* kDrawerName = "kv-drawer";
constexpr const char* kMemberName = "kv-member";

// What the two threads have done and where each stands; the test's thread watches it.
struct SProgress {
    std::mutex lock;
    std::condition_variable advanced;
    int draws = 0;  // whole draws of the page
    int rounds = 0; // rounds of the member thread, each road once
    std::atomic<const char*> drawerAt{"starting"};
    std::atomic<const char*> memberAt{"starting"};
    std::atomic<bool> stop{false};
    std::vector<std::string> unanswered; // roads that did not answer (member thread only)

    void Count(int& counter) {
        {
            std::lock_guard guard(lock);
            ++counter;
        }
        advanced.notify_all();
    }
};

// Two threads that wait for each other never come back: the case ends the process here,
// after saying which thread stopped where, rather than leave it to the suite's time-out.
[[noreturn]] void Stopped(const std::string& what, int draws, int rounds, const SProgress& progress) {
    const auto came = [](int before, int now, const char* unit) {
        return now > before ? "went on (" + std::to_string(now) + " " + unit + ")"
                            : "came no further (" + std::to_string(now) + " " + unit + ")";
    };
    ADD_FAILURE() << what << ": in " << kStallBound.count() << " s the drawing thread \"" << kDrawerName
                  << "\" " << came(draws, progress.draws, "draws") << " and stands "
                  << progress.drawerAt.load() << "; the member thread \"" << kMemberName << "\" "
                  << came(rounds, progress.rounds, "rounds") << " and stands in " << progress.memberAt.load()
                  << ".";
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

class ComponentLockOrderTest : public ComponentTest {
protected:
    void TearDown() override {
        SetDeferredPageDrawing(m_deferredBefore);
        ComponentTest::TearDown();
    }

    // The members the roads take: the last plain number and text members among the class's
    // property rows, its own rather than the plain component's where it has any.
    static void ChooseMembers(SProbe& probe) {
        const std::vector<SExposerMember>* table = probe.component.GetMemberTable();
        ASSERT_NE(table, nullptr);
        CComponent plain;
        const auto inherited = [&](const std::string& name) {
            for (const SExposerMember& member : *plain.GetMemberTable())
                if (member.name == name) return true;
            return false;
        };
        // Any row first, then the class's own over it.
        for (const bool own : {false, true}) {
            for (const SExposerMember& member : *table) {
                if (!member.readable || !member.writable || !member.listed || member.propertyTexts[0].empty())
                    continue;
                if (own && inherited(member.name)) continue;
                const bool number = (member.kind >= kMemberDouble && member.kind <= kMemberColor) ||
                                    member.kind == kMemberByte;
                if (number) probe.number = member.name;
                if (member.kind == kMemberText) probe.text = member.name;
            }
        }
        ASSERT_FALSE(probe.number.empty());
    }

    // One thread draws the page in a loop while another takes the roads in turn, until each
    // did its share; a stop of both ends the process (see Stopped).
    void DrawWhileTakingRoads(const std::string& what, EDrawing drawing, SProbe& probe,
                              const std::vector<SRoad>& roads) {
        SProgress progress;
        std::thread drawer([&] {
            pthread_setname_np(pthread_self(), kDrawerName);
            QImage image(400, 300, QImage::Format_RGB32);
            while (!progress.stop.load()) {
                image.fill(QColor(192, 192, 192));
                CkvDC dc(&image);
                if (drawing == EDrawing::kDirect) {
                    SetDeferredPageDrawing(false);
                } else {
                    progress.drawerAt = "in the full background pass";
                    probe.page.DrawComponents(dc, true, false, nullptr);
                }
                progress.drawerAt = "in the background pass";
                probe.page.DrawComponents(dc, false, true, nullptr);
                progress.drawerAt = "in the foreground pass";
                probe.page.DrawComponents(dc, false, false, nullptr);
                progress.drawerAt = "between draws";
                progress.Count(progress.draws);
            }
        });
        std::thread member([&] {
            pthread_setname_np(pthread_self(), kMemberName);
            while (!progress.stop.load()) {
                for (const SRoad& road : roads) {
                    progress.memberAt = road.name;
                    if (!road.run(probe) && progress.rounds == 0) progress.unanswered.push_back(road.name);
                }
                progress.memberAt = "between rounds";
                progress.Count(progress.rounds);
            }
        });
        {
            std::unique_lock hold(progress.lock);
            while (progress.draws < kDraws || progress.rounds < kRounds) {
                const int draws = progress.draws;
                const int rounds = progress.rounds;
                const bool both = progress.advanced.wait_for(hold, kStallBound, [&] {
                    return (progress.draws > draws || progress.draws >= kDraws) &&
                           (progress.rounds > rounds || progress.rounds >= kRounds);
                });
                if (!both) Stopped(what, draws, rounds, progress);
            }
        }
        progress.stop = true;
        drawer.join();
        member.join();
        for (const std::string& road : progress.unanswered)
            ADD_FAILURE() << what << ": " << road << " did not answer";
    }

    void SetUp() override {
        ComponentTest::SetUp();
        m_page = m_doc.AddPage("Probes", "", 500, 0xFFFFFF, 0);
        ASSERT_NE(m_page, nullptr);
    }

    CPage* m_page = nullptr; // the document's
    const bool m_deferredBefore = IsDeferredPageDrawing();
};

// --- Every class the factory makes ----------------------------------------------------------

struct SClassRow {
    int code;
    const char* className;
};

// Each code the factory makes a class of its own for, and the plain component.
constexpr SClassRow kClasses[] = {
    {0, "CComponent"},
    {1, "CDisplayValueComponent"},
    {2, "CDisplayStringComponent"},
    {3, "CDisplayImageComponent"},
    {4, "CGraphComponent"},
    {7, "CEditBoxComponent"},
    {8, "CLinearGaugeComponent"},
    {9, "CLinearLogGaugeComponent"},
    {10, "CGaugeComponent"},
    {11, "CLogGaugeComponent"},
    {12, "CThermometerComponent"},
    {13, "CLEDBarComponent"},
    {14, "CTankComponent"},
    {15, "CSlidingScaleComponent"},
    {16, "CTwoWaySwitchComponent"},
    {18, "CLeverSwitchComponent"},
    {19, "CRockerSwitchComponent"},
    {22, "CThreeWaySwitchComponent"},
    {23, "CFourWaySwitchComponent"},
    {24, "CMultiPosSwitchComponent"},
    {25, "CValveComponent"},
    {26, "CComboBoxComponent"},
    {27, "CSliderComponent"},
    {28, "CKnobComponent"},
    {29, "CPieChartComponent"},
    {30, "CPercentBarComponent"},
    {31, "CLEDComponent"},
    {32, "CLEDDiamond"},
    {33, "CLEDArrowComponent"},
    {34, "CLEDRectangle"},
    {35, "CSevenSegmentComponent"},
    {36, "CCompassComponent"},
    {37, "CDualCompassComponent"},
    {38, "CSlidingCompassComponent"},
    {39, "CLEDSpiralComponent"},
    {40, "CAnalogDisplayComponent"},
    {41, "COdometerComponent"},
    {42, "CSpectrumComponent"},
    {43, "CImageComponent"},
    {44, "CTreeListComponent"},
    {45, "CDateTimeComponent"},
    {46, "CPanelComponent"},
    {47, "CButtonComponent"},
    {48, "CScrollBarComponent"},
    {50, "CProgressComponent"},
    {51, "CSpinButtonComponent"},
    {52, "CTableComponent"},
    {53, "CTextComponent"},
    {54, "CSingleEditBoxComponent"},
    {55, "CRadioComponent"},
    {56, "CCheckBoxComponent"},
    {57, "CWaterfallComponent"},
    {58, "CCanvasComponent"},
    {59, "CPasswordEditBoxComponent"},
};

std::string ClassName(const CComponent& component) {
    return component.GetRuntimeClass()->m_lpszClassName;
}

TEST(ComponentLockOrderTable, HoldsEveryClassTheFactoryMakes) {
    EnsureGuiApplication();
    for (int code = 0; code < 64; ++code) {
        const std::unique_ptr<CComponent> component = MakeComponentOfCode(code);
        ASSERT_NE(component, nullptr) << code;
        const std::string made = ClassName(*component);
        bool listed = false;
        for (const SClassRow& row : kClasses)
            listed = listed || made == row.className;
        EXPECT_TRUE(listed) << "code " << code << " makes " << made;
    }
}

class EveryComponentClass : public ComponentLockOrderTest,
                            public testing::WithParamInterface<std::tuple<SClassRow, EDrawing>> {};

TEST_P(EveryComponentClass, KeepsDrawingWhileAnotherThreadTakesEveryMemberRoad) {
    const auto [row, drawing] = GetParam();
    SetDeferredPageDrawing(drawing == EDrawing::kDeferred);
    CComponent* component = m_page->CreateComponent(row.code, 10, 10, 210, 160);
    ASSERT_NE(component, nullptr);
    ASSERT_EQ(ClassName(*component), row.className);
    component->SetName("Probe");
    SProbe probe{*m_page, *component, "Component.Probe", "", ""};
    ChooseMembers(probe);
    DrawWhileTakingRoads(std::string(row.className) + " (" + probe.number + ", " + probe.text + ")", drawing,
                         probe, {std::begin(kEveryRoad), std::end(kEveryRoad)});
}

INSTANTIATE_TEST_SUITE_P(Factory, EveryComponentClass,
                         testing::Combine(testing::ValuesIn(kClasses),
                                          testing::Values(EDrawing::kDirect, EDrawing::kDeferred)),
                         [](const testing::TestParamInfo<std::tuple<SClassRow, EDrawing>>& info) {
                             return std::string(std::get<0>(info.param).className) +
                                    (std::get<1>(info.param) == EDrawing::kDirect ? "_Direct" : "_Deferred");
                         });

// --- The graph, as a user reaches it ----------------------------------------------------------

// A graph whose page the idle worker draws while the Properties pane fills for it, a script
// reads one of its members through the page, or its own event code writes one.
TEST_F(ComponentLockOrderTest, AGraphKeepsDrawingWhileOneRoadReachesItsMembers) {
    const struct {
        const char* member;
        SRoad road;
    } cases[] = {
        {"XAxisFrozen", {"a script's read through the page", &PageRoadRead}},
        {"BoxX1", {"an assignment in its own event code", &OuterRoadWrite}},
        {"XAxisFrozen", {"the Properties pane's read of all members", &AllMembers}},
    };
    SetDeferredPageDrawing(true);
    CComponent* graph = m_page->CreateComponent(4, 10, 10, 310, 210);
    ASSERT_NE(graph, nullptr);
    graph->SetName("G");
    for (const auto& c : cases) {
        SProbe probe{*m_page, *graph, "Component.G", c.member, ""};
        DrawWhileTakingRoads(std::string(c.road.name) + " of " + c.member, EDrawing::kDeferred, probe,
                             {c.road});
    }
}

// A canvas paints through the drawing object under the draw lock, while other code calls
// the drawing object with an argument that reads the canvas's member through the page.
TEST_F(ComponentLockOrderTest, ACanvasKeepsPaintingWhileTheDrawingObjectReadsItsMember) {
    auto canvas = std::make_shared<CCanvasComponent>();
    canvas->m_rect = {10, 10, 210, 110};
    canvas->m_strPaintCode = "Draw.SetBrush(255)\nDraw.FillRect(DC, Position)\n";
    canvas->SetName("Canvas");
    m_page->AddComponent(canvas);
    SProbe probe{*m_page, *canvas, "Component.Canvas", "PositionLeft", ""};
    DrawWhileTakingRoads("the drawing object", EDrawing::kDirect, probe,
                         {{"the drawing object", &DrawingObjectRoad}});
}

// A group hands its draw lock on to its members: a graph inside one is reached through the
// group's member list on the page's road, and through its own road.
TEST_F(ComponentLockOrderTest, AGraphInAGroupKeepsDrawingWhileAnotherThreadTakesEveryMemberRoad) {
    SetDeferredPageDrawing(true);
    std::shared_ptr<CComponent> graph(MakeComponentOfCode(4).release());
    graph->m_rect = {10, 10, 310, 210};
    graph->InitProperties();
    graph->SetName("G");
    auto group = std::make_shared<CGroupComponent>();
    group->SetName("Group");
    std::vector<std::shared_ptr<CComponent>> members = {graph};
    ASSERT_TRUE(group->SetGroupChildren(members));
    m_page->AddComponent(group);
    SProbe probe{*m_page, *graph, "Component.Group.G", "XAxisFrozen", "strMainTitle"};
    DrawWhileTakingRoads("a graph in a group", EDrawing::kDeferred, probe,
                         {std::begin(kEveryRoad), std::end(kEveryRoad)});
}

} // namespace component_lock_order
