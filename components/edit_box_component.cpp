/*
 * Implements an edit box that paints its own frame and text and lays real hosted editors over
 * them, one for the page view and one for a popup window. Both editors and the drawing share one
 * contents string behind its own lock, since scripts write it too. Editing changes only that
 * string; the set button, Enter or a loss of focus sends it to the set channel through OnClick.
 * Draw drives much of the rest: it evaluates the read-only and colour expressions, notices that
 * focus has left, creates the view's editor and places the editors, while RouteMessage creates the
 * popup's editor on the first mouse event there.
 */
#include "components/edit_box_component.h"

#include <algorithm>

#include "components/component_expression.h"
#include "components/color_thresholds.h"
#include "components/colors.h"
#include "components/input_component_sheets.h"
#include "components/value_text.h"
#include "core/exposer.h"
#include "core/number_format.h"
#include "core/string_table.h"
#include "core/translation.h"
#include "document/global_accessors.h"
#include "expr/value.h"
#include "pages/archive_forms.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"

// All three classes carry schema 1; differences in the record's layout are told apart by the
// version number that Serialize writes and reads itself.
KV_IMPLEMENT_SERIAL(CEditBoxComponent, CComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CSingleEditBoxComponent, CEditBoxComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CPasswordEditBoxComponent, CSingleEditBoxComponent, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0;
constexpr uint32_t kButtonGrey = 10526880; // (160, 160, 160)
constexpr unsigned kContentsFormat = DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
constexpr int kDefaultHeight = 16;
constexpr int kSetOnExitLabelId = 60737;

// One "*" per character (a multi-byte character counts once).
std::string Stars(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped. For the two bytes C3
    // A9, C3 & C0 gives C0 and adds a star, A9 & C0 gives 80 and adds none, so the character shows
    // as one star.
    std::string stars;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) stars += '*';
    return stars;
}

