/*
 * Carries out the action set up for a click, picked by the text in m_strAction: writing a value or
 * an expression result to a target, running a short sequence, switching or popping up pages,
 * toggling sequences and logging, or printing. Execute decides whether the click applies and
 * guards against nesting, then RunAction walks the list of action names. Values travel through
 * ReadTarget and WriteTarget, which resolve the target in the scope of m_pOwner, so an owner must
 * be set before a click can do anything. The expression actions share m_compiled, which Compile
 * fills and EvaluateAndWrite runs. Serialize also reads the older record layouts.
 */
#include "pages/component_action.h"

#include <memory>

#include "core/alert.h"
#include "core/fatal_message.h"
#include "core/number_format.h"
#include "core/scrambler.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "devices/timing_manager.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "pages/action_windows.h"
#include "pages/archive_forms.h"
#include "pages/component.h"
#include "pages/page.h"
#include "platform/archive.h"
#include "scripting/print_requests.h"

KV_IMPLEMENT_SERIAL(CComponentAction, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

// "New Value", "Unable to perform quick sequence action"
constexpr int kIdsNewValue = 8046;
constexpr int kIdsQuickSequenceFailed = 8063;

// Clears the busy flag however the run ends.
class CBusyScope {
public:
    explicit CBusyScope(int32_t& flag) : m_flag(flag) { m_flag = 1; }
    ~CBusyScope() { m_flag = 0; }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    int32_t& m_flag;
};

// An old value word: a 32-bit float before version 3, formatted as the value text.
void ReadOldValue(CArchive& ar, uint32_t version, std::string& text) {
    // The word is read whatever the version, because newer records still carry it and the fields
    // behind it would shift otherwise. From version 3 on the text is left alone.
    float old = 0;
    ar >> old;
    if (version < 3) text = FormatNumber(static_cast<double>(old));
}

void ReplaceIn(std::string& text, const std::string& find, const std::string& replacement, int matchCase) {
    if (matchCase)
        ReplaceText(text, find, replacement, true);
    else
        ReplaceTextNoCase(text, find, replacement, true);
}

// Pops up, or closes, the page named by the list's first entry; nothing without one.
template <class Fn> void OnFirstPage(CControlDoc& doc, const std::vector<std::string>& pages, Fn fn) {
    if (pages.empty()) return;
    // Held: a modal popup runs a message loop in which the page could be deleted.
    if (std::shared_ptr<CPage> page = doc.HoldPage(pages.front())) fn(*page);
}

} // namespace

CComponentAction::CComponentAction() {
    m_quickSequence.SetNoStatus(1);
}

CComponentAction::~CComponentAction() {
    // The compiled items belong to this object and are released through DeleteFormulaItems here,
    // on a load, in Reset and before each new compile.
    DeleteFormulaItems(m_compiled);
}

void CComponentAction::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion;
        // Holds the place of the target text that records before version 4 kept here; the target
        // itself now follows the mouse-down flag.
        ar.WriteString("");
        ar << m_fIncrement;
        ar.WriteString(m_strAction);
        // The old value words mean nothing since version 3.
        ar << uint32_t{0} << uint32_t{0};
        ar.WriteString(ScrambleText(m_strCode, ScrambleKeys::kComponentAction));
        ar.WriteString(m_strFirstValue);
        ar.WriteString(m_strSecondValue);
        ar << m_nMouseDown;
        m_target.Serialize(ar);
        SerializeStringArray(ar, m_pages);
        return;
    }
    uint32_t version = 0;
    ar >> version;
    const std::string oldTarget = ar.ReadString();
    // From version 4 on this text is read only to move past it, and m_target reads itself further
    // down.
    if (version < 4) m_target.SetText(oldTarget);
    ar >> m_fIncrement;
    m_strAction = ar.ReadString();
    ReadOldValue(ar, version, m_strFirstValue);
    ReadOldValue(ar, version, m_strSecondValue);
    if (version >= 2) {
        const std::string code = ar.ReadString();
        // Versions 2 to 6 stored the code as plain text, so unscrambling is limited to version 7
        // and later.
        m_strCode = version >= 7 ? UnscrambleText(code, ScrambleKeys::kComponentAction) : code;
    }
    // Items compiled from the previous code must not outlive it: "Set To Expression" reuses
    // whatever it finds in m_compiled.
    DeleteFormulaItems(m_compiled);
    if (version >= 3) {
        m_strFirstValue = ar.ReadString();
        m_strSecondValue = ar.ReadString();
    }
    if (version >= 6) ar >> m_nMouseDown;
    if (version >= 4) m_target.Serialize(ar);
    // Before version 5 a "Set To" action asked for a value without limits.
    if (version < 5 && m_strAction == "Set To") {
        m_strFirstValue.clear();
        m_strSecondValue.clear();
    }
    SerializeStringArray(ar, m_pages);
}

