/*
 * Draws a push button, a coloured face with a raised or sunken edge and a centred caption, and
 * exchanges its settings with the archive, the property list and the editing dialogs. The dialogs
 * work on copies, and values reach the component only when they are taken back. The font size
 * lives in XSizeMin throughout, a float that is cut to whole units for drawing and for the
 * dialogs. The action list is shared under m_displayLock, held here just long enough to test or
 * copy it.
 */
#include "components/button_component.h"

#include "components/component_sheets.h"
#include "components/control_dialogs.h"
#include "components/value_text.h"
#include "core/exposer.h"
#include "core/string_table.h"
#include "core/translation.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CButtonComponent, CTextComponent, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr unsigned kMeasureFormat = DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_VCENTER | DT_NOPREFIX; // 3093
// Apart from DT_CALCRECT these must match the measuring flags, or the text would wrap differently
// from how it was measured.
constexpr unsigned kCaptionFormat = DT_WORDBREAK | DT_CENTER | DT_VCENTER | DT_NOPREFIX;               // 2069
} // namespace

CButtonComponent::CButtonComponent() {
    strCaption = LoadStringResource(8023);
}

CButtonComponent::~CButtonComponent() = default;

void CButtonComponent::Serialize(CArchive& ar) {
    // This calls CDisplayValueComponent, not the CTextComponent named as base above, so the
    // archive holds what that call writes, followed by the version and the two colours.
    CDisplayValueComponent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << ForeColor << BackColor;
        return;
    }
    uint32_t version = 0; // any version holds the two colours
    ar >> version >> ForeColor >> BackColor;
}

void CButtonComponent::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddMember("ForeColor", kMemberUnsigned, &ForeColor, "Style", "", "color");
    AddMember("BackColor", kMemberUnsigned, &BackColor, "Style", "", "color");
    AddMember("FontSize", kMemberFloat, &XSizeMin, "Style", "", "pinteger");
    AddVariable("Caption", kMemberText, &strCaption, 1, 1, 0, 0);
    AddMember("strCaption", kMemberText, &strCaption, "Contents", "", "string");
    AddVariable("FontName", kMemberText, &strFontName, 1, 1, 0, 0);
    AddMember("strFontName", kMemberText, &strFontName, "Style", "", "font");
}

int CButtonComponent::ButtonFontHeight(double scale) const {
    // The size is cut to whole units before and after scaling. Size 12.7 at scale 1 gives 12 - 1 +
    // 1 = 12; at scale 1.5 it gives 18 - 1.5 + 1 = 17.5, cut to 17.
    const double scaled = static_cast<int>(static_cast<int>(XSizeMin) * scale);
    return static_cast<int>(scaled - scale + 1);
}

void CButtonComponent::DrawFace(CDC& dc, const CRect& rect, bool sunken) {
    dc.SetBkMode(TRANSPARENT);
    CBrush face;
    face.CreateSolidBrush(BackColor);
    dc.FillRect(rect, &face);
    CRect edge = rect;
    dc.DrawEdge(&edge, sunken ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

// Each read and write walks the target's segments from the first.
bool CButtonComponent::ReadTarget(CChannelSpecifier& target, CValue& value) {
    std::string error;
    target.SetSegmentIndex(0);
    return GetOuterMember(target, value, error) != 0;
}

void CButtonComponent::WriteTarget(CChannelSpecifier& target, CValue& value) {
    std::string error;
    target.SetSegmentIndex(0);
    SetOuterMember(target, value, error);
}

void CButtonComponent::FillControlDialog(SControlDialog& dialog, const CChannelSpecifier& target) const {
    // The macro names and texts only go in; TakeBackControlDialog does not copy them back.
    dialog.macroNames = m_macroNames;
    dialog.macroTexts = m_macroTexts;
    dialog.textColor = ForeColor;
    dialog.backColor = BackColor;
    dialog.caption = strCaption;
    dialog.fontName = strFontName;
    dialog.fontSize = static_cast<uint32_t>(XSizeMin);
    dialog.speedKey = m_strSpeedKey;
    dialog.target = target.GetText();
}

void CButtonComponent::TakeBackControlDialog(const SControlDialog& dialog, CChannelSpecifier& target) {
    ForeColor = dialog.textColor;
    BackColor = dialog.backColor;
    strCaption = dialog.caption;
    strFontName = dialog.fontName;
    XSizeMin = static_cast<float>(dialog.fontSize);
    m_strSpeedKey = dialog.speedKey;
    target.Reset();
    target.SetText(dialog.target);
}

bool CButtonComponent::HandOverRect(int32_t& cursor, uint32_t hitTest, uint32_t message) {
    if (CDisplayComponentBase::OnSetCursor(cursor, hitTest, message)) return true;
    // The base has the first say; then the last mouse position is tested against the unscaled
    // rectangle, whose right and bottom edges count as outside.
    if (!m_rect.PtInRect({m_nLastMouseX, m_nLastMouseY})) return false;
    cursor = kHandCursor;
    return true;
}

void CButtonComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    const double scale = CkvDC::ScaleOf(&dc);
    CRect rect = ScaleRect(m_rect, scale);
    if (!Visible || !dc.RectVisible(rect) || fullBackground || background) return;
    if (NeedsRebuild()) Rebuild();

    bool hasActions = false;
    {
        CSingleLock lock(&m_displayLock, true);
        hasActions = !m_actions.empty();
    }
    // A button without actions never looks pressed.
    DrawFace(dc, rect, m_bPressed && hasActions);

    bool unused = false;
    CFont* previousFont = SelectCachedFont(dc, ButtonFontHeight(scale), unused);
    dc.SetTextColor(ForeColor);
    const std::string caption = TranslateText(strCaption);
    CRect measured = rect;
    // DT_CALCRECT draws nothing and resizes the rectangle it is given, hence the copy.
    dc.DrawText(caption, &measured, kMeasureFormat);
    const int32_t textHeight = measured.bottom - measured.top;
    // DT_VCENTER works only for single-line text, so the wrapped caption is centred by moving the
    // top: on a face 40 high, text 16 high starts 12 lower. Taller text keeps the top edge.
    if (textHeight < rect.bottom - rect.top) rect.top += (rect.bottom - rect.top - textHeight) / 2;
    dc.DrawText(caption, &rect, kCaptionFormat);
    dc.SelectObject(previousFont);
}

bool CButtonComponent::EditProperties() {
    SComponentSheet sheet(SComponentSheet::kButton);
    sheet.macroNames = m_macroNames;
    sheet.macroTexts = m_macroTexts;
    {
        CSingleLock lock(&m_displayLock, true);
        // The sheet edits its own clones, so the lock is not held while it is open and cancelling
        // leaves m_actions as it was.
        CloneObjectArray(m_actions, sheet.actions);
    }
    sheet.textBackColor = BackColor;
    sheet.caption = strCaption;
    sheet.fontName = strFontName;
    sheet.fontSize = static_cast<int32_t>(XSizeMin);
    sheet.textColor = ForeColor;
    sheet.speedKey = m_strSpeedKey;
    if (!RunSheet(sheet)) return true;

    BackColor = sheet.textBackColor;
    strCaption = sheet.caption;
    strFontName = sheet.fontName;
    XSizeMin = static_cast<float>(static_cast<uint32_t>(sheet.fontSize));
    ForeColor = sheet.textColor;
    m_strSpeedKey = sheet.speedKey;
    {
        CSingleLock lock(&m_displayLock, true);
        CloneObjectArray(sheet.actions, m_actions);
    }
    OnMemberChanged();
    return true;
}
