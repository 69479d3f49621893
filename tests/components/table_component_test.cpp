// The table component: its script functions, the texts and places of its cells (read back
// from a recording drawing context), its two scroll bars driven through the mouse, its
// record, and columns changed by a script thread while the page draws.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "components/table_component.h"
#include "components/table_layout.h"
#include "components/tree_list_component.h"
#include "document/global_accessors.h"
#include "pages/dc_recording.h"
#include "pages/pdf_dc.h"
#include "platform/archive_exception.h"
#include "sequences/sequence.h"
#include "tests/components/component_fixture.h"
#include "tests/support/alert_texts.h"
#include "tests/support/stored_object.h"

namespace {

// One drawn text: where its bounds start and what it says.
struct SDrawnText {
    std::string text;
    CRect bounds;
};

// Code units below 0x80 are kept and each other one becomes a question mark, so drawn texts can be
// compared with plain literals.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text)
        out += static_cast<char>(c < 0x80 ? c : '?');
    return out;
}

class TableTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_table.SetName("MyTable");
        m_table.m_rect = {0, 0, 300, 200};
    }
    void TearDown() override {
        // A test may install a handler that captures its own local variables. Removing it here
        // also covers a test left early by a fatal assertion.
        SetPageViewRequestHandler(nullptr);
        ComponentTest::TearDown();
    }
    // Runs script code with the table as its scope; the error text when it failed.
    std::string Run(const std::string& code) {
        CSequence sequence;
        sequence.SetNoStatus(1);
        std::string error;
        // Success is the empty string, so a failure that brings no message is given one; callers
        // can then simply compare with "".
        if (sequence.CallSynchronous(code, &error, nullptr, nullptr, &m_table, "test")) return "";
        return error.empty() ? "failed" : error;
    }
    // The texts one draw makes, in order.
    std::vector<SDrawnText> DrawnTexts() {
        CPdfDC dc;
        EXPECT_TRUE(dc.OpenRecording());
        // The draw also brings the scroll bars and offsets up to date, so tests draw once before
        // asking about either.
        m_table.Draw(dc, false, false, nullptr);
        std::vector<SDrawnText> texts;
        for (const SMetaRecord& record : dc.Recording()->Records())
            if (record.type == kEmrExtTextOutW) texts.push_back({Narrow(record.text), record.rect});
        return texts;
    }
    std::vector<std::string> TextsOnly() {
        std::vector<std::string> out;
        for (const SDrawnText& t : DrawnTexts())
            out.push_back(t.text);
        return out;
    }
    // A press and release at the point, as the page view hands them on.
    void Click(int32_t x, int32_t y) {
        // The release follows at the same point, so a press on a bar's button or track is
        // completed and no drag is left open.
        m_table.OnLButtonDown(0, x, y);
        m_table.OnLButtonUp(0, x, y, "Page");
    }

    CTableComponent m_table;
};

TEST_F(TableTest, AddColumnTakesItsDefaultsAndOptionalArguments) {
    EXPECT_EQ(Run("AddColumn(\"MyData\")"), "");
    // This is a copy, so it has to be fetched again after each script call that changes the
    // columns.
    STableColumns columns = m_table.GetColumns();
    ASSERT_EQ(columns.Count(), 1u);
    EXPECT_EQ(columns.expressions[0], "MyData");
    EXPECT_EQ(columns.titles[0], "");
    EXPECT_EQ(columns.widths[0], 100);
    EXPECT_EQ(columns.precisions[0], 2);
    EXPECT_EQ(columns.alignments[0], STableColumns::kLeft);
    EXPECT_EQ(columns.textColors[0], 0u);
    EXPECT_EQ(columns.backColors[0], 0xFFFFFFu);

    // The fractions are there on purpose: 70.9 must become 70 and 65280.7 must become 65280,
    // truncated and not rounded.
    EXPECT_EQ(Run("AddColumn(\"Speed * 2\", \"My Data\", 70.9, 3, \"right\", 255, 65280.7)"), "");
    columns = m_table.GetColumns();
    ASSERT_EQ(columns.Count(), 2u);
    EXPECT_EQ(columns.expressions[1], "Speed * 2");
    EXPECT_EQ(columns.titles[1], "My Data");
    EXPECT_EQ(columns.widths[1], 70);
    EXPECT_EQ(columns.precisions[1], 3);
    EXPECT_EQ(columns.alignments[1], STableColumns::kRight);
    EXPECT_EQ(columns.textColors[1], 255u);
    EXPECT_EQ(columns.backColors[1], 65280u);

    // A first argument that does not evaluate adds nothing and fails the call.
    EXPECT_NE(Run("AddColumn(NoSuchChannel)"), "");
    EXPECT_NE(Run("AddColumn()"), "");
    EXPECT_EQ(m_table.GetColumns().Count(), 2u);

    EXPECT_EQ(Run("ClearColumns()"), "");
    EXPECT_EQ(m_table.GetColumns().Count(), 0u);
    // The settings of a column are spread over seven parallel arrays, which must all be emptied
    // together.
    EXPECT_TRUE(m_table.GetColumns().SameLengths());
}

