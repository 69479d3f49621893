// The document's pages and the page editor's operations on the selection.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/alert_queue.h"
#include "core/main_thread_calls.h"
#include "core/object_registry.h"
#include "core/string_table.h"
#include "core/command_line.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "pages/component.h"
#include "pages/kv_dc.h"
#include "pages/page.h"
#include "pages/page_popup.h"
#include "platform/archive.h"
#include "platform/archive_exception.h"
#include "scripting/completion.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/script_text.h"
#include "tests/support/stop_grace.h"

namespace {

// A component to place: its name, then its edges and not its size. {"B", 70, 20, 90, 40} is 20
// wide and 20 high.
struct SBox {
    const char* name;
    int32_t left, top, right, bottom;
};

// Each test starts with a new document showing Page_0 alone. Place fills a page and selects what
// it adds; Rect and Names then turn positions and page order into short strings to compare. Pages
// own their components, while m_page and the selection hold plain pointers into the document.
class PageOperationsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_doc.SetCurrentPages("Page_0");
        m_page = m_doc.GetShownPages().at(0);
    }
    void TearDown() override {
        // Calls queued for the GUI thread run here, while the document they may refer to still
        // exists; alerts are drained afterwards so that any raised by these calls go too.
        RunMainThreadCalls();
        DrainAlertQueue();
    }

    // Components on the shown page, all selected in the order given.
    void Place(std::initializer_list<SBox> boxes, CPage* page = nullptr) {
        for (const SBox& box : boxes) {
            auto component = std::make_shared<CComponent>();
            component->SetName(box.name);
            component->m_rect = {box.left, box.top, box.right, box.bottom};
            // Taken before the move below, which leaves the shared pointer empty.
            CComponent* raw = component.get();
            (page ? page : m_page)->AddComponent(std::move(component));
            m_doc.GetSelection().Add(raw);
        }
    }
    CComponent* Find(const std::string& name, CPage* page = nullptr) {
        CComponent* component = nullptr;
        int index = -1;
        (page ? page : m_page)->FindComponent(name, component, index);
        return component;
    }
    // Looks on m_page only and uses the result unchecked, so the component must be there.
    std::string Rect(const std::string& name) {
        const auto& r = Find(name)->m_rect;
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
    // Joins the names in page order, from the back to the front: "ABC" means that C covers A. A
    // component without a name adds nothing to the string, so a group can be on the page without
    // showing here.
    static std::string Names(const CPage& page) {
        std::string names;
        for (const auto& component : page.GetComponents()) names += component->GetName();
        return names;
    }
    CPage* PageNamed(const std::string& name) {
        CPage* page = nullptr;
        int index = -1;
        m_doc.FindPage(name, page, index);
        return page;
    }

    // Declared before the document, so it is destroyed after it.
    CObjectRegistry m_registry; // components archive their functions through it
    CControlDoc m_doc;
    CPage* m_page = nullptr;
};

TEST_F(PageOperationsTest, ShownPagesSetTheRefreshIntervalAndTheNameList) {
    PageNamed("Page_1")->m_nInterval = 100;
    PageNamed("Page_2")->m_nInterval = 5;
    PageNamed("Page_3")->m_nInterval = 0;
    // The shortest interval of the shown pages counts. An interval of 5 is raised to 20, but 0
    // stays 0, and with no page shown the result is 10000. In the last row Page_1 comes after the
    // empty field, so its 100 has no influence and Page_4's 500 stands.
    const struct {
        const char* list;
        const char* shown;
        uint32_t interval;
    } cases[] = {
        {"Page_0,Page_1", "Page_0,Page_1", 100}, // 500 and 100
        {"Page_2", "Page_2", 20},
        {"Page_3", "Page_3", 0},
        {"Nope", "", 10000},
        {"page_4,,Page_1", "Page_4", 500}, // the page's own name; the empty field ends the list
    };
    for (const auto& c : cases) {
        // Gives every round a selection, so that the check for an empty one shows that changing
        // pages cleared it.
        Place({{"X", 0, 0, 10, 10}});
        m_doc.SetCurrentPages(c.list);
        EXPECT_EQ(m_doc.GetPageNameList(), c.shown) << c.list;
        EXPECT_EQ(m_doc.GetRefreshInterval(), c.interval) << c.list;
        EXPECT_TRUE(m_doc.GetSelection().IsEmpty()) << c.list;
    }
}

TEST_F(PageOperationsTest, ScriptThreadsLeaveTheSelectionToTheGuiThread) {
    Place({{"X", 0, 0, 10, 10}});
    std::thread script([&] { m_doc.SetCurrentPages("Page_5"); });
    script.join();
    // The page list changes at once on the calling thread. Only clearing the selection waits, as a
    // queued call, until the GUI thread runs its calls.
    EXPECT_EQ(m_doc.GetPageNameList(), "Page_5");
    EXPECT_EQ(m_doc.GetSelection().GetSize(), 1u);
    RunMainThreadCalls();
    EXPECT_TRUE(m_doc.GetSelection().IsEmpty());
}

