/*
 * Draws the value of an expression as text with a caption and units, and handles its archiving,
 * exposed members and properties dialog. Draw evaluates the expressions, picks colours and a
 * cached font, builds the text and either fits the rectangle to it or aligns it inside a fixed
 * one. The dialog works on a sheet: FillSheet copies the component out and TakeBackSheet copies it
 * in only after OK. The value texts are shared by drawing, archive and dialog, so they are read
 * and replaced under m_displayLock.
 */
#include "components/value_component.h"

#include <cmath>

#include "components/colors.h"
#include "components/component_expression.h"
#include "components/component_sheets.h"
#include "components/value_text.h"
#include "core/exposer.h"
#include "core/string_table.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "pages/archive_forms.h"
#include "pages/component_action.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "pages/strings_entry.h"
#include "platform/archive.h"

// This is the schema of the class. Serialize writes kVersion into the record as well, and on
// loading that second number decides which fields are read.
KV_IMPLEMENT_SERIAL(CDisplayValueComponent, CDisplayComponentBase, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kCaptionId = 8060;

// Characters, not bytes: a multi-byte character counts once.
size_t CharacterCount(const std::string& text) {
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx and are skipped. "5
    // °C" is 5 bytes but counts 4.
    size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// Deep copies of the value-text entries (entries of another class passed over).
void CopyValueTexts(const CObArray& source, CTypedObArray<CStrings>& destination) {
    // The destination owns its entries, so the old ones are deleted before the copies go in. An
    // entry that cannot be cloned is left out, which can make the result shorter than the source.
    DeleteAllObjects(destination);
    for (const CObject* object : source) {
        const auto* entry = dynamic_cast<const CStrings*>(object);
        CStrings* copy = nullptr;
        if (entry && CloneObject(entry, copy)) destination.push_back(copy);
    }
}
} // namespace

CDisplayValueComponent::CDisplayValueComponent() : strCaption(LoadStringResource(kCaptionId)) {
    m_font = std::make_unique<CFont>();
}

CDisplayValueComponent::~CDisplayValueComponent() {
    // The local threads first: their code reads this component's members, which go below
    // and in the display base before the component base would stop them.
    DeleteLocalThreads();
    // The lock is a local, so it is released at the end of this body, before the members
    // themselves are destroyed.
    CSingleLock lock(&m_displayLock, true);
    DeleteValueTexts();
}

void CDisplayValueComponent::DeleteValueTexts() {
    // The array owns its entries. Callers hold m_displayLock, because Draw walks the same array
    // under it.
    DeleteAllObjects(m_valueTexts);
}

// --- Archive -----------------------------------------------------------------------------------

void CDisplayValueComponent::Serialize(CArchive& ar) {
    CDisplayComponentBase::Serialize(ar);
    CSingleLock lock(&m_displayLock, true);
    if (ar.IsStoring()) {
        // The order of the stream is fixed: value texts, version, then the fields. Loading below
        // must follow it exactly.
        SerializeObArray(ar, m_valueTexts, KV_RUNTIME_CLASS(CStrings));
        ar << kVersion << strCaption << strUnits << Precision << strFontName << Align << Padding;
        return;
    }
    try {
        DeleteValueTexts();
        SerializeObArray(ar, m_valueTexts, KV_RUNTIME_CLASS(CStrings));
        uint32_t version = 0;
        ar >> version;
        ar >> strCaption >> strUnits >> Precision >> strFontName;
        // Version 1 ends after the font name, version 2 adds Align and version 3 adds Padding.
        // Loading a version 2 record therefore leaves Padding as it was.
        if (version > 1) ar >> Align;
        if (version >= 3) ar >> Padding;
    } catch (...) {
        // A failed load leaves no half-read list of value texts behind. Plain fields already read
        // keep their new values, and the exception goes on to the caller.
        DeleteValueTexts();
        throw;
    }
}

// --- Members -----------------------------------------------------------------------------------

void CDisplayValueComponent::AddVisibilityAndSizeMembers() {
    // Members are registered by the address of their field, so these fields have to live as long
    // as the registration.
    AddMember("strBlink", kMemberText, &strBlink, "Visibility", "", "expression");
    AddMember("strVisible", kMemberText, &strVisible, "Visibility", "", "expression");
    AddMember("strXSize", kMemberText, &strXSize, "Style", "", "expression");
    AddMember("XSizeMax", kMemberFloat, &XSizeMax, "Style", "", "pinteger");
    AddMember("XSizeMin", kMemberFloat, &XSizeMin, "Style", "", "pinteger");
}

void CDisplayValueComponent::AddValueMembers() {
    AddVisibilityAndSizeMembers();
    AddMember("strExpression", kMemberText, &strExpression, "Contents", "", "expression");
    AddFunctionEx("ForeColor", &CDisplayComponentBase::ForeColorMember, this, "Style", "", "color");
    AddFunctionEx("BackColor", &CDisplayComponentBase::BackColorMember, this, "Style", "", "color");
    AddMember("DisplayOutline", kMemberFlag, &DisplayOutline, "Style", "", "bool");
    AddMember("strCaption", kMemberText, &strCaption, "Contents", "", "string");
    AddMember("strFontName", kMemberText, &strFontName, "Style", "", "font");
}

void CDisplayValueComponent::InitProperties() {
    // The flag is set before anything is registered, so a repeated call adds no second set of
    // names.
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddValueMembers();
    AddMember("Precision", kMemberUnsigned, &Precision, "Style", "", "pinteger");
    AddMember("strUnits", kMemberText, &strUnits, "Contents", "", "string");
    AddMember("Align", kMemberInt, &Align, "Style", "", "pinteger");
    AddMember("Padding", kMemberInt, &Padding, "Style", "", "pinteger");
    // The plain twins share their "str" member's field: only the twin is replaced by find
    // and replace, so that a name is not replaced twice in one text.
    AddVariable("Units", kMemberText, &strUnits, 1, 1, 1, 0);
    AddVariable("Caption", kMemberText, &strCaption, 1, 1, 1, 0);
    AddVariable("FontName", kMemberText, &strFontName, 1, 1, 1, 0);
    AddVariable("Expression", kMemberText, &strExpression, 1, 1, 1, 0);
    AddVariable("Blink", kMemberText, &strBlink, 1, 1, 1, 0);
    AddVariable("Visible", kMemberText, &strVisible, 1, 1, 1, 0);
    AddVariable("XSize", kMemberText, &strXSize, 1, 1, 1, 0);
}

void CDisplayValueComponent::RefreshAutoSize() {
    // Only leaves a request; the measuring itself needs a device context and is done by the next
    // Draw that reaches it with Align 0.
    m_bRemeasure.store(1);
}

// --- Drawing -----------------------------------------------------------------------------------

void CDisplayValueComponent::EvaluateDrawValues(CValue& value, SDrawValues& values, bool withValue) {
    // A failed main expression draws as 0 and marks the draw as failed. The three expressions
    // below have quiet fallbacks instead: no blinking, visible, and the minimum size.
    if (withValue && !EvaluateComponentExpression(*this, strExpression, m_compiledExpression, value, &m_expressionRow)) {
        value.SetNumber(0);
        values.failed = true;
    }
    // One scratch value serves all three expressions, so each number has to be taken out before
    // the next evaluation overwrites it.
    CValue& result = m_drawResult;
    values.blink = EvaluateComponentExpression(*this, strBlink, m_compiledBlink, result) ? result.GetNumber() : 0.0;
    values.visible = EvaluateComponentExpression(*this, strVisible, m_compiledVisible, result) ? result.GetNumber() : 1.0;
    values.size = EvaluateComponentExpression(*this, strXSize, m_compiledXSize, result) ? result.GetNumber() : XSizeMin;
}

CFont* CDisplayValueComponent::SelectCachedFont(CDC& dc, double height, bool& forceMeasure) {
    // The height is narrowed to float before comparing because the remembered one is a float. A
    // height such as 10.1 would otherwise never equal its stored copy, and the font would be made
    // again on every draw.
    if (!m_font || static_cast<double>(m_fLastFontSize) != static_cast<double>(static_cast<float>(height)) ||
        strFontName != m_strLastFontName) {
        m_font = std::make_unique<CFont>();
        m_font->CreateFont(static_cast<int>(height), 0, 0, 0, FW_BOLD, 0, 0, 0,
                           static_cast<uint8_t>(FontCharSet() & 0xFF), 0, 0, 0, 0, strFontName);
        m_fLastFontSize = static_cast<float>(height);
        m_strLastFontName = strFontName;
        // A new font changes the width of the same text, so the character count alone would not
        // show that a new measurement is needed.
        forceMeasure = true;
    }
    // Returns the font that was selected before. The caller has to select it back, since a later
    // call may destroy m_font and a GDI font must not be deleted while it is selected.
    return dc.SelectObject(m_font.get());
}

double CDisplayValueComponent::FontHeight(double size, double scale) const {
    // The upper limit is applied last, so it wins if the minimum is larger than the maximum.
    if (size < XSizeMin) size = XSizeMin;
    if (size > XSizeMax) size = XSizeMax;
    // Equals (size - 1) * scale + 1: size 12 gives 12 at scale 1 and 23 at scale 2.
    return size * scale - scale + 1;
}

void CDisplayValueComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    // This is the component's own flag; the visibility expression is tested further down, after
    // evaluation. Both clear m_bShown.
    if (!Visible) {
        m_bShown = 0;
        return;
    }
    const double scale = CkvDC::ScaleOf(&dc);
    CRect rect = ScaleRect(m_rect, scale);
    // Outside the clip area nothing is evaluated, and the blink phase and m_bShown stay as they
    // were.
    if (!dc.RectVisible(rect)) return;
    // Comes before the return for the background passes, so those passes also bring the component
    // up to date although they draw nothing.
    if (NeedsRebuild()) Rebuild();
    if (fullBackground || background) return;

    SDrawValues values;
    EvaluateDrawValues(m_drawValue, values, true);
    const double number = m_drawValue.GetNumber();

    if (values.visible == 0) {
        m_bShown = 0;
        return;
    }
    m_bShown = 1;
    // The phase flips on every draw that gets this far, blinking or not. While blinking, the draw
    // that turns it to 1 is skipped and the next one shows the text, so the rate follows the
    // redraws. Returning here leaves the device context untouched.
    m_nBlinkPhase = m_nBlinkPhase ? 0 : 1;
    if (values.blink != 0 && m_nBlinkPhase == 1) return;

    const double height = FontHeight(values.size, scale);
    const uint32_t back = GetColorForValue(number, false, false);
    dc.SetBkMode(TRANSPARENT);
    // A white background without an outline is treated as none, so the text is drawn transparently
    // over what lies beneath.
    if (!DisplayOutline && back != kWhite) {
        dc.SetBkMode(OPAQUE);
        dc.SetBkColor(back);
    }

    bool forceMeasure = false;
    // Align is tested first, so with another alignment the request is not consumed and waits until
    // Align is 0 again. The exchange reads and clears it in one step.
    if (Align == 0 && m_bRemeasure.exchange(0)) forceMeasure = true;
    CFont* previousFont = SelectCachedFont(dc, height, forceMeasure);
    dc.SetTextColor(GetColorForValue(number, true, false));

    size_t entries = 0;
    {
        // Held only while the text is built and the entries are counted, so the output calls below
        // do not keep the dialog or a load waiting.
        CSingleLock lock(&m_displayLock, true);
        MakeValueText(m_text, m_drawValue, m_valueTexts, strCaption, strUnits, Precision, true, &m_formatted);
        entries = CountValueTexts(m_valueTexts);
    }

    const size_t length = CharacterCount(m_text);
    // Printing drops a forced measurement, so a font made for the printer's scale does not by
    // itself resize the component. IsMeasureDue still decides from the text length.
    if (dc.IsPrinting()) forceMeasure = false;
    if (Align == 0) {
        if (IsMeasureDue(length, m_fLastTextLength, forceMeasure)) {
            // m_rect is kept unscaled while the text extent is measured at the drawing scale,
            // which is why the scale is passed along. Drawing thus changes the component's stored
            // rectangle.
            m_rect = AutoSizeRect(m_rect, dc.GetTextExtent(m_text), scale);
            m_fLastTextLength = static_cast<float>(length);
            // The outline and the error cross lie over the component as it now is.
            rect = ScaleRect(m_rect, scale);
        }
        if (DisplayOutline) FrameOutline(dc, rect, back);
        dc.TextOut(rect.left, rect.top, m_text);
    } else {
        // With an alignment the rectangle stays as it is and only the position of the text inside
        // it depends on the measured extent.
        const CPoint at = PlaceText(Align, Padding, rect, dc.GetTextExtent(m_text));
        dc.FillSolidRect(rect, back);
        // The outline goes over the fill, which would otherwise cover it.
        if (DisplayOutline) FrameOutline(dc, rect, back);
        dc.TextOut(at.x, at.y, m_text);
    }

    dc.SelectObject(previousFont);
    // With exactly one value text the cross is left out even though the expression failed.
    if (values.failed && entries != 1) DrawErrorCross(dc, rect);
    // Puts back the mode and colour changed above, so that they do not carry over to whatever is
    // drawn next on this context.
    dc.SetBkMode(TRANSPARENT);
    dc.SetBkColor(kWhite);
}

