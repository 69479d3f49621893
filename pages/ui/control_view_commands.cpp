// The page view's editing commands: creating components, the clipboard, aligning and
// ordering the selection, the grid, the movement lock and the two context menus.
#include "pages/ui/control_view_commands.h"

#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <cmath>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "document/control_doc.h"
#include "document/global_accessors.h"
#include "pages/component.h"
#include "pages/image_states.h"
#include "pages/ui/control_view.h"
#include "pages/ui/control_view_input.h"
#include "pages/ui/page_commands.h"
#include "pages/ui/page_select_dlg.h"
#include "platform/archive.h"
#include "shell/control_id.h"
#include "shell/value_prompt_dlg.h"
#include "shell/ui_text.h"

using namespace page_commands;

namespace {

// A metafile picture or a bitmap, which a paste or a drop makes a symbol of.
bool OffersPicture(const QMimeData* data) {
    // A null pointer counts as no picture, so PasteFromClipboard can ask this before it has tested
    // what the clipboard returned.
    return data && (data->hasFormat(kMetafileMimeType) || data->hasImage());
}


constexpr const char* kFailedToOpenClipboard = "Failed to open Clipboard!";
constexpr const char* kFailedToGetClipboardData = "Failed to get Clipboard data!";
constexpr const char* kGridPrompt = "Please enter new grid size (in pixels):";
constexpr const char* kGridTooSmall = "Grid spacing must be >= 1";
constexpr const char* kGridTooLarge = "Grid spacing must be <= 1000";
constexpr double kLargestGrid = 1000;

// Asked afresh at each state update and each run, so the commands follow the mode without being
// told of a change.
bool InDevelopment() {
    return !IsRuntimeMode();
}

// The word a failing command names in its message.
const char* FailureWord(int id) {
    // The tables are asked before the id ranges, so an id with a word of its own keeps it even if
    // it lies inside a range. Pending types are not looked up: one that matches no test here is
    // reported as "command".
    if (const SCommand* command = FindCommand(id)) return command->word;
    if (const SCreation* creation = FindCreation(id)) return creation->word;
    if (id >= kFirstInstrument && id <= kLastInstrument) return "instrumentation";
    if (id >= kFirstUserComponent && id <= kLastUserComponent) return "new usercomponent";
    if (id >= kFirstComponentMenuCommand && id <= kLastComponentMenuCommand) return "popupitem";
    return "command";
}

// The one selected component, or null.
CComponent* SingleSelected(CControlDoc& document) {
    // Two selected components give null just as none do, so callers must test the result.
    CSelectionArray& selection = document.GetSelection();
    return selection.GetSize() == 1 ? selection[0] : nullptr;
}

// Flip and rotate act on one selected symbol (the class the symbol component registers).
bool CanFlipRotate(CControlDoc& document) {
    // The test goes by the registered class name, so a component whose class reports another name
    // is refused, even if it derives from this one. The string must change along with the class
    // name.
    CComponent* component = SingleSelected(document);
    return component && std::string(component->GetRuntimeClass()->m_lpszClassName) == "CDisplayImageComponent";
}

// Builds nested menus from a flat list by calling itself for each submenu. The index is shared by
// reference, so the outer call resumes where the inner one stopped. With A, kSubmenu, B,
// kEndSubmenu, C the inner call starts at 2, adds B, reads the end mark at 3 and leaves the index
// at 4, where the outer call adds C. With a copy of the index, B would appear again in the outer
// menu.
void AddMenuEntries(QMenu& menu, std::span<const SMenuEntry> layout, size_t& at, const CControlViewCommands& commands) {
    while (at < layout.size()) {
        const SMenuEntry& entry = layout[at++];
        switch (entry.id) {
        // Ends the current level. At the top level it would end the whole menu, so each end mark
        // needs a kSubmenu before it. A submenu without one runs to the end of the layout.
        case kEndSubmenu: return;
        case kSeparator: menu.addSeparator(); break;
        case kSubmenu: AddMenuEntries(*menu.addMenu(entry.title), layout, at, commands); break;
        default:
            // An id without an action is left out silently. The menu shows the view's own action
            // and does not own it, so the action outlives the menu.
            if (QAction* action = commands.Command(entry.id)) menu.addAction(action);
            break;
        }
    }
}

std::unique_ptr<QMenu> MakeMenu(std::span<const SMenuEntry> layout, const CControlViewCommands& commands,
                                int id, const char* name) {
    // The menu has no parent, so the returned pointer is its one owner; the submenus are its
    // children and go with it.
    auto menu = std::make_unique<QMenu>();
    Named(menu.get(), id, name);
    size_t at = 0;
    AddMenuEntries(*menu, layout, at, commands);
    return menu;
}

} // namespace