// A script walks the page list by every road while the GUI thread adds, shows and deletes
// a page: each road holds the pages it reads.
TEST_F(PageOperationsTest, ScriptRoadsReadThePagesWhileTheGuiThreadChangesThem) {
    std::atomic<bool> done{false};
    // Counts complete passes of the script's loop, so the main loop can tell that both sides
    // really overlapped.
    std::atomic<int> rounds{0};
    std::thread script([&] {
        std::vector<std::string> names;
        while (!done.load()) {
            // This must give the same answer in every round, whatever pages exist at that moment.
            // The reads of Extra and Nobody below are not checked, since their targets may be
            // missing.
            EXPECT_EQ(EvalScriptText("Page.UpdateEdits"), "1");
            EvalScriptText("Page.strCurrentPage");
            EvalScriptText("Page.Extra.BackColor");
            EvalScriptText("Component.Nobody.Name");
            RunScriptText("Component.Nobody.Name = \"x\"");
            EXPECT_EQ(RunScriptText("SendMessage(\"Go\", 1)"), "ok");
            GetVariableCompletions(m_doc, "Page.", names);
            GetFunctionCompletions(m_doc, "Component.", names);
            // The script also sets the shown pages, naming one that may be deleted at any moment,
            // so both threads write the shown list.
            m_doc.SetCurrentPages("Extra,Page_0");
            names.clear();
            ++rounds;
        }
    });
    // The changes go on until the script has walked the roads a few times, so the two
    // overlap however late its thread gets going; the deadline only stops a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Runs at least 3000 changes and goes on until the script has made 10 rounds, unless the
    // deadline comes first.
    for (int i = 0; (i < 3000 || rounds.load() < 10) && std::chrono::steady_clock::now() < deadline; ++i) {
        // A null result would mean that the name is still taken, so this also checks that the
        // DeletePage of the previous round really removed the page.
        ASSERT_NE(m_doc.AddPage("Extra", "E", 500, 0xFFFFFF, 0), nullptr);
        m_doc.SetCurrentPages("Extra,Page_1");
        m_doc.DeletePage("Extra");
    }
    // Must come before the join: the script loops until it sees this flag.
    done.store(true);
    script.join();
    EXPECT_GT(rounds.load(), 0);
    // No page that went is still shown.
    for (CPage* page : m_doc.GetShownPages()) EXPECT_NE(page->GetName(), "Extra");
}

TEST_F(PageOperationsTest, AddPageInAnotherLetterCaseAddsNothing) {
    const size_t count = m_doc.GetPageCount();
    // Page names are compared without regard to case, so this is Page_3 again. The refusal is a
    // null pointer and an unchanged count.
    EXPECT_EQ(m_doc.AddPage("PAGE_3", "", 500, 0, 0), nullptr);
    EXPECT_EQ(m_doc.GetPageCount(), count);
    EXPECT_NE(m_doc.AddPage("Extra", "", 500, 0, 0), nullptr);
    EXPECT_EQ(m_doc.GetPageCount(), count + 1);
}

TEST_F(PageOperationsTest, AlignSizeAndSpacingFollowTheFirstSelected) {
    // A is the model because it is selected first. Aligned right, B keeps its width of 20 and
    // moves to end at 50, so it starts at 30. For centres, A's is 25, so C, 40 wide, runs from 5
    // to 45. The same size keeps each left and top edge and moves the right and bottom ones. In
    // the spacing row C comes before B, by position and not by selection order.
    const struct {
        const char* what;
        // A pointer to a member function lets one table drive all three operations, as each takes
        // a single mode number.
        void (CControlDoc::*operation)(int);
        int mode;
        const char* a;
        const char* b;
        const char* c;
    } cases[] = {
        {"align right", &CControlDoc::AlignSelection, 3, "0,0,50,10", "30,20,50,40", "10,5,50,45"},
        {"align top", &CControlDoc::AlignSelection, 1, "0,0,50,10", "70,0,90,20", "20,0,60,40"},
        {"horizontal centres", &CControlDoc::AlignSelection, 4, "0,0,50,10", "15,20,35,40", "5,5,45,45"},
        {"same width", &CControlDoc::MakeSelectionSameSize, 0, "0,0,50,10", "70,20,120,40", "20,5,70,45"},
        {"same both", &CControlDoc::MakeSelectionSameSize, 2, "0,0,50,10", "70,20,120,30", "20,5,70,15"},
        // The union is 0 to 90 wide: steps of 45 across.
        {"spacing across", &CControlDoc::SpaceSelection, 0, "0,0,50,10", "90,20,110,40", "45,5,85,45"},
    };
    for (const auto& c : cases) {
        // Every case gets its own page, and m_page follows it so that Place and Rect work there.
        // Showing the page also clears the selection, which makes A the first selected again. The
        // case texts must differ, since a page name can be used only once.
        m_page = m_doc.AddPage(c.what, "", 500, 0, 0);
        m_doc.SetCurrentPages(c.what);
        Place({{"A", 0, 0, 50, 10}, {"B", 70, 20, 90, 40}, {"C", 20, 5, 60, 45}});
        (m_doc.*c.operation)(c.mode);
        EXPECT_EQ(Rect("A"), c.a) << c.what;
        EXPECT_EQ(Rect("B"), c.b) << c.what;
        EXPECT_EQ(Rect("C"), c.c) << c.what;
        EXPECT_EQ(m_doc.GetUndoFlag(), 1) << c.what;
    }
}

TEST_F(PageOperationsTest, SpacingPutsEdgesEvenlyAndKeepsTheSelectionSorted) {
    // Selected out of order on purpose: the operation sorts by left edge first. Two steps cover
    // the 110 of the union, so each is 55, and C starts where the union ended.
    Place({{"C", 100, 0, 110, 10}, {"A", 0, 0, 20, 10}, {"B", 30, 0, 40, 10}});
    m_doc.SpaceSelection(0);
    EXPECT_EQ(Find("A")->m_rect.left, 0);
    EXPECT_EQ(Find("B")->m_rect.left, 55); // the union is 0 to 110
    EXPECT_EQ(Find("C")->m_rect.left, 110);
    EXPECT_EQ(m_doc.GetSelection()[0], Find("A"));
    EXPECT_EQ(m_doc.GetSelection()[2], Find("C"));
}

