// The Watch pane as a user meets it: typed expressions show their values or the
// compiler's message, arrays are cut to twenty elements, a paused sequence's private
// variables are watched in its function, a hidden pane evaluates nothing, and the
// watches travel with the document and in the pane's archive form.
#include <QDockWidget>
#include <QImage>
#include <QLineEdit>
#include <QTimer>

#include "document/connection.h"
#include "document/connection_list.h"
#include "expr/compiler.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "sequences/ui/watch_bar.h"
#include "sequences/watch_list.h"
#include "shell/control_id.h"
#include "tests/sequences/pause_lines.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"

namespace {

// The bar's watch table, found as its only grid.
CWatchGrid* GridOf(const CWatchBar& bar) { return bar.findChild<CWatchGrid*>(); }

class WatchBarTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        m_pane = m_frame->Pane(CMainFrame::kWatchPane);
        m_bar = qobject_cast<CWatchBar*>(m_pane->widget());
        ASSERT_NE(m_bar, nullptr);
        m_grid = GridOf(*m_bar);
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }
    void TearDown() override {
        CConnection* local = nullptr;
        if (m_document.GetConnectionList().FindConnection("Local", local)) local->GetSequenceList().StopAll();
        m_document.ClearBreakpoints();
        ShellTest::TearDown();
    }
    void ShowPane() {
        m_pane->show();
        m_pane->raise();
        ASSERT_TRUE(WaitUntil([&] { return m_bar->isVisible(); }));
    }
    // Types the text into row's watch cell and presses Enter, as a user does.
    void TypeWatch(int row, const std::string& text) {
        m_grid->GotoCell(0, row);
        m_grid->StartEdit();
        auto* editor = m_grid->findChild<QLineEdit*>("CDataGridEdit");
        ASSERT_NE(editor, nullptr);
        editor->clear();
        QTest::keyClicks(editor, QString::fromStdString(text));
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return !m_grid->IsEditing(); }));
    }
    std::string Value(int row) const { return m_grid->Table().Text(1, row); }
    static std::string CompilerMessage(const std::string& text) {
        CFormulaList code;
        std::string error;
        EXPECT_FALSE(CompileExpression(text, code, error));
        DeleteFormulaItems(code);
        return error;
    }

    QDockWidget* m_pane = nullptr;
    CWatchBar* m_bar = nullptr;
    CWatchGrid* m_grid = nullptr;
};

TEST_F(WatchBarTest, TheGridHasItsColumnsAndRows) {
    EXPECT_EQ(ControlIdOf(m_grid), CWatchBar::kGridId);
    EXPECT_EQ(m_grid->GetNumberRows(), kWatchRows);
    EXPECT_EQ(m_grid->Table().Text(0, -1), "Watch:");
    EXPECT_EQ(m_grid->Table().Text(1, -1), "Value:");
    EXPECT_TRUE(m_grid->Table().Cell(1, 57)->readOnly);
    EXPECT_FALSE(m_grid->Table().Cell(0, 57)->readOnly);
    // The columns share the pane's width by the width rule.
    ShowPane();
    m_bar->resize(640, 200);
    const SWatchColumnWidths widths = WatchColumnWidths(640);
    EXPECT_EQ(m_grid->GetColWidth(0), widths.watch);
    EXPECT_EQ(m_grid->GetColWidth(1), widths.value);
    EXPECT_EQ(m_grid->size(), QSize(640, 200));
}

TEST_F(WatchBarTest, TypedWatchesShowValuesErrorsAndAtMostTwentyElements) {
    ShowPane();
    // The test refreshes by hand: a refresh falling inside a typed edit on a loaded
    // machine would empty the value the test expects kept until the next refresh.
    auto* refresh = m_bar->findChild<QTimer*>();
    ASSERT_NE(refresh, nullptr);
    refresh->stop();
    TypeWatch(0, "(1");
    const std::string message = CompilerMessage("(1");
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(Value(0), message) << "shown as soon as the edit ends";
    TypeWatch(0, "2 * 3");
    EXPECT_EQ(Value(0), "6") << "the next valid text replaces the message";

    TypeWatch(1, "SeqAdd(0, 1, 25)");
    EXPECT_NE(Value(1).find("19"), std::string::npos) << Value(1);
    EXPECT_EQ(Value(1).find("24"), std::string::npos) << "the 25th element is not shown: " << Value(1);
    TypeWatch(2, "noSuchName + 1");
    EXPECT_FALSE(Value(2).empty()) << "the evaluator's error text";

    // An emptied watch keeps its value until the refresh empties it.
    TypeWatch(0, "   ");
    EXPECT_EQ(Value(0), "6");
    m_bar->OnTimer();
    EXPECT_EQ(Value(0), "");
    EXPECT_EQ(m_document.m_watchExpressions[1], "SeqAdd(0, 1, 25)") << "the document carries the texts";

    // The pane with values and an error.
    TypeWatch(0, "(1");
    TypeWatch(3, "\"text\" + \"s\"");
    m_bar->OnTimer();
    EXPECT_EQ(Value(0), message);
    EXPECT_EQ(Value(3), "texts");
    m_bar->resize(700, 180);
    const QImage picture = m_bar->grab().toImage();
    ASSERT_TRUE(picture.save(QString::fromStdString(ScreenshotFolder() + "/watch_pane.png")));
    // The value column's cells are white where no text stands (their right ends, or the
    // pane's edge where the column, sized to its contents, runs past it).
    const QRect valueCell = m_grid->visualRect(m_grid->model()->index(5, 1));
    const int right = std::min(valueCell.right(), m_grid->viewport()->width() - 1);
    const QPoint probe = m_grid->viewport()->mapTo(m_bar, QPoint(right - 3, valueCell.top() + 3));
    EXPECT_EQ(picture.pixelColor(probe), QColor(Qt::white));
}