TEST_F(TableTest, AlignmentWordsInAnyCase) {
    // Only the two words for centre and right have a number of their own; any other word in the
    // table, the empty one and "centre" among them, falls back to left.
    const struct {
        const char* word;
        uint16_t alignment;
    } cases[] = {{"center", 1}, {"CENTER", 1}, {"Center", 1}, {"right", 2}, {"RiGhT", 2},
                 {"left", 0},   {"middle", 0}, {"", 0},       {"centre", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(STableColumns::AlignmentOf(c.word), c.alignment) << c.word;
}

TEST_F(TableTest, CellsShowNumbersAtTheColumnPrecisionAndTheMarkerAsQuestionMarks) {
    Run("AddColumn(\"{1, 2.5, 1e308}\", \"Numbers\", 100, 1)"); // 1e308: the marker
    // These cells are texts already, so the default precision of 2 is not applied and they read
    // "7" and "8", not "7.00".
    Run("AddColumn(\"DoubleToStr({7, 8})\", \"Texts\")");
    Run("AddColumn(\"{1.23456}\", \"Five\", 100, 5, \"center\")");
    // The titles come first, then the cells column by column. The columns have three, two and one
    // rows, and the shorter ones add no empty texts.
    EXPECT_EQ(TextsOnly(), (std::vector<std::string>{"Numbers", "Texts", "Five", "1.0", "2.5", "???", "7",
                                                     "8", "1.23456"}));
    // Without titles the data starts in the first row.
    m_table.DisplayTitles = 0;
    const std::vector<SDrawnText> texts = DrawnTexts();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0].text, "1.0");
    // 18 is the default row height, so the text starts within the row that the titles took before.
    EXPECT_LT(texts[0].bounds.top, 18);
}

TEST_F(TableTest, ATableWithoutColumnsIsCrossedOutInRed) {
    const QImage image = Drawn(m_table);
    // At x = 50 the falling diagonal is at 50 * 200 / 300, about 33. The rising one passes the
    // same height at x = 250.
    EXPECT_EQ(PixelAt(image, 50, 33), kRed); // on the diagonal from (0, 0) to (300, 200)
    EXPECT_EQ(PixelAt(image, 250, 33), kRed);
    // Both lines cross at (150, 100), so this point above the crossing shows the untouched ground.
    EXPECT_EQ(PixelAt(image, 150, 50), kGrey);
}

TEST_F(TableTest, TheLayoutsRowsThatFitUseTheScaledRowHeight) {
    const std::vector<uint16_t> widths = {100, 100, 101};
    // The widths add up to 301, one pixel more than the first device rectangle. That makes the
    // horizontal bar appear, and it costs one row height before the rows are counted.
    const struct {
        double scale;
        CRect device;
        int32_t totalWidth;
        bool horizontal;
        int32_t fit;
    } cases[] = {
        {1.0, {0, 0, 300, 200}, 301, true, 10},  // (200 - 18) / 18
        {1.0, {0, 0, 400, 200}, 301, false, 11}, // 200 / 18
        {2.0, {0, 0, 800, 400}, 602, false, 11}, // 400 / 36, not (400 / 18) * 2
        {1.5, {0, 0, 450, 300}, 451, true, 10},  // (300 - 27) / 27
    };
    for (const auto& c : cases) {
        const CTableLayout layout(c.device, c.scale, 18, widths);
        EXPECT_EQ(layout.TotalWidth(), c.totalWidth) << c.scale;
        EXPECT_EQ(layout.HorizontalShown(), c.horizontal) << c.scale;
        EXPECT_EQ(layout.RowsThatFit(), c.fit) << c.scale;
    }
    const CTableLayout layout({0, 0, 150, 100}, 1.0, 18, widths);
    EXPECT_EQ(layout.FirstColumn(0), 0u);
    EXPECT_EQ(layout.FirstColumn(99), 0u);
    // Offsets 0 to 99 still begin within the first column. At 100 it has left the view completely,
    // and 250 falls into the third column, which starts at 200.
    EXPECT_EQ(layout.FirstColumn(100), 1u);
    EXPECT_EQ(layout.FirstColumn(250), 2u);
    // Row 2 starts at 2 * 18 = 36, and column 1, placed at x = 100, is 100 wide.
    EXPECT_EQ(layout.CellRect(2, 100, 1), CRect(100, 36, 200, 54));
}