void CDisplayValueComponent::FrameOutline(CDC& dc, const CRect& rect, uint32_t color) {
    CBrush brush(color);
    dc.FrameRect(rect, &brush);
}

void CDisplayValueComponent::DrawErrorCross(CDC& dc, const CRect& rect) {
    ::DrawErrorCross(dc, rect);
}

// --- Properties dialog -------------------------------------------------------------------------

void CDisplayValueComponent::FillSheet(SComponentSheet& sheet) {
    sheet.macroNames = m_macroNames;
    sheet.macroTexts = m_macroTexts;
    sheet.caption = strCaption;
    sheet.units = strUnits;
    sheet.precision = Precision;
    // The font size and the minimum size both start from XSizeMin. The sheet holds whole numbers,
    // so 12.5 is offered as 12, and OK then stores 12.
    sheet.fontSize = static_cast<int32_t>(XSizeMin);
    sheet.speedKey = m_strSpeedKey;
    sheet.expression = strExpression;
    sheet.fontName = strFontName;
    CSingleLock lock(&m_displayLock, true);
    CloneObjectArray(m_foreColors, sheet.foreColors);
    CloneObjectArray(m_backColors, sheet.backColors);
    // The sheet gets its own copies of the entries, so edits in the dialog do not reach the
    // component before TakeBackSheet.
    CopyValueTexts(m_valueTexts, sheet.valueTexts);
    sheet.displayOutline = DisplayOutline;
    sheet.xSizeMin = static_cast<int32_t>(XSizeMin);
    sheet.xSizeMax = static_cast<int32_t>(XSizeMax);
    sheet.xSize = strXSize;
    sheet.blink = strBlink;
    sheet.visible = strVisible;
    CloneObjectArray(m_actions, sheet.actions);
}

