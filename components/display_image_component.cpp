/*
 * Draws one of several pictures, chosen by the component's value, at a place, size, angle and
 * split level that expressions set. Draw evaluates the expressions first and then takes the
 * display lock to pick the colours and the state; loading, pasting, turning, flipping and the
 * properties sheet change the states under the same lock. The compiled forms of the expressions
 * are kept between draws and dropped by Rebuild, which Draw calls before evaluating when the
 * component asks for it. The sheet works on clones, which are copied back only when it is
 * accepted.
 */
#include "components/display_image_component.h"

#include <cmath>

#include "components/component_expression.h"
#include "components/component_sheets.h"
#include "components/value_text.h"
#include "core/exposer.h"
#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "pages/archive_forms.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CDisplayImageComponent, CDisplayComponentBase, VERSIONABLE_SCHEMA | 1)

namespace {
// As a colour this is white, so a white background is not filled and a white outline is not
// framed.
constexpr uint32_t kNone = 0xFFFFFF; // a colour of "none"
constexpr int kLoadJpegHelp = 61022;
constexpr int kIdsBadParameterCount = 8153;

// The minimum is tested first, which decides the result when the bounds are swapped: with minimum
// 100 and maximum 0, 50 gives 100 and 150 gives 0.
double Clamp(double value, float minimum, float maximum) {
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return value;
}

// A range in its archive form: maximum first.
void ExchangeRange(CArchive& ar, std::string& text, float& minimum, float& maximum) {
    // The same calls read and write, so their order is the file format: swapping the two limits
    // would exchange them in every stored component.
    ExchangeField(ar, text);
    ExchangeField(ar, maximum);
    ExchangeField(ar, minimum);
}
} // namespace

CDisplayImageComponent::CDisplayImageComponent() {
    // Draw takes a width of 0 as the rectangle's own width, so the lower limit must let 0 through
    // the clamp.
    XSizeMin = 0;
}

CDisplayImageComponent::~CDisplayImageComponent() {
    // The states and compiled forms are held by plain pointers, so they have to be deleted here.
    CSingleLock lock(&m_displayLock, true);
    DeleteStates();
    DropCompiledForms();
}

void CDisplayImageComponent::DeleteStates() {
    DeleteAllObjects(m_imageStates);
}

// An expression added to this class needs its compiled form in this list, or the old form outlives
// a Rebuild. The forms of the main, blink, visible and width expressions, which Draw also uses,
// are not dropped here.
void CDisplayImageComponent::DropCompiledForms() {
    DeleteFormulaItems(m_compiledRotation);
    DeleteFormulaItems(m_compiledXLoc);
    DeleteFormulaItems(m_compiledYLoc);
    DeleteFormulaItems(m_compiledYSize);
    DeleteFormulaItems(m_compiledSplit);
}

// --- Archive -----------------------------------------------------------------------------------

void CDisplayImageComponent::Serialize(CArchive& ar) {
    CDisplayComponentBase::Serialize(ar);
    CSingleLock lock(&m_displayLock, true);
    try {
        SerializeObArray(ar, m_imageStates, KV_RUNTIME_CLASS(CImageStates));
        // Storing writes this value; reading overwrites it with the file's own version, which the
        // test below relies on.
        uint32_t version = kVersion;
        ExchangeField(ar, version);
        ExchangeRange(ar, strRotation, RotationMin, RotationMax);
        ExchangeRange(ar, strXLoc, XLocMin, XLocMax);
        ExchangeRange(ar, strYLoc, YLocMin, YLocMax);
        ExchangeRange(ar, strYSize, YSizeMin, YSizeMax);
        // Version 1 data ends before the split fields. They then keep the values they had, as
        // reading on would take bytes that belong to whatever follows. The order of the fields,
        // maximum before minimum, is part of the format.
        if (version >= 2) {
            ExchangeField(ar, SplitColorActive);
            ExchangeField(ar, SplitColorInactive);
            ExchangeField(ar, strSplitExpression);
            ExchangeField(ar, SplitHoriz);
            ExchangeField(ar, SplitMaxScale);
            ExchangeField(ar, SplitMinScale);
            ExchangeField(ar, SplitReverse);
        }
        // The form compiled from the split text held before the read no longer matches it.
        if (!ar.IsStoring()) DeleteFormulaItems(m_compiledSplit);
    } catch (...) {
        DeleteStates();
        throw;
    }
}

