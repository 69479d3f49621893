// The windows side of sequences: the main frame's sequence view (view kind 6) and summary
// view (kind 15), the sequence popup and the separate editor windows, installed for the runtime when the windows library loads.
#include <QCoreApplication>
#include <QThread>

#include "core/main_thread_calls.h"
#include "sequences/sequence_windows.h"
#include "sequences/ui/editor_frame.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "sequences/ui/sequence_grid_view.h"
#include "sequences/ui/sequence_menu.h"
#include "sequences/ui/sequence_summary_view.h"
#include "shell/frame_services.h"

namespace {

// False as well while no application object exists, so during start-up or late shutdown
// CloseEditor takes its queued branch instead of touching windows directly.
bool OnGuiThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Looks the frame up when it runs, not when the close was asked for: a queued close holds just the
// key, and a window that has gone by then is simply not found.
void CloseFrame(uint64_t key) {
    if (CEditorFrame* frame = CEditorFrame::Find(key)) frame->close();
}

class CSequenceWindowsUi : public CSequenceWindows {
public:
    bool RaiseEditor(uint64_t key) override {
        CEditorFrame* frame = CEditorFrame::Find(key);
        if (!frame) return false;
        // Raising does not restore a minimized window, so that comes first.
        if (frame->isMinimized()) frame->showNormal();
        frame->show();
        frame->raise();
        frame->activateWindow();
        if (CSequenceEditCtrl* editor = frame->View()->Editor()) editor->setFocus();
        return true;
    }

    void OpenEditor(uint64_t key, const std::string& connection, const std::string& sequence) override {
        // One window per key: an existing one is brought forward, and the connection and sequence
        // passed here are not applied to it.
        if (RaiseEditor(key)) return;
        auto* frame = new CEditorFrame(key);
        frame->show();
        CSequenceGridView* view = frame->View();
        // The editor must exist before Editor() is dereferenced below, and both names must be in
        // place before LoadSequence, which takes no arguments.
        view->CreateEditor();
        view->m_strConnectionName = connection;
        view->m_strSequenceName = sequence;
        view->Editor()->m_pEditorFrame = frame;
        view->LoadSequence();
        frame->OnTitleTimer();
        // Over the main frame's view area.
        if (IFrameServices* main = IFrameServices::Get())
            if (QWidget* area = main->ActiveView())
                frame->setGeometry(QRect(area->mapToGlobal(QPoint(0, 0)), area->size()));
    }

    // Does nothing when no window has this key.
    void ApplyEditor(uint64_t key) override {
        if (CEditorFrame* frame = CEditorFrame::Find(key)) frame->View()->ApplyPendingChanges();
    }

    void CloseEditor(uint64_t key) override {
        // On the GUI thread the close is requested before this returns; from another thread it is
        // just queued, so the window may still be open afterwards.
        if (OnGuiThread()) CloseFrame(key);
        else QueueMainThreadCall([key] { CloseFrame(key); });
    }

    void ShowSequenceView(const std::string& connection, const std::string& sequence) override {
        if (IFrameServices* frame = IFrameServices::Get()) frame->SwitchView(CSequenceGridView::kViewKind, connection, sequence);
    }

    void ShowSummaryView(const std::string& connection) override {
        if (IFrameServices* frame = IFrameServices::Get())
            frame->SwitchView(CSequenceSummaryView::kViewKind, connection, "Sequence");
    }

    void ShowMenu(void* window, int x, int y, const std::string& connection, const std::string& sequence,
                  bool running) override {
        // The cast is unchecked, so the caller must pass a pointer that was a QWidget* when it
        // became void*.
        ShowSequenceMenu(static_cast<QWidget*>(window), QPoint(x, y), connection, sequence, running);
    }
};

// Installed once and kept for the life of the process: sequences may go after every
// window has.
const bool g_installed = [] {
    static auto* windows = new CSequenceWindowsUi;
    SetSequenceWindows(windows);
    IFrameServices::RegisterViewClass(CSequenceGridView::kViewKind, [](CControlDoc&) { return new CSequenceGridView; });
    return true;
}();

} // namespace