void CDisplayValueComponent::TakeBackSheet(SComponentSheet& sheet, bool withValueTexts, bool withUnits) {
    {
        CSingleLock lock(&m_displayLock, true);
        // The two flags let a caller keep fields its sheet does not edit. When withValueTexts is
        // false the present entries stay, whatever the sheet holds.
        if (withValueTexts) {
            DeleteValueTexts();
            // Copies again instead of moving the pointers, so the sheet still owns its entries and
            // the component owns the new ones. Empty entries are skipped.
            for (CStrings* entry : sheet.valueTexts) {
                CStrings* copy = nullptr;
                if (entry && CloneObject(entry, copy)) m_valueTexts.push_back(copy);
            }
        }
        strCaption = sheet.caption;
        if (withUnits) {
            Precision = sheet.precision;
            strUnits = sheet.units;
        }
        m_strSpeedKey = sheet.speedKey;
        strExpression = sheet.expression;
        strFontName = sheet.fontName;
        CloneObjectArray(sheet.foreColors, m_foreColors);
        CloneObjectArray(sheet.backColors, m_backColors);
        DisplayOutline = sheet.displayOutline;
        // The size page's minimum, which the main page's font size writes as well.
        XSizeMin = static_cast<float>(sheet.xSizeMin);
        XSizeMax = static_cast<float>(sheet.xSizeMax);
        strXSize = sheet.xSize;
        strBlink = sheet.blink;
        strVisible = sheet.visible;
        CloneObjectArray(sheet.actions, m_actions);
        // Follows the replacement of m_actions, so that it works on the new list, and stays under
        // the same lock.
        ResetActions();
    }
    // The compiled forms belong to the drawing: the next draw drops them under the page's
    // draw lock.
    OnMemberChanged();
}

bool CDisplayValueComponent::RunSheet(SComponentSheet& sheet) {
    CComponentSheets* sheets = GetComponentSheets();
    // With no dialogs installed the result is false, which EditProperties treats like Cancel.
    return sheets && sheets->Run(sheet);
}

bool CDisplayValueComponent::EditProperties() {
    SComponentSheet sheet(SComponentSheet::kValue);
    FillSheet(sheet);
    if (!RunSheet(sheet)) return false;
    // Value texts are not taken back here, while precision and units are. Returning true means OK
    // was pressed, not that something differs.
    TakeBackSheet(sheet, false, true);
    return true;
}
