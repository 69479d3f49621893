/*
 * Gives scripts nine functions over a drawn tree and runs a click script when one of its rows is
 * clicked. Each function handler gets the component back from its owner pointer, reads its
 * arguments from the call and forwards to the tree, with handles travelling as plain numbers. In
 * the other direction the tree reports through one callback, which either asks for a repaint or
 * fills the click variables and runs the script. Mouse events are offered to the tree before the
 * base component, while the cursor request goes to the base first.
 */
#include "components/tree_list_component.h"

#include <atomic>

#include "core/alert.h"
#include "core/exposer.h"
#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CTreeListComponent, CComponent, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr int kInsertItemHelp = 60909;
constexpr int kDeleteItemHelp = 60910;
constexpr int kExpandHelp = 60911;
constexpr int kEnsureVisibleHelp = 60912;
constexpr int kDeleteAllItemsHelp = 60913;
constexpr int kGetSelectedHelp = 61085;
constexpr int kGetItemDataHelp = 61086;
constexpr int kGetItemTextHelp = 61087;
constexpr int kSelectItemHelp = 61088;
constexpr int kQuickSequenceFailed = 8063;

// Atomic, so that the pointer can be set and read without a lock; null means that no dialog is
// installed.
std::atomic<CTreeListDialog*> g_treeListDialog{nullptr};

// The owner is the `this` that the constructor hands to AddFunction. A void pointer carries no
// type, so these handlers may be registered for this class alone.
CDrawnTree& TreeOf(void* owner) {
    return static_cast<CTreeListComponent*>(owner)->Tree();
}

// The call's first argument (required: its absence gives the missing text); false with
// the error text set.
bool FirstArgument(CChannelSpecifier& spec, CValue& value, const char* missing, std::string& error) {
    // A missing argument and one that fails to evaluate both end in false. The first gets the
    // caller's text, the second whatever error the evaluation reports.
    if (spec.GetList(0, 0).empty()) {
        error = missing;
        return false;
    }
    return spec.EvaluateIndex(0, 0, value, nullptr, nullptr, &error);
}

// An optional handle or data argument: the number truncated to 32 bits; 0 when absent or
// not evaluated (a handle that names nothing counts as no item).
uint32_t OptionalUnsigned(CChannelSpecifier& spec, int index) {
    if (spec.GetList(index, 0).empty()) return 0;
    CValue value;
    std::string ignored;
    if (!spec.EvaluateIndex(index, 0, value, nullptr, nullptr, &ignored)) return 0;
    return TruncateTo32(value.GetNumber());
}

// Reads text, parent, after and data in that order. Only the text is required, so a call with the
// text alone passes 0 for the other three. The data argument is cut to a whole 32-bit number
// before it is stored: 42.9 is kept as 42.
int InsertItemMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                     int isAssignment) {
    // The functions can't be assigned to; an assignment is turned down with 0 before any argument
    // is evaluated, as in the other handlers.
    if (isAssignment) return 0;
    CValue text;
    if (!FirstArgument(spec, text, "Insert requires at least one parameter", error)) return 0;
    const uint32_t parent = OptionalUnsigned(spec, 1);
    const uint32_t after = OptionalUnsigned(spec, 2);
    const uint32_t data = OptionalUnsigned(spec, 3);
    const uint32_t handle =
        TreeOf(owner).InsertItem(text.GetString(), parent, after, static_cast<double>(data));
    // Handle 0 is the tree's answer for no item, so it becomes a script error and is never
    // returned as a handle.
    if (handle == 0) {
        error = "Unable to insert item";
        return 0;
    }
    value.SetNumber(static_cast<double>(handle));
    return 1;
}

int SelectItemMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                     int isAssignment) {
    if (isAssignment) return 0;
    CValue item;
    if (!FirstArgument(spec, item, "SelectItem requires at least one parameter", error)) return 0;
    // A refusal by the tree is a result and not an error: the script gets 0 and the call itself
    // still succeeds.
    value.SetNumber(TreeOf(owner).SelectItem(TruncateTo32(item.GetNumber())) ? 1 : 0);
    return 1;
}

int DeleteItemMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                     int isAssignment) {
    if (isAssignment) return 0;
    CValue item;
    if (!FirstArgument(spec, item, "Delete requires at least one parameter", error)) return 0;
    value.SetNumber(TreeOf(owner).DeleteItem(TruncateTo32(item.GetNumber())) ? 1 : 0);
    return 1;
}

int ExpandMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int isAssignment) {
    if (isAssignment) return 0;
    CValue item;
    if (!FirstArgument(spec, item, "Expand requires at least one parameter", error)) return 0;
    // A second argument other than 0 collapses; none, or 0, expands.
    int32_t mode = CDrawnTree::kExpand;
    if (!spec.GetList(1, 0).empty()) {
        CValue second;
        std::string ignored;
        // Expand(5), Expand(5, 0) and a second argument that fails to evaluate all expand item 5;
        // Expand(5, 1) collapses it.
        if (spec.EvaluateIndex(1, 0, second, nullptr, nullptr, &ignored) && second.GetNumber() != 0.0)
            mode = CDrawnTree::kCollapse;
    }
    value.SetNumber(TreeOf(owner).ExpandItem(TruncateTo32(item.GetNumber()), mode) ? 1 : 0);
    return 1;
}

int EnsureVisibleMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                        int isAssignment) {
    if (isAssignment) return 0;
    CValue item;
    if (!FirstArgument(spec, item, "EnsureVisible requires at least one parameter", error)) return 0;
    value.SetNumber(TreeOf(owner).EnsureVisible(TruncateTo32(item.GetNumber())));
    return 1;
}

int DeleteAllItemsMember(CChannelSpecifier&, CValue& value, std::string&, void* owner, int isAssignment) {
    if (isAssignment) return 0;
    value.SetNumber(TreeOf(owner).DeleteAllItems() ? 1 : 0);
    return 1;
}

int GetSelectedMember(CChannelSpecifier&, CValue& value, std::string&, void* owner, int isAssignment) {
    if (isAssignment) return 0;
    // With nothing selected the script receives 0, the number that also stands for no item in the
    // other calls.
    value.SetNumber(static_cast<double>(TreeOf(owner).GetSelectedItem()));
    return 1;
}

int GetItemDataMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                      int isAssignment) {
    if (isAssignment) return 0;
    CValue item;
    if (!FirstArgument(spec, item, "You must specify the item to get!", error)) return 0;
    value.SetNumber(TreeOf(owner).GetItemValue(TruncateTo32(item.GetNumber())));
    return 1;
}

int GetItemTextMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                      int isAssignment) {
    if (isAssignment) return 0;
    CValue item;
    if (!FirstArgument(spec, item, "You must specify the item to get!", error)) return 0;
    value.SetString(TreeOf(owner).GetItemText(TruncateTo32(item.GetNumber())));
    return 1;
}
} // namespace

void SetTreeListDialog(CTreeListDialog* dialog) {
    // The release store pairs with the acquire load in GetTreeListDialog, so a thread that sees
    // the pointer also sees the dialog as it was set up before this call. The pointer is kept
    // without ownership, so the dialog must outlive its use here.
    g_treeListDialog.store(dialog, std::memory_order_release);
}

CTreeListDialog* GetTreeListDialog() {
    return g_treeListDialog.load(std::memory_order_acquire);
}

CTreeListComponent::CTreeListComponent() {
    m_tree.SetCallback(&CTreeListComponent::OnTreeNotify, this);
    m_clickSequence.SetNoStatus(1);
    // The names are declared here once and given values by OnItemClicked; the click script reads
    // them by these exact names, so the two places must change together.
    m_clickVariables.DeclareVariable("strItemText", 0, 1, 0);
    m_clickVariables.DeclareVariable("ItemData", 0, 0, 0);
    m_clickVariables.DeclareVariable("Item", 0, 0, 0);

    struct SFunction {
        const char* name;
        int helpId;
        MemberHandler handler;
    };
    static constexpr SFunction kFunctions[] = {
        {"InsertItem", kInsertItemHelp, &InsertItemMember},
        {"SelectItem", kSelectItemHelp, &SelectItemMember},
        {"DeleteItem", kDeleteItemHelp, &DeleteItemMember},
        {"Expand", kExpandHelp, &ExpandMember},
        {"EnsureVisible", kEnsureVisibleHelp, &EnsureVisibleMember},
        {"DeleteAllItems", kDeleteAllItemsHelp, &DeleteAllItemsMember},
        {"GetSelected", kGetSelectedHelp, &GetSelectedMember},
        {"GetItemData", kGetItemDataHelp, &GetItemDataMember},
        {"GetItemText", kGetItemTextHelp, &GetItemTextMember},
    };
    // Registers each function with this component as its owner, the pointer that TreeOf casts
    // back.
    for (const SFunction& function : kFunctions)
        AddFunction(function.name, function.helpId, function.handler, this, 1, 1, 1, 1);

    static constexpr const char* kSamples[2][4] = {{"Tree List A", "Child1", "Child2", "Child3"},
                                                   {"Tree List B", "Child4", "Child5", "Child6"}};
    for (const auto& sample : kSamples) {
        // Parent 0 puts the sample at the top level; its handle then becomes the parent of the
        // three children. Index 0 of a row is the parent's text, which is why the child loop
        // starts at 1.
        const uint32_t parent = m_tree.InsertItem(sample[0], 0, 0, 0.0);
        for (int child = 1; child < 4; ++child)
            m_tree.InsertItem(sample[child], parent, 0, 0.0);
        m_tree.ExpandItem(parent, CDrawnTree::kExpand);
    }
}

CTreeListComponent::~CTreeListComponent() {
    // Runs in the destructor's body, while the click sequence, its variables and the tree still
    // exist; the members are destroyed only after it.
    DeleteLocalThreads();
}

std::string CTreeListComponent::GetClickScript() {
    // Returns a copy made under the lock, so the caller can go on using the text while another
    // thread replaces it.
    CSingleLock lock(&m_componentLock, true);
    return m_strClickScript;
}