// --- The commands --------------------------------------------------------------------------

CControlViewCommands::CControlViewCommands(CControlView& view, CControlDoc& document, CControlViewInput& input)
    : m_view(view), m_document(document), m_input(input) {
    // The view is the parent of each action and deletes it; the map holds plain pointers. An id
    // added twice would leave the map pointing at the later action.
    const auto add = [this](int id, const QString& text, int keys, const QString& name) {
        auto* action = Named(new QAction(ResourceText(0, text), &m_view), id, name);
        // An action without keys is not added to the view and is reached through Command() and the
        // menus that use it.
        if (keys != 0) {
            action->setShortcut(QKeySequence(keys));
            // The viewport, a child of the view, may hold the focus, so the shortcut has to work
            // for children too. It takes effect because the action is added to the view just
            // below.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            m_view.addAction(action);
        }
        // The connection ends with the view, but the lambda uses this object, which must therefore
        // exist for as long as the actions can be triggered.
        QObject::connect(action, &QAction::triggered, &m_view, [this, id] { RunCommand(id); });
        m_commands[id] = action;
        return action;
    };
    // Named after their texts; Undo's alias and the instruments (a combo box among them as
    // among the components) get names of their own.
    for (const SCommand& command : Commands())
        add(command.id, command.text, command.keys,
            command.id == kUndoAlias ? "undoAlias" : NameFromText(command.text));
    // Checkable, because the tick shows which type is waiting to be placed; UpdateCommandState
    // sets it from the input's pending type.
    for (const SPendingType& pending : PendingTypes())
        add(pending.id, pending.text, pending.keys, NameFromText(pending.text))->setCheckable(true);
    for (const SCreation& creation : Creations())
        add(creation.id, creation.text, 0, NameFromText(creation.text));
    for (const SInstrument& instrument : Instruments())
        add(instrument.id, instrument.text, 0, NameFromText(instrument.text) + "Instrument");
    // Must follow the loops: operator[] inserts a null pointer for an id not yet added, and the
    // call would go through it. These ids therefore have to stay in one of the tables.
    for (const int id : {kGlobalLock, kToggleEditMode, kGrid}) m_commands[id]->setCheckable(true);
    // Relies on the loops above in the same way, as the action is used without a null test.
    QAction* gauge = m_commands[32904];
    gauge->setStatusTip(ResourceText(0, "Add a gauge component to the current screen (click on the screen to place)"));
    gauge->setToolTip(ResourceText(0, "Add Gauge Component"));
    // The keys run Space and Enter through the character handling.
    QObject::connect(&m_view, &CControlView::CommandRequested, &m_view, &CControlView::RunCommand);
    // What the clipboard offers is asked once per change, not at every key: another
    // program's clipboard answers through the display server.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        QObject::connect(clipboard, &QClipboard::dataChanged, &m_view, [this] { NoteClipboardChange(); });
        // The signal reports later changes, so what the clipboard holds at the start is read once
        // here. Otherwise paste would stay disabled until the next copy.
        NoteClipboardChange();
    }
}

// Stores the answer for UpdateCommandState and does not touch the actions, so the paste entries
// change at the next state update.
void CControlViewCommands::NoteClipboardChange() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    m_clipboardOffersPaste = data && (data->hasFormat(CControlView::kClipboardFormat) || OffersPicture(data));
}

// Uses find, not operator[], so asking for an unknown id leaves no null entry in the map, which
// UpdateCommandStates would dereference.
QAction* CControlViewCommands::Command(int id) const {
    const auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->second;
}

void CControlViewCommands::UpdateCommandStates() {
    for (const auto& [id, action] : m_commands) UpdateCommandState(id, *action);
}

