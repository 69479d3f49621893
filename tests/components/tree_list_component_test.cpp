// The tree list component: its sample items, the script functions and their error texts,
// clicks that run the click script with the click variables, its record, and script
// threads changing items while the page draws and takes clicks.
#include <string>
#include <thread>
#include <vector>

#include "components/table_component.h"
#include "components/tree_list_component.h"
#include "core/number_format.h"
#include "pages/component_factory.h"
#include "sequences/sequence.h"
#include "tests/components/component_fixture.h"
#include "tests/support/alert_texts.h"
#include "tests/support/stored_object.h"

namespace {

// The tests reach one tree list from two sides: scripts run with it as their scope, and direct
// calls to Tree() check the result. Handles are the same numbers on both sides, so a test can put
// one into script text and compare what a script prints with it.
class TreeListTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_list.SetName("MyTree");
        m_list.m_rect = {0, 0, 200, 180};
    }
    // Runs script code with the tree list as its scope: what it printed joined by "|",
    // then " ERR " and the error text when it failed.
    std::string Run(const std::string& code) {
        // Each call makes its own sequence, so a private variable of one script is gone in the
        // next. Only what the tree keeps, such as items and selection, carries over.
        CSequence sequence;
        sequence.SetNoStatus(1);
        std::string error;
        const int ok = sequence.CallSynchronous(code, &error, nullptr, nullptr, &m_list, "test");
        // Draining also empties the queue, so the output of one script does not turn up in the
        // result of the next. Alerts left by earlier steps of a test would be included, though.
        std::string out = DrainedAlertsJoined();
        if (!ok) out += " ERR " + error;
        return out;
    }
    void DrawList() {
        QImage image = Ground(220, 200);
        DrawOnce(m_list, image);
    }
    // Gives the item texts in the tree's entry order. Entries of 0 name no item and are skipped.
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const uint32_t handle : m_list.Tree().EntryHandles())
            if (handle) texts.push_back(m_list.Tree().GetItemText(handle));
        return texts;
    }

    CTreeListComponent m_list;
};

TEST_F(TreeListTest, ANewTreeListShowsTwoExpandedSamplesWithThreeChildrenEach) {
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Tree List A", "Child1", "Child2", "Child3", "Tree List B",
                                                 "Child4", "Child5", "Child6"}));
    const std::vector<uint32_t> entries = m_list.Tree().EntryHandles();
    // Eight items take sixteen entries, so half of them are 0. The second sample's root stands at
    // index 8, and FindEntry() has to lead from its handle back to that index.
    ASSERT_EQ(entries.size(), 16u);
    EXPECT_TRUE(m_list.Tree().IsExpanded(entries[0]));
    EXPECT_TRUE(m_list.Tree().IsExpanded(entries[8]));
    EXPECT_EQ(m_list.Tree().FindEntry(entries[8]), 8);
    EXPECT_EQ(Run("? GetSelected()"), "0");
}