TEST_F(PageOperationsTest, SpacingOfThreeOverAHundredPixels) {
    // It is the left edges that are spaced evenly, not the gaps. Equal gaps would put B at 45: 100
    // less 30 of widths leaves 70, or 35 for each gap.
    Place({{"A", 0, 0, 10, 10}, {"B", 20, 0, 30, 10}, {"C", 90, 0, 100, 10}});
    m_doc.SpaceSelection(0);
    // The union is 0 to 100: left edges at 0, 50 and 100.
    EXPECT_EQ(Find("A")->m_rect.left, 0);
    EXPECT_EQ(Find("B")->m_rect.left, 50);
    EXPECT_EQ(Find("C")->m_rect.left, 100);
}

TEST_F(PageOperationsTest, OrderAtTheEndsStays) {
    Place({{"A", 0, 0, 1, 1}, {"B", 0, 0, 1, 1}, {"C", 0, 0, 1, 1}});
    m_doc.GetSelection().Clear();
    m_doc.GetSelection().Add(Find("C"));
    // A step beyond either end leaves the order as it is; it does not wrap round to the other end.
    m_doc.ReorderSelection(2); // forward, already last
    EXPECT_EQ(Names(*m_page), "ABC");
    m_doc.GetSelection().Clear();
    m_doc.GetSelection().Add(Find("A"));
    m_doc.ReorderSelection(3); // backward, already first
    EXPECT_EQ(Names(*m_page), "ABC");
    // Mode 0 moves the component to the end of the list in one go, which is the front of the page.
    m_doc.ReorderSelection(0);
    EXPECT_EQ(Names(*m_page), "BCA");
}

TEST_F(PageOperationsTest, LockMovementTogglesAndNamesTheCommand) {
    EXPECT_EQ(m_doc.GetLockMovementText(), "");
    Place({{"A", 0, 0, 1, 1}, {"B", 0, 0, 1, 1}});
    // A mixed selection counts as not locked. The first toggle therefore locks both components
    // instead of inverting each one, and the second unlocks both.
    Find("A")->MoveLocked = 1;
    EXPECT_EQ(m_doc.GetLockMovementText(), LoadStringResource(60977));
    m_doc.ToggleLockMovement();
    EXPECT_EQ(Find("B")->MoveLocked, 1);
    EXPECT_EQ(m_doc.GetLockMovementText(), LoadStringResource(60976));
    EXPECT_EQ(LoadStringResource(60976), "Unlock Component(s) Movement");
    m_doc.ToggleLockMovement();
    EXPECT_EQ(Find("A")->MoveLocked + Find("B")->MoveLocked, 0);
}

TEST_F(PageOperationsTest, CopyNamesCountUpTrailingDigits) {
    // The digits are read as a number and written back plain, so "Tank007" becomes 7 + 1 = 8 and
    // loses its zeros. A name without trailing digits, or made of digits only, stays the same, so
    // a copy can share its name with the original.
    const struct {
        const char* name;
        const char* copy;
    } cases[] = {{"Value9", "Value10"}, {"Tank007", "Tank8"}, {"Value", "Value"}, {"123", "123"}, {"", ""}, {"A0", "A1"}};
    for (const auto& c : cases) EXPECT_EQ(CControlDoc::NextCopyName(c.name), c.copy) << c.name;
}

TEST_F(PageOperationsTest, CutAndPasteThroughAMemoryArchive) {
    Place({{"A", 10, 10, 20, 20}, {"B", 40, 30, 50, 60}});
    CArchive out;
    // While storing, true means cut: the components leave the page and the selection once written.
    // With false they stay.
    m_doc.SerializeSelection(out, true);
    EXPECT_EQ(Names(*m_page), "");
    EXPECT_TRUE(m_doc.GetSelection().IsEmpty());
    // Kept outside the archive so that the same content can be pasted twice, by the two methods
    // below.
    const std::vector<uint8_t> bytes = out.TakeBytes();

    CArchive in(bytes);
    // This archive is made from bytes, so the same method now reads. What it adds becomes the
    // selection.
    m_doc.SerializeSelection(in, false);
    EXPECT_EQ(Names(*m_page), "AB");
    EXPECT_EQ(Rect("B"), "40,30,50,60"); // where it was copied from
    EXPECT_EQ(m_doc.GetSelection().GetSize(), 2u);

    CArchive dropped(bytes);
    // The union starts at (10, 10), so everything shifts by (90, 190): A's left edge goes to 100,
    // B's from 40 to 130 and B's bottom from 60 to 250. The distances between the components are
    // kept.
    m_doc.PasteComponentsAt(dropped, 100, 200);
    EXPECT_EQ(Names(*m_page), "ABAB");
    // The union's corner (10, 10) lands on the point.
    const auto pasted = m_page->GetComponents();
    EXPECT_EQ(pasted[2]->m_rect.left, 100);
    EXPECT_EQ(pasted[2]->m_rect.top, 200);
    EXPECT_EQ(pasted[3]->m_rect.left, 130);
    EXPECT_EQ(pasted[3]->m_rect.bottom, 250);
}

TEST_F(PageOperationsTest, APastedEntryThatIsNoComponentAddsNothing) {
    Place({{"A", 10, 10, 20, 20}});
    CArchive out;
    m_doc.SerializeSelection(out, false);
    CBytes bytes;
    // The component, then a page where the second component must stand.
    std::vector<uint8_t> one = out.TakeBytes();
    // Raised from 1, so that the reader expects another component after A and meets the page
    // record appended below.
    one[0] = 2; // the count
    bytes.Add(one).NewClass("CPage").Count(0).U32(3).Text("P").U32(500).Text("").U32(0).U32(0);
    // Both ways of pasting must refuse the data as a whole. The first entry is a proper component,
    // yet it is not added either, so the page still has A alone.
    for (bool drop : {false, true}) {
        CArchive in(bytes.Get());
        if (drop)
            EXPECT_THROW(m_doc.PasteComponentsAt(in, 0, 0), CArchiveException);
        else
            EXPECT_THROW(m_doc.SerializeSelection(in, false), CArchiveException);
        EXPECT_EQ(Names(*m_page), "A");
    }
}