TEST_F(TableTest, TheHorizontalBarStepsTenPixelsAndShiftsTheFirstColumnPastItsRightEdge) {
    m_table.m_rect = {0, 0, 150, 100};
    for (const char* title : {"First", "Second", "Third"})
        Run(std::string("AddColumn(\"{1}\", \"") + title + "\")");
    // This draw has to come before the questions about the bars, since it is what lays them out.
    EXPECT_EQ(TextsOnly().front(), "First");
    ASSERT_TRUE(m_table.IsHorizontalBarShown());
    EXPECT_FALSE(m_table.IsVerticalBarShown());
    CDrawnScrollBar& bar = m_table.HorizontalBar();
    // The three columns are 300 pixels wide together, and the bar's last position is one less.
    EXPECT_EQ(bar.m_dMaximum, 299.0);
    EXPECT_EQ(bar.m_dStep, 10.0);
    EXPECT_EQ(bar.m_rect, CRect(0, 82, 150, 100));

    int invalidated = 0;
    // The handler counts invalidation requests alone; the comparison adds 1 for those and 0 for
    // others.
    SetPageViewRequestHandler([&](EPageViewRequest request, int32_t, int32_t, int32_t, int32_t) {
        invalidated += request == EPageViewRequest::Invalidate;
    });
    // A copy, so each click goes to the same place whatever the draws in the loop do to the bar.
    const CRect increment = bar.m_incrementRect;
    for (int step = 1; step <= 10; ++step) {
        Click(increment.left + 2, increment.top + 2);
        EXPECT_EQ(m_table.GetColumnOffset(), step * 10);
        // At an offset of 90 the last ten pixels of the first column are still in view. The tenth
        // click reaches 100, its full width, and the drawing starts with the second.
        EXPECT_EQ(TextsOnly().front(), step < 10 ? "First" : "Second") << "offset " << step * 10;
    }
    EXPECT_GE(invalidated, 10);
}

TEST_F(TableTest, TitlesStayAtTheTopWhileRowsScroll) {
    m_table.m_rect = {0, 0, 200, 110}; // 6 rows of 18: the title and 5 data rows
    Run("AddColumn(\"{0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19}\", \"Count\", 100, 0)");
    // The sixth data row starts two pixels above the bottom: its cell, less its frame,
    // shows nothing, and nothing is drawn for it.
    EXPECT_EQ(TextsOnly(), (std::vector<std::string>{"Count", "0", "1", "2", "3", "4"}));
    ASSERT_TRUE(m_table.IsVerticalBarShown());
    CDrawnScrollBar& bar = m_table.VerticalBar();
    // Twenty rows and the title make 21, less the 6 that fit.
    EXPECT_EQ(bar.m_dMaximum, 15.0); // 20 rows and the title, 6 fit
    EXPECT_EQ(bar.m_rect, CRect(182, 0, 200, 110));

    // A press on the track below the thumb pages ten rows down.
    Click(190, bar.m_trackRect.bottom - 3);
    EXPECT_EQ(m_table.GetRowOffset(), 10);
    const std::vector<SDrawnText> texts = DrawnTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Count");
    EXPECT_LT(texts[0].bounds.top, 18);
    // The value in each row equals its index, so the text "10" directly under the title proves the
    // offset of ten rows.
    EXPECT_EQ(texts[1].text, "10");
    EXPECT_GE(texts[1].bounds.top, 18);
    EXPECT_LT(texts[1].bounds.top, 36);

    // Once everything fits again the bar goes and the rows start at the first.
    m_table.m_rect = {0, 0, 200, 400};
    // The texts are not needed; the draw is made for its layout. At a height of 400 there is room
    // for 22 rows, more than the 21 to show.
    TextsOnly();
    EXPECT_FALSE(m_table.IsVerticalBarShown());
    // The earlier offset of 10 must not survive, or the first ten rows would be out of reach with
    // no bar to bring them back.
    EXPECT_EQ(m_table.GetRowOffset(), 0);
}