TEST_F(TreeListTest, ScriptFunctionsInsertFindExpandAndSelect) {
    // The script prints a comparison and not the handle, since the test has no need of its exact
    // number. Data that is not given reads back as 0.
    EXPECT_EQ(Run("private x = InsertItem(\"x\")\n? x > 0\n? GetItemText(x)\n? GetItemData(x)"), "1|x|0");
    EXPECT_EQ(Texts().back(), "x");

    // With the parent as insert-after the item is the parent's first child; with the parent
    // alone, its last; data is kept as an unsigned whole number.
    EXPECT_EQ(Run("private par = InsertItem(\"p\")\nprivate x = InsertItem(\"last\", par)\nx = "
                  "InsertItem(\"first\", par, par, 7.9)"),
              "");
    // "last" was inserted before "first", yet must come after it: the second insert names the
    // parent as insert-after too, which puts it ahead of the existing child.
    const std::vector<std::string> texts = Texts();
    EXPECT_EQ(std::vector<std::string>(texts.end() - 3, texts.end()),
              (std::vector<std::string>{"p", "first", "last"}));
    EXPECT_EQ(Run("? GetItemData(InsertItem(\"d\", 0, 0, 7.9))"), "7");

    // Expand: alone or with 0 expands, with 1 collapses.
    const struct {
        const char* call;
        bool expanded;
    } cases[] = {
        {"Expand(@)", true}, {"Expand(@, 1)", false}, {"Expand(@, 0)", true}, {"Expand(@, 5)", false}};
    uint32_t parent = 0;
    // The handle was held in a private variable of a finished script, so it is looked up again by
    // the item's text.
    for (const uint32_t handle : m_list.Tree().EntryHandles())
        if (handle && m_list.Tree().GetItemText(handle) == "p") parent = handle;
    ASSERT_NE(parent, 0u);
    for (const auto& c : cases) {
        std::string code = std::string("? ") + c.call;
        // Puts the real handle in place of the @ sign. The four calls run in order on the same
        // item, so each one starts from the state the previous one left, and 5 collapses just as 1
        // does.
        code.replace(code.find('@'), 1, std::to_string(parent));
        EXPECT_EQ(Run(code), "1") << code;
        EXPECT_EQ(m_list.Tree().IsExpanded(parent), c.expanded) << code;
    }

    EXPECT_EQ(Run("? SelectItem(" + std::to_string(parent) + ")\n? GetSelected()"),
              "1|" + std::to_string(parent));
    // Unlike the calls that follow, this one reports 1 even for a handle that names no item.
    EXPECT_EQ(Run("? EnsureVisible(99999)"), "1");
    // Handles that name no item.
    EXPECT_EQ(Run("? SelectItem(99999)\n? DeleteItem(99999)\n? Expand(99999)\n? GetItemText(99999)"),
              "0|0|0|");
    // GetNaN() is compared with ordinary equality and is greater than 1e300 in a script, so it
    // works as a huge marker number. An IEEE NaN would fail both checks.
    EXPECT_EQ(m_list.Tree().GetItemValue(99999), GetNaN());
    EXPECT_EQ(Run("? GetItemData(99999) > 1e300"), "1");
    EXPECT_EQ(Run("? DeleteAllItems()\n? GetSelected()"), "1|0");
    EXPECT_TRUE(m_list.Tree().EntryHandles().empty());
}

// Some messages use a shorter word than the function's name, such as "Insert" for InsertItem, and
// the two getters share one text. Scripts see these exact words, so the table spells them out.
TEST_F(TreeListTest, EachFunctionNamesItsMissingArgument) {
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"InsertItem()", "Insert requires at least one parameter"},
        {"SelectItem()", "SelectItem requires at least one parameter"},
        {"DeleteItem()", "Delete requires at least one parameter"},
        {"Expand()", "Expand requires at least one parameter"},
        {"EnsureVisible()", "EnsureVisible requires at least one parameter"},
        {"GetItemData()", "You must specify the item to get!"},
        {"GetItemText()", "You must specify the item to get!"},
    };
    for (const auto& c : cases) {
        const std::string out = Run(std::string("private x = ") + c.call);
        EXPECT_NE(out.find(c.error), std::string::npos) << c.call << ": " << out;
    }
}

TEST_F(TreeListTest, AClickOnATextSetsTheClickVariablesRunsTheScriptThenTheButtonDownEvent) {
    const uint32_t a = m_list.Tree().EntryHandles()[0];
    // Passing the parent as insert-after makes this the second row, ahead of Child1. With rows 16
    // pixels high, the click at y 25 below falls on it.
    const uint32_t child = m_list.Tree().InsertItem("Data", a, a, 7.0); // A's first child, second row
    m_list.SetClickScript("? strItemText\n? ItemData\n? Item");
    m_list.m_events[CComponent::kOnLButtonDown] = "? \"down\"";
    DrawList();
    EXPECT_FALSE(m_list.OnLButtonDown(0, 60, 25));
    EXPECT_EQ(m_list.Tree().GetSelectedItem(), child);
    // The order matters: the click script prints text, data and handle first, then the button-down
    // event prints "down". The variables must therefore be set before the script starts.
    EXPECT_EQ(DrainedAlertsJoined(), "Data|7|" + std::to_string(child) + "|down");
    EXPECT_EQ(Run("? GetSelected()"), std::to_string(child));

    // The expand box toggles without the click script (the button-down event still runs).
    EXPECT_FALSE(m_list.OnLButtonDown(0, 10, 10));
    EXPECT_FALSE(m_list.Tree().IsExpanded(a));
    EXPECT_EQ(DrainedAlertsJoined(), "down");
}

TEST_F(TreeListTest, AFailingClickScriptIsReportedAndTheSelectionStays) {
    m_list.SetClickScript("x = NoSuchThing + 1");
    DrawList();
    // The click selects the item before the script runs, so the failure cannot undo the selection.
    // Only the end of the message is compared, as the text before it comes from the script's
    // error.
    m_list.OnLButtonDown(0, 60, 25); // Child1
    const std::vector<std::string> alerts = AlertTexts(DrainAlertQueue());
    ASSERT_EQ(alerts.size(), 1u);
    const std::string suffix = " - Unable to perform quick sequence action";
    ASSERT_GT(alerts[0].size(), suffix.size());
    EXPECT_EQ(alerts[0].substr(alerts[0].size() - suffix.size()), suffix);
    EXPECT_EQ(m_list.Tree().GetItemText(m_list.Tree().GetSelectedItem()), "Child1");
}

