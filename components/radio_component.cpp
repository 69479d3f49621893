/*
 * Draws prompts as rows, checks those whose value equals what the target holds, and turns a press
 * and release of the mouse into an assignment to it. Draw measures the line height and the press
 * divides by it, so both must use the same row formula. The selection lives only in the target: a
 * click stores none here, and the next draw reads the target anew. Scripts, the dialog and the
 * archive change the same list, so its entries are reached under m_choicesLock.
 */
#include "components/radio_component.h"

#include "components/control_dialogs.h"
#include "components/value_text.h"
#include "core/exposer.h"
#include "core/number_format.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "core/translation.h"
#include "expr/value.h"
#include "pages/archive_forms.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CRadioStrings, CExposer, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CRadioComponent, CCheckBoxComponent, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr int kClearChoicesHelp = 60825;
constexpr int kAddChoiceHelp = 60826;
constexpr int kInvalidParameter = 60930;
constexpr COLORREF kCrossColor = 255;
} // namespace

void CRadioStrings::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << m_strPrompt << m_strValue;
        return;
    }
    uint32_t version = 0;
    ar >> version >> m_strPrompt >> m_strValue;
}

// Numbers are compared exactly, with no tolerance. A target holding the number 5 matches both "5"
// and "5.0", while one holding the text "5" matches "5" alone.
bool SChoiceMatch::Matches(CValue& target, const std::string& choiceValue) {
    if (target.IsString()) return target.GetString() == choiceValue;
    return target.GetNumber() == TextToNumber(choiceValue);
}

CRadioComponent::CRadioComponent() = default;

CRadioComponent::~CRadioComponent() {
    CSingleLock lock(&m_choicesLock, true);
    DeleteAllObjects(m_choices);
}

// Does not lock by itself: callers hold m_choicesLock for as long as they use the pointer, because
// the list owns the entry and ClearChoices may delete it.
CRadioStrings* CRadioComponent::ChoiceAt(size_t index) const {
    return index < m_choices.size() ? dynamic_cast<CRadioStrings*>(m_choices[index]) : nullptr;
}

void CRadioComponent::Serialize(CArchive& ar) {
    CCheckBoxComponent::Serialize(ar);
    uint32_t version = kVersion;
    if (ar.IsStoring()) {
        ar << version << m_bArchived;
    } else {
        ar >> version;
        m_bArchived = 0;
        // A version 1 record has its choices directly after the version, so reading the flag there
        // would shift all that follows.
        if (version >= 2) ar >> m_bArchived;
    }
    {
        CSingleLock lock(&m_choicesLock, true);
        SerializeObArray(ar, m_choices, KV_RUNTIME_CLASS(CRadioStrings));
    }
    OnMemberChanged();
}

void CRadioComponent::ReplaceName(const std::string& find, const std::string& replacement, int matchCase) {
    CSingleLock lock(&m_choicesLock, true);
    for (size_t i = 0; i < m_choices.size(); ++i) {
        CRadioStrings* choice = ChoiceAt(i);
        if (!choice) continue;
        if (matchCase)
            ReplaceText(choice->m_strPrompt, find, replacement, true);
        else
            ReplaceTextNoCase(choice->m_strPrompt, find, replacement, true);
    }
}

// The two static functions get this pointer back as their owner and cast it straight to
// CRadioComponent.
void CRadioComponent::AddChoiceFunctions() {
    AddFunction("ClearChoices", kClearChoicesHelp, &CRadioComponent::ClearChoicesMember, this, 1, 1, 1, 1);
    AddFunction("AddChoice", kAddChoiceHelp, &CRadioComponent::AddChoiceMember, this, 1, 1, 1, 1);
}

void CRadioComponent::InitProperties() {
    // A second call would register the names again. Members and script variables share fields:
    // strCaption and Caption are one text.
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddMember("ForeColor", kMemberUnsigned, &ForeColor, "Style", "", "color");
    AddMember("BackColor", kMemberUnsigned, &BackColor, "Style", "", "color");
    AddMember("FontSize", kMemberFloat, &XSizeMin, "Style", "", "pinteger");
    AddMember("strCaption", kMemberText, &strCaption, "Contents", "", "string");
    AddMember("strFontName", kMemberText, &strFontName, "Style", "", "font");
    AddMember("strSetChannel", kMemberSpecifier, &m_setChannel, "Contents", "", "string");
    AddChoiceFunctions();
    AddVariable("Caption", kMemberText, &strCaption, 1, 1, 0, 0);
    AddVariable("FontName", kMemberText, &strFontName, 1, 1, 0, 0);
    AddVariable("SetChannel", kMemberSpecifier, &m_setChannel, 1, 1, 0, 0);
}

int CRadioComponent::ClearChoicesMember(CChannelSpecifier&, CValue&, std::string& error, void* owner,
                                        int isAssignment) {
    if (isAssignment) return SetErrorTextFromResource(kInvalidParameter, error);
    auto* self = static_cast<CRadioComponent*>(owner);
    CSingleLock lock(&self->m_choicesLock, true);
    // A press held on a row may outlive its choice; the release then gets null from ChoiceAt and
    // assigns nothing.
    DeleteAllObjects(self->m_choices);
    return 1;
}

int CRadioComponent::AddChoiceMember(CChannelSpecifier& spec, CValue&, std::string& error, void* owner,
                                     int isAssignment) {
    if (isAssignment) return SetErrorTextFromResource(kInvalidParameter, error);
    CValue prompt, value;
    if (!spec.EvaluateIndex(0, 0, prompt) || !spec.EvaluateIndex(1, 0, value))
        return SetErrorTextFromResource(kInvalidParameter, error);
    auto choice = std::make_unique<CRadioStrings>(prompt.GetString(), value.GetString());
    auto* self = static_cast<CRadioComponent*>(owner);
    CSingleLock lock(&self->m_choicesLock, true);
    // The unique pointer lets go only after push_back has succeeded, so the choice is not leaked
    // if the list cannot grow.
    self->m_choices.push_back(choice.get());
    choice.release();
    return 1;
}

void CRadioComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    const double scale = CkvDC::ScaleOf(&dc);
    const CRect rect = ScaleRect(m_rect, scale);
    if (!Visible || !dc.RectVisible(rect) || fullBackground || background) return;
    if (NeedsRebuild()) Rebuild();

    // The target is read before the choices are locked: no outside code runs under the lock.
    CValue target;
    const bool read = ReadTarget(m_setChannel, target);
    CSingleLock lock(&m_choicesLock, true);
    if (m_choices.empty()) {
        // An empty list shows as a red cross. The old pen must be selected again before this one
        // is destroyed.
        CPen pen;
        pen.CreatePen(PS_SOLID, 1, kCrossColor);
        CPen* previousPen = dc.SelectObject(&pen);
        dc.MoveTo(rect.left, rect.top);
        dc.LineTo(rect.right, rect.bottom);
        dc.MoveTo(rect.right, rect.top);
        dc.LineTo(rect.left, rect.bottom);
        dc.SelectObject(previousPen);
        return;
    }

    bool created = false;
    CFont* previousFont = SelectCachedFont(dc, ButtonFontHeight(scale), created);
    if (created) m_nLineHeight = dc.GetTextExtent("A").cy;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(ForeColor);

    const int32_t line = m_nLineHeight;
    for (size_t i = 0; i < m_choices.size(); ++i) {
        const int32_t y = rect.top + static_cast<int32_t>(i) * (line + 2);
        // With top 0, bottom 50 and a line of 16, rows start at 0, 18 and 36; the third would end
        // at 52 and is left out, as are the rows after it.
        if (y + line > rect.bottom) break;
        CRadioStrings* choice = ChoiceAt(i);
        // A skipped entry still uses up its row, so row numbers and list indexes stay equal for
        // the mouse handlers.
        if (!choice) continue;
        dc.DrawText(TranslateText(choice->m_strPrompt), CRect{rect.left + line + 2, y, rect.right, rect.bottom},
                    DT_SINGLELINE);
        unsigned state = DFCS_BUTTONRADIO;
        if (read && SChoiceMatch::Matches(target, choice->m_strValue)) state |= DFCS_CHECKED;
        if (static_cast<int32_t>(i) == m_nPressedChoice) state |= DFCS_PUSHED;
        CRect box{rect.left, y, rect.left + line, y + line};
        dc.DrawFrameControl(&box, DFC_BUTTON, state);
    }
    dc.SelectObject(previousFont);
}

bool CRadioComponent::OnLButtonDown(uint32_t, int32_t x, int32_t y) {
    if (!m_rect.PtInRect({x, y})) return false;
    // With the top at 100 and a line of 16, a press at y 140 gives 40 / 18 = 2, the third row. The
    // added 2 keeps the divisor above zero before the first draw. A press below the last row gives
    // an index past the list, for which the release finds no choice.
    m_nPressedChoice = (y - m_rect.top) / (m_nLineHeight + 2);
    Invalidate();
    return true;
}

bool CRadioComponent::OnMouseMove(uint32_t, int32_t x, int32_t y) {
    m_nLastMouseX = x;
    m_nLastMouseY = y;
    // Leaving the rectangle drops the press for good; moving to another row inside it keeps the
    // row first pressed.
    if (m_nPressedChoice >= 0 && !m_rect.PtInRect({x, y})) {
        m_nPressedChoice = -1;
        Invalidate();
    }
    return false;
}

bool CRadioComponent::OnLButtonUp(uint32_t, int32_t x, int32_t y, const std::string&) {
    if (m_nPressedChoice < 0) return false;
    const size_t index = static_cast<size_t>(m_nPressedChoice);
    // Cleared before the tests below, so that no way out leaves a row drawn as pushed.
    m_nPressedChoice = -1;
    Invalidate();
    if (!m_rect.PtInRect({x, y})) return false;
    CValue value;
    {
        CSingleLock lock(&m_choicesLock, true);
        CRadioStrings* choice = ChoiceAt(index);
        if (!choice) return false;
        value.SetString(choice->m_strValue);
    }
    // Assigned outside the lock: the assignment may reach a device or run script code.
    WriteTarget(m_setChannel, value);
    return true;
}

void CRadioComponent::OnAddToPage() {
    CSingleLock lock(&m_choicesLock, true);
}

bool CRadioComponent::RunDialog(bool showFont) {
    SControlDialog dialog(SControlDialog::kRadio);
    dialog.helpKey = "RadioComponent";
    FillControlDialog(dialog, m_setChannel);
    dialog.showFont = showFont ? 1 : 0;
    {
        CSingleLock lock(&m_choicesLock, true);
        for (size_t i = 0; i < m_choices.size(); ++i)
            if (CRadioStrings* choice = ChoiceAt(i)) dialog.choices.emplace_back(choice->m_strPrompt, choice->m_strValue);
    }
    // The lock is not held while the dialog is open, so drawing and scripts can go on using the
    // list. Cancel leaves the list alone; OK replaces it whole, including entries a script added
    // meanwhile.
    if (!RunControlDialog(dialog)) return false;

    CSingleLock lock(&m_choicesLock, true);
    TakeBackControlDialog(dialog, m_setChannel);
    DeleteAllObjects(m_choices);
    for (const auto& [prompt, value] : dialog.choices) m_choices.push_back(new CRadioStrings(prompt, value));
    OnMemberChanged();
    return true;
}

bool CRadioComponent::EditProperties() {
    return RunDialog(true);
}
