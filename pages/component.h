#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/doc_exposer.h"
#include "core/section_lock.h"
#include "pages/gdi_types.h"
#include "pages/window_message.h"
#include "scripting/user_thread.h"
#include "scripting/variable_list.h"
#include "sequences/sequence.h"

class CArchive;
class CDC;
class CChannelSpecifier;
class CComponent;
class CValue;

// What the analysis tools work on, as the focused graph answers it: the range between its
// two markers (program time on a date-and-time X axis; 0 and 0 for no range), the Y and X
// expressions of the chosen trace (X empty for point numbers, "Time" against time), and
// the component that answered, held so that it outlives a deletion while a tool runs.
struct SAnalysisSelection {
    double from = 0;
    double to = 0;
    std::string yExpression;
    std::string xExpression;
    std::shared_ptr<CComponent> graph;
};

// The state of a menu item or command that a component is asked for: its id in, whether
// it is enabled and, when `text` is set, the item's new text out.
struct SCommandState {
    uint32_t id = 0;
    bool enabled = false;
    std::string text;
};

// The base of every screen component on a page: its rectangle, visibility, speed key and
// move lock; eight event texts, each run by a sequence of its own; local variables and the
// properties scripts create on it; the message names it listens to and its local threads;
// the mouse, keyboard, focus and hit-test behaviour the page fans out to its components;
// the members scripts reach by name; and the component's part of the document archive. A
// plain component draws nothing.
//
// Threads: the page calls the mouse, keyboard, cursor, focus and editing operations on the
// GUI thread (the pressed state and the last mouse position are that thread's alone); the
// drawing operations on the thread that draws the page, under the page's lock; OnMessage on
// the thread that sent the message. Scripts on any thread read and write the members and
// run the script functions. Event code runs on the thread of the handler that fires it,
// through that event's own sequence. The component lock guards the rebuild mark and the
// title (subclasses guard their caches with it); the listener set has a lock of its own;
// the focus flag is atomic. The draw lock (see GetDrawLock) keeps member writes apart from
// draws, and comes before every lock of the component's own. No lock of the component is
// held while script code runs.
class CComponent : public CDocumentObject, public std::enable_shared_from_this<CComponent> {
    KV_DECLARE_SERIAL(CComponent)

public:
    // The event texts, in the order the component keeps them.
    enum EEvent {
        kOnLButtonUp,
        kOnPaint,
        kOnMessage,
        kOnLoad,
        kOnLButtonDblClk,
        kOnContextMenu,
        kOnLButtonDown,
        kOnMouseMove,
        kEventCount
    };

    // The application's pointing-hand cursor.
    static constexpr int32_t kHandCursor = 28152;

    // Registers the script members, declares "Loc" among the event variables and keeps
    // the status of the event sequences that run most often from being published.
    CComponent();
    // Stops and deletes the local threads first (see DeleteLocalThreads), then the rest.
    ~CComponent() override;

    // The component record, version 10; reads versions 1 to 10, each field from the
    // version that holds it. While reading, InitProperties runs once, after the local
    // variables and before the macros. The object name follows the stored name.
    void Serialize(CArchive& ar) override;

    // --- Names --------------------------------------------------------------------------

    // The object name and the name the record stores, kept equal.
    void SetName(const std::string& name) override;
    // Read or call: the local variables; the six component functions ("CreateProperty",
    // "CreateStringProperty", "AddListener", "StartLocalThread", "StopLocalThread",
    // "GetLocalThreadStatus"); a script function defined on the component (run with the
    // component as its owner); the registered members.
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    // Assignment: the local variables, then the registered members.
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    // The local variable of that name takes the text; else the registered member.
    int SetMemberText(const std::string& name, const std::string& text) override;
    // The registered member's text, read under the draw lock as it is written.
    int GetMemberText(const std::string& name, std::string& text) override;
    // The registered member's number, written and read under the draw lock.
    int SetMemberNumber(const std::string& name, double number) override;
    int GetMemberNumber(const std::string& name, double& number) override;
    // A name in code that runs on the component (event code, its script functions, local
    // threads): the registered members, the local variables, GetMember, then (unless one of
    // them left an error text) the document's global names.
    int GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    // An assignment in such code: the registered members, the local variables, the
    // declarations "declarelocal" (number) and "stringdeclarelocal" (text) of the local
    // variable named by the next segment, "Local.<name>", then the document's system
    // variables.
    int SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;

