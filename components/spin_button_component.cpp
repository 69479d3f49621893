/*
 * Changes a number in a channel or variable, either through two arrow halves or through a
 * self-drawn scroll bar. Both kinds reach the number through ReadSetChannel and WriteSetChannel,
 * using the set channel that Rebuild parses. The spin button keeps the halves of its last draw for
 * its mouse handlers and makes its step on release. The scroll bar hands its settings and the
 * current number to m_scrollBar when drawing, passes the mouse on to it and gets changed values
 * back in OnDrawnNotify.
 */
#include "components/spin_button_component.h"

#include "components/control_dialogs.h"
#include "components/value_text.h"
#include "core/exposer.h"
#include "expr/value.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CSpinButtonComponent, CButtonComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CScrollBarComponent, CSpinButtonComponent, VERSIONABLE_SCHEMA | 1)

namespace {

// The arrow of a half, 2 pixels in from its edges, pointing up, down, left or right.
void DrawArrow(CDC& dc, const CRect& h, bool vertical, bool first) {
    // The tip comes first, then the ends of the base. In an upper half of {0, 0, 20, 10} the tip
    // is (10, 2) and the base runs from (2, 8) to (18, 8). Polygon fills the shape with the brush
    // the caller selected.
    CPoint points[3];
    if (vertical) {
        const int32_t mid = (h.left + h.right) / 2;
        if (first)
            points[0] = {mid, h.top + 2}, points[1] = {h.left + 2, h.bottom - 2}, points[2] = {h.right - 2, h.bottom - 2};
        else
            points[0] = {mid, h.bottom - 2}, points[1] = {h.left + 2, h.top + 2}, points[2] = {h.right - 2, h.top + 2};
    } else {
        const int32_t mid = (h.top + h.bottom) / 2;
        if (first)
            points[0] = {h.left + 2, mid}, points[1] = {h.right - 2, h.top + 2}, points[2] = {h.right - 2, h.bottom - 2};
        else
            points[0] = {h.right - 2, mid}, points[1] = {h.left + 2, h.top + 2}, points[2] = {h.left + 2, h.bottom - 2};
    }
    dc.Polygon(points, 3);
}

} // namespace

// --- Spin button ----------------------------------------------------------------------------

CSpinButtonComponent::CSpinButtonComponent() = default;

CSpinButtonComponent::~CSpinButtonComponent() = default;

void CSpinButtonComponent::Serialize(CArchive& ar) {
    CButtonComponent::Serialize(ar);
    if (ar.IsStoring()) {
        // This is the spin button's own version even while a scroll bar is saved; the scroll bar
        // writes a second one after this record, so the two layouts can change apart.
        ar << kVersion << Interval << Vertical;
    } else {
        uint32_t version = 0;
        ar >> version >> Interval;
        // A version 1 record goes from the interval straight to the set channel, so reading
        // Vertical there would take bytes of the channel. The member keeps the value it had.
        if (version >= 2) ar >> Vertical;
    }
    m_setChannel.Serialize(ar);
}

void CSpinButtonComponent::Rebuild() {
    m_setChannel.Parse();
    CButtonComponent::Rebuild();
}

void CSpinButtonComponent::AddFaceMembers() {
    AddMember("ForeColor", kMemberColor, &ForeColor, "Style", "", "color");
    AddMember("BackColor", kMemberColor, &BackColor, "Style", "", "color");
    AddMember("strCaption", kMemberText, &strCaption, "Contents", "", "string");
    AddMember("FontSize", kMemberFloat, &XSizeMin, "Style", "", "pinteger");
    AddMember("strFontName", kMemberText, &strFontName, "Style", "", "font");
}

void CSpinButtonComponent::AddScriptVariables() {
    AddVariable("Caption", kMemberText, &strCaption, 1, 1, 0, 0);
    AddVariable("FontName", kMemberText, &strFontName, 1, 1, 0, 0);
    AddVariable("SetChannel", kMemberSpecifier, &m_setChannel, 1, 1, 0, 0);
}

void CSpinButtonComponent::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddFaceMembers();
    AddMember("Vertical", kMemberFlag, &Vertical, "Style", "", "bool");
    AddMember("strSetChannel", kMemberSpecifier, &m_setChannel, "Contents", "", "string");
    AddMember("Interval", kMemberDouble, &Interval, "Contents", "", "string");
    AddScriptVariables();
}

void CSpinButtonComponent::Halves(const CRect& r, bool vertical, CRect& first, CRect& second) {
    if (vertical) {
        // With top 0 and bottom 41 the middle is 20: the first half spans 0 to 20, the second 21
        // to 41. A rectangle's bottom edge lies outside it, so pixel row 20 belongs to neither
        // half and a press there is not taken.
        const int32_t middle = r.top + (r.bottom - r.top) / 2;
        first = {r.left, r.top, r.right, middle};
        second = {r.left, middle + 1, r.right, r.bottom};
    } else {
        const int32_t middle = r.left + (r.right - r.left) / 2;
        first = {r.left, r.top, middle, r.bottom};
        second = {middle + 1, r.top, r.right, r.bottom};
    }
}

void CSpinButtonComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    if (!Visible) return;
    const double scale = CkvDC::ScaleOf(&dc);
    const CRect rect = ScaleRect(m_rect, scale);
    if (!dc.RectVisible(rect) || fullBackground || background) return;
    if (NeedsRebuild()) Rebuild();

    // The halves go into members because the mouse handlers test against them. Faces, arrows and
    // edges follow in that order, each over the one before.
    Halves(rect, Vertical != 0, m_firstHalf, m_secondHalf);
    dc.FillSolidRect(m_firstHalf, BackColor);
    dc.FillSolidRect(m_secondHalf, BackColor);
    CBrush arrows;
    arrows.CreateSolidBrush(ForeColor);
    CBrush* previous = dc.SelectObject(&arrows);
    DrawArrow(dc, m_firstHalf, Vertical != 0, true);
    DrawArrow(dc, m_secondHalf, Vertical != 0, false);
    dc.SelectObject(previous);
    CRect edge = m_firstHalf;
    dc.DrawEdge(&edge, m_bFirstPressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    edge = m_secondHalf;
    dc.DrawEdge(&edge, m_bSecondPressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

bool CSpinButtonComponent::OnLButtonDown(uint32_t, int32_t x, int32_t y) {
    if (m_firstHalf.PtInRect({x, y}))
        m_bFirstPressed = 1;
    else if (m_secondHalf.PtInRect({x, y}))
        m_bSecondPressed = 1;
    else
        return false;
    Invalidate();
    return true;
}

bool CSpinButtonComponent::OnMouseMove(uint32_t, int32_t x, int32_t y) {
    m_nLastMouseX = x;
    m_nLastMouseY = y;
    // A press that leaves its half is dropped, and coming back does not restore it; the button
    // must be pressed again.
    if (m_bFirstPressed && !m_firstHalf.PtInRect({x, y})) {
        m_bFirstPressed = 0;
        Invalidate();
    }
    if (m_bSecondPressed && !m_secondHalf.PtInRect({x, y})) {
        m_bSecondPressed = 0;
        Invalidate();
    }
    return false;
}

bool CSpinButtonComponent::OnLButtonUp(uint32_t, int32_t x, int32_t y, const std::string&) {
    // The upper half counts up, the left half down.
    if (m_bFirstPressed) {
        // The flag is cleared before the step, so a redraw during the assignment shows the half
        // released. The release counts as handled even when it ends outside the half.
        m_bFirstPressed = 0;
        Invalidate();
        if (m_firstHalf.PtInRect({x, y})) Step(Vertical ? Interval : -Interval);
        return true;
    }
    if (m_bSecondPressed) {
        m_bSecondPressed = 0;
        Invalidate();
        if (m_secondHalf.PtInRect({x, y})) Step(Vertical ? -Interval : Interval);
        return true;
    }
    return false;
}

bool CSpinButtonComponent::OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) {
    return HandOverRect(cursor, hitTest, message);
}

bool CSpinButtonComponent::ReadSetChannel(double& number) {
    CValue value;
    if (!ReadTarget(m_setChannel, value)) return false;
    number = value.GetNumber();
    return true;
}

void CSpinButtonComponent::WriteSetChannel(double number) {
    CValue value;
    value.SetNumber(number);
    WriteTarget(m_setChannel, value);
}

void CSpinButtonComponent::Step(double amount) {
    double number = 0;
    // The write depends on the read: otherwise an unreadable channel would be set to the bare
    // amount, as number starts at 0. No limits apply here; 10 with an amount of 0.5 becomes 10.5.
    if (ReadSetChannel(number)) WriteSetChannel(number + amount);
}

void CSpinButtonComponent::FillDialog(SControlDialog& dialog) {
    FillControlDialog(dialog, m_setChannel);
    dialog.interval = Interval;
    dialog.vertical = Vertical;
}

void CSpinButtonComponent::TakeBackDialog(const SControlDialog& dialog) {
    TakeBackControlDialog(dialog, m_setChannel);
    Interval = dialog.interval;
    Vertical = dialog.vertical;
}

bool CSpinButtonComponent::EditProperties() {
    SControlDialog dialog(SControlDialog::kSpinButton);
    dialog.helpKey = "SpinButtonComponent";
    FillDialog(dialog);
    if (RunControlDialog(dialog)) {
        TakeBackDialog(dialog);
        OnMemberChanged();
    }
    return true;
}

// --- Scroll bar -----------------------------------------------------------------------------

CScrollBarComponent::CScrollBarComponent() {
    Vertical = 0;
    // The callback is bound to the address of this very object, which OnDrawnNotify casts back to
    // the same type.
    m_scrollBar.SetCallback(&CScrollBarComponent::OnDrawnNotify, this);
}

CScrollBarComponent::~CScrollBarComponent() = default;

void CScrollBarComponent::Serialize(CArchive& ar) {
    CSpinButtonComponent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << RangeMax << RangeMin << TrackColor << TrackerColor;
        return;
    }
    uint32_t version = 0; // any version holds the same fields
    // The order must equal that of the storing branch. Both range ends are doubles, so a swap
    // would load without any error and only turn the range round.
    ar >> version >> RangeMax >> RangeMin >> TrackColor >> TrackerColor;
}

