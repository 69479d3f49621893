// Rows of the write cycle from points stamped in the past: the aligned mode with its
// threshold and mismatch rule, the fixed-interval mode, column names and time cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/number_format.h"
#include "tests/logging/logging_fixture.h"

namespace {

// The tests compare cells with this value by == and !=, so it has to equal itself, which an IEEE
// NaN does not.
constexpr double E = kNaN; // an empty cell

// Values holds the rows end to end, Width cells to a row: with a width of 3, row 1 is Values[3] to
// Values[5]. The cells are copied out, so the result stays as it is when a later cycle writes over
// the rows.
std::vector<std::vector<double>> Cells(const SLoggingRows& rows) {
    std::vector<std::vector<double>> out;
    for (size_t r = 0; r < rows.RowCount(); ++r)
        out.emplace_back(rows.Values.begin() + static_cast<long>(r * rows.Width),
                         rows.Values.begin() + static_cast<long>((r + 1) * rows.Width));
    return out;
}

// Gives the tests a running set with entry A at 4 figures and entry B at 5, so a plain row has
// three cells: time, A, B. Queue only hands a point to the set; the rows appear when the test
// calls Cycle, which files the queued points first.
class LoggingRowsTest : public LoggingFixture {
protected:
    void SetUp() override {
        LoggingFixture::SetUp();
        ASSERT_TRUE(Call(m_set, "AddChannel(\"A\", 4)"));
        ASSERT_TRUE(Call(m_set, "AddChannel(\"B\", 5)"));
        // The start has to come before a test's first point, since a stopped set queues nothing.
        m_set.Start();
    }
    void Queue(const std::string& name, double number, double time) { m_set.QueuePoint(name, Point(number, time)); }
    // The plain function pointer accepts only lambdas without captures; tests that set values from
    // their case tables call EditSettings directly.
    void Configure(void (*edit)(SLoggingSettings&)) { m_set.EditSettings(edit); }
};

TEST_F(LoggingRowsTest, AlignedRowsFollowTheThresholdAndTheMismatchRule) {
    struct SCase {
        double threshold;
        int32_t mismatchEmpty;
        std::vector<std::vector<double>> rows;
    };
    // The points lie 0.004 s apart. A threshold of 0 keeps them in two rows, where the mismatch
    // rule fills the gap with an empty cell or the entry's last value. A threshold of 0.005 joins
    // them in one row under the older time, 10.0, so no gap is left and both rules give the same
    // cells.
    const SCase cases[] = {
        {0, 1, {{10.0, 1, E}, {10.004, E, 2}}},
        {0, 0, {{10.0, 1, 7}, {10.004, 1, 2}}}, // B repeats its last value, then A does
        {0.005, 1, {{10.0, 1, 2}}},
        {0.005, 0, {{10.0, 1, 2}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threshold << " " << c.mismatchEmpty);
        m_set.EditSettings([&](SLoggingSettings& s) {
            s.AlignThreshold = c.threshold;
            s.AlignMismatchEmpty = c.mismatchEmpty;
        });
        // This first cycle gives A and B known last values, 5 and 7, whatever the case before left
        // behind. The 7 is what B repeats at 10.0 in the second case.
        Queue("A", 5, 9);
        Queue("B", 7, 9);
        EXPECT_EQ(Cells(Cycle()), (std::vector<std::vector<double>>{{9, 5, 7}}));
        Queue("A", 1, 10.0);
        Queue("B", 2, 10.004);
        // Cycle returns a reference to rows that the next cycle writes over, so they are checked
        // before another one runs.
        const SLoggingRows& rows = Cycle();
        EXPECT_EQ(Cells(rows), c.rows);
        EXPECT_EQ(rows.Names, (std::vector<std::string>{"TheTime", "A", "B"}));
        EXPECT_EQ(rows.Kinds[0], kCellTime);
        EXPECT_EQ(rows.Figures[0], 12);
        EXPECT_EQ(rows.Figures[1], 4);
    }
}

// Each row's figures and kinds, row after row.
std::vector<std::vector<uint8_t>> RowsOf(const std::vector<uint8_t>& cells, size_t width) {
    std::vector<std::vector<uint8_t>> out;
    // An incomplete row at the end is dropped, and width must be above zero because the loop
    // advances by it.
    for (size_t first = 0; first + width <= cells.size(); first += width)
        out.emplace_back(cells.begin() + static_cast<long>(first),
                         cells.begin() + static_cast<long>(first + width));
    return out;
}

// Entries read at the same instants make their rows together; what each wrote last is
// what it repeats in a later cycle.
TEST_F(LoggingRowsTest, EntriesReadTogetherMakeRowsAndKeepTheirLastValues) {
    struct SCase {
        double threshold;
        int32_t mismatchEmpty;
        std::vector<std::vector<double>> together;
        std::vector<double> later;
        uint8_t laterFigures; // of B's cell in the later row
        double secondTime = 10.002;
    };
    // With a threshold of 0.005 the points at 10.002 fall into the window opened at 10.0, so 2 and
    // 5 are not written. The last case sets secondTime to 10.0 and loses the same two points even
    // with a threshold of 0. In the later row B is either empty with 0 figures or repeats 6 with
    // its own 5 figures.
    const SCase cases[] = {
        {0, 1, {{10.0, 1, 4}, {10.002, 2, 5}, {11.0, 3, 6}}, {12.0, 7, E}, 0},
        {0, 0, {{10.0, 1, 4}, {10.002, 2, 5}, {11.0, 3, 6}}, {12.0, 7, 6}, 5},
        {0.005, 0, {{10.0, 1, 4}, {11.0, 3, 6}}, {12.0, 7, 6}, 5},
        // Two points of an entry at one time: the older is written.
        {0, 0, {{10.0, 1, 4}, {11.0, 3, 6}}, {12.0, 7, 6}, 5, 10.0},
    };
    // An empty cell counts as a number cell too, so the same kinds are expected when B's later
    // cell is empty.
    const std::vector<uint8_t> kinds{kCellTime, kCellNumber, kCellNumber};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threshold << " " << c.mismatchEmpty);
        m_set.EditSettings([&](SLoggingSettings& s) {
            s.AlignThreshold = c.threshold;
            s.AlignMismatchEmpty = c.mismatchEmpty;
        });
        const double times[] = {10.0, c.secondTime, 11.0};
        for (int k = 0; k < 3; ++k) {
            Queue("A", 1 + k, times[k]);
            Queue("B", 4 + k, times[k]);
        }
        const SLoggingRows& rows = Cycle();
        EXPECT_EQ(Cells(rows), c.together);
        const size_t count = c.together.size();
        EXPECT_EQ(RowsOf(rows.Figures, 3), (std::vector<std::vector<uint8_t>>(count, {12, 4, 5})));
        EXPECT_EQ(RowsOf(rows.Kinds, 3), (std::vector<std::vector<uint8_t>>(count, kinds)));
        // B gets no point here, so its cell in the later row shows the mismatch rule alone.
        Queue("A", 7, 12.0);
        const SLoggingRows& later = Cycle();
        EXPECT_EQ(Cells(later), (std::vector<std::vector<double>>{c.later}));
        EXPECT_EQ(later.Figures, (std::vector<uint8_t>{12, 4, c.laterFigures}));
        EXPECT_EQ(later.Kinds, kinds);
    }
}