TEST_F(PageOperationsTest, DeletingAndMovingTheSelection) {
    CPage* other = PageNamed("Page_7");
    Place({{"A", 0, 0, 1, 1}, {"B", 0, 0, 1, 1}, {"C", 0, 0, 1, 1}});
    m_doc.GetSelection().Remove(Find("C"));
    // The page is found in spite of the small letter. The moved components leave the selection,
    // since they are no longer on the shown page.
    m_doc.MoveSelectionToPage("page_7");
    EXPECT_EQ(Names(*m_page), "C");
    EXPECT_EQ(Names(*other), "AB");
    EXPECT_TRUE(m_doc.GetSelection().IsEmpty());
    m_doc.GetSelection().Add(Find("C"));
    m_doc.DeleteSelection();
    EXPECT_EQ(Names(*m_page), "");
    EXPECT_TRUE(m_doc.GetSelection().IsEmpty());
    // Both workers must accept calls again once the components are gone.
    EXPECT_FALSE(m_doc.GetIdler(0).IsRefusing());
    EXPECT_FALSE(m_doc.GetIdler(1).IsRefusing());
}

// A call on the drawing worker that holds it until released.
struct SGate {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, released = false, done = false;
    int runs = 0;
};
// Ignores its second argument, so it cannot be stopped early and keeps its worker busy.
void Hold(uintptr_t argument, const std::atomic<int32_t>*) {
    auto& gate = *reinterpret_cast<SGate*>(argument);
    std::unique_lock lock(gate.m);
    ++gate.runs;
    gate.entered = true;
    gate.cv.notify_all();
    // Limited to 10 seconds, so that a test that fails before releasing the gate does not block
    // the worker for good.
    gate.cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate.released; });
    gate.done = true;
    gate.cv.notify_all();
}
void Count(uintptr_t argument, const std::atomic<int32_t>*) {
    auto& gate = *reinterpret_cast<SGate*>(argument);
    std::lock_guard lock(gate.m);
    ++gate.runs;
    gate.cv.notify_all();
}

TEST_F(PageOperationsTest, DeleteContentsThrowsQueuedDrawingAwayBeforeThePagesGo) {
    SGate held, waiting, later;
    CIdler& idler = m_doc.GetIdler(1);
    idler.Queue(Hold, reinterpret_cast<uintptr_t>(&held));
    {
        std::unique_lock lock(held.m);
        // Waits until the call is really running. Deleting earlier could throw it out of the
        // queue, and then no worker would be held.
        ASSERT_TRUE(held.cv.wait_for(lock, std::chrono::seconds(10), [&] { return held.entered; }));
    }
    // The worker is busy with the held call, so this one is certain to be still queued when the
    // contents are deleted.
    idler.Queue(Count, reinterpret_cast<uintptr_t>(&waiting));
    // The running call outlives the stop's grace: its worker is left to finish on its own.
    {
        const CShortStopGrace grace(50);
        m_doc.DeleteContents();
    }
    {
        std::unique_lock lock(held.m);
        // Waiting for done after the release matters: the worker still uses this gate, which is
        // destroyed when the test returns.
        held.released = true;
        held.cv.notify_all();
        ASSERT_TRUE(held.cv.wait_for(lock, std::chrono::seconds(10), [&] { return held.done; }));
    }
    EXPECT_EQ(m_doc.GetPageCount(), 0u);
    EXPECT_TRUE(m_doc.GetShownPages().empty());
    EXPECT_TRUE(m_doc.GetSelection().IsEmpty());
    EXPECT_FALSE(idler.IsRefusing());
    // The same idler must take and run new work after the deletion.
    idler.Queue(Count, reinterpret_cast<uintptr_t>(&later));
    std::unique_lock lock(later.m);
    ASSERT_TRUE(later.cv.wait_for(lock, std::chrono::seconds(10), [&] { return later.runs == 1; }));
    std::lock_guard waitingLock(waiting.m);
    // This call was queued before the one that has now run, so a count of 0 means that it was
    // thrown away and not just delayed.
    EXPECT_EQ(waiting.runs, 0);
}

TEST_F(PageOperationsTest, ClicksSelectThroughTheStackInTurn) {
    // Three stacked components, A at the back; all selected by Place, so start afresh.
    Place({{"A", 0, 0, 100, 100}, {"B", 0, 0, 100, 100}, {"C", 0, 0, 100, 100}});
    m_doc.GetSelection().Clear();
    // The third argument is the Ctrl key; the fourth says whether the selection may change.
    // Results: 1 a component was picked, 2 the point belongs to the present selection, which
    // stays, 3 Ctrl took one out and others remain, 4 the selection was emptied, 0 nothing to do.
    EXPECT_EQ(m_doc.HitTestSelect(50, 50, false, false), 1); // only a test
    EXPECT_TRUE(m_doc.GetSelection().IsEmpty());
    std::string picked;
    // Each click at the same point goes one component deeper than the one now selected. After A,
    // the lowest, the fourth click starts again at C.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_doc.HitTestSelect(50, 50, false, true), 1);
        picked += m_doc.GetSelection()[0]->GetName();
    }
    EXPECT_EQ(picked, "CBAC"); // the topmost first, then the ones under it, cyclically
    // The grab zone around the single selection, and a miss that empties the selection.
    EXPECT_EQ(m_doc.HitTestSelect(103, 50, false, true), 2);
    EXPECT_EQ(m_doc.HitTestSelect(300, 300, false, true), 4);
    EXPECT_TRUE(m_doc.GetSelection().IsEmpty());
    // The same miss gives 0 now, because no selection is left to empty.
    EXPECT_EQ(m_doc.HitTestSelect(300, 300, false, true), 0);
    // A Ctrl-click on the only selected component takes it out.
    m_doc.GetSelection().Add(Find("B"));
    EXPECT_EQ(m_doc.HitTestSelect(50, 50, true, true), 4);
    EXPECT_TRUE(m_doc.GetSelection().IsEmpty());
    // Several selected: a click inside one of them keeps them.
    m_doc.GetSelection().Add(Find("A"));
    m_doc.GetSelection().Add(Find("B"));
    EXPECT_EQ(m_doc.HitTestSelect(50, 50, false, true), 2);
    // One of the two goes and one remains, hence 3 and not the 4 of the last one taken out.
    EXPECT_EQ(m_doc.HitTestSelect(50, 50, true, true), 3);
    EXPECT_EQ(m_doc.GetSelection().GetSize(), 1u);
}

