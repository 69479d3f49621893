/*
 * Draws a fixed text and edits it through a property sheet. The constructor leaves one entry in
 * each colour list, and both the draw and the sheet work from those entries. A draw passes its
 * visibility and blink tests before it touches the device context, then selects colours and a
 * cached font, builds the text and puts the context back. The sheet is filled and read back under
 * the display lock, which is free while the sheet is open.
 */
#include "components/text_component.h"

#include "components/colors.h"
#include "components/component_sheets.h"
#include "components/value_text.h"
#include "core/exposer.h"
#include "document/document_access.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "pages/strings_entry.h"

KV_IMPLEMENT_SERIAL(CTextComponent, CDisplayStringComponent, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0;

// The draw format of an alignment word (compared without case); any other word aligns left.
unsigned AlignmentFormat(const std::string& word) {
    // Works on a copy and folds ASCII letters only, so "CENTER" becomes "center" and matches,
    // while the stored word keeps its spelling.
    std::string lower = word;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "center") return DT_WORDBREAK | DT_CENTER;
    if (lower == "right") return DT_WORDBREAK | DT_RIGHT;
    return DT_WORDBREAK;
}

// The first colour entry of a list, or null.
CColors* FirstColor(CObArray& list) {
    return list.empty() ? nullptr : dynamic_cast<CColors*>(list.front());
}
} // namespace

CTextComponent::CTextComponent() {
    strCaption.clear();
    strUnits.clear();
    // Draw asks for the colours of the value 0.0, so the entries that stand for the whole text are
    // made with 0.0.
    m_backColors.push_back(new CColors(kWhite, 0.0));
    m_foreColors.push_back(new CColors(kBlack, 0.0));
    strExpression = "Left";
}

CTextComponent::~CTextComponent() = default;

void CTextComponent::InitProperties() {
    // Registers once per component; without the flag a second call would add every member again.
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddMember("strAlignment", kMemberText, &strExpression, "Style", "", "options", "left;right;center");
    AddVisibilityAndSizeMembers();
    AddFunctionEx("ForeColor", &CDisplayComponentBase::ForeColorMember, this, "Style", "", "color");
    AddFunctionEx("BackColor", &CDisplayComponentBase::BackColorMember, this, "Style", "", "color");
    AddMember("strFontName", kMemberText, &strFontName, "Style", "", "font");
    AddFunctionEx("strText", &CDisplayStringComponent::TextMember, this, "Contents", "", "string");
    // From here the script names begin. They point at the same fields as the properties above:
    // "FontName" and "strFontName" are one string, and "Alignment" and "strAlignment" both change
    // strExpression.
    AddVariable("FontName", kMemberText, &strFontName, 1, 1, 1, 0);
    AddFunction("Text", kNoMemberHelp, &CDisplayStringComponent::TextMember, this, 1, 0, 0, 1);
    AddVariable("Alignment", kMemberText, &strExpression, 1, 1, 1, 0);
    AddVariable("Blink", kMemberText, &strBlink, 1, 1, 1, 0);
    AddVariable("Visible", kMemberText, &strVisible, 1, 1, 1, 0);
    AddVariable("XSize", kMemberText, &strXSize, 1, 1, 1, 0);
}

void CTextComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    const double scale = CkvDC::ScaleOf(&dc);
    const CRect scaled = ScaleRect(m_rect, scale);
    if (!Visible || !dc.RectVisible(scaled)) return;
    // The text belongs to the pass in which both background flags are false; in the other passes
    // it draws nothing.
    if (fullBackground || background) return;
    if (NeedsRebuild()) Rebuild();

    CSingleLock lock(&m_displayLock, true);
    CControlDoc* document = nullptr;
    if (!GetDocument(document)) return;

    SDrawValues values;
    EvaluateDrawValues(m_drawValue, values, false);
    // The shown flag stays as it is: a hidden text still takes its clicks.
    if (values.visible == 0) return;
    // The phase flips on each draw that gets this far, and a blinking text is skipped when it has
    // become 1. Starting from 0, the first draw flips to 1 and shows nothing, the second flips to
    // 0 and shows the text. A text that does not blink flips too but is drawn either way.
    m_nBlinkPhase = m_nBlinkPhase ? 0 : 1;
    if (values.blink != 0 && m_nBlinkPhase == 1) return;

    const double height = FontHeight(values.size, scale);
    const uint32_t back = GetColorForValue(0.0, false, false);
    dc.SetBkMode(TRANSPARENT);
    // White counts as no background: the rectangle is not filled, and what lies behind the text
    // stays in view.
    if (back != kWhite) {
        dc.SetBkMode(OPAQUE);
        dc.SetBkColor(back);
        dc.FillSolidRect(scaled, back);
    }
    m_bRemeasure.store(0);
    bool unused = false;
    CFont* previousFont = SelectCachedFont(dc, height, unused);
    dc.SetTextColor(GetColorForValue(0.0, true, false));

    // No value is evaluated here, so the text is made for a constant 0, the same number the
    // colours are looked up with.
    m_drawValue.SetNumber(0.0);
    MakeValueText(m_text, m_drawValue, m_valueTexts, strCaption, strUnits, Precision, false);
    CRect box = scaled;
    dc.DrawText(m_text, &box, AlignmentFormat(strExpression));

    // The earlier returns all come before the context is changed, so this is the one place that
    // has to put back the font, the background mode and the background colour.
    dc.SelectObject(previousFont);
    dc.SetBkMode(TRANSPARENT);
    dc.SetBkColor(kWhite);
}

bool CTextComponent::EditProperties() {
    SComponentSheet sheet(SComponentSheet::kText);
    sheet.macroNames = m_macroNames;
    sheet.macroTexts = m_macroTexts;
    {
        CSingleLock lock(&m_displayLock, true);
        sheet.text = GetText();
        // The sheet takes whole sizes: 10.5 enters it as 10, and OK stores the sheet's whole
        // number.
        sheet.fontSize = static_cast<int32_t>(XSizeMin);
        sheet.fontName = strFontName;
        if (CColors* fore = FirstColor(m_foreColors)) sheet.textColor = fore->m_nColor;
        if (CColors* back = FirstColor(m_backColors)) sheet.textBackColor = back->m_nColor;
        sheet.alignment = strExpression;
        sheet.speedKey = m_strSpeedKey;
        CloneObjectArray(m_actions, sheet.actions);
    }
    // Cancel leaves here, before any field of the component has been written.
    if (!RunSheet(sheet)) return false;

    CSingleLock lock(&m_displayLock, true);
    // The first entries are edited in place; a list that lost its entry gets one again.
    CStrings* first = m_valueTexts.empty() ? nullptr : dynamic_cast<CStrings*>(m_valueTexts.front());
    if (first)
        first->m_strText = sheet.text;
    else
        SetText(sheet.text);
    XSizeMin = static_cast<float>(sheet.fontSize);
    strFontName = sheet.fontName;
    strExpression = sheet.alignment;
    m_strSpeedKey = sheet.speedKey;
    if (CColors* fore = FirstColor(m_foreColors))
        fore->m_nColor = sheet.textColor;
    else
        m_foreColors.push_back(new CColors(sheet.textColor, 0.0));
    if (CColors* back = FirstColor(m_backColors))
        back->m_nColor = sheet.textBackColor;
    else
        m_backColors.push_back(new CColors(sheet.textBackColor, 0.0));
    // The edited actions replace the component's list first, so the reset that follows works on
    // the new ones.
    CloneObjectArray(sheet.actions, m_actions);
    ResetActions();
    return true;
}