// A text an entry wrote last is repeated as a text cell by the rows of number points
// that follow; the entry's own number then makes a number cell again.
TEST_F(LoggingRowsTest, ARepeatedTextStaysInItsOwnCell) {
    Configure([](SLoggingSettings& s) { s.AlignMismatchEmpty = 0; });
    CValue text;
    // A's text and B's number share the time 10.0 and make one row; the text is then A's last
    // value.
    text.SetString("on", 10.0);
    m_set.QueuePoint("A", text);
    Queue("B", 1, 10.0);
    ASSERT_EQ(Cycle().RowCount(), 1u);
    Queue("B", 2, 11.0);
    Queue("A", 3, 12.0);
    Queue("B", 4, 13.0);
    const SLoggingRows& rows = Cycle();
    ASSERT_EQ(rows.RowCount(), 3u);
    // Index 1 is left out because it is A's repeated text, which the kinds and Texts below check.
    // The others are B at 11, then A and B at 12 and at 13: A repeats 3 in the last row and B
    // repeats 2 in the middle one.
    EXPECT_EQ((std::vector<double>{rows.Values[2], rows.Values[4], rows.Values[5], rows.Values[7], rows.Values[8]}),
              (std::vector<double>{2, 3, 2, 3, 4}));
    EXPECT_EQ(RowsOf(rows.Kinds, 3), (std::vector<std::vector<uint8_t>>{{kCellTime, kCellText, kCellNumber},
                                                                         {kCellTime, kCellNumber, kCellNumber},
                                                                         {kCellTime, kCellNumber, kCellNumber}}));
    // Texts is indexed by cell like Values but may be shorter, so its size is checked before index
    // 1 is read.
    ASSERT_GE(rows.Texts.size(), 2u);
    EXPECT_EQ(rows.Texts[1], "on");
}

