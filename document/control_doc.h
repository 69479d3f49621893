#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channels/data_store.h"
#include "components/draw_object.h"
#include "comm/modbus_slave_host.h"
#include "comm/modbus_slave_registers.h"
#include "core/lang_list.h"
#include "devices/data_acquire.h"
#include "devices/timing_manager.h"
#include "document/broadcaster.h"
#include "document/connection_list.h"
#include "document/nubrava_object.h"
#include "document/web_server.h"
#include "expr/formula_list.h"
#include "pages/gdi_types.h"
#include "pages/idler.h"
#include "pages/selection_array.h"
#include "pages/window_message.h"
#include "scripting/byte_conversions.h"
#include "scripting/file_object.h"
#include "scripting/ftp_object.h"
#include "scripting/db_object.h"
#include "scripting/email_object.h"
#include "scripting/extern_function.h"
#include "scripting/pop3_object.h"
#include "scripting/user_thread.h"

class CArchive;
class QMimeData;
class CDC;
class CDocExposer;
class CLocalLogging;
class CPage;
class CComponent;
struct SAnalysisSelection;
struct SCommandState;
class CValue;

// The document: the application's whole model and everything that runs on it. There is
// at most one: constructing it makes it the document that GetDocument answers,
// destroying it withdraws it first.
//
// Life cycle: construct, then OnNewDocument or OnOpenDocument (which reads a ".ctl" file
// or imports a ".cfg" file); OnSaveDocument writes; OnCloseDocument takes the model down
// in order ("OnShutDown" first, with the whole model) before the object is destroyed.
class CControlDoc {
public:
    CControlDoc();
    ~CControlDoc();
    CControlDoc(const CControlDoc&) = delete;
    CControlDoc& operator=(const CControlDoc&) = delete;

    CConnectionList& GetConnectionList() { return m_connections; }
    CDataAcquire& GetDataAcquire() { return m_acquire; }
    CTimingManager& GetTimingManager() { return m_timing; }
    CBroadcaster& GetBroadcaster() { return m_broadcaster; }
    CNubravaObject& GetNubravaObject() { return m_nubrava; }
    CFromObject& GetFromObject() { return m_from; }
    CToObject& GetToObject() { return m_to; }
    CFileObject& GetFileObject() { return m_file; }
    CDBObject& GetDBObject() { return m_db; }
    CEmailObject& GetEmailObject() { return m_email; }
    CPOP3Object& GetPOP3Object() { return m_pop3; }
    CFTPObject& GetFTPObject() { return m_ftp; }
    CDrawObject& GetDrawObject() { return m_draw; }
    std::string GetFullConnectionPassword() const { return m_strFullPassword; }
    std::string GetSlimConnectionPassword() const { return m_strSlimPassword; }

    // Stores a value for a register of the program-wide Modbus register map.
    void SetModbusSlaveRegister(uint32_t address, double value) { SetModbusRegister(address, value); }

    // Set for the duration of a save with history, and while a document saved that way is
    // read: the connections' blocks then hold their lists with the channels' histories.
    int GetSaveWithHistory() const { return m_bSaveWithHistory.load(); }
    void SetSaveWithHistory(int on) { m_bSaveWithHistory.store(on); }
    // Runs `save` (the window's Save or Save As) with the flag set; the flag is clear
    // afterwards whether the save went through, failed, was cancelled or threw (which
    // passes on). The answer of `save`.
    bool SaveWithHistory(const std::function<bool()>& save);

    // In development mode the flag is taken as given; in runtime mode it is cleared
    // whatever is asked, so a runtime user is never asked to save.
    void SetModifiedFlag(int modified = 1);
    int IsModified() const { return m_bModified.load(); }

    // The DDE option: channel values are queued for DDE publishing only while it is on.
    int GetDdeEnabled() const { return m_bDde.load(); }
    void SetDdeEnabled(int on) { m_bDde.store(on); }