    // Completion lists: under the component's own name (exactly) its local variables, and
    // the six component functions and its script functions; then the registered members.
    void GetVariableNames(const std::string& prefix, std::vector<std::string>& list) override;
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;
    // Help for the six component functions only.
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;
    // Whether the name is one of the functions every component answers itself
    // ("CreateProperty", "StartLocalThread", ...), whatever the case.
    static bool IsOwnFunction(const std::string& name);
    // The properties bar's rows: the script-created properties, then the registered members.
    int GetAllMembers(std::vector<std::string>& names, std::vector<std::unique_ptr<CValue>>& values,
                      std::array<std::vector<std::string>, 5>& propertyTexts) override;
    // The component's own name first (in the object name and the stored name), then the
    // registered member texts.
    void ReplaceName(const std::string& find, const std::string& replacement, int matchCase) override;
    // Remembers the name as the title, then defines the function.
    void DefineFunction(const std::string& name, const std::string& script, int32_t firstLine) override;
    // The name last given to DefineFunction.
    std::string GetTitle() override;

    // A member was written: marks the component for rebuild.
    void OnMemberChanged() override;

    // --- Events ---------------------------------------------------------------------------

    // Runs the OnPaint code (when there is any) before the component draws.
    virtual void FireOnPaint(CDC& dc);
    // Draws the component in one of the page's passes (both flags 0: the foreground; the
    // background flag: the background drawn apart; the full-background flag: all of the
    // background). `cancel`, when given, becomes non-zero when a long draw should stop.
    // A plain component draws nothing.
    virtual void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel);
    // Whether Draw may draw anything in a background pass: the background surface is
    // cleared only where such components drew. True unless the class's Draw is known to
    // draw in the foreground only; a class that overrides Draw answers again.
    virtual bool DrawsOnBackground() const { return true; }
    // While pressed, visible and with button-up code: a sunken edge around the rectangle
    // grown by 2 pixels, showing that the click will count.
    virtual void DrawClickFrame(CDC& dc);
    // True when any event text is set or a script function is defined on the component.
    virtual bool HasEventCode();
    // A script message: runs OnMessage, with "strMessage", "Param1" and "Param2", when the
    // component listens to the name (letters of any case).
    virtual void OnMessage(const std::string& message, CValue& parameter1, CValue& parameter2);
    // Runs the OnLoad code; the page runs it when the component joins it or was read.
    void RunLoadEvent();
    // Runs the function sequence's body as the named function with the arguments; failures
    // are posted as alerts ("... - Unable to perform component event" when no run could
    // be prepared, "... - Uncaught error in component event" when the run failed).
    virtual void RunEvent(CChannelSpecifier* arguments, const std::string& name);
    // Runs an event text through its sequence with the component as the scope (nothing
    // for an empty text); a failure is posted as an alert and changes nothing else.
    void RunEventCode(CSequence& sequence, const std::string& text, CVariableList* variables);
    // "Loc" becomes (x - left, y - top), one row of two columns.
    void SetMouseLocation(int32_t x, int32_t y);

    // --- The page view -----------------------------------------------------------------

    // Asks the page view to repaint the rectangle; false when there is no page view.
    virtual bool Invalidate();
    // The change callback of the drawn control parts inside a component: code 1000 (the
    // part changed) repaints the component and answers 1; other codes answer 0.
    static int RedrawOnNotify(int32_t code, CComponent* component, void* unused);
    virtual void RequestRedraw();
    virtual void RequestFullRedraw();
    // Clears the rebuild mark; subclasses drop their caches first.
    virtual void Rebuild();
    bool NeedsRebuild();

    // --- Editing ----------------------------------------------------------------------------

    // Subclasses register their properties-bar members here, once.
    virtual void InitProperties();
    virtual bool IsMoveLocked() { return MoveLocked != 0; }
    virtual void SetMoveLocked(bool locked) { MoveLocked = locked ? 1 : 0; }
    virtual bool EditPropertiesAt(int32_t x, int32_t y);
    virtual bool EditProperties();
    // Whether the rectangle (or, with the title strip, the 20 pixels from its top edge
    // down, whatever its height) shares a pixel with r.
    virtual bool HitTest(const CRect& r, bool titleStrip);
    // Whether the rectangle grown by 7 pixels on every side shares a pixel with r.
    virtual bool IntersectsRect(const CRect& r);
    // The editor's arrow keys: moves the rectangle by the amount along x (horizontal) or
    // y; with Ctrl held (as the key event says), grows the right or bottom edge instead,
    // or does nothing when the component cannot be resized.
    virtual void MoveBy(int32_t amount, bool horizontal, bool controlHeld);
    // The editor's undo of moves: remember the rectangle, and exchange it with the one
    // remembered (nothing until something was remembered).
    virtual void SaveRect();
    virtual void SwapSavedRect();
    virtual bool CanResize() { return true; }
    virtual void SetDefaultSize() {}
    virtual void RefreshAutoSize() {}
    virtual void RotateCCW() {}
    virtual void RotateCW() {}
    virtual void FlipHorizontal() {}
    virtual void FlipVertical() {}
    int32_t GetSpareFlag() const { return m_nSpareFlag; }
    void ClearSpareFlag() { m_nSpareFlag = 0; }

    // --- Mouse, keys, focus (GUI thread; x and y are page pixels) ---------------------------

    // What the component does for a click: the display components run their click actions.
    // The text is the page name on a button-up, empty otherwise.
    virtual bool OnClick(const std::string& text, bool pressed);
    virtual bool UpdateEdit() { return false; }
    virtual bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y);
    virtual bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName);
    virtual bool OnMouseMove(uint32_t flags, int32_t x, int32_t y);
    virtual bool OnLButtonDblClk(uint32_t flags, int32_t x, int32_t y);
    // The point arrives 70 pixels below where the page has it: the handler takes (x, y - 70).
    virtual bool OnContextMenu(int32_t x, int32_t y);
    virtual bool OnComponentCommand(uint32_t) { return false; }
    // The state of one of the component's commands; true when the component handled the id
    // (an id no component handles is disabled).
    virtual bool OnUpdateComponentCommand(SCommandState&) { return false; }
    // The analysis selection, when the component has one to give (the focused graph); the
    // holder of the answering component puts it into `graph`.
    virtual bool GetAnalysisSelection(SAnalysisSelection&) { return false; }
    // The pointer over the page, as the application's cursor resource: while the last mouse
    // position lies inside and the component has button-up code, the pointing hand
    // (kHandCursor, written to `cursor`) and true; else false and the cursor left as it
    // is. The page view shows what the components leave.
    virtual bool OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message);
    virtual bool OnKeyUp(uint32_t key, uint32_t repeat, uint32_t flags);
    virtual bool OnKeyDown(uint32_t) { return false; }
    virtual bool OnChar(uint32_t, uint32_t, uint32_t) { return false; }
    virtual void Submit() {}
    virtual void OnAddToPage() {}
    // Takes the focus: the document first takes it from every component of the shown
    // pages. False without a document; else what Invalidate answers.
    virtual bool SetFocus();
    virtual void KillFocus() { m_bFocus.store(0); }
    // A window message offered before the window handles it: components with a control
    // window of their own take mouse messages there (FilterMessage), or hand the message to
    // the control they lay over the window (RouteMessage). True when taken; a plain
    // component takes none.
    virtual bool FilterMessage(const SWindowMessage&) { return false; }
    virtual bool RouteMessage(const SWindowMessage&, QWidget*) { return false; }
    bool HasFocus() const { return m_bFocus.load() != 0; }
    // The group component takes and hands out children; other components have none.
    virtual bool IsGroup() { return false; }
    virtual bool SetGroupChildren(std::vector<std::shared_ptr<CComponent>>&) { return false; }
    virtual bool TakeGroupChildren(std::vector<std::shared_ptr<CComponent>>&) { return false; }
    // Whether the component can be drawn on a page for the cloud service; none can, so
    // such a page crosses every component out.
    virtual bool IsCloudViewSupported() { return false; }

    // --- Local threads --------------------------------------------------------------------

    // Stops every local thread (all told first, then awaited) and deletes them. The
    // destructor does it first; whoever deletes a component of a subclass calls it before,
    // so that no thread reaches a half-destroyed object through the subclass's members.
    // A thread that outlasts the grace while the component is still held by a shared
    // pointer is left running with a share of it, so the component goes only after that
    // thread ends; once nobody holds it (its destructor), the threads are waited for.
    void DeleteLocalThreads();
    CUserThreadList& GetLocalThreads() { return m_localThreads; }

    // --- The draw lock ----------------------------------------------------------------------

    // The lock every draw of the component holds: its page's draw lock once it is on a page
    // (a group hands its own on to its members), a lock of its own before. A draw reads the
    // members without any lock of the component's own, so every road that writes them holds
    // this lock for the write alone, never while script code runs: the page's road, the
    // component's own context (its event code, local threads and script functions), the
    // properties' text and number roads and the moves of its rectangle.
    //
    // Lock order: the draw lock comes before every lock a component holds of its own (the
    // component lock and the listener lock here; a subclass's, such as the display lock,
    // the graph's and its renderer's, a chart's, the edit box's contents lock, a table's or
    // a tree's, the group's members lock; and the drawing object's, which paint code takes).
    // A draw takes those inside the draw lock, so nothing that holds one of them waits for
    // the draw lock: a road that needs both takes the draw lock first. Outside a draw, code
    // that holds one evaluates no expression (which may read a member, and so wait for its
    // draw lock) and runs no script; a draw may, since it already holds its page's.
    std::shared_ptr<CSectionLock> GetDrawLock() const;
    // The component is drawn under this lock from now on (it joins a page or a group); a
    // write under way under the lock before ends first. The group passes it on.
    virtual void ShareDrawLock(const std::shared_ptr<CSectionLock>& lock);

    // Holds a component's draw lock for a scope: the one in force once it is held, should
    // the component join a page meanwhile.
    class CDrawLockScope {
    public:
        explicit CDrawLockScope(const CComponent& component);
        ~CDrawLockScope() { m_lock->Unlock(); }
        CDrawLockScope(const CDrawLockScope&) = delete;
        CDrawLockScope& operator=(const CDrawLockScope&) = delete;

    private:
        CSectionLock* m_lock;
    };

    // --- Fields -------------------------------------------------------------------------------

    CRect m_rect{0, 0, 100, 100}; // page pixels
    int32_t Visible = 1;
    int32_t MoveLocked = 0;
    std::string m_strSpeedKey;
    std::string m_strNameCopy;
    std::string m_strCategory; // user-component category
    std::array<std::string, kEventCount> m_events;
    CVariableList m_localVariables;
    std::vector<std::string> m_macroNames; // placeholders, parallel to the texts
    std::vector<std::string> m_macroTexts;
    int32_t m_bPropertiesRegistered = 0; // set by the first InitProperties that registers

    // The mouse state of the GUI thread.
    int32_t m_bPressed = 0;
    int32_t m_nPressResult = 0;
    int32_t m_nLastMouseX = -1;
    int32_t m_nLastMouseY = -1;

    // The sequence RunEvent runs (status not published).
    CSequence& GetFunctionSequence() { return m_functionSequence; }

