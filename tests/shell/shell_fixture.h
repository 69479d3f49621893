#pragma once
// What the window tests share: one QApplication on the offscreen platform, a document,
// the main frame on it, and a way to catch what reaches standard error.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/alert_queue.h"
#include "core/command_line.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "instruments/led_dialog.h"
#include "instruments/gauge_sheet.h"
#include "instruments/io_comp_component.h"
#include "platform/settings_store.h"
#include "shell/control_id.h"
#include "shell/frame_timers.h"
#include "shell/main_frame.h"
#include "tests/document/link_test_support.h"
#include "tests/support/temp_dir.h"

// The process's one application object, made on first use.
inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *application;
}

// Runs the event loop until the condition holds or the bound passes; the condition's
// last answer.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

// Sends what is written to standard error (file descriptor 2) to a file while it lives.
class CStandardErrorCapture {
public:
    CStandardErrorCapture();
    ~CStandardErrorCapture();
    // Everything written so far.
    std::string Text() const;

private:
    CTempDir m_dir;
    int m_saved = -1;
};

// Stand-in view classes for the kinds while it lives; each kind gets its own class back
// after, since the registrations are the process's and later tests meet them.
class CStandInViews {
public:
    using Factory = std::function<CFrameView*(CControlDoc&)>;
    CStandInViews(std::initializer_list<int> kinds, const std::function<Factory(int kind)>& standIn) {
        for (int kind : kinds) m_previous.emplace_back(kind, CMainFrame::RegisterViewClass(kind, standIn(kind)));
    }
    ~CStandInViews() {
        for (auto& [kind, factory] : m_previous) CMainFrame::RegisterViewClass(kind, std::move(factory));
    }
    CStandInViews(const CStandInViews&) = delete;
    CStandInViews& operator=(const CStandInViews&) = delete;

private:
    std::vector<std::pair<int, Factory>> m_previous;
};

// The Command / Alert pane's output and command line in a frame, found by their names.
inline QTextEdit* AlertOutput(const QWidget& frame) {
    return frame.findChild<QWidget*>("CCommandAlertBar")->findChild<QTextEdit*>("output");
}
inline QWidget* AlertCommandLine(const QWidget& frame) {
    return frame.findChild<QWidget*>("CCommandAlertBar")->findChild<QWidget*>("commandLine");
}

// Whether a view's timer of that number runs.
inline bool IsTimerRunning(const QObject& view, int timerId) {
    return FindControl<QTimer>(&view, timerId)->isActive();
}

// Whether the frame's status pane 2 shows "ALERT" lit.
inline bool IsAlertIndicatorLit(const QWidget& frame) {
    return frame.findChild<QLabel*>("pane2")->styleSheet() == StatusIndicatorStyle(true);
}

// The recent files as the File menu lists them, newest first.
inline QStringList RecentFileEntries(const CMainFrame& frame) {
    QStringList files;
    for (int i = 0; i < CMainFrame::kRecentFileCount; ++i) {
        const QAction* entry = frame.Command(CMainFrame::kFileMru1 + i);
        if (!entry->isVisible()) break;
        files << entry->text().section(' ', 1); // after "&1 "
    }
    return files;
}

class ShellTest : public ::testing::Test {
protected:
    ShellTest() { TestApplication(); }

    void SetUp() override {
        // Each test starts with the frame's own layout, whatever an earlier one left.
        for (const char* base : {CMainFrame::kDevelopmentLayout, CMainFrame::kRuntimeLayout})
            for (const char* value : {"State", "Placement"})
                CSettingsStore::User().Write(std::string("\\CurrentUser\\Software\\Kelvara\\Kelvara\\") + base, value,
                                             SSettingValue::Binary({}));
        // And without recent files.
        for (int i = 1; i <= CMainFrame::kRecentFileCount; ++i)
            CSettingsStore::User().Write("\\CurrentUser\\Software\\Kelvara\\Kelvara\\Recent File List",
                                         "File" + std::to_string(i), SSettingValue::Text({}));
        // And in the development layout, wherever an earlier test ended.
        SetRuntimeMode(false);
        // And without the alerts earlier tests left in the process's queue (a document that
        // did not open, a device that did not answer): the pane would show them first.
        DrainAlertQueue();
        ASSERT_TRUE(m_document.OnNewDocument());
        // A connection to another instance that a case adds stays down, as the case expects,
        // whatever listens on this machine's link ports.
        m_refusedLinks.emplace();
        m_frame = std::make_unique<CMainFrame>(m_document, std::string());
        m_frame->resize(1000, 700);
    }

    void TearDown() override {
        m_frame.reset();
        m_document.OnCloseDocument();
        m_refusedLinks.reset();
        // The windows the case closed go only when an event loop deletes them; without one
        // they would linger, hidden, among the next case's top-level windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // And the cases after it that make no frame meet the development layout too.
        SetRuntimeMode(false);
        // The instruments' sheets and dialogs the frame installed outlive it: the cases
        // after it meet none, as a process that made no frame does.
        SetGaugeSheets(nullptr);
        SetLEDDialogs(nullptr);
        SetInstrumentFocusHandler(nullptr);
    }

    // Stops the frame's own timers of these periods, for a test that pumps events while it
    // waits for something those ticks would also take (queued alerts, queued calls). They
    // tick no more even when queued work starts the frame's sleeping timers again.
    void StopFrameTicks(std::initializer_list<int> periods) {
        for (QTimer* timer : m_frame->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            for (const int period : periods)
                if (timer->interval() == period) {
                    timer->stop();
                    QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
                }
    }

    CTempDir m_dir;
    CObjectRegistry m_registry;
    CControlDoc m_document;
    std::optional<link_test::CRefusedLinkPorts> m_refusedLinks;
    std::unique_ptr<CMainFrame> m_frame;
};