// A cycle's rows are written over the cells of the cycle before: none of their values,
// figures, kinds or texts shows through, whether the later cycle has fewer rows or more.
TEST_F(LoggingRowsTest, ACycleShowsNothingOfTheRowsBeforeIt) {
    struct SPoint {
        const char* name;
        double number; // E: the text "on"
        double time;
    };
    struct SStep {
        int32_t mismatchEmpty;
        std::vector<SPoint> points;
        std::vector<std::vector<double>> cells;
        std::vector<std::vector<uint8_t>> figures;
        std::vector<std::vector<uint8_t>> kinds;
    };
    constexpr uint8_t T = kCellTime, N = kCellNumber, X = kCellText;
    // The steps make 1, 3, 2, 1 and 3 rows, so cells are reused by both shorter and longer cycles.
    // A text cell has E as its value; its figures are 0 in the row of the text's own point and A's
    // 4 where the text is repeated.
    const SStep steps[] = {
        {0, {{"A", E, 10}, {"B", 1, 10}}, {{10, E, 1}}, {{12, 0, 5}}, {{T, X, N}}},
        // A's text is repeated in the first row.
        {0,
         {{"B", 2, 11}, {"A", 3, 12}, {"B", 4, 13}},
         {{11, E, 2}, {12, 3, 2}, {13, 3, 4}},
         {{12, 4, 5}, {12, 4, 5}, {12, 4, 5}},
         {{T, X, N}, {T, N, N}, {T, N, N}}},
        {1,
         {{"A", 5, 14}, {"B", 6, 14}, {"A", 7, 15}, {"B", 8, 15}},
         {{14, 5, 6}, {15, 7, 8}},
         {{12, 4, 5}, {12, 4, 5}},
         {{T, N, N}, {T, N, N}}},
        {1, {{"A", 9, 16}}, {{16, 9, E}}, {{12, 4, 0}}, {{T, N, N}}},
        {1,
         {{"A", 1, 17}, {"B", 2, 17}, {"A", 3, 18}, {"B", 4, 18}, {"A", 5, 19}, {"B", 6, 19}},
         {{17, 1, 2}, {18, 3, 4}, {19, 5, 6}},
         {{12, 4, 5}, {12, 4, 5}, {12, 4, 5}},
         {{T, N, N}, {T, N, N}, {T, N, N}}},
    };
    int index = 0;
    for (const SStep& step : steps) {
        SCOPED_TRACE(index++);
        m_set.EditSettings([&](SLoggingSettings& s) { s.AlignMismatchEmpty = step.mismatchEmpty; });
        for (const SPoint& p : step.points) {
            if (p.number != E) {
                Queue(p.name, p.number, p.time);
                continue;
            }
            CValue text;
            text.SetString("on", p.time);
            m_set.QueuePoint(p.name, text);
        }
        const SLoggingRows& rows = Cycle();
        EXPECT_EQ(Cells(rows), step.cells);
        // Cells and RowsOf cut rows by different counts, and RowsOf would hide a partial row, so
        // the two arrays' lengths are compared directly.
        EXPECT_EQ(rows.Values.size(), rows.Figures.size());
        EXPECT_EQ(RowsOf(rows.Figures, 3), step.figures);
        EXPECT_EQ(RowsOf(rows.Kinds, 3), step.kinds);
        // A cell beyond the end of Texts counts as having no text. A number or time cell must have
        // none either, which would catch an "on" left from an earlier step.
        for (size_t i = 0; i < rows.Kinds.size(); ++i)
            EXPECT_EQ(i < rows.Texts.size() ? rows.Texts[i] : "", rows.Kinds[i] == kCellText ? "on" : "") << i;
    }
}