TEST_F(PageOperationsTest, RubberBandPrefersTitleStrips) {
    // The two overlap from 50 to 100. A band at 60 to 65 is deep inside A but only 10 below B's
    // top, which is still its title strip.
    Place({{"A", 0, 0, 100, 100}, {"B", 0, 50, 100, 150}});
    // Meets A's body and B's title strip: only B.
    EXPECT_EQ(m_doc.SelectInRect(CRect(10, 60, 20, 65), false), 1);
    ASSERT_EQ(m_doc.GetSelection().GetSize(), 1u);
    EXPECT_EQ(m_doc.GetSelection()[0], Find("B"));
    // Meets only bodies: both, and kept with the one before.
    EXPECT_EQ(m_doc.SelectInRect(CRect(10, 90, 20, 95), true), 1);
    EXPECT_EQ(m_doc.GetSelection().GetSize(), 3u);
    EXPECT_EQ(m_doc.SelectInRect(CRect(500, 500, 510, 510), false), 0);
}

TEST_F(PageOperationsTest, ArrowKeysMoveOrGrowTheSelection) {
    constexpr uint32_t kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
    // A plain key moves by 1 and Shift makes it 16, so Shift with right takes the left edge from
    // 10 to 26. Ctrl leaves left and top alone and moves only the right or bottom edge: 20 + 16 =
    // 36 in the last row. Shift with up gives a top of -6; the move does not stop at the page's
    // edge.
    const struct {
        uint32_t key;
        bool shift, ctrl;
        const char* rect;
    } cases[] = {
        {kLeft, false, false, "9,10,19,20"}, {kRight, true, false, "26,10,36,20"},
        {kUp, true, false, "10,-6,20,4"},    {kDown, false, false, "10,11,20,21"},
        {kRight, false, true, "10,10,21,20"}, {kDown, true, true, "10,10,20,36"},
    };
    Place({{"A", 10, 10, 20, 20}});
    for (const auto& c : cases) {
        // Put back for every row, so that the steps do not add up.
        Find("A")->m_rect = {10, 10, 20, 20};
        EXPECT_EQ(m_doc.OnKeyUpPages(c.key, 1, 0, c.shift, c.ctrl), 1);
        EXPECT_EQ(Rect("A"), c.rect) << c.key << c.shift << c.ctrl;
    }
    // Zero tells the caller that the key was not used.
    EXPECT_EQ(m_doc.OnKeyUpPages('Q', 1, 0, false, false), 0);
    EXPECT_EQ(m_doc.GetUndoFlag(), 1);
}

TEST_F(PageOperationsTest, SwappingRectanglesUndoesAndRedoesAMoveOnEveryPage) {
    Place({{"A", 0, 0, 10, 10}});
    CPage* other = PageNamed("Page_9");
    Place({{"Z", 5, 5, 15, 15}}, other);
    // Records the rectangles on all pages, not only the shown one, so it must run before the move
    // it is to undo.
    m_doc.SaveComponentRects();
    Find("A")->m_rect.OffsetRect(3, 4);
    Find("Z", other)->m_rect.OffsetRect(-5, 0);
    // Exchanges the present rectangles with the saved ones. The first swap brings A back from 3,4
    // to 0,0 and keeps 3,4 as saved; the second puts 3,4 back, so one method serves undo and redo.
    m_doc.SwapComponentRects();
    EXPECT_EQ(Rect("A"), "0,0,10,10");
    EXPECT_EQ(Find("Z", other)->m_rect, CRect(5, 5, 15, 15));
    m_doc.SwapComponentRects();
    EXPECT_EQ(Rect("A"), "3,4,13,14");
    EXPECT_EQ(Find("Z", other)->m_rect, CRect(0, 5, 10, 15));
}

TEST_F(PageOperationsTest, SpeedKeysPickComponentsBeforePages) {
    Place({{"A", 0, 0, 1, 1}, {"B", 0, 0, 1, 1}, {"C", 0, 0, 1, 1}});
    Find("A")->m_strSpeedKey = "A";
    Find("B")->m_strSpeedKey = "Ca";
    // Place selected everything; cleared, so that the size of 2 below comes from the key alone.
    m_doc.GetSelection().Clear();
    PageNamed("Page_8")->m_strSpeedKey = "xa";
    EXPECT_EQ(m_doc.HandleSpeedKey("a", true), 0); // not with Ctrl
    // Both "A" and "Ca" answer to this key, so A and B are selected together. The page with "xa"
    // would answer too, but it is not reached while a component does.
    EXPECT_EQ(m_doc.HandleSpeedKey("a", false), 1);
    EXPECT_EQ(m_doc.GetSelection().GetSize(), 2u);
    // Handling the key also rewrote the stored text in capitals.
    EXPECT_EQ(Find("B")->m_strSpeedKey, "CA");
    EXPECT_EQ(m_doc.GetPageNameList(), "Page_0");
    // With no component left to answer, the same key reaches the page and shows it.
    Find("A")->m_strSpeedKey.clear();
    Find("B")->m_strSpeedKey.clear();
    EXPECT_EQ(m_doc.HandleSpeedKey("a", false), 1);
    EXPECT_EQ(m_doc.GetPageNameList(), "Page_8");
    EXPECT_EQ(m_doc.HandleSpeedKey("%", false), 0);
}