// Sets what depends on the selection, the mode, the clipboard or the input. An id without a case
// keeps the state it has.
void CControlViewCommands::UpdateCommandState(int id, QAction& action) {
    CSelectionArray& selection = m_document.GetSelection();
    const size_t selected = selection.GetSize();
    const bool development = InDevelopment();
    if (const SPendingType* pending = FindPendingType(id)) {
        // Pending types are ticked or unticked but not disabled. Outside development the tick is
        // off whatever the input holds.
        action.setChecked(development && m_input.PendingComponentType() == pending->typeCode);
        return;
    }
    switch (id) {
    case kCopy:
    case kCut:
    case kDeleteComponent:
    case kDuplicate:
    case kChangePage:
    case kBringToFront:
    case kSendToBack:
    case kBringForward:
    case kSendBackward:
    case kMacros:
        action.setEnabled(development && selected > 0);
        break;
    case kPaste:
    case kPasteAtPoint: action.setEnabled(development && m_clipboardOffersPaste); break;
    case kUndo:
    // Depends on the document's undo flag alone, not on the mode or the selection.
    case kUndoAlias: action.setEnabled(m_document.GetUndoFlag() != 0); break;
    case kAlignLeft:
    case kAlignTop:
    case kAlignBottom:
    case kAlignRight:
    case kAlignHorizontalCenters:
    case kAlignVerticalCenters:
    case kSameWidth:
    case kSameHeight:
    case kSameBoth:
    case kSpaceAcross:
    case kSpaceDown: action.setEnabled(development && selected > 1); break;
    case kProperties:
    case kComponentName: action.setEnabled(development && selected == 1); break;
    case kPropertiesAtPoint: {
        const QPoint at = ContextClientPoint();
        // The last argument is false here, while the run of this command passes true and then
        // reads the selection.
        action.setEnabled(m_document.HitTestSelect(at.x(), at.y(), false, false) == 1);
        break;
    }
    case kDoAction:
    case kDeselectAll:
    case kFindReplace: action.setEnabled(selected > 0); break;
    case kRotateCW:
    case kRotateCCW:
    case kFlipHorizontal:
    case kFlipVertical: action.setEnabled(CanFlipRotate(m_document)); break;
    case kGroup: action.setEnabled(development && m_document.CanGroupSelection()); break;
    case kUngroup: action.setEnabled(development && m_document.IsSingleGroupSelected()); break;
    case kLockComponent: {
        // An empty text means there is nothing to lock or unlock: the action is disabled and keeps
        // its previous text, so the menu entry does not go blank.
        const std::string text = m_document.GetLockMovementText();
        action.setEnabled(development && !text.empty());
        if (!text.empty()) action.setText(QString::fromStdString(text));
        break;
    }
    case kGlobalLock: action.setChecked(m_input.IsMovementLocked()); break;
    case kGrid: {
        // The grid size is part of the entry's text. A size of 1 counts as no grid and is
        // unticked, while 2 or more is ticked.
        const int grid = CComponentTracker::GetGridSize();
        action.setText(QString::fromStdString(GridMenuText(grid)));
        action.setChecked(grid > 1);
        break;
    }
    case kToggleEditMode: action.setChecked(m_view.GetMode() == CControlView::kEditMode); break;
    case kCreateUserComponent: action.setEnabled(selected == 1); break;
    default: break;
    }
}

// Entry point for the actions and the page menu. It catches whatever a command throws, since an
// exception must not pass through Qt's signal delivery, and refreshes the states after success and
// failure alike.
void CControlViewCommands::RunCommand(int id) {
    try {
        RunCommandUnguarded(id);
    } catch (...) {
        AlertMessageBox(FailureText(FailureWord(id)), "", 0);
    }
    // A checkable entry ticks itself when chosen; the states say what holds now.
    UpdateCommandStates();
}