// The window opens at 10.0 and reaches to 10.005, so the point at 10.001 is dropped rather than
// given a row of its own; 11.0 lies outside and opens the next row.
TEST_F(LoggingRowsTest, OnlyTheOldestPointOfAnEntryInsideTheWindowIsWritten) {
    Configure([](SLoggingSettings& s) { s.AlignThreshold = 0.005; });
    Queue("A", 1, 10.0);
    Queue("A", 2, 10.001);
    Queue("A", 3, 11.0);
    EXPECT_EQ(Cells(Cycle()), (std::vector<std::vector<double>>{{10.0, 1, E}, {11.0, 3, E}}));
}

// There is no shared time column in this mode: an entry without a point in a row leaves both its
// time cell and its value cell empty.
TEST_F(LoggingRowsTest, IncludeAllTimeGivesEachEntryItsTimeColumn) {
    Configure([](SLoggingSettings& s) { s.IncludeAllTime = 1; });
    Queue("A", 1, 10.0);
    Queue("B", 2, 10.5);
    const SLoggingRows& rows = Cycle();
    EXPECT_EQ(rows.Names, (std::vector<std::string>{"Time_A", "A", "Time_B", "B"}));
    EXPECT_EQ(Cells(rows), (std::vector<std::vector<double>>{{10.0, 1, E, E}, {E, E, 10.5, 2}}));
}

TEST_F(LoggingRowsTest, FixedIntervalWritesTheMeanOrTheNewestAndNoRowWithoutPoints) {
    for (int32_t snapshot : {0, 1}) {
        SCOPED_TRACE(snapshot);
        m_set.EditSettings([&](SLoggingSettings& s) {
            s.LoggingAllValues = 0;
            s.IncludeAllTime = 1; // ignored by the fixed-interval row and its names
            s.Snapshot = snapshot;
        });
        // The points 1, 2 and 3 arrive at 11, 12 and 13, so the mean is 2 and the newest value 3.
        // One entry with points is enough for a row; B's cell stays empty.
        for (double v : {1.0, 2.0, 3.0})
            Queue("A", v, 10 + v);
        const SLoggingRows& rows = Cycle();
        ASSERT_EQ(rows.RowCount(), 1u);
        EXPECT_EQ(rows.Names, (std::vector<std::string>{"TheTime", "A", "B"}));
        EXPECT_EQ(rows.Values[1], snapshot ? 3 : 2);
        EXPECT_EQ(rows.Values[2], E);
        EXPECT_EQ(rows.Figures[2], 0);
        EXPECT_EQ(Cycle().RowCount(), 0u) << "no channel got a point";
    }
}

TEST_F(LoggingRowsTest, ColumnsAndTextsMakeTheirOwnCells) {
    ASSERT_TRUE(Call(m_set, "AddChannel(\"Temp\")"));
    ASSERT_TRUE(Call(m_set, "RemoveChannel(\"B\")"));
    const std::vector<double> time{10.0};
    CValue three;
    // One row of three columns at time 10.0. An entry with several columns gets a numbered name
    // for each, while A keeps its bare name.
    three.SetFromDoubleArrays({1, 2, 3}, 1, 3, 1, &time);
    // With a single point per entry the aligned and the fixed-interval mode must give the same
    // cells, the text included.
    for (int32_t mode : {1, 0}) {
        SCOPED_TRACE(mode);
        m_set.EditSettings([&](SLoggingSettings& s) { s.LoggingAllValues = mode; });
        CValue text;
        text.SetString("on", 10.0);
        m_set.QueuePoint("A", text);
        m_set.QueuePoint("Temp", three);
        const SLoggingRows& rows = Cycle();
        EXPECT_EQ(rows.Names, (std::vector<std::string>{"TheTime", "A", "Temp_0", "Temp_1", "Temp_2"}));
        ASSERT_EQ(rows.RowCount(), 1u);
        EXPECT_EQ(rows.Kinds[1], kCellText);
        EXPECT_EQ(rows.Texts[1], "on");
        EXPECT_EQ((std::vector<double>(rows.Values.begin() + 2, rows.Values.end())), (std::vector<double>{1, 2, 3}));
    }
}