// The smallest rectangle around both; an empty one adds nothing.
CRect Union(const CRect& a, const CRect& b) {
    if (a.IsRectEmpty()) return b;
    if (b.IsRectEmpty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

} // namespace

// Drops one trailing line end, be it "\n", "\r\n" or a lone "\r", and leaves earlier ones in
// place: "12\r\n" becomes "12", and "a\n\n" becomes "a\n". A text of a single character passes
// unchanged, even when it is a line break.
std::string SubmittedText(const std::string& contents) {
    std::string text = contents;
    if (text.size() > 1) {
        if (text.back() == '\n') text.pop_back();
        // The text can have become empty by the pop above, and back() on an empty string is
        // undefined, hence the second test.
        if (!text.empty() && text.back() == '\r') text.pop_back();
    }
    return text;
}

CEditBoxComponent::CEditBoxComponent() {
    // The destructor takes down editors that live inside Qt windows, and Qt widgets must be
    // destroyed on the GUI thread.
    m_bDestroyOnGuiThread = 1;
}

CEditBoxComponent::~CEditBoxComponent() {
    // The editors first: they no longer call back once they are gone.
    m_viewControl.reset();
    m_popupControl.reset();
    // The colour lists are read and replaced under this lock elsewhere, so they are freed under it
    // too.
    CSingleLock lock(&m_displayLock, true);
    DeleteAllObjects(m_invalidBackColors);
    DeleteAllObjects(m_invalidForeColors);
    DeleteFormulaItems(m_compiledColor);
}

// Returns a copy made under the lock, so the caller can go on using it while another thread
// replaces the contents.
std::string CEditBoxComponent::Contents() const {
    std::lock_guard lock(m_contentsLock);
    return m_strContents;
}

void CEditBoxComponent::SetContents(const std::string& text) {
    std::lock_guard lock(m_contentsLock);
    m_strContents = text;
}

// --- Archive -----------------------------------------------------------------------------------

void CEditBoxComponent::Serialize(CArchive& ar) {
    CDisplayValueComponent::Serialize(ar);
    if (ar.IsStoring()) {
        // A password is never written.
        ar << kVersion << (m_bPassword ? std::string() : Contents()) << DoOnCR << DoOnSet << DoOnSubmit
           << strSetButtonCaption << std::string() << strColorExpression << OnlyIfChanged;
        SetChannel.Serialize(ar);
        ar << m_bAutoUpdate;
    } else {
        uint32_t version = 0;
        std::string contents, targetText;
        ar >> version >> contents >> DoOnCR >> DoOnSet >> DoOnSubmit >> strSetButtonCaption >> targetText >>
            strColorExpression;
        // The stored contents are read only to get past them: a loaded box starts empty.
        SetContents(std::string());
        // Before version 3 the channel was held as plain text, so it is rebuilt from that text;
        // later records bring the channel themselves further on.
        if (version < 3) SetChannel.ResetAndSetText(targetText);
        if (version >= 2) ar >> OnlyIfChanged;
        if (version >= 3) SetChannel.Serialize(ar);
        // Reset first, so that a record older than version 4 leaves the flag off rather than at
        // the object's earlier value.
        m_bAutoUpdate = 0;
        if (version >= 4) ar >> m_bAutoUpdate;
        // The formula was compiled from the expression text that has just been replaced.
        DeleteFormulaItems(m_compiledColor);
    }
    CSingleLock lock(&m_displayLock, true);
    SerializeObArray(ar, m_invalidForeColors, KV_RUNTIME_CLASS(CColors));
    SerializeObArray(ar, m_invalidBackColors, KV_RUNTIME_CLASS(CColors));
}

// Writes the tail version, or reads a word into a local that is then dropped. It keeps the stream
// in step: a single-line box has one such word after the base record, a password box has two,
// because its Serialize runs the single-line one first.
void CEditBoxComponent::SerializeTailWord(CArchive& ar) {
    uint32_t version = CSingleEditBoxComponent::kTailVersion;
    ExchangeField(ar, version);
}

CSingleEditBoxComponent::CSingleEditBoxComponent() {
    m_editStyle = CHostedControls::kSingleLineStyle;
}

void CSingleEditBoxComponent::Serialize(CArchive& ar) {
    CEditBoxComponent::Serialize(ar);
    SerializeTailWord(ar);
}

// The style and the password flag are not archived; they follow from the class alone. The style
// reaches each editor at its creation, while the flag makes the drawing show stars and keeps the
// contents out of the archive.
CPasswordEditBoxComponent::CPasswordEditBoxComponent() {
    m_editStyle = CHostedControls::kPasswordStyle;
    m_bPassword = 1;
}

void CPasswordEditBoxComponent::Serialize(CArchive& ar) {
    CSingleEditBoxComponent::Serialize(ar);
    SerializeTailWord(ar);
}

// --- Members -----------------------------------------------------------------------------------

int CEditBoxComponent::ContentsMember(CChannelSpecifier&, CValue& value, std::string&, void* owner,
                                      int isAssignment) {
    auto* self = static_cast<CEditBoxComponent*>(owner);
    if (isAssignment)
        self->SetContents(value.GetString());
    else
        value.SetString(self->Contents());
    return 1;
}

int CEditBoxComponent::InvalidForeColorMember(CChannelSpecifier&, CValue& value, std::string&, void* owner,
                                              int isAssignment) {
    auto* self = static_cast<CEditBoxComponent*>(owner);
    return self->ColorListMember(self->m_invalidForeColors, value, isAssignment);
}

int CEditBoxComponent::InvalidBackColorMember(CChannelSpecifier&, CValue& value, std::string&, void* owner,
                                              int isAssignment) {
    auto* self = static_cast<CEditBoxComponent*>(owner);
    return self->ColorListMember(self->m_invalidBackColors, value, isAssignment);
}

void CEditBoxComponent::InitProperties() {
    // Registers once per object; a second call would add the same names again.
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddMember("strCaption", kMemberText, &strCaption, "Contents", "", "string");
    AddVisibilityAndSizeMembers();
    // The inherited expression does not supply the shown value here: Draw evaluates it as the
    // read-only condition, and a nonzero result locks the box.
    AddMember("strReadOnly", kMemberText, &strExpression, "EditBox", "", "expression");
    AddMember("strUnits", kMemberText, &strUnits, "Contents", "", "string");
    AddMember("strFontName", kMemberText, &strFontName, "Style", "", "font");
    AddFunctionEx("ForeColor", &CDisplayComponentBase::ForeColorMember, this, "Style", "", "color");
    AddFunctionEx("BackColor", &CDisplayComponentBase::BackColorMember, this, "Style", "", "color");
    AddMember("strSetButtonCaption", kMemberText, &strSetButtonCaption, "Style", "", "string");
    AddMember("DoOnSet", kMemberInt, &DoOnSet, "EditBox", "", "bool");
    AddMember("strSetChannel", kMemberSpecifier, &SetChannel, "Contents", "", "string");
    AddMember("DoOnCR", kMemberInt, &DoOnCR, "EditBox", "", "bool");
    AddMember("DoOnSubmit", kMemberInt, &DoOnSubmit, "EditBox", "", "bool");
    AddMember("strColorExpression", kMemberText, &strColorExpression, "Style", "", "expression");
    AddMember("OnlyIfChanged", kMemberInt, &OnlyIfChanged, "EditBox", "", "bool");
    AddFunctionEx("InvalidForeColor", &CEditBoxComponent::InvalidForeColorMember, this, "Style", "", "color");
    AddFunctionEx("InvalidBackColor", &CEditBoxComponent::InvalidBackColorMember, this, "Style", "", "color");
    // The contents through their lock: "UpdateEdits" writes them from script threads.
    AddFunction("strContents", kNoMemberHelp, &CEditBoxComponent::ContentsMember, this, 1, 1, 1, 1);
    AddFunction("Contents", kNoMemberHelp, &CEditBoxComponent::ContentsMember, this, 1, 1, 1, 0);
    // These shorter names are aliases. They point at the same fields as the prefixed members
    // above, so a write through either name is seen through both.
    AddVariable("ColorExpression", kMemberText, &strColorExpression, 1, 1, 0, 0);
    AddVariable("SetChannel", kMemberSpecifier, &SetChannel, 1, 1, 0, 0);
    AddVariable("SetButtonCaption", kMemberText, &strSetButtonCaption, 1, 1, 0, 0);
    AddVariable("ReadOnly", kMemberText, &strExpression, 1, 1, 0, 0);
    AddVariable("Units", kMemberText, &strUnits, 1, 1, 0, 0);
    AddVariable("FontName", kMemberText, &strFontName, 1, 1, 0, 0);
    AddVariable("Caption", kMemberText, &strCaption, 1, 1, 0, 0);
    AddVariable("Blink", kMemberText, &strBlink, 1, 1, 0, 0);
    AddVariable("Visible", kMemberText, &strVisible, 1, 1, 0, 0);
    AddVariable("XSize", kMemberText, &strXSize, 1, 1, 0, 0);
}

// --- Submitting --------------------------------------------------------------------------------

bool CEditBoxComponent::OnClick(const std::string&, bool pressed) {
    if (pressed) return false;
    if (!m_bEditable) return true;
    CValue value;
    value.SetString(SubmittedText(Contents()));
    std::string error;
    SetChannel.SetSegmentIndex(0);
    SetOuterMember(SetChannel, value, error);
    return true;
}

void CEditBoxComponent::Submit() {
    OnClick(std::string(), false);
}

// Pulls the channel's value into the contents, the reverse of OnClick. If the read fails, the old
// contents stay; the answer is true either way. A value that is not a string is formatted as a
// number.
bool CEditBoxComponent::UpdateEdit() {
    CValue value;
    std::string error;
    SetChannel.SetSegmentIndex(0);
    if (!GetOuterMember(SetChannel, value, error)) return true;
    SetContents(value.IsString() ? value.GetString() : FormatNumber(value.GetNumber()));
    return true;
}

// The editor that last had the focus, as recorded by LeaveIfFocusMoved. It can be null when that
// editor has not been created.
CHostedEdit* CEditBoxComponent::ActiveControl() const {
    if (m_bPopupActive) return m_popupControl.get();
    return m_viewControl.get();
}

// Shared rule for Enter and for leaving the box. DoOnCR must be on; with OnlyIfChanged also on,
// the editor must report a modification, so a null editor counts as unchanged and submits nothing.
bool CEditBoxComponent::SubmitsOnExit(CHostedEdit* control) const {
    return DoOnCR && (!OnlyIfChanged || (control && control->IsModified()));
}

// The editors' callback for typed text. Storing it at once lets the drawing, the other editor and
// a later submit work from the same string.
void CEditBoxComponent::OnEditText(const std::string& text) {
    SetContents(text);
}

void CEditBoxComponent::OnEditEnter(CHostedEdit& edit) {
    if (SubmitsOnExit(&edit)) OnClick(std::string(), false);
}

// --- Set button --------------------------------------------------------------------------------

void CEditBoxComponent::InvalidateWithButton() {
    const CRect both = Union(m_rect, m_setButtonRect);
    RequestPageView(EPageViewRequest::Invalidate, both.left, both.top, both.right, both.bottom);
}

// The press only sinks the button and repaints it; the value is sent on release.
bool CEditBoxComponent::OnLButtonDown(uint32_t, int32_t x, int32_t y) {
    if (!DoOnSet || !m_setButtonRect.PtInRect({x, y})) return false;
    m_bPressed = 1;
    InvalidateWithButton();
    return true;
}

bool CEditBoxComponent::OnLButtonUp(uint32_t, int32_t x, int32_t y, const std::string& pageName) {
    // The button is raised again wherever the mouse is released, but only a release inside it goes
    // on to submit.
    if (m_bPressed) {
        m_bPressed = 0;
        InvalidateWithButton();
    }
    if (!DoOnSet || !m_setButtonRect.PtInRect({x, y})) return false;
    return OnClick(pageName, false);
}

// --- Page view ---------------------------------------------------------------------------------

void CEditBoxComponent::SetDefaultSize() {
    m_rect.bottom = m_rect.top + kDefaultHeight;
}

bool CEditBoxComponent::Invalidate() {
    return RequestPageView(EPageViewRequest::Invalidate, m_outerRect.left, m_outerRect.top, m_outerRect.right,
                           m_outerRect.bottom);
}

void CEditBoxComponent::Rebuild() {
    CDisplayComponentBase::Rebuild();
    // The base rebuild does not cover the colour formula, which belongs to this class and has to
    // be dropped here.
    DeleteFormulaItems(m_compiledColor);
}

// Gives the box the focus by playing a left click through RouteMessage, so that the editor goes
// through the same steps as with a real mouse. Without a page view only the base class's answer
// remains.
bool CEditBoxComponent::SetFocus() {
    const bool answer = CComponent::SetFocus();
    CHostedControls* hosted = GetHostedControls();
    QWidget* view = hosted ? hosted->PageViewHost() : nullptr;
    if (!view) return answer;
    SWindowMessage click;
    click.message = kMsgLButtonDown;
    click.flags = kMouseFlagLeftButton;
    // One pixel inside the corner, because a rectangle's right and bottom edges do not count as
    // inside it: a box from 10 to 110 is clicked at x = 109.
    click.x = m_rect.right - 1;
    click.y = m_rect.bottom - 1;
    click.window = view;
    RouteMessage(click, view);
    click.message = kMsgLButtonUp;
    RouteMessage(click, view);
    if (m_viewControl) m_viewControl->TakeFocus();
    return answer;
}

// Passes a mouse event to the editor that belongs to the event's window. The view's editor must
// already exist, since Draw creates it; the popup's is created here on demand. False means the
// event was not handed to an editor.
bool CEditBoxComponent::RouteMessage(const SWindowMessage& message, QWidget* window) {
    if (!IsMouseMessage(message.message)) return false;
    CHostedControls* hosted = GetHostedControls();
    QWidget* viewHost = hosted ? hosted->PageViewHost() : nullptr;
    if (!m_rect.PtInRect({message.x, message.y})) {
        // A click beside the box moves the focus to the window and so out of the editor; the next
        // draw then sees the loss and may submit.
        if (message.message == kMsgLButtonDown && hosted && window) hosted->FocusWindow(window);
        return false;
    }
    if (!viewHost) return false;
    QWidget* host = hosted->HostOf(window);
    CHostedEdit* control = nullptr;
    if (host == viewHost) {
        control = m_viewControl.get();
        if (!control || control->Parent() != viewHost) return false;
    } else {
        if (!host) return false;
        // There is one popup editor at a time. If the box is now used in a different host, the old
        // editor is replaced by one for the new host.
        if (!m_popupControl || m_popupControl->Parent() != host) {
            m_popupControl = hosted->CreateEdit(host, m_editStyle, *this);
            if (!m_popupControl) return false;
            GiveFont(*m_popupControl);
            m_popupControl->SetText(Contents());
            // A new popup editor needs colours before the next draw, so it takes both sets that
            // the last draw kept, for the editable and for the read-only state.
            m_popupControl->SetColors(m_activeBack, m_activeText, false);
            m_popupControl->SetColors(m_readOnlyBack, m_readOnlyText, true);
        }
        control = m_popupControl.get();
    }
    const std::string contents = Contents();
    const std::string before = control->GetText();
    // The contents may have been changed by a script or by the other editor, so the editor is
    // brought up to date before it handles the mouse. An equal text is not set again.
    if (before != contents) control->SetText(contents);
    // The editor receives the position relative to the box: a click at x = 130 on a box whose left
    // is 100 arrives as 30.
    control->SendMouse(message, message.x - m_rect.left, message.y - m_rect.top, m_rect);
    // Compares with the text the editor held on entry, so the box is repainted both when the
    // editor was out of date and when the event itself changed the contents.
    if (before != Contents()) Invalidate();
    return true;
}

// --- Drawing -----------------------------------------------------------------------------------

void CEditBoxComponent::GiveFont(CHostedEdit& control) const {
    // Without a positive font size the editor keeps the font it has. A fraction is cut off: 13.7
    // is passed as 13.
    if (m_fLastFontSize > 0) control.SetFont(m_strLastFontName, static_cast<int>(m_fLastFontSize));
}

// Detects the loss of focus by comparing this paint with the previous one. A move of the focus
// straight from one editor to the other is no exit, as one of them still holds it. The submit test
// must come before m_bPopupActive is updated, because ActiveControl has to name the editor used
// until now.
void CEditBoxComponent::LeaveIfFocusMoved() {
    const bool viewFocused = m_viewControl && m_viewControl->HasFocus();
    const bool popupFocused = m_popupControl && m_popupControl->HasFocus();
    const int32_t active = viewFocused || popupFocused ? 1 : 0;
    // The editor that had the focus answers whether its text was changed.
    if (m_bWasActive && !active && SubmitsOnExit(ActiveControl())) OnClick(std::string(), false);
    m_bActive = active;
    m_bWasActive = active;
    if (popupFocused) m_bPopupActive = 1;
    else if (viewFocused) m_bPopupActive = 0;
}

// Fits the editor of the painted window to the box and gives it the current colours and read-only
// state. Nothing happens when that editor does not exist yet or sits in another host.
void CEditBoxComponent::PlaceControls(QWidget* window, const CRect& rect, const CDC& dc, uint32_t back, uint32_t text) {
    // The editor lies over the box as the window shows it (scrolled by the viewport origin).
    const CPoint origin = dc.GetViewportOrg();
    CRect over = rect;
    // With the viewport origin at -40 after scrolling, a box drawn at y = 100 appears at y = 60 in
    // the window, and the editor must go there.
    over.OffsetRect(origin.x, origin.y);
    CHostedControls* hosted = GetHostedControls();
    const bool inView = hosted && hosted->HostOf(window) == hosted->PageViewHost();
    CHostedEdit* control = inView ? m_viewControl.get() : m_popupControl.get();
    if (!control || control->Parent() != hosted->HostOf(window)) return;
    control->SetReadOnly(!m_bEditable);
    control->SetColors(back, text, !m_bEditable);
    control->Place(over, control->HasFocus());
}

// Paints the box and, in a window's own paint, also runs the editors' upkeep. Background passes
// draw nothing. The early exits matter to whoever adds a step: what stands below them does not run
// for a box that is out of sight, hidden or in its dark blink phase.
void CEditBoxComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    if (!Visible || fullBackground || background) return;
    const double scale = CkvDC::ScaleOf(&dc);
    const CRect rect = ScaleRect(m_rect, scale);
    if (NeedsRebuild()) Rebuild();
    // While an editor has the focus the channel is not read, as that would overwrite what the user
    // is typing.
    if (m_bAutoUpdate && !m_bActive) UpdateEdit();
    // The outer rectangle is the one from the last draw and includes the caption and button, so
    // the box is still painted when only those need it.
    if (!dc.RectVisible(m_outerRect) && !dc.RectVisible(rect)) return;

    // The editors' steps run only in a page window's own paint.
    QWidget* window = PaintWindowOf(dc);
    CHostedControls* hosted = window ? GetHostedControls() : nullptr;
    if (hosted) {
        LeaveIfFocusMoved();
        QWidget* viewHost = hosted->PageViewHost();
        // The view's editor is made on the first paint in the page view, and again if the view has
        // since got another host widget.
        if (viewHost && hosted->HostOf(window) == viewHost &&
            (!m_viewControl || m_viewControl->Parent() != viewHost)) {
            m_viewControl = hosted->CreateEdit(viewHost, m_editStyle, *this);
            if (m_viewControl) {
                GiveFont(*m_viewControl);
                m_viewControl->SetText(Contents());
            }
        }
    }

    // One result object serves both expressions below, so each number must be taken out before the
    // next evaluation overwrites it. A read-only expression that fails leaves the box editable; a
    // colour expression that fails counts as 0.
    CValue& result = m_drawResult;
    const bool readOnly = EvaluateComponentExpression(*this, strExpression, m_compiledExpression, result) &&
                          result.GetNumber() != 0;
    // Set ahead of the visibility and blink exits, so OnClick follows the current expression even
    // when this draw paints nothing.
    m_bEditable = readOnly ? 0 : 1;
    const double colorValue =
        EvaluateComponentExpression(*this, strColorExpression, m_compiledColor, result) ? result.GetNumber() : 0.0;
    SDrawValues values;
    EvaluateDrawValues(m_drawValue, values, false);
    if (values.visible == 0) return;
    // The phase flips on every draw that gets this far, so a blinking box is painted on every
    // second one: 0 becomes 1 and returns, 1 becomes 0 and paints.
    m_nBlinkPhase = m_nBlinkPhase ? 0 : 1;
    if (values.blink != 0 && m_nBlinkPhase == 1) return;

    uint32_t back = kWhite, text = kBlack;
    {
        CSingleLock lock(&m_displayLock, true);
        m_activeBack = ColorForValue(m_backColors, colorValue, kWhite);
        m_activeText = ColorForValue(m_foreColors, colorValue, kBlack);
        m_readOnlyBack = ColorForValue(m_invalidBackColors, colorValue, kWhite);
        m_readOnlyText = ColorForValue(m_invalidForeColors, colorValue, kBlack);
        back = m_bEditable ? m_activeBack : m_readOnlyBack;
        text = m_bEditable ? m_activeText : m_readOnlyText;
    }

    bool newFont = false;
    CFont* previousFont = SelectCachedFont(dc, FontHeight(values.size, scale), newFont);
    // The editors take the font in a window's paint only (they skip an unchanged one).
    if (hosted) {
        if (m_viewControl) GiveFont(*m_viewControl);
        if (m_popupControl) GiveFont(*m_popupControl);
    }
    dc.SetTextColor(text);
    // Starts again from the bare box; the caption, button and units below then widen it for
    // Invalidate and for the next draw's visibility test.
    m_outerRect = rect;

    if (!strCaption.empty()) {
        const std::string caption = TranslateText(strCaption) + ":";
        const int x = rect.left - dc.GetTextExtent(caption).cx - 3;
        dc.TextOut(x, rect.top, caption);
        m_outerRect.left = x;
    }
    int buttonOffset = 0;
    if (DoOnSet) {
        const std::string caption = TranslateText(strSetButtonCaption);
        const CSize extent = dc.GetTextExtent(caption);
        // With the box ending at x = 100 and a caption 20 wide, the button spans 108 to 135, and
        // 106 to 137 once inflated. The offset becomes 31 + 5 = 36, which puts the units at 139,
        // clear of the button.
        CRect button(rect.right + 8, rect.top, rect.right + 8 + extent.cx + 7, rect.top + extent.cy + 3);
        button.InflateRect(2, 2);
        // Kept for the mouse handlers, which test against the button as last drawn.
        m_setButtonRect = button;
        dc.FillSolidRect(button, kButtonGrey);
        dc.SetBkColor(kButtonGrey);
        CRect edge = button;
        dc.DrawEdge(&edge, m_bPressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        dc.TextOut(button.left + 5, rect.top, caption);
        dc.SetBkColor(back);
        m_outerRect = Union(m_outerRect, button);
        buttonOffset = button.Width() + 5;
    }
    if (!strUnits.empty()) {
        dc.TextOut(rect.right + buttonOffset + 3, rect.top, TranslateText(strUnits));
        m_outerRect.right = rect.right + buttonOffset + 3;
    }
    if (back != kWhite) {
        dc.SetBkMode(OPAQUE);
        dc.SetBkColor(back);
    }
    CRect box = rect;
    // The frame lies two pixels outside the box, so the sunken edge does not cover the text area.
    box.InflateRect(2, 2);
    dc.FillSolidRect(box, back);
    dc.DrawEdge(&box, EDGE_SUNKEN, BF_RECT);
    const std::string contents = Contents();
    // The contents are painted even where an editor lies on top, since a drawing outside a
    // window's paint has no editor to show them.
    dc.DrawText(m_bPassword ? Stars(contents) : contents, CRect(rect.left + 4, rect.top, rect.right, rect.bottom),
                kContentsFormat);

    if (hosted) {
        PlaceControls(window, rect, dc, back, text);
    }
    // The device context is shared with whatever is drawn next, so the font, background mode and
    // background colour are put back.
    dc.SelectObject(previousFont);
    dc.SetBkMode(TRANSPARENT);
    dc.SetBkColor(kWhite);
}

// --- Properties dialog -------------------------------------------------------------------------

bool CEditBoxComponent::EditProperties() {
    SEditBoxSheet sheet;
    sheet.macroNames = m_macroNames;
    sheet.macroTexts = m_macroTexts;
    sheet.labelText = LoadStringResource(kSetOnExitLabelId);
    sheet.caption = strCaption;
    sheet.fontSize = static_cast<int32_t>(XSizeMin);
    sheet.speedKey = m_strSpeedKey;
    sheet.units = strUnits;
    sheet.readOnly = strExpression;
    sheet.fontName = strFontName;
    sheet.setButtonCaption = strSetButtonCaption;
    sheet.doOnSet = DoOnSet;
    sheet.setChannel = SetChannel.GetText();
    sheet.doOnCR = DoOnCR;
    sheet.doOnSubmit = DoOnSubmit;
    sheet.colorExpression = strColorExpression;
    sheet.onlyIfChanged = OnlyIfChanged;
    {
        // The lock covers the cloning only and is released before the dialog runs; held any
        // longer, it would block drawing for as long as the dialog is open.
        CSingleLock lock(&m_displayLock, true);
        CloneObjectArray(m_foreColors, sheet.foreColors);
        CloneObjectArray(m_backColors, sheet.backColors);
        CloneObjectArray(m_invalidForeColors, sheet.invalidForeColors);
        CloneObjectArray(m_invalidBackColors, sheet.invalidBackColors);
    }
    FillSizeFields(sheet, *this);
    CComponentSheets* sheets = GetComponentSheets();
    if (!sheets || !sheets->Run(sheet)) return false;

    // The size page's minimum, which the main page's font size wrote as it saved.
    TakeBackSizeFields(sheet, *this);
    {
        CSingleLock lock(&m_displayLock, true);
        CloneObjectArray(sheet.foreColors, m_foreColors);
        CloneObjectArray(sheet.backColors, m_backColors);
        CloneObjectArray(sheet.invalidForeColors, m_invalidForeColors);
        CloneObjectArray(sheet.invalidBackColors, m_invalidBackColors);
    }
    strCaption = sheet.caption;
    m_strSpeedKey = sheet.speedKey;
    strUnits = sheet.units;
    strExpression = sheet.readOnly;
    strFontName = sheet.fontName;
    strSetButtonCaption = sheet.setButtonCaption;
    DoOnSet = sheet.doOnSet;
    // The channel is reset along with its text, so nothing resolved for the former channel is
    // carried over.
    SetChannel.ResetAndSetText(sheet.setChannel);
    DoOnSubmit = sheet.doOnSubmit;
    DoOnCR = sheet.doOnCR;
    strColorExpression = sheet.colorExpression;
    OnlyIfChanged = sheet.onlyIfChanged;
    // Comes last, so that whatever reacts to the change finds all the new values in place.
    OnMemberChanged();
    return true;
}