// Runs in Draw before the first evaluation, so no compiled form is in use there when it is
// deleted.
void CDisplayImageComponent::Rebuild() {
    CDisplayComponentBase::Rebuild();
    DropCompiledForms();
}

// --- Members -----------------------------------------------------------------------------------

void CDisplayImageComponent::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddFunction("LoadJPEG", kLoadJpegHelp, &CDisplayImageComponent::LoadJpegMember, this, 1, 0, 0, 1);
    AddMember("strBlink", kMemberText, &strBlink, "Visibility", "", "expression");
    AddMember("strVisible", kMemberText, &strVisible, "Visibility", "", "expression");
    AddMember("strXSize", kMemberText, &strXSize, "Style", "", "expression");
    AddMember("XSizeMax", kMemberFloat, &XSizeMax, "Style", "", "integer");
    AddMember("XSizeMin", kMemberFloat, &XSizeMin, "Style", "", "integer");
    AddMember("strExpression", kMemberText, &strExpression, "Contents", "", "expression");
    AddFunctionEx("BackColor", &CDisplayComponentBase::BackColorMember, this, "Style", "", "color");
    // The outline is the foreground colour: Draw frames the component in the colour it gets from
    // the same list.
    AddFunctionEx("OutlineColor", &CDisplayComponentBase::ForeColorMember, this, "Style", "", "color");
    AddMember("strRotation", kMemberText, &strRotation, "Style", "", "expression");
    AddMember("RotationMax", kMemberFloat, &RotationMax, "Style", "", "integer");
    AddMember("RotationMin", kMemberFloat, &RotationMin, "Style", "", "integer");
    AddMember("strXLoc", kMemberText, &strXLoc, "Position", "", "expression");
    AddMember("XLocMax", kMemberFloat, &XLocMax, "Position", "", "integer");
    AddMember("XLocMin", kMemberFloat, &XLocMin, "Position", "", "integer");
    AddMember("strYLoc", kMemberText, &strYLoc, "Position", "", "expression");
    AddMember("YLocMax", kMemberFloat, &YLocMax, "Position", "", "integer");
    AddMember("YLocMin", kMemberFloat, &YLocMin, "Position", "", "integer");
    AddMember("strYSize", kMemberText, &strYSize, "Style", "", "expression");
    AddMember("YSizeMax", kMemberFloat, &YSizeMax, "Style", "", "integer");
    AddMember("YSizeMin", kMemberFloat, &YSizeMin, "Style", "", "integer");
    AddMember("strSplitExpression", kMemberText, &strSplitExpression, "Splits", "", "expression");
    AddMember("SplitColorActive", kMemberColor, &SplitColorActive, "Splits", "", "color");
    AddMember("SplitColorInactive", kMemberColor, &SplitColorInactive, "Splits", "", "color");
    AddMember("SplitHoriz", kMemberInt, &SplitHoriz, "Splits", "", "bool");
    AddMember("SplitReverse", kMemberInt, &SplitReverse, "Splits", "", "bool");
    AddMember("SplitMaxScale", kMemberDouble, &SplitMaxScale, "Splits", "", "double");
    AddMember("SplitMinScale", kMemberDouble, &SplitMinScale, "Splits", "", "double");
    // The plain twins share their "str" member's field: only the twin is replaced by find
    // and replace, so that a name is not replaced twice in one text.
    AddVariable("YSize", kMemberText, &strYSize, 1, 1, 1, 0);
    AddVariable("YLoc", kMemberText, &strYLoc, 1, 1, 1, 0);
    AddVariable("XLoc", kMemberText, &strXLoc, 1, 1, 1, 0);
    AddVariable("Rotation", kMemberText, &strRotation, 1, 1, 1, 0);
    AddVariable("Expression", kMemberText, &strExpression, 1, 1, 1, 0);
    AddVariable("Blink", kMemberText, &strBlink, 1, 1, 1, 0);
    AddVariable("Visible", kMemberText, &strVisible, 1, 1, 1, 0);
    AddVariable("XSize", kMemberText, &strXSize, 1, 1, 1, 0);
}

