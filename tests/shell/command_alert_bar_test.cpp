// The Command / Alert pane as a user meets it: typing commands and expressions, walking
// the history, the context menu, and the alerts it hands to scripts and logging.
#include <QDockWidget>
#include <QAction>
#include <QTextBlock>
#include <QTextEdit>
#include <thread>

#include "core/alert_queue.h"
#include "core/command_line.h"
#include "document/alert_history.h"
#include "document/connection.h"
#include "expr/compiler.h"
#include "expr/formula_list.h"
#include "expr/value.h"
#include "logging/logging_list.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "shell/command_alert_bar.h"
#include "tests/shell/shell_fixture.h"

namespace {

// The answers pin which characters end a word. In the 13-character text the space at 6, the comma
// at 9 and the plus at 11 answer 1 to code 2, but the dash at 2 answers 0. Code 1 steps from 0 to
// 7, 10, 12 and finally 13, the text's length, so a last word with nothing after it is covered
// too.
TEST(AlertWordBreak, WordsAreLettersDigitsDashesAndDots) {
    const QString text = "E1-2.5 at,x+y";
    // (position, code, answer)
    const int cases[][3] = {{0, 2, 0},  {6, 2, 1},  {9, 2, 1},  {11, 2, 1}, {2, 2, 0},  {0, 1, 7},
                            {7, 1, 10}, {10, 1, 12}, {12, 1, 13}, {5, 6, 0},  {8, 6, 6},  {11, 6, 9},
                            {3, 0, 1},  {3, 9, 9}};
    for (const auto& c : cases) EXPECT_EQ(AlertWordBreak(text, c[0], c[1]), c[2]) << c[0] << " code " << c[1];
}

// The widget pointers are looked up in the frame that ShellTest makes, so they are good only
// between SetUp and TearDown.
class CommandAlertTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        m_bar = m_frame->findChild<CCommandAlertBar*>();
        m_output = AlertOutput(*m_frame);
        m_commandLine = m_bar->findChild<CSequenceEditCtrl*>("commandLine");
        m_frame->show();
        // The first test on this fixture reads the pane by line index from 0, so history is
        // emptied and one status tick is run before the test body starts.
        ClearAlertHistory();
        m_frame->Tick(CMainFrame::kStatusTimer);
    }
    void TearDown() override {
        // The observer is static to the class and the tests' lambdas capture a local vector by
        // reference, so it must not stay installed after the test.
        CLoggingList::SetLogObserver({});
        // The runtime part of the alerts test leaves this mode on, which would keep later tests'
        // alerts out of the pane.
        SetRuntimeMode(false);
        ShellTest::TearDown();
    }

    // Goes through real key events, so the line's own handling of Return runs the command and
    // empties the line.
    void Type(const QString& command) {
        QTest::keyClicks(m_commandLine, command);
        QTest::keyClick(m_commandLine, Qt::Key_Return);
    }
    // Takes the first line that matches in full and the colour of its first run of text. With no
    // match it returns an invalid colour, which equals no valid one, not even black, so a missing
    // line fails the comparison.
    QColor LineColor(const QString& text) {
        for (QTextBlock block = m_output->document()->begin(); block.isValid(); block = block.next())
            if (block.text() == text) return block.begin().fragment().charFormat().foreground().color();
        return {};
    }
    QStringList Lines() { return m_output->toPlainText().split('\n'); }
    // Compiles and then evaluates against the test's document, so alert names can be read as a
    // script reads them. A failed evaluation comes back prefixed with "error: " and so is not
    // mistaken for a value.
    std::string Evaluate(const std::string& expression) {
        CFormulaList code;
        CValue value;
        std::string error;
        EXPECT_TRUE(CompileExpression(expression, code, error)) << error;
        const bool ok = m_document.EvaluateWatchExpression(&code, value, &error);
        // The compiled items are released here on success and on failure alike, before either
        // return value is built.
        DeleteFormulaItems(code);
        return ok ? value.FormatDisplay(-1, 100) : "error: " + error;
    }
    // The source can be set only once the sequence is in the list. A failed ASSERT here leaves
    // just this helper, not the test that called it.
    void AddLocalSequence(const std::string& name, const std::string& source) {
        CConnection* local = nullptr;
        ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", local));
        ASSERT_TRUE(local->GetSequenceList().AddSequence(name));
        local->GetSequenceList().FindSequence(name)->SetSource(source);
    }

    CCommandAlertBar* m_bar = nullptr;
    QTextEdit* m_output = nullptr;
    CSequenceEditCtrl* m_commandLine = nullptr;
};

