/*
 * Shows a choice list on a page: it paints the closed look itself and passes mouse input to hosted
 * list windows, one for the page view and one for the other window last used. SelectChoice carries
 * a picked entry to the contents and the target, while UpdateEdit goes the other way and finds the
 * entry that matches the target. m_choicesLock guards the choices, which drawing threads read too.
 * Rebuild, Draw and ShownText use the list windows on the GUI thread only.
 */
#include "components/combo_box_component.h"

#include <atomic>

#include "components/value_text.h"
#include "core/exposer.h"
#include "core/translation.h"
#include "expr/value.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "platform/thread.h"

KV_IMPLEMENT_SERIAL(CComboBoxComponent, CRadioComponent, VERSIONABLE_SCHEMA | 1)

namespace {

// Atomic because drawing threads may load the pointer while it is being set. The maker is not
// owned here.
std::atomic<CHostedComboBoxes*> g_maker{nullptr};

constexpr uint32_t kBlack = 0;
constexpr uint32_t kArrowFace = KvRgb(212, 208, 200);

} // namespace

void SetHostedComboBoxes(CHostedComboBoxes* maker) {
    g_maker.store(maker);
}

CHostedComboBoxes* GetHostedComboBoxes() {
    return g_maker.load();
}

CComboBoxComponent::CComboBoxComponent() {
    for (int i = 0; i < 3; ++i)
        m_choices.push_back(new CRadioStrings("Combo" + std::to_string(i), std::to_string(i)));
}

CComboBoxComponent::~CComboBoxComponent() = default;

CHostedComboBox* CComboBoxComponent::EnsureViewList() {
    // An existing list is returned on any thread, but only the GUI thread creates one. Without a
    // maker, a page view or a created list the result is null and m_view stays empty, so a later
    // call tries again.
    if (m_view || !IsGuiThread()) return m_view.get();
    CHostedComboBoxes* maker = GetHostedComboBoxes();
    QWidget* view = maker ? maker->PageView() : nullptr;
    if (!view) return nullptr;
    m_view = maker->Create(view, *this);
    if (m_view) FillList(*m_view);
    return m_view.get();
}

void CComboBoxComponent::FillList(CHostedComboBox& list) {
    list.ResetContent();
    {
        CSingleLock lock(&m_choicesLock, true);
        // The lists hold translated prompts, never the values; SelectChoice finds the value again
        // by index.
        for (size_t i = 0; i < m_choices.size(); ++i)
            if (CRadioStrings* choice = ChoiceAt(i)) list.AddString(TranslateText(choice->m_strPrompt));
    }
    list.SelectExact(m_strContents);
}

void CComboBoxComponent::OnMemberChanged() {
    CRadioComponent::OnMemberChanged();
    CComponent::OnMemberChanged();
}

void CComboBoxComponent::Rebuild() {
    // The base part runs on whichever thread draws; the refill of the lists below is left out off
    // the GUI thread.
    CRadioComponent::Rebuild();
    // The lists are windows: only the GUI thread touches them (page images draw elsewhere).
    if (!IsGuiThread()) return;
    if (CHostedComboBox* view = EnsureViewList()) FillList(*view);
    if (m_popup) FillList(*m_popup);
}

void CComboBoxComponent::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddChoiceFunctions();
    AddVariable("Contents", kMemberText, &m_strContents, 1, 1, 0, 0);
    AddVariable("SetChannel", kMemberSpecifier, &m_setChannel, 1, 1, 0, 0);
    AddVariable("strContents", kMemberText, &m_strContents, 1, 1, 1, 0);
    AddMember("strSetChannel", kMemberSpecifier, &m_setChannel, "Contents", "", "string");
}

std::string CComboBoxComponent::ShownText() {
    if (!IsGuiThread()) return TranslateText(m_strContents);
    // The popup's text counts only while it has the focus; otherwise the page view's list decides,
    // if there is one.
    if (m_popup && m_popup->HasFocus()) return m_popup->GetWindowText();
    if (m_view) return m_view->GetWindowText();
    // Without a list (no windows) the contents stand for the selected entry.
    return TranslateText(m_strContents);
}

void CComboBoxComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    if (!Visible || fullBackground || background) return;
    const uint64_t translation = GetTranslationNumber();
    // A changed translation number means that the prompts in the lists are in the old language, so
    // they are refilled even if no member has changed.
    if (translation != m_nTranslationSeen) {
        m_nTranslationSeen = translation;
        Rebuild();
    }
    const double scale = CkvDC::ScaleOf(&dc);
    const CRect rect = ScaleRect(m_rect, scale);
    if (NeedsRebuild()) Rebuild();

    // Taken only after the rebuilds, because FillList acquires the same lock itself.
    CSingleLock lock(&m_choicesLock, true);
    const bool guiThread = IsGuiThread();
    if (m_view && guiThread) m_view->Hide();

    // The closed look: the white band with the current text and the drop button at its end.
    const CRect band{rect.left, rect.top, rect.right, rect.top + kBandHeight};
    dc.PatBlt(band.left, band.top, band.right - band.left, kBandHeight, WHITENESS);
    // The lower limit keeps the button from starting left of the band when the component is
    // narrower than the button.
    const CRect button{std::max(band.left, band.right - kBandHeight + 4), band.top + 2, band.right - 2,
                       band.bottom - 2};
    dc.FillSolidRect(button, kArrowFace);
    CRect edge = button;
    dc.DrawEdge(&edge, EDGE_RAISED, BF_RECT);
    CBrush arrow;
    arrow.CreateSolidBrush(kBlack);
    CBrush* previousBrush = dc.SelectObject(&arrow);
    // The arrow is a downward triangle 8 wide and 4 high: for a button from 80 to 98 the middle is
    // 89, and the corners lie at 85, 93 and 89.
    const int32_t mid = (button.left + button.right) / 2, top = (button.top + button.bottom) / 2 - 2;
    const CPoint points[3] = {{mid - 4, top}, {mid + 4, top}, {mid, top + 4}};
    dc.Polygon(points, 3);
    // The arrow brush must be out of the context before it is destroyed at the end of the
    // function.
    dc.SelectObject(previousBrush);
    edge = band;
    dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);

    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kBlack);
    // DT_NOPREFIX prints an ampersand in the text as it is, instead of underlining the next
    // character.
    dc.DrawText(ShownText(), CRect{rect.left + 4, rect.top + 4, button.left, band.bottom}, DT_SINGLELINE | DT_NOPREFIX);

    if (!guiThread) return;
    if (m_view) m_view->Move(rect);
    if (m_popup) m_popup->Move(rect);
}

bool CComboBoxComponent::RouteMessage(const SWindowMessage& message, QWidget* window) {
    const CRect strip{m_rect.left, m_rect.top, m_rect.right, m_rect.top + kStripHeight};
    CHostedComboBoxes* maker = GetHostedComboBoxes();
    if (!strip.PtInRect({message.x, message.y})) {
        // A press outside the strip gives the focus to the page view, but is still reported as not
        // handled.
        if (message.message == kMsgLButtonDown && maker && maker->PageView()) maker->FocusWindow(maker->PageView());
        return false;
    }
    m_nLastMouseX = message.x;
    m_nLastMouseY = message.y;
    if (!maker || !maker->PageView()) return false;
    CHostedComboBox* list = nullptr;
    if (window == maker->PageView()) {
        list = EnsureViewList();
    } else {
        // There is a single popup list, tied to one window. A message from a different window
        // replaces it with a new list made for that window, filled before it gets any input.
        if (!m_popup || m_popupWindow != window) {
            m_popup = maker->Create(window, *this);
            m_popupWindow = window;
            if (m_popup) FillList(*m_popup);
        }
        list = m_popup.get();
    }
    if (!list) return false;
    list->Move(m_rect);
    // The list expects positions relative to its own corner: a message at (130, 55) for a
    // component at (100, 50) arrives as (30, 5).
    list->SendMouse(message, message.x - m_rect.left, message.y - m_rect.top);
    Invalidate();
    return true;
}

void CComboBoxComponent::SelectChoice(int index) {
    CValue value;
    {
        // The lock covers only the lookup and the copying of the texts; the lists and the target
        // are updated after it is released.
        CSingleLock lock(&m_choicesLock, true);
        if (index < 0) return;
        CRadioStrings* choice = ChoiceAt(static_cast<size_t>(index));
        if (!choice) return;
        value.SetString(choice->m_strValue);
        m_strContents = TranslateText(choice->m_strPrompt);
    }
    if (m_view) m_view->SelectExact(m_strContents);
    if (m_popup) m_popup->SelectExact(m_strContents);
    WriteTarget(m_setChannel, value);
}

bool CComboBoxComponent::UpdateEdit() {
    CValue target;
    // An unreadable target leaves the contents as they are. The same holds below when no choice
    // matches; when several do, the first in list order wins.
    if (!ReadTarget(m_setChannel, target)) return true;
    {
        CSingleLock lock(&m_choicesLock, true);
        for (size_t i = 0; i < m_choices.size(); ++i) {
            CRadioStrings* choice = ChoiceAt(i);
            if (choice && SChoiceMatch::Matches(target, choice->m_strValue)) {
                m_strContents = TranslateText(choice->m_strPrompt);
                break;
            }
        }
    }
    OnMemberChanged();
    return true;
}

// Replaces the radio base's handling of the release, since RouteMessage already passes mouse
// messages to the hosted list.
bool CComboBoxComponent::OnLButtonUp(uint32_t, int32_t, int32_t, const std::string&) {
    return false;
}

bool CComboBoxComponent::OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) {
    if (CDisplayComponentBase::OnSetCursor(cursor, hitTest, message)) return true;
    // Only the strip at the top takes the mouse, so the hand is limited to it even if the
    // component's rectangle is taller.
    const CRect strip{m_rect.left, m_rect.top, m_rect.right, m_rect.top + kStripHeight};
    if (!strip.PtInRect({m_nLastMouseX, m_nLastMouseY})) return false;
    cursor = kHandCursor;
    return true;
}

void CComboBoxComponent::OnAddToPage() {
    OnMemberChanged();
}

bool CComboBoxComponent::EditProperties() {
    if (RunDialog(false)) OnMemberChanged();
    return true;
}
