// The workspace commands on sequences, PID loops, logging, import and export sets and
// alarms as a user meets them: the name prompt, the invalid-name message, the delete
// question, what the connection's list becomes, the copy handed to the connection for its
// peer and the view that opens.
#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "alarms/alarm.h"
#include "alarms/alarm_list.h"
#include "alarms/pid_list.h"
#include "core/registry_settings.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/ui/workspace_commands.h"
#include "logging/export_list.h"
#include "logging/import_list.h"
#include "logging/logging_list.h"
#include "sequences/sequence_list.h"
#include "sequences/ui/sequence_grid_view.h"
#include "shell/alert_dlg.h"
#include "shell/frame_view.h"
#include "tests/shell/dialog_driver.h"

namespace {

// A linked instance's connection that keeps what it is given to send instead of sending it.
class CRecordingPeer : public CConnection {
public:
    CRecordingPeer() { SetName("Peer"); }
    int IsConnected() override { return 1; }
    void SendCommand(std::unique_ptr<CBroadcastable> object, int defer) override {
        EXPECT_EQ(defer, 0);
        sent.push_back(std::move(object));
    }
    std::vector<std::unique_ptr<CBroadcastable>> sent;
};

using Names = std::vector<std::string>;
using ViewNames = std::pair<std::string, std::string>;

Names SequenceNames(CBroadcastable& list) {
    Names names;
    dynamic_cast<CSequenceList&>(list).GetNameList(names);
    return names;
}
Names PIDNames(CBroadcastable& list) {
    Names names;
    dynamic_cast<CPIDList&>(list).GetNameList(names);
    return names;
}
Names SetNames(CBroadcastable& list) {
    Names names;
    dynamic_cast<CLoggingList&>(list).GetSetNames(names);
    return names;
}
Names AlarmNames(CBroadcastable& list) {
    auto& alarms = dynamic_cast<CAlarmList&>(list);
    Names names;
    for (size_t i = 0; i < alarms.GetAlarmCount(); ++i) {
        CAlarm alarm;
        alarms.CopyAlarmAt(static_cast<int>(i), alarm);
        names.push_back(alarm.GetName());
    }
    return names;
}

// One kind's commands, texts and list, as the tests use them.
struct SKindCase {
    const char* kind;
    void (*promptNew)(const std::string&);
    void (*duplicate)(const std::string&, const std::string&); // null: the kind has none
    void (*remove)(const std::string&, const std::string&);
    void (*rename)(const std::string&, const std::string&);
    const char* invalid;  // the message's pattern: "%s" is the name
    const char* question; // "%s" is the object's name
    int viewKind;
    CBroadcastable& (*list)(CConnection&);
    Names (*names)(CBroadcastable&);
    void (*add)(CConnection&, const std::string&);
};

std::string WithName(const std::string& pattern, const std::string& name) {
    std::string text = pattern;
    text.replace(text.find("%s"), 2, name);
    return text;
}

const SKindCase kKinds[] = {
    {"sequence", PromptNewSequence, PromptDuplicateSequence, ConfirmDeleteSequence, PromptRenameSequence,
     "The sequence name: '%s'  is invalid.  The name must start with a letter, and only contain letters, numbers, or "
     "the underscore '_'.  Spaces are not allowed.",
     "Are you sure you want to DELETE the %s sequence?", CSequenceGridView::kViewKind,
     [](CConnection& c) -> CBroadcastable& { return c.GetSequenceList(); }, SequenceNames,
     [](CConnection& c, const std::string& name) { ASSERT_TRUE(c.GetSequenceList().AddSequence(name)); }},
    {"PID", PromptNewPID, PromptDuplicatePID, ConfirmDeletePID, PromptRenamePID,
     "The PID loop name: '%s' is invalid.  The PID name must start with a letter and only contain letters, numbers, "
     "or the underscore '_'.  Spaces are not allowed.",
     "Are you sure you want to DELETE the %s PID?", 10,
     [](CConnection& c) -> CBroadcastable& { return c.GetPIDList(); }, PIDNames,
     [](CConnection& c, const std::string& name) { ASSERT_TRUE(c.GetPIDList().AddByName(name)); }},
    {"logging", PromptNewLogging, PromptDuplicateLogging, ConfirmDeleteLogging, PromptRenameLogging,
     "The Logging set name: '%s' is invalid.  The Logging set name must start with a letter and only contain "
     "letters, numbers, or the underscore '_'.  Spaces are not allowed.",
     "Are you sure you want to DELETE the %s Logging Set?", 11,
     [](CConnection& c) -> CBroadcastable& { return c.GetLoggingList(); }, SetNames,
     [](CConnection& c, const std::string& name) { ASSERT_TRUE(c.GetLoggingList().AddSet(name)); }},
    {"import", PromptNewImport, PromptDuplicateImport, ConfirmDeleteImport, PromptRenameImport,
     "The Import set name: '%s' is invalid.  The Import set name must start with a letter and only contain "
     "letters, numbers, or the underscore '_'.  Spaces are not allowed.",
     "Are you sure you want to DELETE the %s Import Set?", 12,
     [](CConnection& c) -> CBroadcastable& { return c.GetImportList(); }, SetNames,
     [](CConnection& c, const std::string& name) { ASSERT_TRUE(c.GetImportList().AddSet(name)); }},
    {"export", PromptNewExport, PromptDuplicateExport, ConfirmDeleteExport, PromptRenameExport,
     "The Export set name: '%s' is invalid.  The Export set name must start with a letter and only contain "
     "letters, numbers, or the underscore '_'.  Spaces are not allowed.",
     "Are you sure you want to DELETE the %s Export Set?", 13,
     [](CConnection& c) -> CBroadcastable& { return c.GetExportList(); }, SetNames,
     [](CConnection& c, const std::string& name) { ASSERT_TRUE(c.GetExportList().AddSet(name)); }},
    {"alarm", PromptNewAlarm, nullptr, ConfirmDeleteAlarm, PromptRenameAlarm,
     "The Alarm name: '%s' is invalid.  The Alarm name must start with a letter and only contain letters, "
     "numbers, or the underscore '_'.  Spaces are not allowed.",
     "Are you sure you want to DELETE the %s Alarm?", 8,
     [](CConnection& c) -> CBroadcastable& { return c.GetAlarmList(); }, AlarmNames,
     [](CConnection& c, const std::string& name) {
         CAlarm alarm;
         alarm.SetName(name);
         ASSERT_TRUE(c.GetAlarmList().AddOrUpdateAlarm(alarm));
     }},
};

// Modal windows expected one after another: each step acts on the next window of its name.
struct SStep {
    QString modal;
    std::function<void(QWidget*)> act;
};

class CModalScript : public std::enable_shared_from_this<CModalScript> {
public:
    explicit CModalScript(std::vector<SStep> steps) : m_steps(std::move(steps)) {}
    static std::shared_ptr<CModalScript> Run(std::vector<SStep> steps) {
        auto script = std::make_shared<CModalScript>(std::move(steps));
        script->Arm();
        return script;
    }
    size_t Done() const { return m_done; }
    // The windows still expected will not come.
    void Stop() {
        if (m_pending) m_pending->Cancel();
    }

private:
    void Arm() {
        if (m_done >= m_steps.size()) return;
        m_pending = WhenModal(m_steps[m_done].modal, [self = shared_from_this()](QWidget* window) {
            const SStep& step = self->m_steps[self->m_done++];
            self->Arm();
            step.act(window);
        });
    }