void CScrollBarComponent::InitProperties() {
    // The spin button's InitProperties is not called: it uses the same flag and would register
    // Vertical as well. Here the interval goes by the name StepSize.
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddFaceMembers();
    AddMember("strSetChannel", kMemberSpecifier, &m_setChannel, "Contents", "", "string");
    AddMember("StepSize", kMemberDouble, &Interval, "Contents", "", "double");
    AddMember("TrackColor", kMemberColor, &TrackColor, "Style", "", "color");
    AddMember("TrackerColor", kMemberColor, &TrackerColor, "Style", "", "color");
    AddMember("RangeMax", kMemberDouble, &RangeMax, "Contents", "", "double");
    AddMember("RangeMin", kMemberDouble, &RangeMin, "Contents", "", "double");
    AddScriptVariables();
}

void CScrollBarComponent::LoadValue() {
    double number = 0;
    if (ReadSetChannel(number)) m_scrollBar.m_dValue = number;
}

void CScrollBarComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    if (!Visible || fullBackground || background) return;
    const double scale = CkvDC::ScaleOf(&dc);
    // Must come before LoadValue, which reads through the set channel that Rebuild parses.
    if (NeedsRebuild()) Rebuild();
    // The shape decides the orientation.
    m_scrollBar.m_bVertical = m_rect.right - m_rect.left < m_rect.bottom - m_rect.top ? 1 : 0;
    if (RangeMax == RangeMin) return;
    m_scrollBar.m_dMinimum = RangeMin;
    m_scrollBar.m_dMaximum = RangeMax;
    m_scrollBar.m_arrowColor = ForeColor;
    m_scrollBar.m_buttonColor = BackColor;
    m_scrollBar.m_trackColor = TrackColor;
    m_scrollBar.m_thumbColor = TrackerColor;
    m_scrollBar.m_dStep = Interval;
    // The rectangle goes over unscaled, with the scale handed to Draw beside it, so the mouse
    // handlers can pass on their coordinates as they come.
    m_scrollBar.m_rect = m_rect;
    LoadValue();
    m_scrollBar.Draw(dc, scale, 0);
}

bool CScrollBarComponent::OnLButtonDown(uint32_t flags, int32_t x, int32_t y) {
    if (!m_rect.PtInRect({x, y})) return false;
    return m_scrollBar.OnLButtonDown(flags, x, y);
}

bool CScrollBarComponent::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
    // Stored before the rectangle test, because OnSetCursor gets no coordinates and must also
    // learn of positions outside.
    m_nLastMouseX = x;
    m_nLastMouseY = y;
    if (!m_rect.PtInRect({x, y})) return false;
    return m_scrollBar.OnMouseMove(flags, x, y);
}

bool CScrollBarComponent::OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string&) {
    if (!m_rect.PtInRect({x, y})) return false;
    LoadValue();
    return m_scrollBar.OnLButtonUp(flags, x, y);
}

bool CScrollBarComponent::OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) {
    if (!m_rect.PtInRect({m_nLastMouseX, m_nLastMouseY})) return false;
    // The display base is called by name, which passes over the spin button's OnSetCursor; the
    // drawn scroll bar is asked only when the base declines.
    if (CDisplayComponentBase::OnSetCursor(cursor, hitTest, message)) return true;
    return m_scrollBar.OnSetCursor(cursor, hitTest, message, m_nLastMouseX, m_nLastMouseY);
}

int32_t CScrollBarComponent::OnDrawnNotify(int32_t code, void* owner, int32_t) {
    auto* component = static_cast<CScrollBarComponent*>(owner);
    if (code == CDrawnControl::kNotifyValueChanged) {
        // The channel has the last word: the next draw reads it back, so if it then holds another
        // number than the one written, the scroll bar takes that number.
        component->WriteSetChannel(component->m_scrollBar.m_dValue);
        return 1;
    }
    return RedrawOnNotify(code, component, nullptr);
}

bool CScrollBarComponent::EditProperties() {
    SControlDialog dialog(SControlDialog::kScrollBar);
    dialog.helpKey = "ScrollBarComponent";
    FillDialog(dialog);
    dialog.rangeMin = RangeMin;
    dialog.rangeMax = RangeMax;
    dialog.trackColor = TrackColor;
    dialog.trackerColor = TrackerColor;
    if (RunControlDialog(dialog)) {
        TakeBackDialog(dialog);
        RangeMin = dialog.rangeMin;
        RangeMax = dialog.rangeMax;
        TrackColor = dialog.trackColor;
        TrackerColor = dialog.trackerColor;
        // Comes last, so that whatever it sets off finds the new settings complete; after Cancel
        // the members are untouched.
        OnMemberChanged();
    }
    return true;
}
