/*
 * Shows text from a list of value-to-text entries and lets scripts read or replace it as if it
 * were one string. TextMember passes a script's access on to GetText or SetText, which share the
 * display lock with ReplaceName, since a read, a replacement and a new list all touch the same
 * entries. The quick set-ups stand apart from the class: a prompt and a list of names for the
 * picker, then ApplyQuickSetup, which fills the strings and arrays its caller hands over and takes
 * no lock itself.
 */
#include "components/descriptive_text_component.h"

#include <memory>

#include "components/colors.h"
#include "components/component_sheets.h"
#include "core/exposer.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/value.h"
#include "pages/component_action.h"
#include "pages/strings_entry.h"

KV_IMPLEMENT_SERIAL(CDisplayStringComponent, CDisplayValueComponent, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr uint32_t kOffColor = 200;   // dark red
// Red is the low byte of a colour: 200 is red 200, and 46080 is 180 * 256, so green 180.
constexpr uint32_t kOnColor = 46080;  // green
constexpr int kChannelPromptId = 60642;
constexpr int kSequencePromptId = 60647;
constexpr int kPidPromptId = 60648;
constexpr int kStoppedId = 60654;
constexpr int kRunningId = 60655;
} // namespace

CDisplayStringComponent::CDisplayStringComponent() {
    strCaption.clear();
    strUnits.clear();
    m_valueTexts.push_back(new CStrings("Text", 0.0));
}

CDisplayStringComponent::~CDisplayStringComponent() = default;

// The inner block ends the hold on the display lock before the base replaces the name in its own
// texts. Objects in the list that are not CStrings are passed over.
void CDisplayStringComponent::ReplaceName(const std::string& find, const std::string& replacement, int matchCase) {
    {
        CSingleLock lock(&m_displayLock, true);
        for (CObject* object : m_valueTexts) {
            auto* entry = dynamic_cast<CStrings*>(object);
            if (!entry) continue;
            if (matchCase)
                ReplaceText(entry->m_strText, find, replacement, true);
            else
                ReplaceTextNoCase(entry->m_strText, find, replacement, true);
        }
    }
    CDisplayValueComponent::ReplaceName(find, replacement, matchCase);
}

void CDisplayStringComponent::InitProperties() {
    // A second call returns here, so no name is registered twice.
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddValueMembers();
    // An accessor and not a pointer to the text: SetText deletes the entry that holds it, so a
    // registered pointer would dangle after the first assignment.
    AddFunction("strText", kNoMemberHelp, &CDisplayStringComponent::TextMember, this, 1, 1, 1, 1);
    AddMember("Align", kMemberInt, &Align, "Style", "", "pinteger");
    AddMember("Padding", kMemberInt, &Padding, "Style", "", "pinteger");
    AddVariable("Blink", kMemberText, &strBlink, 1, 1, 1, 0);
    AddVariable("Visible", kMemberText, &strVisible, 1, 1, 1, 0);
    AddVariable("XSize", kMemberText, &strXSize, 1, 1, 1, 0);
    AddVariable("Caption", kMemberText, &strCaption, 1, 1, 1, 0);
    AddVariable("FontName", kMemberText, &strFontName, 1, 1, 1, 0);
    AddFunction("Text", kNoMemberHelp, &CDisplayStringComponent::TextMember, this, 1, 0, 0, 1);
    AddVariable("Expression", kMemberText, &strExpression, 1, 1, 1, 0);
}

// The answer is a copy made while the lock is held, so a later SetText cannot pull the string away
// from the caller.
std::string CDisplayStringComponent::GetText() {
    CSingleLock lock(&m_displayLock, true);
    for (const CObject* object : m_valueTexts)
        if (const auto* entry = dynamic_cast<const CStrings*>(object)) return entry->m_strText;
    return {};
}

void CDisplayStringComponent::SetText(const std::string& text) {
    // Built before the lock is taken and the old entries go, so a failed allocation leaves the
    // list as it was.
    auto entry = std::make_unique<CStrings>(text, 0.0);
    CSingleLock lock(&m_displayLock, true);
    DeleteAllObjects(m_valueTexts);
    m_valueTexts.push_back(entry.release());
}