// "LoadJPEG"(path): the picture file replaces every state. Registered as not writable, so
// that an assignment fails before it gets here. A file that cannot be read fails the call
// with its name and leaves the states as they were.
int CDisplayImageComponent::LoadJpegMember(CChannelSpecifier& spec, CValue&, std::string& error, void* owner,
                                           int isAssignment) {
    auto& self = *static_cast<CDisplayImageComponent*>(owner);
    if (isAssignment) return 0;
    CValue argument;
    if (!spec.EvaluateIndex(0, 0, argument)) return SetErrorTextFromResource(kIdsBadParameterCount, error);
    const std::string path = argument.GetString();
    // The file is read before the lock is taken, so a slow disk does not hold up drawing, and the
    // old states go only once the new one has a size.
    auto state = std::make_unique<CImageStates>();
    const CSize size = state->LoadImageFile(path);
    if (size.cx <= 0 || size.cy <= 0) {
        error = "Unable to read the picture file " + path;
        return 0;
    }
    CSingleLock lock(&self.m_displayLock, true);
    self.DeleteStates();
    self.AppendSized(state.release(), size);
    return 1;
}

// The caller holds the display lock, and the array takes over the state. The rectangle keeps its
// top left corner and takes the picture's size: left 10 and a picture 200 wide give right 210.
// With an empty size the rectangle stays as it is, but the state is still added.
void CDisplayImageComponent::AppendSized(CImageStates* state, const CSize& size) {
    if (size.cx > 0 && size.cy > 0) {
        m_rect.right = m_rect.left + size.cx;
        m_rect.bottom = m_rect.top + size.cy;
    }
    m_imageStates.push_back(state);
}

void CDisplayImageComponent::AddImageState(const QMimeData* data) {
    auto state = std::make_unique<CImageStates>();
    // No data object means the clipboard is the source.
    const CSize size = data ? state->LoadFromDataObject(data) : state->PasteFromClipboard();
    CSingleLock lock(&m_displayLock, true);
    AppendSized(state.release(), size);
}

// --- Editing operations ------------------------------------------------------------------------

void CDisplayImageComponent::RotateCCW() {
    CSingleLock lock(&m_displayLock, true);
    // Positive angles turn counter-clockwise. The step goes into each state's own base angle,
    // apart from the rotation expression, and is not wrapped: eight calls add 360.
    for (CImageStates* state : m_imageStates) state->m_fBaseAngle += 45;
}

void CDisplayImageComponent::RotateCW() {
    CSingleLock lock(&m_displayLock, true);
    for (CImageStates* state : m_imageStates) state->m_fBaseAngle -= 45;
}

void CDisplayImageComponent::FlipHorizontal() {
    CSingleLock lock(&m_displayLock, true);
    // Each state is toggled from its own setting, so states that differed before still differ, and
    // a second call undoes the first.
    for (CImageStates* state : m_imageStates) state->m_bFlipHorizontal = state->m_bFlipHorizontal ? 0 : 1;
}

void CDisplayImageComponent::FlipVertical() {
    CSingleLock lock(&m_displayLock, true);
    for (CImageStates* state : m_imageStates) state->m_bFlipVertical = state->m_bFlipVertical ? 0 : 1;
}

// --- Drawing -----------------------------------------------------------------------------------

void CDisplayImageComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    if (!Visible) {
        m_bShown = 0;
        return;
    }
    // With neither background pass asked for, nothing is evaluated and m_bShown keeps its last
    // value.
    if (!fullBackground && !background) return;
    const double scale = CkvDC::ScaleOf(&dc);
    const CRect rect = ScaleRect(m_rect, scale);
    if (NeedsRebuild()) Rebuild();
    // Outside the clip region the draw ends before the blink phase and the running angle move on.
    if (!dc.RectVisible(rect)) return;

    CValue& v = m_drawValue;
    bool failed = false;
    double value = 0;
    // The number is taken out of `v` at once, because every evaluation below is given the same
    // `v`.
    if (EvaluateComponentExpression(*this, strExpression, m_compiledExpression, v))
        value = v.GetNumber();
    else
        failed = true;
    // All the expressions are evaluated before the display lock is taken, so it is held only while
    // colours and states are read and drawn. They are evaluated even when `visible` then hides the
    // component.
    const double blink = EvaluateComponentNumber(*this, strBlink, m_compiledBlink, v, 0);
    const double visible = EvaluateComponentNumber(*this, strVisible, m_compiledVisible, v, 1);
    double xSize = EvaluateComponentNumber(*this, strXSize, m_compiledXSize, v, XSizeMin);
    double ySize = EvaluateComponentNumber(*this, strYSize, m_compiledYSize, v, YSizeMin);
    double xLoc = EvaluateComponentNumber(*this, strXLoc, m_compiledXLoc, v, XLocMin);
    double yLoc = EvaluateComponentNumber(*this, strYLoc, m_compiledYLoc, v, YLocMin);
    double rotation = EvaluateComponentNumber(*this, strRotation, m_compiledRotation, v, RotationMin);
    const double split = EvaluateComponentNumber(*this, strSplitExpression, m_compiledSplit, v, 0);

    if (visible == 0) {
        m_bShown = 0;
        return;
    }
    m_bShown = 1;
    // The phase flips in every draw that gets this far, blinking or not, so the rate follows the
    // draws and not a clock. From phase 0 a blinking component goes to 1 and is left out, and the
    // next draw shows it; m_bShown stays 1 through both.
    m_nBlinkPhase = m_nBlinkPhase ? 0 : 1;
    if (blink != 0 && m_nBlinkPhase == 1) return;

    // The limits apply to the scaled numbers: a width of 100 at scale 2 with a maximum of 150
    // becomes 200 and then 150. The angle has no scale.
    xSize = Clamp(xSize * scale, XSizeMin, XSizeMax);
    ySize = Clamp(ySize * scale, YSizeMin, YSizeMax);
    xLoc = Clamp(xLoc * scale, XLocMin, XLocMax);
    yLoc = Clamp(yLoc * scale, YLocMin, YLocMax);
    rotation = Clamp(rotation, RotationMin, RotationMax);

    CSingleLock lock(&m_displayLock, true);
    const uint32_t back = GetColorForValue(value, false, true);
    const uint32_t outline = GetColorForValue(value, true, true);
    if (outline != kNone) {
        CBrush brush(outline);
        // The frame lies one pixel outside the component's rectangle, not around the picture, so
        // it does not move with the X and Y expressions.
        dc.FrameRect(CRect(rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1), &brush);
    }
    if (back != kNone) {
        dc.SetBkMode(OPAQUE);
        dc.SetBkColor(back);
    }

    CRect target;
    // Right and bottom start from the truncated left and top: left 10 with an offset of 5.7 gives
    // 15, and a width of 20.5 then gives 35. A size of 0 takes the rectangle's own width or
    // height.
    target.left = static_cast<int>(std::trunc(rect.left + xLoc));
    target.top = static_cast<int>(std::trunc(rect.top + yLoc));
    target.right = xSize != 0 ? static_cast<int>(std::trunc(target.left + xSize)) : target.left + rect.Width();
    target.bottom = ySize != 0 ? static_cast<int>(std::trunc(target.top + ySize)) : target.top + rect.Height();
    // The split value's place on its scale: 25 on a scale of 0 to 100 gives 0.25. It is not
    // limited here, so 150 passes 1.5 on to the state.
    const double fraction = (split - SplitMinScale) / (SplitMaxScale - SplitMinScale);

    // With DisplayOutline set the background colour is not filled, even when there is one. The
    // fill covers the picture's target, not the component's rectangle.
    if (DisplayOutline || back == kNone)
        dc.SetBkMode(TRANSPARENT);
    else
        dc.FillSolidRect(target, back);

    const size_t count = m_imageStates.size();
    if (count > 0) {
        // Runs under the display lock, as the thresholds are read from states that a script may
        // replace.
        const size_t shown =
            m_choice.Choose(value, count, [this](size_t i) { return m_imageStates[i]->m_fThreshold; });
        CImageStates& state = *m_imageStates[shown];
        // Only the shown state's step moves the angle, once for each draw that shows a picture. It
        // is added after the clamp, so a picture can go on turning past RotationMax.
        const double running = m_runningAngle.Step(state.m_nRotationStep);
        state.Draw(dc, target, static_cast<float>(rotation + running), false, !strSplitExpression.empty(), fraction,
                   SplitHoriz != 0, SplitReverse != 0, SplitColorActive, SplitColorInactive);
    }

    // A failed expression is marked only when there is more than one state, as a single picture is
    // shown whatever the value. The cross also marks a component that would otherwise be
    // invisible: no state, no background and no outline.
    if ((failed && count > 1) || (count == 0 && back == kNone && outline == kNone)) DrawErrorCross(dc, rect);
    // The device context goes back to the caller, so the background mode and colour set above must
    // not carry over into what is drawn next.
    dc.SetBkMode(TRANSPARENT);
    dc.SetBkColor(kNone);
}

// --- Properties sheet ----------------------------------------------------------------------------

