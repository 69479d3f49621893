/*
 * Archives the shared state of the value-showing components, looks up their threshold colours and
 * runs their click actions. Loading, editing and Rebuild lead to CheckActions, which leaves in the
 * list just real actions with this component as owner. A click counts itself as running through
 * CRunningClick and then executes the actions without the display lock; ResetActions from another
 * thread sets a flag meanwhile, and the last click to end does the check. The compiled forms are
 * emptied here and compiled again by the draw.
 */
#include "pages/display_component_base.h"

#include <memory>

#include "components/color_thresholds.h"
#include "components/colors.h"
#include "core/number_format.h"
#include "devices/device_command.h"
#include "expr/value.h"
#include "pages/archive_forms.h"
#include "pages/component_action.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"

// This is the class schema of the archive. The version that Serialize branches on is a separate
// number, kSchema, written inside the record.
KV_IMPLEMENT_SERIAL(CDisplayComponentBase, CComponent, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0;
// The schema before which the record holds one action of the old form instead of a list,
// and the first schema, which also holds a text and a device command that nothing reads.
constexpr uint32_t kActionListSchema = 3;
constexpr uint32_t kFirstSchema = 1;

// The old forms stored an action's values as 32-bit floats, while the action now keeps them as
// text, so the number is formatted on the way in.
std::string ReadOldValueText(CArchive& ar) {
    float value = 0;
    ar >> value;
    return FormatNumber(value);
}
} // namespace

CDisplayComponentBase::CDisplayComponentBase() = default;

// The guard lets go at the end of this body, before the members are destroyed, so the lock still
// exists when it is released.
CDisplayComponentBase::~CDisplayComponentBase() {
    CSingleLock lock(&m_displayLock, true);
    DeleteFormulaItems(m_compiledExpression);
    DeleteFormulaItems(m_compiledXSize);
    DeleteFormulaItems(m_compiledVisible);
    DeleteFormulaItems(m_compiledBlink);
    EmptyColorsAndActions();
}

// The caller holds the display lock, as the destructor and Serialize do.
void CDisplayComponentBase::EmptyColorsAndActions() {
    DeleteAllObjects(m_foreColors);
    DeleteAllObjects(m_backColors);
    DeleteAllObjects(m_actions);
}

// --- Archive ---------------------------------------------------------------------------------

void CDisplayComponentBase::Serialize(CArchive& ar) {
    // Held for the whole step, so a colour lookup or a click's next ActionAt waits rather than
    // seeing half-read lists.
    CSingleLock lock(&m_displayLock, true);
    if (ar.IsStoring()) {
        CComponent::Serialize(ar);
        SerializeObArray(ar, m_foreColors, KV_RUNTIME_CLASS(CColors));
        SerializeObArray(ar, m_backColors, KV_RUNTIME_CLASS(CColors));
        // The value list of the old single action, which no longer exists: always empty.
        std::vector<std::string> noValues;
        // The place has to be kept: the loader reads a string list here before it reaches the
        // version, so leaving it out would shift what follows.
        SerializeStringArray(ar, noValues);
        // The version comes after the component record and three lists, so the layout up to this
        // point must stay the same for every schema.
        ar << kSchema;
        ar << strExpression << DisplayOutline << strXSize << XSizeMin << XSizeMax << strVisible << strBlink;
        SerializeObArray(ar, m_actions, KV_RUNTIME_CLASS(CComponentAction));
        return;
    }

    // The old single action, until it is known whether the list keeps it.
    auto oldAction = std::make_unique<CComponentAction>();
    try {
        CComponent::Serialize(ar);
        SerializeObArray(ar, m_foreColors, KV_RUNTIME_CLASS(CColors));
        SerializeObArray(ar, m_backColors, KV_RUNTIME_CLASS(CColors));
        // The version is not known yet, so the list goes into the old action in every case. With
        // schema 3 that action is simply dropped at the end of the function.
        SerializeStringArray(ar, oldAction->m_pages);
        uint32_t schema = 0;
        ar >> schema;
        ar >> strExpression >> DisplayOutline >> strXSize >> XSizeMin >> XSizeMax >> strVisible >> strBlink;
        if (schema < kActionListSchema) {
            oldAction->m_strAction = ar.ReadString();
            oldAction->m_target.SetText(ar.ReadString());
            oldAction->m_strFirstValue = ReadOldValueText(ar);
            oldAction->m_strSecondValue = ReadOldValueText(ar);
            ar >> oldAction->m_fIncrement;
            // Ownership passes to the list only here; an action named "Nothing" stays with the
            // unique_ptr and is deleted with it.
            if (oldAction->m_strAction != "Nothing") m_actions.push_back(oldAction.release());
        }
        // The text stands before the place of the action list and the device command after it.
        // Both are read just to move the archive on, since the next object starts right behind
        // them.
        if (schema == kFirstSchema) ar.ReadString();
        if (schema >= kActionListSchema) SerializeObArray(ar, m_actions, KV_RUNTIME_CLASS(CComponentAction));
        if (schema == kFirstSchema) {
            CDeviceCommand dropped;
            dropped.Serialize(ar);
        }
        // Inside the try, so that a failure in the check also ends in the emptying below.
        CheckActions();
    } catch (...) {
        // No partly read list survives a failure. The texts and limits read up to then keep their
        // new values, and the caller still gets the exception.
        EmptyColorsAndActions();
        throw;
    }
}