// The order of the tests decides: pending types, creations, the three id ranges, then the command
// table. An id caught by an earlier test does not reach a later one, so a new id must stay clear
// of the ranges unless it belongs there.
void CControlViewCommands::RunCommandUnguarded(int id) {
    const bool development = InDevelopment();
    if (const SPendingType* pending = FindPendingType(id)) {
        if (development) TogglePendingType(pending->typeCode);
        return;
    }
    if (const SCreation* creation = FindCreation(id)) {
        if (development) CreateAtContextPoint(creation->typeCode, creation->width, creation->height);
        return;
    }
    if (id >= kFirstInstrument && id <= kLastInstrument) {
        // An id inside the range but missing from the table does nothing and still returns, so it
        // is not tried as an ordinary command.
        const SInstrument* instrument = FindInstrument(id);
        if (development && instrument) CreateAtContextPoint(instrument->typeCode, kInstrumentSide, kInstrumentSide);
        return;
    }
    if (id >= kFirstUserComponent && id <= kLastUserComponent) {
        if (!development) return;
        const QPoint at = ContextClientPoint();
        if (m_document.AddComponentCopy(static_cast<uint32_t>(id), at.x(), at.y())) m_view.RequestRedraw();
        return;
    }
    if (id >= kFirstComponentMenuCommand && id <= kLastComponentMenuCommand) {
        // A component's own menu commands go to the document in either mode, unlike the creations
        // above.
        if (m_document.OnPageCommand(static_cast<uint32_t>(id))) m_view.RequestRedraw();
        return;
    }
    const SCommand* command = FindCommand(id);
    // RunCommand takes an id and does not ask whether its action is enabled, so the mode is
    // checked here as well. Unknown ids stop here too.
    if (!command || (command->development && !development)) return;
    CSelectionArray& selection = m_document.GetSelection();
    switch (id) {
    case kCopy: CopyToClipboard(false); break;
    case kCut: CopyToClipboard(true); break;
    case kPaste: PasteFromClipboard(nullptr); break;
    case kPasteAtPoint: {
        const QPoint at = ContextClientPoint();
        PasteFromClipboard(&at);
        break;
    }
    case kUndo:
    case kUndoAlias:
        m_document.SwapComponentRects();
        m_view.RequestRedraw();
        break;
    case kAlignLeft: m_document.AlignSelection(0); break;
    case kAlignTop: m_document.AlignSelection(1); break;
    // The numbers do not run clockwise: 2 is bottom and 3 is right. They must keep in step with
    // what AlignSelection expects.
    case kAlignBottom: m_document.AlignSelection(2); break;
    case kAlignRight: m_document.AlignSelection(3); break;
    case kAlignHorizontalCenters: m_document.AlignSelection(4); break;
    case kAlignVerticalCenters: m_document.AlignSelection(5); break;
    case kSameWidth: m_document.MakeSelectionSameSize(0); break;
    case kSameHeight: m_document.MakeSelectionSameSize(1); break;
    case kSameBoth: m_document.MakeSelectionSameSize(2); break;
    case kSpaceAcross: m_document.SpaceSelection(0); break;
    case kSpaceDown: m_document.SpaceSelection(1); break;
    case kBringToFront: m_document.ReorderSelection(0); break;
    case kSendToBack: m_document.ReorderSelection(1); break;
    case kBringForward: m_document.ReorderSelection(2); break;
    case kSendBackward: m_document.ReorderSelection(3); break;
    case kPropertiesAtPoint: {
        const QPoint at = ContextClientPoint();
        // Hits the component under the context point first, so that the shared code below finds it
        // as the single selection.
        m_document.HitTestSelect(at.x(), at.y(), false, true);
        [[fallthrough]];
    }
    case kProperties: {
        const QPoint at = ContextClientPoint();
        // The document is marked as modified when the dialog reports a change, but the redraw
        // below follows either way.
        if (CComponent* component = SingleSelected(m_document))
            if (component->EditPropertiesAt(at.x(), at.y())) m_document.SetModifiedFlag();
        m_view.RequestRedraw();
        break;
    }
    case kDoAction: {
        // A component's action may change the selection: each selected one is asked once.
        const std::vector<CComponent*> selected = selection.Items();
        for (CComponent* component : selected) component->OnClick(std::string(), false);
        break;
    }
    case kDeleteComponent:
        m_document.DeleteSelection();
        m_view.RequestRedraw();
        break;
    case kDuplicate:
        m_document.DuplicateSelection();
        m_view.RequestRedraw();
        break;
    case kChangePage: ChangeSelectionPage(); break;
    case kSelectAll:
        m_document.SelectAll();
        // Must come after SelectAll, because the frame is taken from the selection as it then
        // stands.
        m_input.SetTrackerToSelection();
        m_view.viewport()->repaint();
        break;
    case kDeselectAll:
        // The frame needs no call here: DrawSelectionFrame empties it at the next paint that finds
        // no selection.
        selection.Clear();
        m_view.viewport()->repaint();
        break;
    case kRotateCW:
    case kRotateCCW:
    case kFlipHorizontal:
    case kFlipVertical:
        // With none or several selected nothing is turned, though the redraw is still requested.
        if (CComponent* component = SingleSelected(m_document)) {
            if (id == kRotateCW) component->RotateCW();
            if (id == kRotateCCW) component->RotateCCW();
            if (id == kFlipHorizontal) component->FlipHorizontal();
            if (id == kFlipVertical) component->FlipVertical();
        }
        m_view.RequestRedraw();
        break;
    case kGroup: m_document.GroupSelection(); break;
    case kUngroup: m_document.UngroupSelection(); break;
    case kLockComponent: m_document.ToggleLockMovement(); break;
    case kGlobalLock: m_input.SetMovementLock(!m_input.IsMovementLocked()); break;
    case kComponentName: m_document.OnRenameComponent(); break;
    case kMacros: m_document.OnComponentMacros(); break;
    case kFindReplace: m_document.OnFindReplace(); break;
    case kGrid: PromptForGrid(); break;
    case kToggleEditMode: m_view.ToggleEditMode(); break;
    case kWebSettings: m_document.EditWebSettings(); break;
    case kCreateUserComponent: m_document.OnCreateUserComponent(); break;
    default: break;
    }
}