// Returns whether the click belonged to this action, not whether the action succeeded. With
// m_nMouseDown at 1, a call with pressed 0 returns false and does nothing.
bool CComponentAction::Execute(const std::string& pageName, int32_t pressed) {
    if (m_pOwner == nullptr || m_nMouseDown != pressed) return false;
    // A modal page or input window can let another click in while the first is still running. That
    // click counts as handled but starts nothing.
    if (m_bBusy) return true;
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return false;
    CBusyScope busy(m_bBusy);
    if (m_strAction != "Nothing") RunAction(*doc, pageName);
    return true;
}

// The names are compared exactly, case included, and a name that matches no branch does nothing.
void CComponentAction::RunAction(CControlDoc& doc, const std::string& pageName) {
    std::string error;
    const std::string& name = m_strAction;
    if (name == "Toggle Between" || name == "Toggle Between Advanced") {
        CValue value;
        ReadTarget(value, error);
        // The comparison is on text, and anything other than the first value leads to the first
        // value. With "1" and "0" as the pair, a target reading "1" becomes "0", while "0", "5"
        // and even "1.0" become "1".
        value.SetString(value.GetString() == m_strFirstValue ? m_strSecondValue : m_strFirstValue);
        WriteTarget(value, error);
    } else if (name == "Set To") {
        CValue value;
        ReadTarget(value, error);
        std::string text = value.GetString();
        CActionWindows* windows = GetActionWindows();
        if (windows == nullptr ||
            !windows->RunNewValue(LoadStringResource(kIdsNewValue) + ":", text, m_strFirstValue, m_strSecondValue))
            return;
        value.SetString(text);
        WriteTarget(value, error);
    } else if (name == "Set To Advanced") {
        CValue value;
        ReadTarget(value, error);
        std::string text = value.GetString();
        CActionWindows* windows = GetActionWindows();
        if (windows == nullptr || !windows->RunExpression(LoadStringResource(kIdsNewValue) + ":", text)) return;
        // What the user typed is compiled as an expression, not stored as text, so it is evaluated
        // once for this click and m_strCode stays as it was.
        if (!Compile(text)) return;
        EvaluateAndWrite(error);
    } else if (name == "Quick Sequence") {
        if (!m_quickSequence.CallSynchronous(m_strCode, &error, nullptr, nullptr, m_pOwner, ""))
            PostAlert(error + " - " + LoadStringResource(kIdsQuickSequenceFailed));
    } else if (name == "Set To Expression" || name == "Set To Expression Advanced") {
        // Compiled on the first click and reused on later ones, until Reset or a load empties the
        // items.
        if (m_compiled.empty() && !Compile(m_strCode)) return;
        EvaluateAndWrite(error);
    } else if (name == "Clear History") {
        doc.GetConnectionList().ClearChannelHistory(m_target.GetText());
    } else if (name == "Submit") {
        doc.SubmitPage(pageName);
    } else if (name == "Increment" || name == "Increment Advanced") {
        CValue value;
        ReadTarget(value, error);
        // Works on the number, so a target at 5 with an increment of -2 is written as 3.
        value.SetNumber(value.GetNumber() + static_cast<double>(m_fIncrement));
        WriteTarget(value, error);
    } else if (name == "Change Page") {
        doc.SetCurrentPageList(m_pages);
    } else if (name == "Popup Page Modal") {
        OnFirstPage(doc, m_pages, [](CPage& page) { page.PopupModal(-1, -1, -1, -1, 0); });
    } else if (name == "Popup Page Modeless") {
        OnFirstPage(doc, m_pages, [](CPage& page) { page.PopupModeless(-1, -1, -1, -1, 0); });
    } else if (name == "Close Popup") {
        OnFirstPage(doc, m_pages, [](CPage& page) { page.ClosePopup(); });
    } else if (name == "Start / Stop Sequence") {
        doc.GetConnectionList().ToggleSequence(m_target.GetText());
    } else if (name == "Start / Stop Logging Set") {
        doc.GetConnectionList().ToggleLogging(m_target.GetText());
    } else if (name == "Start / Stop PID Loop") {
        doc.GetConnectionList().TogglePID(m_target.GetText());
    } else if (name == "Exit") {
        FatalMessageAndClose("");
    } else if (name == "Print Page" || name == "Print Preview Page" || name == "Print Settings") {
        // The command is queued behind the page switch on the GUI thread, so it runs once
        // the view shows the listed pages; the click handler does not sleep for it.
        doc.SetCurrentPageList(m_pages);
        PostPrintCommand(name == "Print Page"           ? kPrintCommand
                         : name == "Print Preview Page" ? kPrintPreviewCommand
                                                        : kPrintSetupCommand);
    } else if (name == "Brennick Config") {
        CTimingManager& timing = doc.GetTimingManager();
        // Timing stops before the window opens. The rebuild below runs even when there is no
        // window to show, since the stop has already happened by then.
        timing.StopAll();
        if (CActionWindows* windows = GetActionWindows()) windows->RunBrennickIDs();
        timing.RebuildTimingGroups();
    } else if (name == "Display Alarms") {
        doc.GetConnectionList().ShowAlarms(m_target.GetText());
    }
}