    std::vector<SStep> m_steps;
    size_t m_done = 0;
    std::shared_ptr<SModalDriver> m_pending;
};

// Types the text into the name prompt and presses OK; the text it held before goes to `held`.
SStep Type(const QString& text, QString* held = nullptr) {
    return {"CNewValueDlg", [text, held](QWidget* prompt) {
                auto* edit = prompt->findChild<QLineEdit*>("value");
                if (held) *held = edit->text();
                edit->setText(text);
                qobject_cast<QDialog*>(prompt)->accept();
            }};
}
SStep Cancel() {
    return {"CNewValueDlg", [](QWidget* prompt) { qobject_cast<QDialog*>(prompt)->reject(); }};
}
// Reads the alert's text and closes it.
SStep Alert(QString* text) {
    return {"CAlertDlg", [text](QWidget* alert) {
                *text = alert->findChild<QLabel*>("text")->text();
                qobject_cast<QDialog*>(alert)->accept();
            }};
}
// Answers the delete question; its text, title and default button are kept.
struct SQuestion {
    QString text, title;
    bool noIsDefault = false;
};
SStep Answer(QMessageBox::StandardButton button, SQuestion* seen) {
    return {"ConfirmDelete", [button, seen](QWidget* window) {
                auto* box = qobject_cast<QMessageBox*>(window);
                seen->text = box->text();
                seen->title = box->windowTitle();
                seen->noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
                box->button(button)->click();
            }};
}

class WorkspaceCommandTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Keyed messages show in the alert dialog (a fresh machine keeps them in the pane).
        SetRegistryNumber(0, "All", "Alert");
        // Plain views for these kinds, to see which view a command opens.
        m_standIns = std::make_unique<CStandInViews>(std::initializer_list<int>{8, 10, 11, 13},
                                                     [](int) -> CStandInViews::Factory {
                                                         return [](CControlDoc&) { return new CFrameView; };
                                                     });
        auto peer = std::make_unique<CRecordingPeer>();
        m_peer = peer.get();
        ASSERT_TRUE(m_document.GetConnectionList().AddConnection(std::move(peer)));
    }

    void TearDown() override {
        // The settings outlive the test: later ones expect keyed messages kept in the pane.
        SetRegistryNumber(1, "All", "Alert");
        SetRegistryNumber(0, "KelvaraNames", "Alert");
        ShellTest::TearDown();
    }

    // Runs the command with the modal windows of the steps; all of them must show.
    static void Drive(const std::function<void()>& command, std::vector<SStep> steps) {
        const size_t expected = steps.size();
        auto script = CModalScript::Run(std::move(steps));
        command();
        script->Stop();
        EXPECT_EQ(script->Done(), expected);
    }

    // The view in the frame's middle area as (first name, second name); empty for the page view.
    ViewNames ShownView() const {
        auto* view = qobject_cast<CFrameView*>(m_frame->ActiveView());
        return view ? ViewNames{view->m_first, view->m_second} : ViewNames{};
    }
    // The view a new object of the kind opens: import sets have none of their own.
    static ViewNames ViewOf(const SKindCase& kind, const std::string& connection, const std::string& object) {
        return kind.viewKind == 12 ? ViewNames{} : ViewNames{connection, object};
    }

    Names PeerNames(const SKindCase& kind) { return kind.names(kind.list(*m_peer)); }
    // The names in each list the peer was given to send.
    std::vector<Names> SentNames(const SKindCase& kind) {
        std::vector<Names> lists;
        for (const auto& object : m_peer->sent) {
            object->SetTreeParent(m_peer); // lists name their objects only under a connection
            lists.push_back(kind.names(*object));
        }
        return lists;
    }

    CRecordingPeer* m_peer = nullptr;
    std::unique_ptr<CStandInViews> m_standIns;
};