TEST_F(PageOperationsTest, DuplicatesAreRenamedAndSelected) {
    Place({{"Value9", 0, 0, 10, 10}, {"Value", 0, 0, 10, 10}});
    m_doc.DuplicateSelection();
    // The copies follow the originals in the same order, and the selection moves over to them.
    // "Value" has no number to count up, so its copy has the same name.
    EXPECT_EQ(Names(*m_page), "Value9ValueValue10Value");
    ASSERT_EQ(m_doc.GetSelection().GetSize(), 2u);
    EXPECT_EQ(m_doc.GetSelection()[0]->GetName(), "Value10");
    // The copy lies 16 lower at the same left edge, so it does not cover its original completely.
    EXPECT_EQ(m_doc.GetSelection()[0]->m_rect, CRect(0, 16, 10, 26));
}

// A component that logs what the shown pages pass it and takes it when told.
class CEventLog : public CComponent {
public:
    CEventLog(std::string* log, bool takes) : m_log(log), m_takes(takes) {}
    bool OnLButtonDown(uint32_t, int32_t, int32_t) override { return Log("down"); }
    bool OnLButtonUp(uint32_t, int32_t, int32_t, const std::string& page) override { return Log("up@" + page); }
    bool OnMouseMove(uint32_t, int32_t, int32_t) override { return Log("move"); }
    bool OnLButtonDblClk(uint32_t, int32_t, int32_t) override { return Log("double"); }
    bool OnChar(uint32_t, uint32_t, uint32_t) override { return Log("char"); }
    bool FilterMessage(const SWindowMessage&) override { return Log("filter"); }
    // The cursor is set whether or not the component takes the event.
    bool OnSetCursor(int32_t& cursor, uint32_t, uint32_t) override {
        cursor = 7;
        return Log("cursor");
    }
    bool OnComponentCommand(uint32_t) override { return Log("command"); }
    bool OnContextMenu(int32_t x, int32_t y) override {
        return Log("menu " + std::to_string(x) + "," + std::to_string(y));
    }
    // The letters show which flags were passed: F for the full background, B for the background, C
    // when there is a cancel pointer. "draw BC Z" is a background pass that can be cancelled. When
    // told to throw, it does so before logging, so a failed draw leaves no trace.
    void Draw(CDC&, bool fullBackground, bool background, int32_t* cancel) override {
        if (m_throws) throw std::runtime_error("broken");
        Log(std::string("draw ") + (fullBackground ? "F" : "") + (background ? "B" : "") + (cancel ? "C" : ""));
    }
    bool m_throws = false;

private:
    bool Log(const std::string& what) {
        *m_log += what + " " + GetName() + ";";
        return m_takes;
    }
    std::string* m_log;
    bool m_takes;
};

// Shows two pages at once, Page_0 before Page_1, so that a test can see how an event passes from
// one page to the next.
class PageEventsTest : public PageOperationsTest {
protected:
    void SetUp() override {
        // Runs first because it creates the document and sets m_page; only then can the second
        // page be shown and looked up.
        PageOperationsTest::SetUp();
        m_doc.SetCurrentPages("Page_0,Page_1");
        m_second = PageNamed("Page_1");
    }
    // Unlike Place this selects nothing, which matters here: a selection keeps some events from
    // the components. The returned pointer is good for as long as the page keeps the component.
    CEventLog* Add(CPage* page, const std::string& name, bool takes) {
        auto component = std::make_shared<CEventLog>(&m_log, takes);
        component->SetName(name);
        CEventLog* raw = component.get();
        page->AddComponent(std::move(component));
        return raw;
    }
    std::string Take() { return std::exchange(m_log, {}); }

    std::string m_log;
    CPage* m_second = nullptr;
};

TEST_F(PageEventsTest, InputGoesToTheShownPagesInOrderUntilOneTakesIt) {
    // A refuses and B takes, so a log with both names shows that the event passed through the
    // first page and reached the second.
    Add(m_page, "A", false);
    Add(m_second, "B", true);
    EXPECT_TRUE(m_doc.OnLButtonDownPages(5, 5, 0));
    EXPECT_EQ(Take(), "down A;down B;");
    EXPECT_TRUE(m_doc.OnLButtonDblClkPages(5, 5, 0));
    EXPECT_EQ(Take(), "double A;double B;");
    int32_t cursor = 0;
    EXPECT_TRUE(m_doc.OnSetCursorPages(cursor, 1, 0x200));
    EXPECT_EQ(cursor, 7);
    EXPECT_EQ(Take(), "cursor A;cursor B;");
    EXPECT_TRUE(m_doc.OfferCharToPages('x', 1, 0));
    EXPECT_EQ(Take(), "char A;char B;");
    SWindowMessage message;
    message.message = kMsgKeyDown;
    EXPECT_TRUE(m_doc.FilterMessagePages(message));
    EXPECT_EQ(Take(), "filter A;filter B;");
    EXPECT_TRUE(m_doc.OnPageCommand(3001));
    EXPECT_FALSE(m_doc.OnPageCommand(4000)); // not a component command
    // A single round in the log shows that 4000 was turned down before any component was asked.
    EXPECT_EQ(Take(), "command A;command B;");
    // The button-up reaches every page with that page's name; the move reaches every page
    // and leaves the position for the status pane.
    m_doc.OnLButtonUpPages(5, 5, 0);
    EXPECT_EQ(Take(), "up@Page_0 A;up@Page_1 B;");
    EXPECT_EQ(m_doc.OnMouseMovePages(12, -3, 0), "Screen Pos X: 12, Y: -3");
    EXPECT_EQ(Take(), "move A;move B;");
    // The first page that takes it ends the walk.
    Add(m_page, "C", true);
    EXPECT_TRUE(m_doc.OnLButtonDownPages(5, 5, 0));
    EXPECT_EQ(Take(), "down C;");
}