TEST_F(CommandAlertTest, ExpressionsShowTheirValuesInTheirColoursAndErrorsAsText) {
    Type("?1 + 2");
    Type("  ?\"ab\" + \"c\"  ");
    Type("x = ");
    EXPECT_EQ(LineColor("?1 + 2"), QColor(0, 0, 255)) << "the echo";
    EXPECT_EQ(LineColor("3"), QColor(0, 0, 0));
    EXPECT_EQ(LineColor("?\"ab\" + \"c\""), QColor(0, 0, 255)) << "trimmed at both ends";
    EXPECT_EQ(LineColor("abc"), QColor(0, 128, 0));
    const QStringList lines = Lines();
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[4], "x =");
    EXPECT_FALSE(lines[5].isEmpty()) << "the error text follows the statement";
    EXPECT_EQ(LineColor(lines[5]), QColor(0, 0, 0));
    // The failed statement is in the history: Up brings it back.
    EXPECT_TRUE(m_commandLine->text().isEmpty());
    QTest::keyClick(m_commandLine, Qt::Key_Up);
    EXPECT_EQ(m_commandLine->text(), "x =");
}

TEST_F(CommandAlertTest, TheHistoryKeepsTheNewestHundredCommands) {
    for (int i = 1; i <= 120; ++i) {
        // Sets the text and runs it directly, which spares the keystrokes of 120 commands.
        m_commandLine->setText(QString("?%1").arg(i));
        m_bar->RunCommand();
    }
    // Of commands 1 to 120 the last hundred, 21 to 120, remain. The 150 presses go past that on
    // purpose: the extra ones must stop at the oldest instead of wrapping round.
    for (int i = 0; i < 150; ++i) QTest::keyClick(m_commandLine, Qt::Key_Up);
    EXPECT_EQ(m_commandLine->text(), "?21") << "the 100th newest";
    // From 21, 99 steps reach 120; the next one leaves the history and a further one changes
    // nothing.
    for (int i = 0; i < 99; ++i) QTest::keyClick(m_commandLine, Qt::Key_Down);
    EXPECT_EQ(m_commandLine->text(), "?120");
    QTest::keyClick(m_commandLine, Qt::Key_Down);
    EXPECT_EQ(m_commandLine->text(), "") << "Down from the newest empties the line";
    QTest::keyClick(m_commandLine, Qt::Key_Down);
    EXPECT_EQ(m_commandLine->text(), "");
}

TEST_F(CommandAlertTest, ClearWindowLeavesOneBlankAndTheOutputKeepsItsNewestCharacters) {
    m_bar->AppendText("one line", 0);
    m_bar->findChild<QAction*>("clear")->trigger();
    EXPECT_EQ(m_output->toPlainText(), " ");
    const std::string line(99, 'x');
    // Counting from 1000 keeps each line at 4 + 99 = 103 characters and makes the first and last
    // easy to tell apart: 1000 must be cut away, 1149 must survive whole.
    for (int i = 0; i < 150; ++i) m_bar->AppendText(std::to_string(1000 + i) + line, 0);
    const QString text = m_output->toPlainText();
    EXPECT_EQ(text.size(), CCommandAlertBar::kMaxOutput + 1);
    EXPECT_FALSE(text.contains("1000x"));
    EXPECT_TRUE(text.endsWith("1149" + QString::fromStdString(line)));
}