TEST_F(WorkspaceCommandTest, NewRefusesInvalidNamesAsksAgainWithTheTextAndOpensTheNewObject) {
    for (const SKindCase& kind : kKinds) {
        SCOPED_TRACE(kind.kind);
        m_frame->ShowPageView(true);
        m_peer->sent.clear();
        QString firstAlert, secondAlert, heldAfterFirst, heldAfterSecond;
        Drive([&] { kind.promptNew("peer"); },
              {Type("1abc"), Alert(&firstAlert), Type("a b", &heldAfterFirst), Alert(&secondAlert),
               Type("  fresh_1 ", &heldAfterSecond)});
        EXPECT_EQ(firstAlert.toStdString(), WithName(kind.invalid, "1abc"));
        EXPECT_EQ(secondAlert.toStdString(), WithName(kind.invalid, "a b"));
        EXPECT_EQ(heldAfterFirst, "1abc");
        EXPECT_EQ(heldAfterSecond, "a b");
        EXPECT_EQ(PeerNames(kind), Names{"fresh_1"});
        EXPECT_EQ(SentNames(kind), std::vector<Names>{{"fresh_1"}});
        EXPECT_EQ(ShownView(), ViewOf(kind, "Peer", "fresh_1"));

        // A taken name, an empty one and Cancel change nothing, send nothing and say nothing.
        m_peer->sent.clear();
        m_frame->ShowPageView(true);
        for (const SStep& step : {Type("FRESH_1"), Type("   "), Cancel()})
            Drive([&] { kind.promptNew("Peer"); }, {step});
        EXPECT_EQ(PeerNames(kind), Names{"fresh_1"});
        EXPECT_TRUE(m_peer->sent.empty());
        EXPECT_EQ(ShownView(), ViewNames{});
    }
}