TEST_F(PageEventsTest, ASelectionKeepsCharactersAndMessagesFromTheComponents) {
    Add(m_page, "A", true);
    // A would take both events, so the false results and the empty log can only come from the
    // selection.
    m_doc.GetSelection().Add(Find("A"));
    EXPECT_FALSE(m_doc.OfferCharToPages('x', 1, 0));
    EXPECT_FALSE(m_doc.FilterMessagePages(SWindowMessage{}));
    EXPECT_EQ(Take(), "");
}

TEST_F(PageEventsTest, APressNoComponentTakesClearsTheFocus) {
    CEventLog* a = Add(m_page, "A", false);
    a->SetFocus();
    ASSERT_TRUE(a->HasFocus());
    // The press is offered to A, which refuses it; with no taker the focus goes.
    EXPECT_FALSE(m_doc.OnLButtonDownPages(5, 5, 0));
    EXPECT_FALSE(a->HasFocus());
    // Not while a document is being read.
    a->SetFocus();
    // This state is not part of the document, so it is switched off again right after the call,
    // before anything else can see it.
    SetDocumentLoading(true);
    m_doc.OnLButtonDownPages(5, 5, 0);
    SetDocumentLoading(false);
    EXPECT_TRUE(a->HasFocus());
}

TEST_F(PageEventsTest, ContextMenusGoToThePagesOnlyWithoutSelectionOutsideEditMode) {
    std::vector<std::string> menus;
    // Records the menu asked for and its position. The 42 stands for the handler's own answer, so
    // a row expecting 42 also shows that this answer is passed back.
    m_doc.SetPageMenuHandler([&](CControlDoc::EPageMenu menu, int32_t x, int32_t y) {
        menus.push_back((menu == CControlDoc::EPageMenu::Component ? "component " : "page ") + std::to_string(x) +
                        "," + std::to_string(y));
        return 42;
    });
    CEventLog* a = Add(m_page, "A", false);
    a->m_rect = {0, 0, 50, 50};
    // The menu position is always 10,80, while pageX with a fixed y of 10 is the point tested
    // against the selection. The component covers 0 to 50, so a pageX of 10 is on it and 60 is
    // beside it, which turns the component menu into the page menu.
    const struct {
        int viewMode;
        bool selected, taken, runtime;
        int32_t pageX;
        int result;
        const char* offered;
        const char* menu;
    } cases[] = {
        {0, false, true, false, 10, 0, "", ""}, // no page view
        {1, false, true, false, 10, 0, "menu 10,80 A;", ""},
        {1, false, false, false, 10, 42, "menu 10,80 A;", "page 10,80"},
        {1, false, false, true, 10, 0, "menu 10,80 A;", ""}, // runtime: no editing menus
        {2, false, true, false, 10, 42, "", "page 10,80"}, // edit mode: no component is asked
        {1, true, true, false, 10, 42, "", "component 10,80"},
        {1, true, true, false, 60, 42, "", "page 10,80"}, // beside the selection
    };
    for (const auto& c : cases) {
        // The distance from the start of the table gives the row number for failure messages.
        const std::string label = std::to_string(&c - cases);
        // The answer is fixed at construction, so each row needs a new component. The old one is
        // deleted first, so that only one A is on the page to be asked and logged.
        auto taker = std::make_shared<CEventLog>(&m_log, c.taken);
        taker->SetName("A");
        m_page->DeleteComponent(Find("A"));
        m_page->AddComponent(taker);
        taker->m_rect = {0, 0, 50, 50};
        m_doc.GetSelection().Clear();
        if (c.selected) m_doc.GetSelection().Add(taker.get());
        SetRuntimeMode(c.runtime);
        menus.clear();
        // Clears the log just before the call, so it holds only what this row causes.
        Take();
        EXPECT_EQ(m_doc.OnContextMenuPages(c.viewMode, 10, 80, c.pageX, 10), c.result) << label;
        SetRuntimeMode(false);
        EXPECT_EQ(Take(), c.offered) << label;
        EXPECT_EQ(menus.empty() ? "" : menus.front(), c.menu) << label;
    }
}

TEST_F(PageEventsTest, TheShownPagesDrawFromTheLastToTheFirstInThePassAsked) {
    Add(m_page, "A", false);
    Add(m_page, "B", false);
    Add(m_second, "Z", false);
    CkvDC dc;
    int32_t cancel = 0;
    m_doc.DrawShownPages(dc);
    // The reverse of the order for input: Page_0 is asked first and drawn last, so it ends on top
    // of Page_1. Within a page the components are drawn from back to front.
    EXPECT_EQ(Take(), "draw  Z;draw  A;draw  B;");
    m_doc.DrawShownPagesPost(dc, &cancel);
    EXPECT_EQ(Take(), "draw BC Z;draw BC A;draw BC B;");
    m_doc.DrawShownPagesPre(dc, &cancel);
    EXPECT_EQ(Take(), "draw FC Z;draw FC A;draw FC B;");
    // Nothing while a document is being read.
    SetDocumentLoading(true);
    m_doc.DrawShownPages(dc);
    SetDocumentLoading(false);
    EXPECT_EQ(Take(), "");
    // A component that fails ends the walk.
    static_cast<CEventLog*>(Find("Z", m_second))->m_throws = true;
    EXPECT_NO_THROW(m_doc.DrawShownPages(dc));
    EXPECT_EQ(Take(), "");
}