TEST_F(TableTest, TheRecordKeepsTheSettingsAndColumnsAndALoadedTableCompilesAgain) {
    Run("AddColumn(\"MyData\", \"My Data\", 100, 2, \"right\", 255)");
    // Drawing compiles the column expressions, which the check on the next line depends on.
    DrawnTexts();
    EXPECT_TRUE(m_table.HasCompiledColumns());

    // Same name and rectangle as the table, so its record equals the part that the table's record
    // begins with and can be cut off below.
    CComponent plain;
    plain.SetName("MyTable");
    plain.m_rect = m_table.m_rect;
    const std::vector<uint8_t> base = StoreRecord(plain);
    const std::vector<uint8_t> bytes = StoreRecord(m_table);
    ASSERT_GT(bytes.size(), base.size());
    ASSERT_TRUE(std::equal(base.begin(), base.end(), bytes.begin())) << "the component's record comes first";
    const std::vector<uint8_t> own(bytes.begin() + static_cast<std::ptrdiff_t>(base.size()), bytes.end());
    // Numbers are stored low byte first. Each of the seven arrays starts with a 16-bit count, and
    // each text with a one-byte length.
    const std::vector<uint8_t> expected = {
        1,   0,   0,   0, // version
        1,   0,   0,   0,   1,    0,    0,    0,    1,   0,
        0,   0, // grid, titles, ellipsis
        0,   0,   0,   0,   18,   0,    0,    0,    0,   0,
        0,   0,                                                // grid colour, row height, title text colour
        5,   'A', 'r', 'i', 'a',  'l',                         // font
        200, 200, 200, 0,   0x00, 0x00, 0x80, 0x41,            // title background, 16.0f
        1,   0,   6,   'M', 'y',  'D',  'a',  't',  'a',       // expressions
        1,   0,   255, 0,   0,    0,                           // text colours (32-bit)
        1,   0,   100, 0,                                      // widths (16-bit)
        1,   0,   2,   0,                                      // precisions
        1,   0,   2,   0,                                      // alignments
        1,   0,   255, 255, 255,  0,                           // backgrounds
        1,   0,   7,   'M', 'y',  ' ',  'D',  'a',  't', 'a'}; // titles
    EXPECT_EQ(own, expected);

    CTableComponent loaded;
    LoadRecord(loaded, bytes);
    EXPECT_EQ(loaded.GetColumns().titles, std::vector<std::string>{"My Data"});
    // Compiled expressions are not part of the record; the first draw after a load makes them.
    EXPECT_FALSE(loaded.HasCompiledColumns());
    CPdfDC dc;
    dc.OpenRecording();
    loaded.Draw(dc, false, false, nullptr);
    EXPECT_TRUE(loaded.HasCompiledColumns());

    // Loading into a drawn table drops what it had compiled.
    LoadRecord(m_table, bytes);
    // Keeping the old compiled columns would let the table go on showing expressions that the load
    // has replaced.
    EXPECT_FALSE(m_table.HasCompiledColumns());
}

TEST_F(TableTest, ColumnArraysOfDifferentLengthsAreAnInvalidFile) {
    Run("AddColumn(\"A\")");
    std::vector<uint8_t> bytes = StoreRecord(m_table);
    // The widths array (after the expressions and the colours) claims two elements.
    const std::vector<uint8_t> widths = {1, 0, 100, 0, 1, 0, 2, 0};
    auto at = std::search(bytes.begin(), bytes.end(), widths.begin(), widths.end());
    ASSERT_NE(at, bytes.end());
    at[0] = 2;
    // The second width is really inserted, right after the two-byte count and the first value. The
    // arrays behind it therefore still read correctly, and only the unequal lengths can be
    // refused.
    bytes.insert(at + 4, {50, 0});
    CTableComponent loaded;
    try {
        CFormatVersionScope scope(kDocumentFormatVersion);
        CArchive ar(bytes);
        loaded.Serialize(ar);
        FAIL() << "the load went through";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::invalidFile);
    }
    // Even after the refused load the arrays must agree, because drawing walks through them side
    // by side.
    EXPECT_TRUE(loaded.GetColumns().SameLengths());
}

TEST_F(TableTest, FindAndReplaceChangesExpressionsAndTitlesOnly) {
    Run("AddColumn(\"Tank1.Level\", \"tank1 level\")");
    DrawnTexts();
    // With 1 the case has to match, so "tank1 level" in the title stays as it is.
    m_table.ReplaceName("Tank1", "Tank2", 1);
    STableColumns columns = m_table.GetColumns();
    EXPECT_EQ(columns.expressions[0], "Tank2.Level");
    EXPECT_EQ(columns.titles[0], "tank1 level");
    EXPECT_FALSE(m_table.HasCompiledColumns());
    // With 0 the case is ignored and a part of a name is enough: "Tank2" becomes "Pump2", with the
    // new text put in as it is written.
    m_table.ReplaceName("TANK", "Pump", 0);
    columns = m_table.GetColumns();
    EXPECT_EQ(columns.expressions[0], "Pump2.Level");
    EXPECT_EQ(columns.titles[0], "Pump1 level");
    EXPECT_EQ(m_table.GetName(), "MyTable");
}

