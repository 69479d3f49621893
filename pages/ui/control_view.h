#pragma once
#include <QAbstractScrollArea>
#include <QImage>
#include <QSize>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "pages/gdi_types.h"
#include "pages/ui/component_tracker.h"

class CControlDoc;
class CControlViewCommands;
class CControlViewInput;
class CControlViewPainter;
class CSectionLock;
class QTimer;
class QAction;
class QCursor;
class QMenu;

// The page view: the main frame's middle area while no other view is shown. Every screen
// paint composes the shown pages into a square memory surface on the GUI thread (the page
// background, the components, "OnPostDraw", the selection frame and the rubber band) and
// reaches the screen in one copy of the repainted rectangle. In the deferred drawing mode
// the backgrounds are drawn by the document's page idle worker into a surface of their
// own and handed to the paint under the page paint lock. A refresh thread repaints the
// view at the shown pages' refresh interval. Mouse and keyboard input becomes page
// events and goes on to the components or, in development mode, to the editing gestures
// (control_view_input.cpp). GUI thread only, but for the statics named otherwise.
// The view owns three parts and forwards to them: its painting (CControlViewPainter: the
// surfaces, the refresh thread, repaint requests, drawing the page), its input routing
// (CControlViewInput: mouse, keys, focus, the editing gestures and the routes to the
// components) and its commands (CControlViewCommands: the edit, arrange and clipboard
// commands and the context menus).
class CControlView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Display modes: 1 runs the pages, 2 edits them (the Ctrl key's meaning swapped for
    // the mouse).
    static constexpr int kRunMode = 1, kEditMode = 2;
    // The "Edit Mode" command and the view's timers.
    static constexpr int kEditModeCommand = 33381;
    static constexpr int kAutoSaveTimer = 126;

    explicit CControlView(CControlDoc& document, QWidget* parent = nullptr);
    ~CControlView() override;

    int GetMode() const { return m_mode; }
    CControlDoc& Document() const { return m_document; }
    // In development mode and with a main frame, the view mode becomes 1 or 2.
    void SetMode(int mode);
    // The "Edit Mode" command: switches between the modes, with the same conditions.
    void ToggleEditMode();

    // --- Redraws (GUI thread) ----------------------------------------------------------
    // In the deferred drawing mode the background is drawn again on the page idle worker;
    // otherwise the whole view is repainted. Nothing while updates are delayed.
    void RequestRedraw();
    // The same with the full background pass, replacing a pending or running ordinary one.
    void RequestFullRedraw();
    // A page refresh: the rectangle of the view is composed again and only the pixels
    // that changed are repainted, nothing when none did. The refresh thread's repaints and
    // the deferred background draws come here.
    void RepaintChanged(const QRect& rect);
    // The selection frame follows the document's selection; the view is repainted.
    void UpdatePageExtent();
    // Other pages are shown: the refresh interval becomes theirs, and the view redraws
    // and takes the focus.
    void PagesShown(uint32_t refreshInterval);
    void HideScrollBars();

    // --- Timer 126, the automatic save ------------------------------------------------
    // Every `ms` milliseconds, or stopped for 0.
    void SetAutoPersistPeriod(int ms);
    // Runs the work of one of the view's timers now, as its expiry does.
    void Tick(int timerId);

    // --- The refresh thread ------------------------------------------------------------
    // What one cycle of the refresh thread did.
    enum class ERefresh { Nothing, FirstCycle, Background, Foreground };
    // One cycle (any thread): called by the refresh thread, and by tests with an injected
    // clock. `lastBackground` is the thread's own last background time.
    ERefresh RefreshCycle(double& lastBackground);
    // How long the refresh thread sleeps between cycles, in milliseconds; kInfinite while
    // the shown pages refresh at no interval (showing pages wakes it).
    uint32_t RefreshSleep() const;
    uint32_t RefreshInterval() const;
    // The number of cycles the refresh thread has run.
    uint64_t RefreshCycleCount() const;

    // --- Drawing -------------------------------------------------------------------------
    // The paint pipeline for the rectangle of the view; false when the paint throttle
    // dropped it (the surface keeps the pixels of the last paint).
    bool DrawPage(const QRect& clip);
    // The composition surface as the last paint left it (null before the first paint).
    const QImage& CompositionSurface() const;
    // The side of the square memory surfaces; 0 before the first paint.
    int SurfaceSide() const;
    // The number of paints that were composed (not dropped by the throttle).
    uint64_t ComposedPaintCount() const;
    bool IsDrawing() const;
    const CComponentTracker& Tracker() const;

    // The deferred background draws, queued on the document's page idle worker with the
    // view as argument (idle worker thread).
    static void DrawBackground(uintptr_t view, const std::atomic<int32_t>* cancel);
    static void DrawFullBackground(uintptr_t view, const std::atomic<int32_t>* cancel);

    // The process-wide lock around the composed background surface (any thread).
    static CSectionLock& PaintLock();

    // --- Editing state (control_view_input.cpp) -----------------------------------------
    int PendingComponentType() const;
    void SetPendingComponentType(int type);
    bool IsMovementLocked() const;
    void SetMovementLock(bool locked);
    bool IsRubberBandActive() const;
    // The rubber band's anchor (left, top) and moving corner (right, bottom).
    const CRect& RubberBand() const;
    // Where the last context menu was asked for, in screen coordinates.
    QPoint ContextPoint() const;
    // The page view or popup window that last received a left-button press, or null.
    static QWidget* LastLeftButtonWindow();
    // A page view or popup window notes a left-button press (GUI thread).
    static void SetLastLeftButtonWindow(QWidget* window);
    // While one lives, a component's own menu runs over the view: the focus the window
    // loses meanwhile (the menu's window takes it and gives it back) stays with the
    // focused component, for which the menu's command is meant.
    class CComponentMenuScope {
    public:
        CComponentMenuScope();
        ~CComponentMenuScope();
        CComponentMenuScope(const CComponentMenuScope&) = delete;
        CComponentMenuScope& operator=(const CComponentMenuScope&) = delete;
    };
    // The image of an application cursor that components ask for by id (OnSetCursor): the
    // language pack's where it has one, else the one the windows libraries registered as
    // they loaded; an id without either shows the arrow.
    using CursorMaker = std::function<QCursor()>;
    static void RegisterAppCursor(int32_t id, CursorMaker make);
    static QCursor AppCursor(int32_t id);

    // --- Editing commands (control_view_commands.cpp) ----------------------------------
    // The clipboard format of copied components.
    static constexpr const char* kClipboardFormat = "Kelvara Components";
    // The command of that id (the action's object name is the id), or null. Each has its
    // menu text and keys; the keys work while the view has the focus.
    QAction* Command(int id) const;
    // Runs a command as its menu entry does: the view's commands, the user components
    // (50000 to 51000) and the components' own menu commands (3000 to 3999). Those of the
    // development layout do nothing outside it; a failure shows its message box.
    void RunCommand(int id);
    // Brings every command's enabled state, check mark and text up to date, as before a
    // menu opens or a key runs one.
    void UpdateCommandStates();
    // The context menus, built afresh: over the selection, and over the page elsewhere
    // (with the document's user components). Their entries are the view's commands.
    std::unique_ptr<QMenu> MakeComponentMenu();
    std::unique_ptr<QMenu> MakePageMenu();

signals:
    // The view's editing commands that keys run: "Do Action" (Space) and "Properties..."
    // (Enter, development mode).
    void CommandRequested(int id);

public:
    static constexpr int kDoActionCommand = 32889, kPropertiesCommand = 32774;

    // --- Test seams (GUI thread, before the behaviour under test) -----------------------
    // The clock of the paint throttle and the refresh thread, in seconds (empty: the
    // program clock), and the display size that sizes the surfaces (empty: the screen's).
    using ClockFunction = double (*)();
    static void SetClockForTesting(ClockFunction clock);
    static void SetScreenSizeForTesting(QSize size);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusOutEvent(QFocusEvent* event) override;
    // A metafile picture or a bitmap dragged over the view is taken as a copy; dropped, it
    // becomes a symbol on the first shown page.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    // What the view shares with its refresh thread and the page idle worker.
    struct SShared;

private:
    void OnAutoSaveTimer();
    void OnPageViewRequest(int request, int32_t left, int32_t top, int32_t right, int32_t bottom);

    CControlDoc& m_document;
    int m_mode = kRunMode;
    QTimer* m_autoPersist = nullptr;

    // The painter draws the input's selection frame and rubber band; the commands act on
    // its editing state. Destroyed in the reverse order.
    std::unique_ptr<CControlViewInput> m_input;
    std::unique_ptr<CControlViewPainter> m_painter;
    std::unique_ptr<CControlViewCommands> m_commands;
};