TEST_F(TreeListTest, TheRecordHoldsTheScriptAndTheSequenceButNoItems) {
    m_list.SetClickScript("? Item");
    // A plain component with the same name and rectangle yields the shared leading bytes, leaving
    // only the tree list's own part to be spelled out.
    CComponent plain;
    plain.SetName("MyTree");
    plain.m_rect = m_list.m_rect;
    const std::vector<uint8_t> base = StoreRecord(plain);
    CSequence sequence;
    const std::vector<uint8_t> sequenceBytes = StoreRecord(sequence);
    const std::vector<uint8_t> bytes = StoreRecord(m_list);
    std::vector<uint8_t> expected = base;
    // The number 1 as four bytes, lowest first, then the script as a length byte of 6 and its six
    // characters. The record of a fresh sequence follows.
    for (const char b : {'\1', '\0', '\0', '\0', '\6', '?', ' ', 'I', 't', 'e', 'm'})
        expected.push_back(static_cast<uint8_t>(b));
    expected.insert(expected.end(), sequenceBytes.begin(), sequenceBytes.end());
    EXPECT_EQ(bytes, expected);

    CTreeListComponent loaded;
    // A new tree list starts with its sample items, so they are removed first. Any item found
    // after loading would then have come from the load.
    loaded.Tree().DeleteAllItems();
    LoadRecord(loaded, bytes);
    EXPECT_EQ(loaded.GetClickScript(), "? Item");
    EXPECT_TRUE(loaded.Tree().EntryHandles().empty()) << "loading leaves the items as they are";
}

// One thread inserts, selects and deletes through scripts while the main thread draws and clicks
// the same tree. The items differ from run to run, so the test checks only that every counted
// script succeeds and that the list can still be drawn.
TEST_F(TreeListTest, ScriptThreadsChangeItemsWhileThePageDrawsAndTakesClicks) {
    m_list.SetClickScript("private n = Item");
    int ran = 0;
    std::thread script([&] {
        CSequence sequence;
        sequence.SetNoStatus(1);
        std::string error;
        for (int i = 0; i < 100; ++i) {
            // Each script selects b and then deletes its parent a, so the selected item disappears
            // along with its branch. A successful call returns 1, which ran adds up to 100.
            ran += sequence.CallSynchronous("private a = InsertItem(\"a\")\nprivate b = InsertItem(\"b\", "
                                            "a)\nInsertItem(\"c\", a, a)\nExpand(a)\nSelectItem(b)\n"
                                            "DeleteItem(a)\nprivate x = GetSelected()",
                                            &error, nullptr, nullptr, &m_list, "writer");
            // Every tenth pass clears the whole tree, ten times in all. These calls are not
            // counted in ran.
            if (i % 10 == 0)
                sequence.CallSynchronous("DeleteAllItems()", &error, nullptr, nullptr, &m_list, "writer");
        }
    });
    for (int draw = 0; draw < 100; ++draw) {
        DrawList();
        // The clicks go through y 9, 25, 41 and 57, one in each of the first four rows, whatever
        // item stands there at that moment.
        m_list.OnLButtonDown(0, 60, 9 + 16 * (draw % 4));
        m_list.OnLButtonUp(0, 60, 9, "Page");
    }
    // ran is a plain int written by the script thread, so it may be read only after the join. The
    // thread also uses locals of this test by reference and must end before they do.
    script.join();
    EXPECT_EQ(ran, 100);
    DrawList();
    // Empties the shared queue, so alerts from these clicks do not reach the output of a later
    // test.
    DrainAlertQueue();
}

} // namespace

namespace {
// The casts check the type of the object made, not just that the factory returned something. Each
// object lives until the end of its own statement, so the raw pointer from get() is still valid
// while it is tested.
TEST(ComponentFactoryCodes, FiftyTwoMakesATableAndFortyFourATreeList) {
    EXPECT_NE(dynamic_cast<CTableComponent*>(MakeComponentOfCode(52).get()), nullptr);
    EXPECT_NE(dynamic_cast<CTreeListComponent*>(MakeComponentOfCode(44).get()), nullptr);
}
} // namespace