// --- Creation ------------------------------------------------------------------------------

void CControlViewCommands::TogglePendingType(int typeCode) {
    // Choosing the waiting type again cancels it, and 0 stands for none. With 5 pending, choosing
    // 5 gives 0 and choosing 7 gives 7. A real type code can therefore not be 0.
    m_input.SetPendingComponentType(m_input.PendingComponentType() == typeCode ? 0 : typeCode);
}

void CControlViewCommands::CreateAtContextPoint(int typeCode, int width, int height) {
    const QPoint at = ContextClientPoint();
    // The context point becomes the top left corner: at (40, 30) a size of 100 by 50 gives the
    // rectangle 40, 30, 140, 80. The page extent is updated when a component was really made.
    if (m_document.CreateComponentAt(typeCode, CRect(at.x(), at.y(), at.x() + width, at.y() + height)))
        m_view.UpdatePageExtent();
    // Marked and redrawn even when no page is shown and nothing was made.
    m_document.SetModifiedFlag();
    m_view.RequestRedraw();
}

QPoint CControlViewCommands::ContextClientPoint() const {
    // The input keeps the point in screen coordinates. Mapping goes through the viewport, not the
    // view, as the page is drawn there. With the viewport's corner at (200, 100) on the screen,
    // the point (250, 160) becomes (50, 60).
    return m_view.viewport()->mapFromGlobal(m_input.ContextPoint());
}

// --- The clipboard -------------------------------------------------------------------------

void CControlViewCommands::CopyToClipboard(bool cut) {
    CArchive archive;
    // The same document call writes here and reads in PasteFromClipboard: an archive made empty is
    // filled, one made over bytes is read.
    m_document.SerializeSelection(archive, cut);
    // Flushed before the bytes are taken, so that nothing still buffered in the archive is missing
    // from them.
    archive.Flush();
    const std::vector<uint8_t> bytes = archive.TakeBytes();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        AlertMessageBox(kFailedToOpenClipboard, "", 0);
        return;
    }
    // Made after the null test because the clipboard takes ownership in setMimeData; nothing here
    // deletes it.
    auto* data = new QMimeData;
    data->setData(CControlView::kClipboardFormat, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<qsizetype>(bytes.size())));
    // Setting the data raises the clipboard's change signal, so NoteClipboardChange runs and paste
    // becomes available without a call from here.
    clipboard->setMimeData(data);
}

void CControlViewCommands::DragMove(QDragMoveEvent* event) {
    try {
        if (OffersPicture(event->mimeData())) {
            // Set explicitly rather than accepting the proposed action: after a move the source
            // might delete its original.
            event->setDropAction(Qt::CopyAction);
            event->accept();
            return;
        }
    } catch (...) {
        AlertMessageBox(FailureText(ResourceText(0, "drag over")), "", 0);
    }
    // Reached when no picture is offered and also after a failure, so both refuse the drop at this
    // place.
    event->ignore();
}

void CControlViewCommands::Drop(QDropEvent* event) {
    try {
        if (!OffersPicture(event->mimeData())) {
            event->ignore();
            return;
        }
        // The event gives a fractional position in the widget's coordinates, which is rounded to
        // whole pixels.
        const QPoint at = event->position().toPoint();
        // The dropped data is passed along, as it is not on the clipboard; the paste passes null
        // instead.
        m_document.AddSymbolAt(at.x(), at.y(), event->mimeData());
        event->setDropAction(Qt::CopyAction);
        event->accept();
        m_view.RequestRedraw();
    } catch (...) {
        AlertMessageBox(FailureText(ResourceText(0, "drop")), "", 0);
    }
}