void CDisplayImageComponent::FillSheet(SComponentSheet& sheet) {
    sheet.macroNames = m_macroNames;
    sheet.macroTexts = m_macroTexts;
    sheet.speedKey = m_strSpeedKey;
    sheet.expression = strExpression;
    CSingleLock lock(&m_displayLock, true);
    // Clones, so that edits in the sheet do not reach the states being drawn and a cancelled sheet
    // leaves no trace.
    CloneObjectArray(m_imageStates, sheet.imageStates);
    CloneObjectArray(m_foreColors, sheet.foreColors);
    CloneObjectArray(m_backColors, sheet.backColors);
    sheet.displayOutline = DisplayOutline;
    // The sheet holds the size limits as whole numbers: 10.7 is shown as 10 and comes back as 10
    // once the sheet is accepted.
    sheet.xSizeMin = static_cast<int32_t>(XSizeMin);
    sheet.xSizeMax = static_cast<int32_t>(XSizeMax);
    sheet.ySizeMin = static_cast<int32_t>(YSizeMin);
    sheet.ySizeMax = static_cast<int32_t>(YSizeMax);
    sheet.xSize = strXSize;
    sheet.ySize = strYSize;
    sheet.blink = strBlink;
    sheet.visible = strVisible;
    sheet.rotation = strRotation;
    sheet.rotationMin = RotationMin;
    sheet.rotationMax = RotationMax;
    sheet.xLocation = strXLoc;
    sheet.xLocationMin = XLocMin;
    sheet.xLocationMax = XLocMax;
    sheet.yLocation = strYLoc;
    sheet.yLocationMin = YLocMin;
    sheet.yLocationMax = YLocMax;
    sheet.splitExpression = strSplitExpression;
    sheet.splitMinScale = SplitMinScale;
    sheet.splitMaxScale = SplitMaxScale;
    sheet.splitColorActive = SplitColorActive;
    sheet.splitColorInactive = SplitColorInactive;
    sheet.splitHorizontal = SplitHoriz;
    sheet.splitReverse = SplitReverse;
    CloneObjectArray(m_actions, sheet.actions);
}

// The macro names and texts handed to the sheet are not taken back. The lock is held throughout,
// so a draw cannot pair the new states with the old colours.
void CDisplayImageComponent::TakeBackSheet(SComponentSheet& sheet) {
    CSingleLock lock(&m_displayLock, true);
    m_strSpeedKey = sheet.speedKey;
    strExpression = sheet.expression;
    CloneObjectArray(sheet.imageStates, m_imageStates);
    CloneObjectArray(sheet.foreColors, m_foreColors);
    CloneObjectArray(sheet.backColors, m_backColors);
    DisplayOutline = sheet.displayOutline;
    XSizeMin = static_cast<float>(sheet.xSizeMin);
    XSizeMax = static_cast<float>(sheet.xSizeMax);
    YSizeMin = static_cast<float>(sheet.ySizeMin);
    YSizeMax = static_cast<float>(sheet.ySizeMax);
    strXSize = sheet.xSize;
    strYSize = sheet.ySize;
    strBlink = sheet.blink;
    strVisible = sheet.visible;
    strRotation = sheet.rotation;
    RotationMin = static_cast<float>(sheet.rotationMin);
    RotationMax = static_cast<float>(sheet.rotationMax);
    strXLoc = sheet.xLocation;
    XLocMin = static_cast<float>(sheet.xLocationMin);
    XLocMax = static_cast<float>(sheet.xLocationMax);
    strYLoc = sheet.yLocation;
    YLocMin = static_cast<float>(sheet.yLocationMin);
    YLocMax = static_cast<float>(sheet.yLocationMax);
    strSplitExpression = sheet.splitExpression;
    SplitMinScale = sheet.splitMinScale;
    SplitMaxScale = sheet.splitMaxScale;
    SplitColorActive = sheet.splitColorActive;
    SplitColorInactive = sheet.splitColorInactive;
    SplitHoriz = sheet.splitHorizontal;
    SplitReverse = sheet.splitReverse;
    CloneObjectArray(sheet.actions, m_actions);
    // Both calls come after the last field is written, so they work on the new actions and values.
    ResetActions();
    OnMemberChanged();
}

bool CDisplayImageComponent::EditProperties() {
    SComponentSheet sheet(SComponentSheet::kSymbol);
    FillSheet(sheet);
    CComponentSheets* sheets = GetComponentSheets();
    // The lock is not held while the sheet is open. Every field it carries back is then written,
    // so a script's change to one of them in the meantime is lost when the sheet is accepted.
    // Without a sheet runner the answer is false, as for a cancelled sheet.
    if (!sheets || !sheets->Run(sheet)) return false;
    TakeBackSheet(sheet);
    return true;
}