// --- Colours -----------------------------------------------------------------------------------

uint32_t CDisplayComponentBase::GetColorForValue(double value, bool foreground, bool whiteWhenEmpty) {
    CSingleLock lock(&m_displayLock, true);
    if (foreground) return ColorForValue(m_foreColors, value, whiteWhenEmpty ? kWhite : kBlack);
    return ColorForValue(m_backColors, value, kWhite);
}

// The owner must have become a void pointer from a CDisplayComponentBase pointer, because the cast
// back adjusts no address. The member pointer picks the list, so both colour members share one
// rule.
int CDisplayComponentBase::ColorMember(CObArray CDisplayComponentBase::*list, CValue& value, void* owner,
                                       int isAssignment) {
    auto* self = static_cast<CDisplayComponentBase*>(owner);
    return self->ColorListMember(self->*list, value, isAssignment);
}

int CDisplayComponentBase::ColorListMember(CObArray& colors, CValue& value, int isAssignment) {
    CSingleLock lock(&m_displayLock, true);
    if (isAssignment) {
        DeleteAllObjects(colors);
        // Assigning 255 leaves a single entry of colour 0x0000FF, red in the 0x00BBGGRR layout,
        // and whatever thresholds the list had are gone.
        colors.push_back(new CColors(TruncateTo32(value.GetNumber()), 0.0));
    } else {
        // A first entry of another type fails the cast and reads as 0, like an empty list.
        const auto* first = colors.empty() ? nullptr : dynamic_cast<const CColors*>(colors.front());
        value.SetNumber(first ? first->m_nColor : 0u, 0);
    }
    return 1;
}

int CDisplayComponentBase::BackColorMember(CChannelSpecifier&, CValue& value, std::string&, void* owner,
                                           int isAssignment) {
    return ColorMember(&CDisplayComponentBase::m_backColors, value, owner, isAssignment);
}

int CDisplayComponentBase::ForeColorMember(CChannelSpecifier&, CValue& value, std::string&, void* owner,
                                           int isAssignment) {
    return ColorMember(&CDisplayComponentBase::m_foreColors, value, owner, isAssignment);
}

// --- Actions -------------------------------------------------------------------------------------

void CDisplayComponentBase::CheckActions() {
    // Runs backwards because a deletion moves the later entries down. With A, Nothing, B: B is
    // reset at 2, the entry at 1 goes, and A is still at 0; a forward walk would step over B.
    for (size_t i = m_actions.size(); i-- > 0;) {
        auto* action = dynamic_cast<CComponentAction*>(m_actions[i]);
        if (!action) {
            // The list is gone after this, so the loop must not go on with its index.
            DeleteAllObjects(m_actions);
            return;
        }
        action->SetOwner(this);
        if (action->m_strAction == "Nothing")
            DeleteObjectAt(m_actions, static_cast<std::ptrdiff_t>(i));
        else
            action->Reset();
    }
}

void CDisplayComponentBase::ResetActions() {
    CSingleLock lock(&m_displayLock, true);
    // An edit inside a click's modal dialog resets at once, as before; another thread
    // leaves it to the click, which may be inside an action that the check would delete.
    if (m_nRunningClicks > 0 && std::this_thread::get_id() != m_clickThread) {
        // A flag is enough: several requests during one click end in one check, which looks at the
        // list as it is then.
        m_bActionsResetDue = true;
        return;
    }
    CheckActions();
}