void CComponentAction::ReadTarget(CValue& value, std::string& error) {
    // The owner looks the name up as it does for its own event code: its registered members and
    // local variables come before the document's global names.
    m_pOwner->GetOuterMember(m_target, value, error);
}

void CComponentAction::WriteTarget(CValue& value, std::string& error) {
    m_pOwner->SetOuterMember(m_target, value, error);
}

bool CComponentAction::Compile(const std::string& text) {
    std::string error;
    // The old items go before the new text is tried, so a failed compile does not leave the
    // earlier formula in force.
    DeleteFormulaItems(m_compiled);
    return CompileFormula(text, m_compiled, {}, {}, error) != 0;
}

void CComponentAction::EvaluateAndWrite(std::string& error) {
    CValue result;
    // A failed evaluation leaves the target untouched.
    if (EvaluateFormula(&m_compiled, nullptr, result, m_pOwner, &error)) WriteTarget(result, error);
}

void CComponentAction::Reset() {
    // Parses the target anew from its text and drops the compiled items, so the next expression
    // click compiles again.
    m_target.Parse();
    DeleteFormulaItems(m_compiled);
}

void CComponentAction::ReplaceName(const std::string& find, const std::string& replacement, int matchCase) {
    // The target is changed in a copy of its text and then set again as a whole, after a Reset.
    // The action name is not searched, so renaming something called "Submit" cannot change which
    // action runs.
    std::string target = m_target.GetText();
    ReplaceIn(target, find, replacement, matchCase);
    m_target.Reset();
    m_target.SetText(target);
    ReplaceIn(m_strFirstValue, find, replacement, matchCase);
    ReplaceIn(m_strSecondValue, find, replacement, matchCase);
    ReplaceIn(m_strCode, find, replacement, matchCase);
    for (std::string& page : m_pages) ReplaceIn(page, find, replacement, matchCase);
}