// A popup window that is open from the moment it is made.
class COpenPopup : public CPagePopup {
public:
    bool IsOpen() const override { return true; }
    void Open(bool, const CRect&, bool) override {}
    void MoveTo(const CRect&) override {}
    void Close() override {}
    void Invalidate(const CRect&) override {}
    void PageGoing() override {}
    // Deletes the object itself, so it has to be created with new and must have no other owner by
    // then.
    void Dispose() override { delete this; }
};

TEST_F(PageOperationsTest, DrawsOnOtherThreadsHandThePopupRepaintToTheGuiThreadOnlyWithAPopup) {
    const auto drawElsewhere = [&] {
        std::thread drawer([&] {
            CkvDC dc;
            m_doc.DrawShownPages(dc);
        });
        // Joined before returning, so that any call the draw queues is already counted when the
        // test looks.
        drawer.join();
    };
    // Without a popup window the GUI thread is not woken for nothing.
    const size_t before = GetMainThreadCallCount();
    drawElsewhere();
    EXPECT_EQ(GetMainThreadCallCount(), before);

    // The factory is set only for the one call that creates the popup and is then taken away, so
    // later tests do not get it.
    SetPagePopupFactory([](CPage&) -> std::unique_ptr<CPagePopup> { return std::make_unique<COpenPopup>(); });
    m_page->PopupModeless(0, 0, 100, 100, 0);
    SetPagePopupFactory(nullptr);
    drawElsewhere();
    // The queue is not run in this test, so the repaint stays in it and can be counted: one draw
    // adds one call.
    EXPECT_EQ(GetMainThreadCallCount(), before + 1);
}

TEST_F(PageEventsTest, ANewComponentLandsOnTheFirstShownPageSelectedAlone) {
    Place({{"A", 0, 0, 10, 10}});
    // The rectangle begins at -20 and is moved right by 20, not cut off: 230 becomes 250 and the
    // width stays 250. A was selected before, so the single entry below shows that the new
    // component replaced it.
    CComponent* created = m_doc.CreateComponentAt(17, CRect(-20, 30, 230, 280));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->m_rect, CRect(0, 30, 250, 280));
    EXPECT_EQ(m_page->GetComponents().back().get(), created);
    ASSERT_EQ(m_doc.GetSelection().GetSize(), 1u);
    EXPECT_EQ(m_doc.GetSelection()[0], created);
    m_doc.SetCurrentPages("Nope");
    // Without a shown page there is nowhere to put the component, and the result is null.
    EXPECT_EQ(m_doc.CreateComponentAt(17, CRect(0, 0, 10, 10)), nullptr);
}

TEST_F(PageOperationsTest, GroupingTakesTheSelectionOffThePageAndUngroupingPutsItBack) {
    Place({{"A", 10, 10, 50, 30}, {"B", 40, 20, 90, 60}, {"C", 0, 0, 5, 5}});
    m_doc.GetSelection().Remove(Find("C"));
    m_doc.GroupSelection();
    // C and the new group make two. The group has no name, so Names still gives only "C".
    ASSERT_EQ(m_page->GetComponentCount(), 2u);
    CComponent* group = m_page->GetComponents().back().get();
    EXPECT_EQ(Names(*m_page), "C");
    // The union of A and B: the left and top come from A, the right and bottom from B.
    EXPECT_EQ(group->m_rect, CRect(10, 10, 90, 60));
    ASSERT_EQ(m_doc.GetSelection().GetSize(), 1u);
    EXPECT_EQ(m_doc.GetSelection()[0], group);
    EXPECT_TRUE(m_doc.IsSingleGroupSelected());
    // Moved, then taken apart before any draw or mouse event: the members follow a group
    // only then, so they stay where they were.
    group->m_rect.OffsetRect(5, 0);
    m_doc.UngroupSelection();
    // The members come back at the end of the page in their old order, so A and B now lie in front
    // of C.
    EXPECT_EQ(Names(*m_page), "CAB");
    EXPECT_EQ(m_page->GetComponentCount(), 3u); // the emptied group is gone
    EXPECT_EQ(m_doc.GetSelection().GetSize(), 2u);
    EXPECT_FALSE(m_doc.IsSingleGroupSelected());
    EXPECT_EQ(Rect("A"), "10,10,50,30");

    // One component selected: nothing to group; a component that is no group: nothing to undo.
    m_doc.GetSelection().Clear();
    m_doc.GetSelection().Add(Find("C"));
    // Both calls must leave the page alone: grouping needs more than one component, and C has no
    // members to release.
    m_doc.GroupSelection();
    m_doc.UngroupSelection();
    EXPECT_EQ(Names(*m_page), "CAB");
    EXPECT_EQ(m_page->GetComponentCount(), 3u);
}

TEST_F(PageOperationsTest, AGroupWithEventCodeOutlivesUngroupingAndIsFilledAgain) {
    Place({{"A", 0, 0, 10, 10}, {"B", 20, 20, 30, 30}});
    m_doc.GroupSelection();
    CComponent* group = m_doc.GetSelection()[0];
    // Event code on the group is what keeps it on the page once its members have left; without
    // code it would be removed, and this pointer would no longer be valid.
    group->m_events[CComponent::kOnLButtonUp] = "x = 1";
    m_doc.UngroupSelection();
    // A, B and the empty group, which no longer counts as a group while it has no members.
    EXPECT_EQ(m_page->GetComponentCount(), 3u);
    EXPECT_FALSE(group->IsGroup());
    // Selected with others, the empty group is filled where it stands.
    m_doc.GetSelection().Add(group);
    m_doc.GroupSelection();
    EXPECT_EQ(m_page->GetComponentCount(), 1u);
    // The same object is used again and no second group is made, so its event code stays with it.
    // Its rectangle is set anew to the union of the members.
    EXPECT_EQ(m_page->GetComponents().front().get(), group);
    EXPECT_TRUE(group->IsGroup());
    EXPECT_EQ(group->m_rect, CRect(0, 0, 30, 30));
}

} // namespace