void CDisplayComponentBase::ReplaceName(const std::string& find, const std::string& replacement, int matchCase) {
    for (CObject* entry : m_actions)
        if (auto* action = dynamic_cast<CComponentAction*>(entry)) action->ReplaceName(find, replacement, matchCase);
    CComponent::ReplaceName(find, replacement, matchCase);
}

// Counts a click as running the actions for as long as it lives; the last one to end does
// the reset that another thread asked for meanwhile.
class CDisplayComponentBase::CRunningClick {
public:
    explicit CRunningClick(CDisplayComponentBase& component) : m_component(component) {
        CSingleLock lock(&m_component.m_displayLock, true);
        // Stored only when the count leaves 0. A click nested in a modal dialog raises it from 1
        // to 2 and keeps the outer thread; its end brings it back to 1 and does nothing more, and
        // the outer end at 0 does the reset that is due.
        if (m_component.m_nRunningClicks++ == 0) m_component.m_clickThread = std::this_thread::get_id();
    }
    ~CRunningClick() {
        CSingleLock lock(&m_component.m_displayLock, true);
        // The count drops first in either case; the flag is looked at only once no click is left.
        if (--m_component.m_nRunningClicks > 0 || !m_component.m_bActionsResetDue) return;
        m_component.m_bActionsResetDue = false;
        m_component.CheckActions();
    }
    CRunningClick(const CRunningClick&) = delete;
    CRunningClick& operator=(const CRunningClick&) = delete;

    // The action at the index, null past the end or for an entry that is not one.
    CComponentAction* ActionAt(size_t index, bool& end) const {
        // Held for the look-up alone, so the action itself runs unlocked. The end flag tells the
        // end of the list from an entry that is not an action, as both give null.
        CSingleLock lock(&m_component.m_displayLock, true);
        end = index >= m_component.m_actions.size();
        return end ? nullptr : dynamic_cast<CComponentAction*>(m_component.m_actions[index]);
    }

private:
    CDisplayComponentBase& m_component;
};

bool CDisplayComponentBase::OnClick(const std::string& text, bool pressed) {
    if (!m_bShown || !Visible) return false;
    // Must live until the loop is over: its destructor is what allows a waiting reset to delete
    // actions.
    const CRunningClick running(*this);
    bool any = false;
    bool end = false;
    // An action may run a modal dialog, inside which the list can change: the count is
    // read again for every step.
    for (size_t i = 0;; ++i) {
        CComponentAction* action = running.ActionAt(i, end);
        if (end) break;
        if (!action) continue;
        action->SetOwner(this);
        // Each action runs even after an earlier one answered true. The pointer is not used again
        // after Execute, since an edit in the action's dialog may have deleted the object.
        if (action->Execute(std::string(text), pressed ? 1 : 0)) any = true;
    }
    return any;
}

// --- Drawing and the pointer ---------------------------------------------------------------

void CDisplayComponentBase::FireOnPaint(CDC& dc) {
    CComponent::FireOnPaint(dc);
}

void CDisplayComponentBase::DrawClickFrame(CDC& dc) {
    if (!m_bPressed || m_actions.empty() || !m_bShown || !Visible) {
        CComponent::DrawClickFrame(dc);
        return;
    }
    // Works on a copy, so the component's own rectangle stays. A rectangle of 10, 10, 50, 30 gets
    // its edge at 8, 8, 52, 32.
    CRect frame = m_rect;
    frame.InflateRect(2, 2);
    dc.DrawEdge(&frame, EDGE_SUNKEN, BF_RECT);
}

// The page's draw lock is already held here, which guards the compiled forms. ResetActions then
// takes the display lock second, the order the two locks must keep.
void CDisplayComponentBase::Rebuild() {
    CComponent::Rebuild();
    DeleteFormulaItems(m_compiledExpression);
    DeleteFormulaItems(m_compiledVisible);
    DeleteFormulaItems(m_compiledBlink);
    DeleteFormulaItems(m_compiledXSize);
    ResetActions();
}

bool CDisplayComponentBase::OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) {
    if (!m_bShown || !Visible) return false;
    // A cursor chosen by the component's own rule wins over the hand.
    if (CComponent::OnSetCursor(cursor, hitTest, message)) return true;
    if (!m_rect.PtInRect({m_nLastMouseX, m_nLastMouseY}) || m_actions.empty()) return false;
    cursor = kHandCursor;
    return true;
}