protected:
    // Guards the rebuild mark and the title; subclasses guard their caches with it too.
    CSectionLock m_componentLock;
    // A field is read under the draw lock, which its writers take: a text read while
    // another thread replaces it would copy freed memory.
    bool ReadPlainMember(int32_t kind, const void* target, CValue& value) override;

private:
    // The six component functions; -1 when the name is none of them.
    int CallComponentFunction(const std::string& name, CChannelSpecifier& spec, CValue& value,
                              std::string& error);
    int CreateProperty(CChannelSpecifier& spec, bool text, std::string& error);
    bool ListensTo(const std::string& lowerName);

    CUserThreadList m_localThreads;
    std::atomic<int32_t> m_bFocus{0};
    int32_t m_nSpareFlag = 0;
    std::array<CSequence, kEventCount> m_eventSequences;
    CVariableList m_eventVariables; // "Loc", handed to the mouse events
    CSequence m_functionSequence;
    std::atomic<int32_t> m_bNeedsRebuild{0}; // set by a member written, on any thread
    std::string m_strTitle;
    CRect m_savedRect;
    int32_t m_bRectSaved = 0;
    std::mutex m_listenerLock;
    std::set<std::string> m_listeners; // lower-case message names
    // The draw lock in force, read by every member write without a lock. Each lock it ever
    // pointed at is held in m_drawLocks (a component joins few pages and groups), so one
    // read before a change stays valid after it.
    std::atomic<CSectionLock*> m_drawLock;
    mutable std::mutex m_drawLocksGuard;                    // guards m_drawLocks; taken by ShareDrawLock
    std::vector<std::shared_ptr<CSectionLock>> m_drawLocks; // the last is the one in force
};