int CDisplayStringComponent::TextMember(CChannelSpecifier&, CValue& value, std::string&, void* owner,
                                        int isAssignment) {
    // The owner is the `this` given at registration, which must therefore be a
    // CDisplayStringComponent.
    auto* self = static_cast<CDisplayStringComponent*>(owner);
    if (isAssignment)
        self->SetText(value.GetString());
    else
        value.SetString(self->GetText());
    return 1;
}

bool CDisplayStringComponent::EditProperties() {
    SComponentSheet sheet(SComponentSheet::kDescriptiveText);
    FillSheet(sheet);
    // A sheet that is not accepted ends here, before anything is taken back.
    if (!RunSheet(sheet)) return false;
    TakeBackSheet(sheet, true, false);
    return true;
}

// --- Quick set-ups -------------------------------------------------------------------------------

SQuickSetupPrompt QuickSetupPrompt(EQuickSetup setup) {
    switch (setup) {
    case EQuickSetup::kDigitalIn:
    case EQuickSetup::kDigitalOut: return {LoadStringResource(kChannelPromptId), 1};
    case EQuickSetup::kSequenceTrig: return {LoadStringResource(kSequencePromptId), 130};
    case EQuickSetup::kPidLoopTrig: return {LoadStringResource(kPidPromptId), 258};
    }
    // A value outside the enumeration gives an empty prompt and completion mode 0.
    return {};
}

std::vector<std::string> QuickSetupNames(EQuickSetup setup) {
    std::vector<std::string> names;
    CControlDoc* document = nullptr;
    if (!GetDocument(document)) return names;
    CConnectionList& connections = document->GetConnectionList();
    switch (setup) {
    case EQuickSetup::kDigitalIn: connections.GetChannelNames(names, 1, 255); break;
    case EQuickSetup::kDigitalOut: connections.GetChannelNames(names, 2, 3); break;
    case EQuickSetup::kSequenceTrig: connections.GetSequenceNames(names); break;
    case EQuickSetup::kPidLoopTrig: connections.GetPIDNames(names); break;
    }
    return names;
}

namespace {
// The caller owns the new action; ApplyQuickSetup hands it to the action array.
CComponentAction* NewAction(const std::string& name, const std::string& target) {
    auto* action = new CComponentAction;
    action->m_strAction = name;
    action->m_target.Reset();
    action->m_target.SetText(target);
    return action;
}
} // namespace

// The name is read again for the action's target after `expression` has been written, so it must
// not be the same string as `expression`. For the name "Mixer" a sequence gives
// "Sequence.Mixer.Running", a PID loop "Mixer" and a digital channel "Mixer[0]".
bool ApplyQuickSetup(EQuickSetup setup, const std::string& name, std::string& caption, std::string& expression,
                     CTypedObArray<CStrings>& valueTexts, CObArray& foreColors, CObArray& actions) {
    const bool pid = setup == EQuickSetup::kPidLoopTrig;
    const bool sequence = setup == EQuickSetup::kSequenceTrig;
    caption = name;
    if (sequence)
        expression = "Sequence." + name + ".Running";
    else if (pid)
        expression = name;
    else
        expression = name + "[0]";

    DeleteAllObjects(valueTexts);
    const std::string off = pid || sequence ? LoadStringResource(kStoppedId) : "Off";
    const std::string on = pid || sequence ? LoadStringResource(kRunningId) : "ON";
    // The stopped text of a PID loop sits at threshold -1, where the other set-ups have their off
    // text at 0.
    valueTexts.push_back(new CStrings(off, pid ? -1.0 : 0.0));
    valueTexts.push_back(new CStrings(on, 1.0));

    DeleteAllObjects(foreColors);
    foreColors.push_back(new CColors(kOffColor, pid ? -1.0 : 0.0));
    foreColors.push_back(new CColors(kOnColor, pid ? 0.0 : 1.0));

    // An input is only shown, so the on-click actions stay untouched, and false tells the caller
    // so.
    if (setup == EQuickSetup::kDigitalIn) return false;
    DeleteAllObjects(actions);
    if (setup == EQuickSetup::kDigitalOut) {
        // The target is the bare name, without the "[0]" that the expression carries.
        CComponentAction* toggle = NewAction("Toggle Between", name);
        toggle->m_strFirstValue = "0";
        toggle->m_strSecondValue = "1";
        actions.push_back(toggle);
    } else {
        actions.push_back(NewAction(sequence ? "Start / Stop Sequence" : "Start / Stop PID Loop", name));
    }
    return true;
}