void CTreeListComponent::SetClickScript(const std::string& script) {
    CSingleLock lock(&m_componentLock, true);
    m_strClickScript = script;
}

// Reading must follow the order of writing: the base record, the version, the script, then the
// sequence's record, which both directions share at the end. The script passes through its
// accessors, so the component lock is held just for the copy and not during archive work.
void CTreeListComponent::Serialize(CArchive& ar) {
    CComponent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion;
        ar.WriteString(GetClickScript());
    } else {
        uint32_t version = 0; // any version reads the same fields
        ar >> version;
        SetClickScript(ar.ReadString());
    }
    m_clickSequence.Serialize(ar);
}

int CTreeListComponent::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    // The first source that knows the name answers; the second is asked only when the first
    // returns 0.
    if (CComponent::GetMemberHelp(spec, text)) return 1;
    return CExposer::GetMemberHelp(spec, text);
}

void CTreeListComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    if (!Visible || fullBackground || background) return;
    // The mouse reads the tree's rectangle under the same lock, on the GUI thread.
    CSingleLock lock(&m_tree.EntriesLock(), true);
    // The rectangle is handed over before each draw, so a component that was moved or resized has
    // its tree drawn, and hit by the mouse, at the new place.
    m_tree.m_rect = m_rect;
    m_tree.Draw(dc, CkvDC::ScaleOf(&dc), 0);
}

// Static, because the tree keeps a plain function and a pointer; the pointer is the `this` given
// to SetCallback in the constructor. Codes other than the two handled here go on to the shared
// redraw handling.
int32_t CTreeListComponent::OnTreeNotify(int32_t code, void* component, int32_t) {
    auto* self = static_cast<CTreeListComponent*>(component);
    if (code == CDrawnControl::kNotifyRepaint) {
        self->Invalidate();
        return 1;
    }
    if (code == CDrawnControl::kNotifyRowClicked) return self->OnItemClicked();
    return RedrawOnNotify(code, self, nullptr);
}

int32_t CTreeListComponent::OnItemClicked() {
    const uint32_t item = m_tree.GetSelectedItem();
    // Without a selection the script does not run, and the click variables keep the values of the
    // previous click.
    if (item == 0) return 0;
    CValue value;
    value.SetString(m_tree.GetItemText(item));
    m_clickVariables.SetVariableByName("strItemText", value, nullptr, 1);
    // The script sees the data as a whole 32-bit number, while GetItemData returns the stored
    // number uncut. For items added by InsertItem both agree, since that function has cut the
    // number already.
    value.SetNumber(static_cast<double>(TruncateTo32(m_tree.GetItemValue(item))));
    m_clickVariables.SetVariableByName("ItemData", value, nullptr, 1);
    value.SetNumber(static_cast<double>(item));
    m_clickVariables.SetVariableByName("Item", value, nullptr, 1);
    std::string error;
    // The variables must be set by now, since the script runs to its end inside this call. A
    // failure with an error text raises an alert; one without a text passes silently. Either way
    // the click counts as handled and 1 is returned.
    if (!m_clickSequence.CallSynchronous(GetClickScript(), &error, &m_clickVariables, nullptr, this, "") &&
        !error.empty())
        PostAlert(error + " - " + LoadStringResource(kQuickSequenceFailed));
    return 1;
}

// --- Mouse ------------------------------------------------------------------------------------

bool CTreeListComponent::OnLButtonDown(uint32_t flags, int32_t x, int32_t y) {
    // A press outside the component's rectangle is not offered to the tree and goes straight to
    // the base.
    if (m_rect.PtInRect({x, y}) && m_tree.OnLButtonDown(flags, x, y)) return true;
    return CComponent::OnLButtonDown(flags, x, y);
}

bool CTreeListComponent::OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName) {
    // Unlike the press, the release has no rectangle test, so the tree also hears of a button let
    // go outside it.
    if (m_tree.OnLButtonUp(flags, x, y)) return true;
    return CComponent::OnLButtonUp(flags, x, y, pageName);
}

bool CTreeListComponent::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
    // Kept before the tree can take the event, because OnSetCursor brings no position of its own
    // and relies on the last move.
    m_nLastMouseX = x;
    m_nLastMouseY = y;
    if (m_tree.OnMouseMove(flags, x, y)) return true;
    return CComponent::OnMouseMove(flags, x, y);
}

bool CTreeListComponent::OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) {
    if (!m_rect.PtInRect({m_nLastMouseX, m_nLastMouseY})) return false;
    if (CComponent::OnSetCursor(cursor, hitTest, message)) return true;
    return m_tree.OnSetCursor(cursor, hitTest, message, m_nLastMouseX, m_nLastMouseY);
}

bool CTreeListComponent::EditProperties() {
    // The dialog edits local copies with no lock held, so scripts and drawing are not blocked
    // while it is open. Name and script are written back only after OK; with no dialog installed
    // nothing changes.
    CTreeListDialog* dialog = GetTreeListDialog();
    if (!dialog) return true;
    std::string name = GetName();
    std::string script = GetClickScript();
    if (dialog->Run(name, script)) {
        SetName(name);
        SetClickScript(script);
    }
    return true;
}