TEST_F(WorkspaceCommandTest, DuplicateCopiesUnderAFreeNameAndOpensTheCopy) {
    for (const SKindCase& kind : kKinds) {
        if (!kind.duplicate) continue;
        SCOPED_TRACE(kind.kind);
        m_frame->ShowPageView(true);
        kind.add(*m_peer, "source");
        QString alert, held;
        Drive([&] { kind.duplicate("source", "Peer"); }, {Type("1abc"), Alert(&alert), Type("copy", &held)});
        EXPECT_EQ(alert.toStdString(), WithName(kind.invalid, "1abc"));
        EXPECT_EQ(held, "1abc");
        EXPECT_EQ(PeerNames(kind), (Names{"source", "copy"}));
        EXPECT_EQ(SentNames(kind), (std::vector<Names>{{"source", "copy"}}));
        EXPECT_EQ(ShownView(), ViewOf(kind, "Peer", "copy"));

        // A taken new name, a missing source and a missing connection change nothing.
        m_peer->sent.clear();
        Drive([&] { kind.duplicate("source", "Peer"); }, {Type("Copy")});
        Drive([&] { kind.duplicate("missing", "Peer"); }, {Type("other")});
        Drive([&] { kind.duplicate("source", "Nowhere"); }, {Type("other")});
        EXPECT_EQ(PeerNames(kind), (Names{"source", "copy"}));
        EXPECT_TRUE(m_peer->sent.empty());
    }
}

TEST_F(WorkspaceCommandTest, RenameAsksOnceAndOpensNoView) {
    for (const SKindCase& kind : kKinds) {
        SCOPED_TRACE(kind.kind);
        m_frame->ShowPageView(true);
        m_peer->sent.clear();
        kind.add(*m_peer, "first");
        kind.add(*m_peer, "second");
        // An invalid name is reported once and the command ends.
        QString alert;
        Drive([&] { kind.rename("first", "Peer"); }, {Type("1abc"), Alert(&alert)});
        EXPECT_EQ(alert.toStdString(), WithName(kind.invalid, "1abc"));
        // Another object's name is refused; the object's own in other letters is not.
        Drive([&] { kind.rename("first", "Peer"); }, {Type("Second")});
        EXPECT_EQ(PeerNames(kind), (Names{"first", "second"}));
        EXPECT_TRUE(m_peer->sent.empty());

        Drive([&] { kind.rename("first", "Peer"); }, {Type(" renamed ")});
        Drive([&] { kind.rename("second", "Peer"); }, {Type("SECOND")});
        EXPECT_EQ(PeerNames(kind), (Names{"renamed", "SECOND"}));
        EXPECT_EQ(SentNames(kind), (std::vector<Names>{{"renamed", "second"}, {"renamed", "SECOND"}}));
        EXPECT_EQ(ShownView(), ViewNames{});
    }
}

TEST_F(WorkspaceCommandTest, DeleteAsksWithNoAsTheDefaultAndPublishesOnYes) {
    for (const SKindCase& kind : kKinds) {
        SCOPED_TRACE(kind.kind);
        m_frame->ShowPageView(true);
        m_peer->sent.clear();
        kind.add(*m_peer, "doomed");
        kind.add(*m_peer, "kept");
        SQuestion seen;
        Drive([&] { kind.remove("doomed", "Peer"); }, {Answer(QMessageBox::No, &seen)});
        EXPECT_EQ(seen.text.toStdString(), WithName(kind.question, "doomed"));
        EXPECT_EQ(seen.title, "Confirm");
        EXPECT_TRUE(seen.noIsDefault);
        EXPECT_EQ(PeerNames(kind), (Names{"doomed", "kept"}));
        EXPECT_TRUE(m_peer->sent.empty());

        Drive([&] { kind.remove("doomed", "Peer"); }, {Answer(QMessageBox::Yes, &seen)});
        EXPECT_EQ(PeerNames(kind), Names{"kept"});
        EXPECT_EQ(SentNames(kind), std::vector<Names>{{"kept"}});
        EXPECT_EQ(ShownView(), ViewNames{});
        // Deleting what is not there sends nothing.
        Drive([&] { kind.remove("doomed", "Peer"); }, {Answer(QMessageBox::Yes, &seen)});
        EXPECT_EQ(m_peer->sent.size(), 1u);
    }
}

TEST_F(WorkspaceCommandTest, ANewSequenceOnLocalReachesItsListAndItsView) {
    CConnection* local = nullptr;
    ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", local));
    Drive([] { PromptNewSequence("local"); }, {Type("Pump_Start")});
    EXPECT_EQ(SequenceNames(local->GetSequenceList()), Names{"Pump_Start"});
    EXPECT_EQ(ShownView(), (ViewNames{"Local", "Pump_Start"}));
    EXPECT_NE(qobject_cast<CSequenceGridView*>(m_frame->ActiveView()), nullptr);

    // A user who keeps these messages in the alert pane only is asked again without one.
    SetRegistryNumber(1, "KelvaraNames", "Alert");
    Drive([] { PromptNewSequence("Local"); }, {Type("1abc"), Cancel()});
    EXPECT_EQ(SequenceNames(local->GetSequenceList()), Names{"Pump_Start"});
}

} // namespace