TEST_F(TableTest, AScriptThreadChangesColumnsWhileThePageDraws) {
    // A plain int suffices: only the script thread changes it, and this thread reads it after the
    // join.
    int ran = 0;
    std::thread script([&] {
        CSequence sequence;
        sequence.SetNoStatus(1);
        std::string error;
        for (int i = 0; i < 150; ++i) {
            ran += sequence.CallSynchronous("AddColumn(\"{1,2,3}\", \"T\", 40)\nAddColumn(\"{4}\")", &error,
                                            nullptr, nullptr, &m_table, "writer");
            // Clearing after every third round keeps the table between no columns and six, so the
            // draws meet both growing and emptied tables.
            if (i % 3 == 0)
                sequence.CallSynchronous("ClearColumns()", &error, nullptr, nullptr, &m_table, "writer");
        }
    });
    QImage image = Ground();
    for (int draw = 0; draw < 150; ++draw) {
        DrawOnce(m_table, image);
        // Mouse handling is mixed in as well, since it works on the same table while the script
        // thread changes its columns.
        m_table.OnMouseMove(0, 10, 10);
    }
    script.join();
    EXPECT_EQ(ran, 150);
    DrawOnce(m_table, image);
    EXPECT_TRUE(m_table.GetColumns().SameLengths());
}

} // namespace

namespace {

TEST_F(TableTest, APageWithAScrolledTableAndATreeList) {
    // The columns are 60 + 90 + 110 = 260 pixels wide in a rectangle of 240, and 25 rows do not
    // fit its height, so both bars appear.
    m_table.m_rect = {10, 10, 250, 150};
    Run("AddColumn(\"{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25}\", \"Row\", 60, 0)");
    // The text colour 8388608 is 0x800000, a dark blue, as a COLORREF keeps blue in the high byte.
    Run("AddColumn(\"{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25} * 1.25\", \"Flow\", "
        "90, 2, "
        "\"right\", 8388608)");
    // The background 13434879 is 0xCCFFFF, the pale yellow (255, 255, 204) looked for below.
    Run("AddColumn(\"DoubleToStr({1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25} > "
        "12)\", "
        "\"High?\", 110, 0, \"center\", 0, 13434879)");
    CTreeListComponent tree;
    tree.m_rect = {270, 10, 470, 250};
    const uint32_t b = tree.Tree().EntryHandles()[8];
    // The extra entries make the tree taller than its rectangle, so its scroll bar is drawn and
    // can be checked.
    for (int i = 0; i < 8; ++i)
        tree.Tree().InsertItem("Extra " + std::to_string(i), b, 0, i);
    tree.Tree().SelectItem(tree.Tree().EntryHandles()[3]); // Child2

    QImage image(480, 260, QImage::Format_RGB32);
    image.fill(Qt::white);
    // A first draw just for the layout: the click below needs the position of the bar's track.
    DrawOnce(m_table, image);
    ASSERT_TRUE(m_table.IsVerticalBarShown());
    ASSERT_TRUE(m_table.IsHorizontalBarShown());
    Click(240, m_table.VerticalBar().m_trackRect.bottom - 2); // ten rows down
    EXPECT_EQ(m_table.GetRowOffset(), 10);

    // Wipes out the unscrolled table, so the saved page holds only what the second draw makes.
    image.fill(Qt::white);
    CkvDC dc(&image);
    for (CComponent* component : std::vector<CComponent*>{&m_table, &tree})
        component->Draw(dc, false, false, nullptr);
    image.save(QString::fromStdString(ScreenshotFolder()) + "/table_and_tree_list_page.png");

    EXPECT_EQ(PixelAt(image, 40, 14), KvRgb(200, 200, 200)) << "the header row";
    // The third column starts at x = 160 and the vertical bar at 232, so 230 is still column
    // background, close to the bar.
    EXPECT_EQ(PixelAt(image, 230, 60), KvRgb(255, 255, 204)) << "the third column's background";
    // The strip ends at 132, where the horizontal bar begins, so only the vertical bar's own track
    // is counted.
    EXPECT_EQ(Count(image, KvRgb(230, 230, 230), {232, 10, 250, 132}) > 20, true)
        << "the vertical bar's track";
    EXPECT_GT(Count(image, KvRgb(10, 36, 106), {270, 10, 470, 250}), 50) << "the tree's selection";
    EXPECT_GT(Count(image, KvRgb(230, 230, 230), {452, 10, 470, 250}), 20) << "the tree's scroll bar";
}

} // namespace