TEST_F(LoggingRowsTest, APointOfAnotherShapeReplacesTheBufferedOnes) {
    Queue("A", 1, 10.0);
    Queue("A", 2, 11.0);
    const std::vector<double> time{12.0};
    CValue pair;
    pair.SetFromDoubleArrays({5, 6}, 1, 2, 1, &time);
    m_set.QueuePoint("A", pair);
    // Filing moves the queued points into A's intake buffer, so the replacement can be counted
    // before a cycle empties it. The two single numbers are gone and one row of two columns
    // remains, which widens the set's row to four cells.
    m_set.FileQueuedPoints();
    EXPECT_EQ(m_set.GetIntakeRows("A"), 1u);
    EXPECT_EQ(Cells(Cycle()), (std::vector<std::vector<double>>{{12.0, 5, 6, E}}));
}

TEST_F(LoggingRowsTest, ExcelTimeStampsDayNumbersAfterTheOffset) {
    Configure([](SLoggingSettings& s) {
        s.ExcelTime = 1;
        s.TimeOffset = 3600;
    });
    const double t = 1.7e9;
    Queue("A", 1, t);
    // The offset is in seconds and so is added before the division by 86400; 25569 is Excel's day
    // number for 1 January 1970. Here 1700003600 / 86400 + 25569 gives about 45244.9676.
    EXPECT_DOUBLE_EQ(Cycle().Values[0], (t + 3600) / 86400 + 25569);
}

// A cycle takes an entry's points up to the last one at or before its cut-off, those
// after it stay and come first in a later cycle, before the points queued since.
TEST_F(LoggingRowsTest, ACycleTakesUpToTheLastPointBeforeItsCutOffAndKeepsTheRest) {
    // This time lies beyond any cut-off the test can reach. The point at 11.0, queued after it, is
    // due, so the cycle takes all three. The rows then go forward in time: once the one at later
    // is written, the point at 11.0 is behind it and gets none.
    const double later = GetClockTime() + 1000;
    Queue("A", 1, 10.0);
    Queue("A", 2, later);
    Queue("A", 3, 11.0);
    EXPECT_EQ(Cells(Cycle()), (std::vector<std::vector<double>>{{10.0, 1, E}, {later, 2, E}}));
    EXPECT_EQ(m_set.GetIntakeRows("A"), 0u);

    // Now nothing due follows the later point, so the cycle stops at 10.0 and leaves 5 in the
    // buffer.
    Queue("A", 4, 10.0);
    Queue("A", 5, later);
    EXPECT_EQ(Cells(Cycle()), (std::vector<std::vector<double>>{{10.0, 4, E}}));
    // The due point 6 releases the 5 held before it. As 5 is still A's first point, the row at
    // 12.0 has only B's value, and 6 is passed over after the row at later.
    Queue("A", 6, 12.0);
    Queue("B", 7, 12.0);
    EXPECT_EQ(Cells(Cycle()), (std::vector<std::vector<double>>{{12.0, E, 7}, {later, 5, E}}));
    EXPECT_EQ(m_set.GetIntakeRows("A"), 0u);
}

TEST_F(LoggingRowsTest, PointsYoungerThanASecondWaitForALaterCycle) {
    // Half a second is inside the one-second wait: the cycle files the point into the intake
    // buffer but does not take it, so it is still counted there.
    Queue("A", 1, GetClockTime() - 0.5);
    EXPECT_EQ(Cycle().RowCount(), 0u);
    EXPECT_EQ(m_set.GetIntakeRows("A"), 1u);
}

} // namespace