    // The system variable "DoRemoteChannelEvents": event scripts also run for values of
    // linked instances.
    int GetDoRemoteChannelEvents() const { return m_bRemoteEvents.load(); }
    void SetDoRemoteChannelEvents(int on) { m_bRemoteEvents.store(on); }

    // The published document, or null.
    static CControlDoc* Published();

    // --- Life cycle ---------------------------------------------------------------------
    // Empties the document and builds a new one: "V" and "Local", eleven pages, the
    // default settings. Always true; an exception clears the loading flag and passes on.
    bool OnNewDocument();
    // Reads a ".ctl" file, or imports a ".cfg" file (exact, case-sensitive suffix). On
    // failure the alert and error say why, and the document is emptied and made new, so
    // nothing half-read keeps running.
    bool OnOpenDocument(const std::string& path, std::string* error = nullptr);
    // Writes the document (built under the document lock). False (and error set) on failure.
    bool OnSaveDocument(const std::string& path, std::string* error = nullptr);
    // The same in halves, for a caller that keeps file I/O off its own thread. A read:
    // the file's bytes, or why they could not be had (any thread), then the read itself.
    struct SDocumentFile {
        std::vector<uint8_t> bytes;
        std::string failure; // empty when the bytes are there
    };
    static SDocumentFile ReadDocumentFile(const std::string& path);
    bool OnOpenDocument(const std::string& path, SDocumentFile file, std::string* error = nullptr);
    // A write: the bytes, built under the document lock, then the file (any thread); the
    // caller clears the modified flag once both went through. False, with the alert
    // posted and error set, on failure.
    bool BuildDocumentBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string* error = nullptr);
    static bool WriteDocumentFile(const std::string& path, const std::vector<uint8_t>& bytes,
                                  std::string* error = nullptr);
    // Takes the model down when the document closes: "OnShutDown", the pages, then the
    // connections.
    void OnCloseDocument() { DeleteContents(); }
    void DeleteContents();
    // Empties everything the document runs; used before a read, by a new document and by
    // the destructor.
    void ClearContents();
    // The archive form of the document. `path` is the file's path (a ".cfg" path is
    // imported).
    void Serialize(CArchive& ar, const std::string& path = {});

    void EnterSafeMode();
    void LeaveSafeMode();

    // --- Breakpoints and the sequence being debugged --------------------------------------
    // Breakpoints are (code name, line) pairs, kept once each in insertion order; names
    // compare without letter case. One sequence at a time is the one being debugged; its
    // evaluation context (the frame it is paused in) is kept with it. All of it is guarded
    // by the debug lock.

    // The index of the breakpoint, or -1. The caller holds the debug lock.
    int FindBreakpoint(const std::string& code, int32_t line);
    void AddBreakpoint(const std::string& code, int32_t line);
    void RemoveBreakpoint(const std::string& code, int32_t line);
    void ClearBreakpoints();
    int GetBreakpointCount();
    // Empties the list, then appends the lines of the code's breakpoints in list order.
    void GetBreakpoints(const std::string& code, std::vector<int32_t>& lines);
    // Asked by a running sequence before it runs a line: 2 when it is the sequence being
    // debugged, 1 when none is and the line is a breakpoint (it becomes the debugged one),
    // else 0. The context becomes the debug context in both first cases.
    int CheckBreakpoint(const std::string& sequence, const std::string& code, int32_t line, CDocExposer* context);
    // Forgets the debugged sequence and its context when it is that one.
    void ClearDebugSequence(const std::string& sequence);
    // The debugged run's frame (the context CheckBreakpoint took) stands still in the
    // debugger (paused) or goes on. Statements and watches below use the context only
    // while it stands still; going on waits until a use in progress is done.
    void MarkDebugPause(CDocExposer* context, bool paused);
    std::string GetDebugSequence();
    CDocExposer* GetDebugContext();
    CSectionLock& GetDebugLock() { return m_debugLock; }

    // When a sequence is being debugged: the function and line at which it runs (false
    // when the sequence is gone). False, with the outputs untouched, when none is.
    bool GetDebugPosition(std::string& function, int32_t& line);
    // Runs statements for the command pane: in the debugged sequence's paused frame (its
    // Private and Static variables and script functions come first), or, while none is
    // being debugged, in a fresh document scope. ExecuteCodeString's result; 0 when a
    // sequence is being debugged but is not paused. Holds the document lock, and the
    // debug lock while it uses the frame.
    int ExecuteInDebugContext(const std::string& text, std::string* error);
    // Evaluates a watch expression in the same scope as ExecuteInDebugContext. The
    // evaluator's result; 0 when a sequence is being debugged but is not paused.
    int EvaluateWatchExpression(CFormulaList* expression, CValue& value, std::string* error);
    // --- Script host ----------------------------------------------------------------------
    // The "using" prefixes, in the order given: lower case, each ending in ".", no two the
    // same name. Guarded by the document lock (the connection list's); emptied when a new
    // document is created.
    std::vector<std::string>& GetUsingPrefixes() { return m_usingPrefixes; }
    // The functions scripts declared with "extern", guarded by the document lock; emptied
    // when a new document is created. Their libraries stay loaded.
    CExternFunctionList& GetExternFunctions() { return m_externFunctions; }
    // The threads of "StartThread", with their own lock; deleted with the contents.
    CUserThreadList& GetUserThreads() { return m_userThreads; }

    // --- Local logging sets: the document owns them, each with its running thread ------
    void AddLocalLogging(std::unique_ptr<CLocalLogging> set);
    // Deletes the first set whose display text is that name; false when none is.
    bool DeleteLocalLogging(const std::string& displayText);
    // The sets' display texts, in order.
    std::vector<std::string> GetLocalLoggingNames();
    // Runs `act` on the first set whose display text is exactly that text, under the
    // sets' lock (held only for the call: no dialog may run inside); false when none is.
    bool WithLocalLogging(const std::string& displayText, const std::function<void(CLocalLogging&)>& act);
    void DeleteAllLocalLogging();

    // --- Pages --------------------------------------------------------------------------
    CPage* AddPage(const std::string& name, const std::string& speedKey, uint32_t interval,
                   uint32_t backColor, int initialPage);
    size_t GetPageCount() const { return m_pages.size(); }
    CPage* GetPage(size_t index) const { return index < m_pages.size() ? m_pages[index].get() : nullptr; }
    // The first page of that name (IsSameName) and its index in the page list; 0 (page
    // null, index -1) when there is none.
    int FindPage(const std::string& name, CPage*& page, int& index) const;
    // The first page of that name, held: a drawing on another thread (a web image, a
    // capture) keeps the page alive while a deletion takes it off the list. Null when none.
    std::shared_ptr<CPage> HoldPage(const std::string& name) const;
    // The shown pages, in the order of the list that showed them. Scripts change them from
    // their own threads, so they sit under a lock of their own and are handed out as a copy.
    std::vector<CPage*> GetShownPages() const;
    // Shows the pages named in a text split at ",", up to its first empty field; names of
    // no page are skipped. A list with no known name leaves no page shown.
    void SetCurrentPages(const std::string& list);
    // The names, each followed by ",", passed to SetCurrentPages.
    void SetCurrentPageList(const std::vector<std::string>& names);
    // The background colour of the first shown page; white (0xFFFFFF) when none is shown.
    uint32_t GetPageColor() const;
    // The shown pages' own names joined with ","; "" when none is shown.
    std::string GetPageNameList() const;
    // Appends the names of all pages.
    void GetPageNames(std::vector<std::string>& list) const;
    // Deletes the last page of that name (trailing blanks dropped), after clearing the
    // selection and taking it out of the shown pages; 0 when there is none.
    int DeletePage(const std::string& name);
    // The page view's refresh interval, as the last SetCurrentPages left it: the smallest
    // interval of the shown pages (1 to 19 become 20; 0 stays 0), 10000 with none shown.
    uint32_t GetRefreshInterval() const { return m_nRefreshInterval.load(); }

    // --- The pages in the workspace tree (GUI thread; document/control_doc_page_tree.cpp) --
    // The message for a page name that IsValidName refuses.
    static std::string InvalidPageNameMessage(const std::string& name);
    // A page's node was opened: the page view comes to the front showing that page alone.
    void OpenPageView(const std::string& name);
    // A page's tree menu at the screen point; the chosen command runs on that page.
    void ShowPageMenu(const std::string& name, void* window, int x, int y);
    // "&Add Page...": the page properties dialog for a new page (1 second, white). A name
    // that is invalid after trimming shows the invalid-name message; an empty name or one
    // in use adds nothing. Otherwise the page is added, the tree rebuilt, the document
    // modified.
    void AddPageFromDialog();
    // "&Page Properties...": the dialog on the page; on OK its name, speed key, interval,
    // initial-page flag and colour are stored, the tree is rebuilt, the page is shown alone
    // and the document modified.
    void EditPageProperties(const std::string& name);
    // "&Delete Page": after "Are you sure you want to DELETE the <name> page?" is answered
    // Yes, the page goes, the tree is rebuilt, the page view shown, the document modified.
    void DeletePageConfirmed(const std::string& name);

    // --- Page editing (GUI thread; document/control_doc_pages.cpp) ------------------------
    // The selected components, in selection order; the first is the reference of align and
    // same size.
    CSelectionArray& GetSelection() { return m_selection; }
    // The two idle workers; the second draws the page views' backgrounds.
    CIdler& GetIdler(int which) { return *m_idlers[which != 0 ? 1 : 0]; }
    // Set by every move, align, same-size and spacing operation after the rectangles of
    // all components were saved, so that the view's undo can swap them back; cleared when
    // other pages are shown.
    int32_t GetUndoFlag() const { return m_bUndoMoves; }
    // Appends every component of every shown page, in page order, to an emptied selection.
    void SelectAll();
    // 0 without a selection; else 1 and the union of the selected rectangles.
    int GetSelectionBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
    // Align modes 0 left, 1 top, 2 bottom, 3 right, 4 horizontal centres, 5 vertical centres,
    // on the first selected component; two or more selected.
    void AlignSelection(int mode);
    // The first selected component's width (0), height (1) or both (2) for the others.
    void MakeSelectionSameSize(int mode);
    // Evenly spaced across (0) or down (1) over the union of the selection, which is left
    // sorted by that edge.
    void SpaceSelection(int mode);
    // The page's reorder modes for every selected component on the shown pages.
    void ReorderSelection(int mode);
    // Locks every selected component's movement, or unlocks them all when all are locked.
    void ToggleLockMovement();
    // The menu text of that command: empty without a selection, else the unlock text when
    // every selected component is locked, the lock text otherwise.
    std::string GetLockMovementText() const;
    // Group: two or more selected components, on a shown page, become the members of a group
    // (a selected empty group when there is one, else a new group on the first shown page),
    // which is then selected alone. Ungroup: the one selected group's members go back to
    // the first shown page and become the selection; the emptied group is deleted unless it
    // has event code of its own.
    void GroupSelection();
    void UngroupSelection();
    bool CanGroupSelection() const { return m_selection.GetSize() >= 2; }
    // Exactly one component is selected and it is a group with members.
    bool IsSingleGroupSelected() const;
    // Takes every selected component from the shown page that holds it and deletes it, with
    // both idle workers restarted and refusing calls meanwhile; clears the selection.
    void DeleteSelection();
    // Moves every selected component from its shown page to the named page.
    void MoveSelectionToPage(const std::string& name);
    // The clipboard form: the selection as an object array. Storing with deleteAfter cuts
    // the selection; loading adds the read components to the first shown page (with no page
    // shown they are deleted). An entry that is no component is refused before it is made,
    // and then nothing is added.
    void SerializeSelection(CArchive& ar, bool deleteAfter);
    // A dropped archive in the clipboard form: the components land with the top-left corner
    // of their union at (x, y) on the first shown page.
    void PasteComponentsAt(CArchive& ar, int32_t x, int32_t y);
    // A picture dropped (the data) or pasted (none: the clipboard's) becomes a symbol of
    // its size, moved by (x, y), on the first shown page; nothing when no page is shown.
    void AddSymbolAt(int32_t x, int32_t y, const QMimeData* data);
    // Saves every component's rectangle on every page, and exchanges them with the saved
    // ones (the undo of moves; a second exchange repeats the move).
    void SaveComponentRects();
    void SwapComponentRects();
    // The click at (x, y) against the selection and the shown pages' components (topmost
    // first): 0 nothing there, 1 a component was hit (and selected when apply), 2 the grab
    // zone or inside the selection, 3 a selected component left the extended selection,
    // 4 the selection is (or would be) emptied. With apply 0 it only tests.
    int HitTestSelect(int32_t x, int32_t y, bool extend, bool apply);
    // Rubber band: the components whose title strip the rectangle meets, else those whose
    // body it meets, join the selection (emptied first unless keep); 1 when any joined.
    int SelectInRect(const CRect& rect, bool keep);
    // After the view's tracker: the one selected component takes the new rectangle, several
    // move by its offset from the old top-left; movement-locked ones stay.
    void MoveSelectionTo(int32_t oldLeft, int32_t oldTop, CRect newRect);
    // Copies of the selected components, 16 pixels lower and renamed by NextCopyName,
    // become the selection.
    void DuplicateSelection();
    // A speed key (not with Ctrl): the shown pages' components whose speed key holds it
    // (letters of any case) become the selection, else the pages whose speed key holds it
    // are shown; 1 when either happened.
    int HandleSpeedKey(const std::string& key, bool controlHeld);
    // A key released in the page view: without a selection it is offered to the shown pages;
    // with one, in development mode, the arrow keys move the selection by 1 pixel (16 with
    // Shift), or grow it with Ctrl. 1 when the key was taken.
    int OnKeyUpPages(uint32_t key, uint32_t repeat, uint32_t flags, bool shiftHeld, bool controlHeld);
    // The named page's components submit (every page's with an empty name).
    void SubmitPage(const std::string& name);
    // The name of a copy: trailing digits after at least one other character count up
    // ("Value9" gives "Value10", "Tank007" gives "Tank8"); other names stay.
    static std::string NextCopyName(const std::string& name);
    // Unless a document is loading, every component of the shown pages loses its focus and
    // the page view hides its scroll bars. A component taking the focus calls it first.
    void ClearFocus();
    // Makes the component of the type code at the rectangle on the first shown page and
    // selects it alone; null when no page is shown or it cannot be made. The caller updates
    // the view's selection frame and marks the document modified.
    CComponent* CreateComponentAt(int typeCode, const CRect& rect);

    // --- The shown pages' input (GUI thread): each walks the shown pages in order and stops
    // at the first page that takes it; points are page pixels -----------------------------
    // True when a component took the press; when none did, the components lose their focus.
    bool OnLButtonDownPages(int32_t x, int32_t y, uint32_t flags);
    // Every component of every shown page, with its page's name as the click text.
    void OnLButtonUpPages(int32_t x, int32_t y, uint32_t flags);
    // Every component sees the move. Answers what the main frame's status pane shows then:
    // the position ("Screen Pos X: %d, Y: %d") while no page took the move, else "".
    std::string OnMouseMovePages(int32_t x, int32_t y, uint32_t flags);
    bool OnLButtonDblClkPages(int32_t x, int32_t y, uint32_t flags);
    // A character, and a window message before the window handles it: offered only while
    // nothing is selected (else false).
    bool OfferCharToPages(uint32_t character, uint32_t repeat, uint32_t flags);
    bool FilterMessagePages(const SWindowMessage& message);
    // The cursor a component wants over the page (written to `cursor`); false when none does.
    bool OnSetCursorPages(int32_t& cursor, uint32_t hitTest, uint32_t message);
    // A component command (the graph commands, 3000 to 3999); true when a component took it
    // (the view then redraws).
    bool OnPageCommand(uint32_t id);
    // The state of a component command (3000 to 3999) from the first page whose component
    // handles it; false (the command then stays disabled) when none does.
    bool OnUpdatePageCommand(SCommandState& state);
    // The analysis selection of the shown pages, asked in order: the first page whose
    // component answers (the focused graph) gives it. False when none answers.
    bool GetAnalysisSelection(SAnalysisSelection& selection);
    // Unites the rectangle with every component's on the shown pages.
    void GetShownPagesExtent(CRect& rect) const;
    // The same over the components that may draw in a background pass.
    void GetShownBackgroundExtent(CRect& rect) const;

    // --- User components (GUI thread; document/control_doc_user_components.cpp) -----------
    // Components saved alone in ".kvc" files of the installation folder, offered for
    // placement by the page menu as the commands kUserComponentCommand + index. The document
    // owns them; two with equal names and categories (IsSameName) never both stay.
    static constexpr uint32_t kUserComponentCommand = 50000;
    size_t GetUserComponentCount() const { return m_userComponents.size(); }
    // The user component at the index (its GetName() and m_strCategory name it in menus);
    // null past the end. Valid until the list is next reloaded or changed.
    const CComponent* GetUserComponent(size_t index) const {
        return index < m_userComponents.size() ? m_userComponents[index].get() : nullptr;
    }
    std::string GetUserComponentName(size_t index) const;
    std::string GetUserComponentCategory(size_t index) const;
    // Empties the list and reads every ".kvc" file of the installation folder, in file-name
    // order; a file that cannot be opened is skipped, a duplicate of one loaded before is
    // dropped. A file that cannot be read ends the loading with "Problem loading user
    // components.  Not all components may have been loaded."; those loaded so far stay.
    void LoadUserComponents();
    void DeleteUserComponents();
    // Places a copy of the user component `id` - kUserComponentCommand with its top-left
    // corner at (x, y) on the first shown page and selects it alone. The modified flag's
    // answer; 0 when nothing was added (an id past the list, no page shown, a failed copy).
    // The caller (the page view) then recomputes its page extent and redraws.
    int AddComponentCopy(uint32_t id, int32_t x, int32_t y);
    // The commands on the selection (GUI thread; each asks through the document's dialog
    // hooks, see document/document_dialogs.h): rename the one selected component; edit the
    // merged text macros of the selected components; find and replace inside them; save the
    // one selected component as a user component.
    void OnRenameComponent();
    void OnComponentMacros();
    void OnFindReplace();
    void OnCreateUserComponent();

    // The two menus a right-click over the pages may open, which whoever builds them installs
    // (GUI thread; an empty function removes it): the component menu over the selection, the
    // page menu elsewhere. The handler answers the chosen command, 0 for none.
    enum class EPageMenu { Component, Page };
    using PageMenuHandler = std::function<int(EPageMenu menu, int32_t screenX, int32_t screenY)>;
    void SetPageMenuHandler(PageMenuHandler handler) { m_pageMenuHandler = std::move(handler); }
    // A right-click over the page view: `viewMode` is the view's mode (1 runs the pages, 2
    // edits them; 0 when there is no page view), (screenX, screenY) the request's point, as
    // the pages' components take it, and (pageX, pageY) the same point in page pixels. Outside
    // edit mode and with nothing selected, the shown pages are offered the request first (0
    // when one took it). Then, in development mode only, the component menu opens when the
    // point lies over the selection, else the page menu; the menu's command is answered.
    int OnContextMenuPages(int viewMode, int32_t screenX, int32_t screenY, int32_t pageX, int32_t pageY);

    // The shown pages' components drawn from the last page to the first, in one of the three
    // passes: the foreground, the background (Post) and the full background (Pre); `cancel`,
    // when given, becomes non-zero when a long draw should stop. Nothing while a document is
    // being read. The popup windows of the pages then repaint the context's clip box (on the
    // GUI thread, later when drawn on another thread).
    void DrawShownPages(CDC& dc);
    void DrawShownPagesPost(CDC& dc, int32_t* cancel);
    void DrawShownPagesPre(CDC& dc, int32_t* cancel);

    int IsWebServerRunning() const { return m_pWebServer != nullptr; }
    // The port the running server listens on; 0 without one.
    uint16_t GetWebServerPort() const;
    // The "Web Settings" dialog (GUI thread; see document/web_settings.h): on OK the
    // settings are stored, the document is modified and the server restarts with them.
    void EditWebSettings();

    // --- User languages -------------------------------------------------------------------
    // The languages, in list order; emptied (translation off) with the contents.
    CLangList& GetLanguages() { return m_languages; }
    // Edits the languages in the language dialog (see document/edit_languages.h).
    void OnEditLanguages();
    // The document settings dialog (GUI thread): after OK its values and the four
    // passwords it hands back are stored; the document is not marked modified.
    void OnDocumentSettings();

    // --- Settings (the ".ctl" fields) ---------------------------------------------------
    int32_t m_bWebActive = 0;
    std::string m_strWebPath = "c:Kelvaraweb";
    std::string m_strWebDefaultFile = "index.html";
    std::string m_strWebUser;
    std::string m_strWebPassword;
    uint16_t m_nWebPort = 80;
    uint32_t m_nWebMaxConnections = 10;
    uint32_t m_nWebMaxImageWidth = 800;
    uint32_t m_nWebMaxImageHeight = 600;
    uint32_t m_bFastJpeg = 0;
    uint32_t m_nJpegQuality = 75;
    std::string m_strDocumentPassword;
    uint32_t m_nRuntimeWidth = 0;
    uint32_t m_nRuntimeHeight = 0;
    std::string m_strFullPassword;
    std::string m_strSlimPassword;
    std::string m_strSwitchPassword;
    int32_t m_bLoadInAcquireMode = 0;
    int32_t m_bDisableBroadcast = 1;
    int32_t m_bLoadInSafeMode = 0;
    int32_t m_bFullScreen = 0;
    int32_t m_bDisableReboot = 1;
    int32_t m_bRuntimeLock = 0;
    double m_dPageScaling = 1.0;
    double m_dAppVersion = 1.0;
    double m_dLastSaveTime = 0;
    int32_t m_bKeepVersion = 1;
    double m_dTimeOrigin = 0;
    uint32_t m_nAutoPersist = 0;
    // The watch window's expressions, kept so that a document keeps them.
    std::vector<std::string> m_watchExpressions;