TEST_F(WatchBarTest, AHiddenPaneEvaluatesNothing) {
    m_document.m_watchExpressions[0] = "1 + 1";
    ASSERT_FALSE(m_bar->isVisible());
    auto* refresh = m_bar->findChild<QTimer*>();
    ASSERT_NE(refresh, nullptr);
    EXPECT_FALSE(refresh->isActive()) << "a hidden pane's timer sleeps";
    m_bar->OnTimer();
    EXPECT_EQ(Value(0), "");
    EXPECT_EQ(m_grid->Table().Text(0, 0), "") << "not even the texts are read";
    ShowPane();
    EXPECT_TRUE(refresh->isActive());
    m_bar->OnTimer();
    EXPECT_EQ(m_grid->Table().Text(0, 0), "1 + 1");
    EXPECT_EQ(Value(0), "2");
    m_pane->hide();
    EXPECT_FALSE(refresh->isActive());
}

TEST_F(WatchBarTest, APausedSequencesPrivateVariableIsWatchedInItsFunction) {
    std::string error;
    ASSERT_EQ(m_document.ExecuteInDebugContext("Var.x = 77", &error), 1) << error;
    CConnection* local = nullptr;
    ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", local));
    ASSERT_TRUE(local->GetSequenceList().AddSequence("S"));
    const auto sequence = local->GetSequenceList().FindSequence("S");
    sequence->SetSource("function S()\n"
                        "  private x = 5\n"
                        "  x = x + 1\n" // line 2
                        "endfunction");
    ShowPane();
    TypeWatch(0, "x");
    EXPECT_EQ(Value(0), "77") << "a fresh edit is evaluated in the document";
    CPauses pauses;
    m_document.AddBreakpoint("S", 2);
    sequence->Start();
    ASSERT_EQ(pauses.Next(), 2);
    m_bar->OnTimer();
    EXPECT_EQ(Value(0), "5");
    sequence->Resume();
    ASSERT_TRUE(WaitUntil([&] { return !sequence->IsRunning(); }));
    m_bar->OnTimer();
    EXPECT_EQ(Value(0), "77") << "evaluated globally again";
    m_document.GetConnectionList().ClearGlobals();
}

TEST_F(WatchBarTest, TheArchiveFormAndTheDocumentKeepTheWatches) {
    ShowPane();
    TypeWatch(0, "1 + 2");
    TypeWatch(2, "Wave");
    // The pane's archive form holds all hundred rows.
    CArchive out;
    m_bar->Serialize(out);
    std::vector<std::string> rows(kWatchRows);
    rows[0] = "1 + 2";
    rows[2] = "Wave";
    CArchive expected;
    WriteWatchList(expected, rows);
    EXPECT_EQ(out.Bytes(), expected.Bytes());

    // Reading three texts leaves rows 3 to 99 empty, in the pane and the document.
    CArchive three;
    WriteWatchList(three, {"a", "b", "c"});
    CArchive in(three.TakeBytes());
    TypeWatch(50, "still here");
    m_bar->Serialize(in);
    EXPECT_EQ(m_grid->Table().Text(0, 0), "a");
    EXPECT_EQ(m_grid->Table().Text(0, 2), "c");
    for (int row = 3; row < kWatchRows; ++row)
        EXPECT_EQ(m_grid->Table().Text(0, row), "") << row;
    ASSERT_EQ(m_document.m_watchExpressions.size(), size_t{kWatchRows});
    EXPECT_EQ(m_document.m_watchExpressions[50], "");

    // Saved, a new document, and opened again: the same watches.
    const QString path = QString::fromStdString(m_dir.Path() + "/watches.ctl");
    ASSERT_TRUE(m_frame->FileSaveAs(path));
    ASSERT_TRUE(m_frame->FileNew());
    m_bar->OnTimer();
    EXPECT_EQ(m_grid->Table().Text(0, 0), "");
    ASSERT_TRUE(m_frame->FileOpen(path));
    m_bar->OnTimer();
    EXPECT_EQ(m_grid->Table().Text(0, 0), "a");
    EXPECT_EQ(m_grid->Table().Text(0, 1), "b");
    EXPECT_EQ(m_grid->Table().Text(0, 2), "c");
    EXPECT_EQ(m_grid->Table().Text(0, 3), "");
}

} // namespace