void CControlViewCommands::PasteFromClipboard(const QPoint* at) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    // Asked first, so a picture wins over components offered with it. Without a point it goes to
    // (10, 10).
    if (OffersPicture(data)) {
        // A picture becomes a symbol; components on the clipboard beside it are not pasted.
        const QPoint point = at ? *at : QPoint(10, 10);
        m_document.AddSymbolAt(point.x(), point.y(), nullptr);
        if (!at) m_view.RequestRedraw();
        return;
    }
    if (!data) {
        AlertMessageBox(kFailedToOpenClipboard, "", 0);
        return;
    }
    // A missing format gives an empty array, so the one test below covers both absent and empty
    // data.
    const QByteArray bytes = data->data(CControlView::kClipboardFormat);
    if (bytes.isEmpty()) {
        AlertMessageBox(kFailedToGetClipboardData, "", 0);
        return;
    }
    // The archive is given a pointer into the array, so the array must stay alive and unchanged
    // until the paste is done.
    CArchive archive(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    if (at)
        m_document.PasteComponentsAt(archive, at->x(), at->y());
    else
        m_document.SerializeSelection(archive, false);
    m_view.RequestRedraw();
}

// --- Grid and page -------------------------------------------------------------------------

void CControlViewCommands::PromptForGrid() {
    CValuePromptDlg prompt(&m_view);
    prompt.SetPrompt(kGridPrompt);
    prompt.SetValue(CComponentTracker::GetGridSize());
    // Cancelling leaves the grid as it was, before the value is looked at.
    if (prompt.exec() != QDialog::Accepted) return;
    const double value = prompt.Value();
    // "nan" reads as a number but compares false both ways: it is refused with the small ones.
    if (!(value >= 1)) {
        AlertMessageBox(kGridTooSmall, "", 0);
        return;
    }
    // Compared before the fraction is cut off, so 1000 is accepted and 1000.5 refused.
    if (value > kLargestGrid) {
        AlertMessageBox(kGridTooLarge, "", 0);
        return;
    }
    // Both limits have been tested by now, so the conversion to int cannot overflow. The fraction
    // is dropped: 7.9 becomes 7. The new size reaches the menu text through the state update at
    // the end of RunCommand.
    CComponentTracker::SetGridSize(static_cast<int>(std::trunc(value)));
}

void CControlViewCommands::ChangeSelectionPage() {
    std::vector<std::string> names;
    m_document.GetPageNames(names);
    CPageSelectDlg dialog(&m_view);
    for (const std::string& name : names) dialog.m_names << QString::fromStdString(name);
    if (dialog.exec() != QDialog::Accepted) return;
    // The target page is passed by name, so the text the dialog returns must match one from
    // GetPageNames.
    m_document.MoveSelectionToPage(dialog.m_strSelected.toStdString());
    m_view.RequestRedraw();
}

// --- Context menus -------------------------------------------------------------------------

std::unique_ptr<QMenu> CControlViewCommands::MakeComponentMenu() {
    // The entries are the view's own actions, which run through the connections made in the
    // constructor, so this menu needs none of its own.
    return MakeMenu(ComponentMenuLayout(), *this, 28177, "componentMenu");
}

std::unique_ptr<QMenu> CControlViewCommands::MakePageMenu() {
    // The fixed layout comes first and the user components are appended afterwards. They are read
    // from the document at each opening, so the list is current.
    std::unique_ptr<QMenu> menu = MakeMenu(PageMenuLayout(), *this, 28175, "pageViewMenu");
    std::vector<UserComponentEntry> entries;
    for (size_t i = 0; i < m_document.GetUserComponentCount(); ++i)
        entries.emplace_back(m_document.GetUserComponentName(i), m_document.GetUserComponentCategory(i));
    AppendUserComponents(*menu, entries);
    // The user components' entries belong to the menu; the view runs them.
    QObject::connect(menu.get(), &QMenu::triggered, &m_view, [this](QAction* action) {
        const int id = ControlIdOf(action);
        // The menu also reports the view's own actions, submenus included, and those already run
        // through their own connection. Without the range test they would run twice.
        if (id >= kFirstUserComponent && id <= kLastUserComponent) RunCommand(id);
    });
    return menu;
}

int CControlViewCommands::ShowContextMenu(bool componentMenu, int32_t screenX, int32_t screenY) {
    // The states are refreshed between building and showing: the menu holds the same action
    // objects, so it opens with current ticks, texts and enabled entries.
    std::unique_ptr<QMenu> menu = componentMenu ? MakeComponentMenu() : MakePageMenu();
    UpdateCommandStates();
    const QAction* chosen = menu->exec(QPoint(screenX, screenY));
    // The id is read while the menu still exists, since it owns the user component entries. It
    // reports what was chosen; the command runs through its signal, so the caller must not run it
    // again.
    return chosen ? ControlIdOf(chosen) : 0;
}