private:
    // Unites the rectangle with the bounds each shown page gives.
    using PageBounds = void (CPage::*)(int32_t&, int32_t&, int32_t&, int32_t&) const;
    void UniteShownBounds(CRect& rect, PageBounds bounds) const;
    void SerializeFields(CArchive& ar, uint32_t version);
    // The user components in the framework's object-array form. A read deletes them, reads
    // the stored array and then loads them again from the installation folder: the files,
    // not the document's copy, are what the program offers.
    void SerializeUserComponents(CArchive& ar);
    void SerializeLocalLogging(CArchive& ar);
    bool ReadReservedBlock(CArchive& ar, uint32_t version);
    void ImportConfiguration(CArchive& ar);
    void AfterSerialize(bool loading);
    // Runs run(scope) in the debug context (under the document and debug locks), or in a
    // fresh document scope while no sequence is being debugged.
    template <class Run> int RunInDebugContext(Run&& run);
    // Restarts the server from the settings (none while not active); a failed start shows
    // "Failed to start up the web server" and leaves no server.
    void StartWebServer();
    void ShowInitialPages();
    void ReplaceShownPages(std::vector<CPage*> pages);
    // The steps of showing pages that belong to the GUI thread.
    void AfterShowingPages();
    // The shown page holding the component, null when none does.
    CPage* ShownPageOf(const CComponent* component) const;
    // Saves the rectangles of every component of every page and sets the undo flag.
    void SaveRectsForUndo();
    void DrawShownPagesPass(CDC& dc, bool fullBackground, bool background, int32_t* cancel);
    // Every page's popup window repaints the rectangle, from the last page to the first.
    void InvalidatePagePopups(const CRect& rect);
    // Whether a page ever had a popup window made (any thread).
    bool HasPagePopupWindow() const;
    // Adds read components to the first shown page, shifted by (dx, dy); deletes them
    // when no page is shown.
    void AddReadComponents(std::vector<std::shared_ptr<CComponent>> components, int32_t dx, int32_t dy);

    CConnectionList m_connections;
    std::vector<std::string> m_usingPrefixes;
    CExternFunctionList m_externFunctions;
    // Declared after the connections, so that its threads are stopped before the
    // sequences their code runs go.
    CUserThreadList m_userThreads;
    // Guarded by its mutex; a set is taken out under it and deleted (its thread stopped)
    // after it is released.
    std::mutex m_localLoggingMutex;
    std::vector<std::unique_ptr<CLocalLogging>> m_localLogging;
    CNubravaObject m_nubrava;
    CFromObject m_from;
    CToObject m_to;
    // Files that scripts opened stay open across new and loaded documents.
    CFileObject m_file;
    CDBObject m_db;
    CEmailObject m_email;
    CPOP3Object m_pop3;
    CFTPObject m_ftp;
    // "Draw": its brushes, pens and fonts live as long as the document object.
    CDrawObject m_draw;
    // Changed under m_pagesLock, which look-ups from other threads take; a page goes when its
    // last holder lets go of it.
    std::vector<std::shared_ptr<CPage>> m_pages;
    mutable std::mutex m_pagesLock;
    // Empties the page list; the pages go outside the lock.
    void ClearPages();
    mutable std::mutex m_shownPagesLock; // guards m_shownPages
    std::vector<CPage*> m_shownPages;    // not owned
    std::atomic<uint32_t> m_nRefreshInterval{10000};
    CSelectionArray m_selection;
    int32_t m_bUndoMoves = 0;
    PageMenuHandler m_pageMenuHandler; // GUI thread
    std::vector<std::unique_ptr<CComponent>> m_userComponents; // GUI thread
    // Restarted (queues emptied, refusing) before components or pages are deleted.
    std::unique_ptr<CIdler> m_idlers[2];
    CLangList m_languages;
    // The acquired-data store outlives the acquisition object and the timing threads, so
    // no producer pushes into a store that is gone; it only deletes queued records when
    // it goes, so it needs no broadcaster then.
    CAcquiredDataStore m_store;
    CDataAcquire m_acquire;
    CTimingManager m_timing;
    CBroadcaster m_broadcaster;
    // Keeps the Modbus slave's block of the document file.
    CmbSlave m_mbSlave;
    std::unique_ptr<CWebServer> m_pWebServer;
    std::atomic<int> m_bModified{0};
    std::atomic<int> m_bSaveWithHistory{0};
    std::atomic<int> m_bDde{0};
    std::atomic<int> m_bRemoteEvents{0};

    CSectionLock m_debugLock;
    std::vector<std::string> m_breakpointNames; // parallel to m_breakpointLines
    std::vector<int32_t> m_breakpointLines;
    std::string m_strDebugSequence;
    CDocExposer* m_pDebugContext = nullptr;
    CDocExposer* m_pPausedContext = nullptr; // the debug context while its frame is paused
    // Breakpoints plus the debugged sequence: while 0, CheckBreakpoint answers 0 without
    // taking the debug lock (it is asked before every line of a sequence thread).
    std::atomic<int> m_nDebugInterest{0};
};
