#pragma once
// A page shown in a window of its own, modal or modeless, beside the page view. The window
// sizes itself to the page's components (plus 30 pixels) and centres itself on the screen
// unless a rectangle is asked for, draws the page in two passes like the page view (the
// background every 500 ms on the document's second idle worker, the foreground at each
// paint; a window larger than its components shows the page colour around them) and
// offers mouse and keyboard input to its page. Its close box only asks the main
// frame to close the page's popup (ignored with the no-close flag); the page closes it.
//
// Threads: input, paint and Close on the GUI thread; the background draw on the idle
// worker. The drawing lock makes Close wait for a running background draw; the surface
// lock keeps the surfaces while the worker draws into them; the composed-background lock
// guards the surface the worker's copy writes and the paint's copy reads. A queued draw
// finds its window through a registry by id, so a draw queued for a window that is gone
// finds nothing.
#include <QDialog>
#include <QImage>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "pages/page_popup.h"

class CPage;
class QTimer;

class CPopupPageWnd : public QDialog, public CPagePopup {
    Q_OBJECT

public:
    explicit CPopupPageWnd(CPage& page);
    ~CPopupPageWnd() override;

    bool IsOpen() const override { return m_open; }
    void Open(bool modal, const CRect& requested, bool noClose) override;
    void MoveTo(const CRect& rect) override;
    void Close() override;
    void Invalidate(const CRect& rect) override;
    void PageGoing() override;
    void Dispose() override;

    // Sets the closing flag, withdraws queued background draws and waits for a running one.
    void StopDrawing();
    // Timer 137: queues the background draw on the document's second idle worker, unless
    // the window is closing.
    void QueueBackgroundDraw();
    // Whether a paint has made the drawing surfaces since the window opened.
    bool HasSurfaces() const { return !m_surfacesNeeded; }
    // The background draws that ran to their end.
    int BackgroundDrawCount() const { return m_backgroundDraws.load(); }

    // The worker's routine; the argument is the window's id.
    static void DrawPopupBackground(uintptr_t id, const std::atomic<int32_t>* cancel);

protected:
    // Key and mouse messages are offered to the page's filter first; one it takes goes no
    // further.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // Size, place, caption and timer, as the window opens.
    void InitialisePopup();
    // The surfaces go, the timer stops and the window hides.
    void DestroyPopup();
    // The worker's cancel flag is handed to the components as it stands when they start.
    void DrawBackground(const std::atomic<int32_t>* cancel);
    void AskToClose();

    CPage& m_page;
    const uintptr_t m_id;
    CRect m_requested{0, 0, -1, 0};
    bool m_noClose = false;
    bool m_open = false;
    bool m_inModalRun = false;
    std::atomic<bool> m_pageGone{false}; // the page is being destroyed: input no longer reaches it
    std::atomic<int32_t> m_closing{0};
    std::mutex m_drawingLock;  // held by a background draw for its whole run
    std::mutex m_surfaceLock;  // held while the surfaces are drawn into or deleted
    std::mutex m_composedLock; // guards m_composedBackground between the two copies
    QImage m_composition, m_background, m_composedBackground;
    int m_surfaceWidth = 0, m_surfaceHeight = 0;
    bool m_surfacesNeeded = true;
    bool m_painting = false;
    QTimer* m_refresh = nullptr;
    std::atomic<int> m_backgroundDraws{0};
};