TEST_F(CommandAlertTest, AlertsAreKeptForScriptsAndLoggingAndShownAsPlainText) {
    std::vector<std::string> logged;
    CLoggingList::SetLogObserver([&](const std::string& name, const CValue& value) {
        if (name == "Alert") logged.push_back(const_cast<CValue&>(value).GetString());
    });
    // The alerts are posted off the main thread; joining before the tick ensures that both are
    // queued, in order, when the pane takes them.
    std::thread worker([] {
        PostAlertText("E1 <b>not bold</b> &amp;", 0, 1);
        PostAlertText("E2 second", 0, 1);
    });
    worker.join();
    m_frame->Tick(CMainFrame::kStatusTimer);
    EXPECT_TRUE(Lines().contains("E1 <b>not bold</b> &amp;")) << "shown as typed, never as markup";
    EXPECT_EQ(logged, (std::vector<std::string>{"E1 <b>not bold</b> &amp;", "E2 second"}));
    // Index 0 is the newest alert, so the first one posted is at 1.
    EXPECT_EQ(Evaluate("Alert[0]"), "E2 second");
    EXPECT_EQ(Evaluate("strAlert[1]"), "E1 <b>not bold</b> &amp;");

    // The runtime layout lists nothing, but scripts still read the alerts.
    SetRuntimeMode(true);
    const QString before = m_output->toPlainText();
    PostAlertText("E3 in runtime", 0, 1);
    m_frame->Tick(CMainFrame::kStatusTimer);
    EXPECT_EQ(m_output->toPlainText(), before);
    EXPECT_EQ(Evaluate("Alert[0]"), "E3 in runtime");
}

TEST_F(CommandAlertTest, AnOnAlertThatAnswersOneSuppressesEveryAlert) {
    AddLocalSequence("OnAlert", "return 1");
    std::vector<std::string> logged;
    // Records the name of anything logged, so an alert logged under another name would fail the
    // test too.
    CLoggingList::SetLogObserver([&](const std::string& name, const CValue&) { logged.push_back(name); });
    PostAlertText("E9 suppressed", 0, 1);
    m_frame->Tick(CMainFrame::kStatusTimer);
    EXPECT_FALSE(m_output->toPlainText().contains("E9"));
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(Evaluate("Alert"), "");
    EXPECT_FALSE(IsAlertIndicatorLit(*m_frame));
}

// One session of the program (object registry, document, frame) made in a test: the pane's
// "OnAlert" input outlives each, and a later registry may take an earlier one's memory.
class CAlertSession : public CommandAlertTest {
public:
    // SetUp can be called here because the base fixture is already built; the destructor likewise
    // runs TearDown while the base members still exist.
    CAlertSession() { SetUp(); }
    ~CAlertSession() override { TearDown(); }
    // The test framework leaves this pure virtual, so it needs a body before the class can be
    // created as a plain object.
    void TestBody() override {}
    // Posts the alerts to an "OnAlert" that drops the one named; what the pane shows then.
    QString ShowAlerts(const std::vector<std::string>& alerts, const std::string& dropped) {
        // The dropped text goes between the quotes as it is, so it must not contain a double quote
        // itself.
        AddLocalSequence("OnAlert", "if (strAlert == \"" + dropped + "\")\n  return 1\nendif\nreturn 0");
        for (const std::string& alert : alerts) PostAlertText(alert, 0, 1);
        m_frame->Tick(CMainFrame::kStatusTimer);
        return m_output->toPlainText();
    }
};

TEST(CommandAlertSessions, OnAlertReadsTheTextInEverySessionOfTheProcess) {
    // Each session is torn down at the end of its pass, before the next is built, so the second
    // and third run after an earlier registry has gone.
    for (int session = 0; session < 3; ++session) {
        SCOPED_TRACE(session);
        CAlertSession running;
        const QString shown = running.ShowAlerts({"E5 dropped", "E6 kept"}, "E5 dropped");
        EXPECT_FALSE(shown.contains("E5"));
        EXPECT_TRUE(shown.contains("E6 kept"));
    }
}

TEST_F(CommandAlertTest, F2PutsTheFocusOnTheCommandLine) {
    m_frame->activateWindow();
    // A widget gets keyboard focus only in an active window, so without this wait the last check
    // could fail for an unrelated reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    m_frame->Pane(CMainFrame::kCommandAlertPane)->hide();
    QTest::keyClick(m_frame.get(), Qt::Key_F2);
    EXPECT_FALSE(m_frame->Pane(CMainFrame::kCommandAlertPane)->isHidden());
    EXPECT_TRUE(WaitUntil([&] { return m_commandLine->hasFocus(); }));
}

} // namespace
