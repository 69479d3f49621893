#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "expr/channel_specifier.h"
#include "expr/formula_list.h"
#include "platform/object.h"
#include "sequences/sequence.h"

class CArchive;
class CComponent;
class CControlDoc;
class CValue;

// One step of an operator's click on a display component: write a value to the target
// (fixed, toggled, incremented, typed in or computed), run a short script, switch, pop up
// or print pages, start or stop a sequence, PID loop or logging set, clear a channel's
// history, show alarms, or close the program. The display component keeps an ordered list
// of them and calls Execute for each on the button going down and again on its release;
// an action runs only on the edge its mouse-down flag names.
//
// Threads: Execute, Reset and ReplaceName run on the GUI thread (the thread that delivers
// the click); the busy flag guards only against re-entry from a modal dialog's message
// loop on that thread. Serialize runs under the owning component's display lock.
class CComponentAction : public CObject {
    KV_DECLARE_SERIAL(CComponentAction)

public:
    // The archive version written; versions 1 and up are read.
    static constexpr uint32_t kVersion = 7;

    // The action name "Nothing", the initial increment 1, and a quick sequence that does
    // not publish its running status.
    CComponentAction();
    ~CComponentAction() override;
    CComponentAction(const CComponentAction&) = delete;
    CComponentAction& operator=(const CComponentAction&) = delete;

    // Version 7, reading versions 1 to 7 (older fields keep their initial values). The
    // code is stored scrambled; loading empties the compiled code.
    void Serialize(CArchive& ar) override;

    // Runs the action when it has an owner, its mouse-down flag equals `pressed` and there
    // is a document; 0 (nothing done) otherwise. While the action already runs, answers 1
    // and does nothing. `pageName` names the page clicked (empty on the button going
    // down); only "Submit" reads it. A name that matches no action does nothing. An
    // exception from inside clears the busy flag and goes on to the caller.
    bool Execute(const std::string& pageName, int32_t pressed);

    // Parses the target again from its text and deletes the compiled code, so that an
    // expression compiles again at the next click.
    void Reset();

    // Find and replace (every occurrence; `matchCase` 0: letters of either case) over the
    // target's text (set again whether or not it changed), the two value texts, the code
    // and every page name.
    void ReplaceName(const std::string& find, const std::string& replacement, int matchCase);

    // The component through which the target is read and written and whose names the code
    // sees; not owned. The display component sets it after loading and before every run.
    void SetOwner(CComponent* owner) { m_pOwner = owner; }
    CComponent* GetOwner() const { return m_pOwner; }
    bool IsBusy() const { return m_bBusy != 0; }

    // --- Fields (the action page of the display property sheet edits them directly) ------

    std::string m_strAction = "Nothing"; // compared exactly, case-sensitive
    int32_t m_nMouseDown = 0;            // 1: runs on the button going down; 0: on its release
    CChannelSpecifier m_target;          // the value actions' target; else a name, as its text
    std::string m_strFirstValue;         // "Toggle Between": first value; "Set To": lowest accepted
    std::string m_strSecondValue;        // "Toggle Between": second value; "Set To": highest accepted
    float m_fIncrement = 1.0f;           // "Increment": the amount added
    std::vector<std::string> m_pages;    // page names of the page and print actions
    std::string m_strCode;               // "Quick Sequence" code, or the "Set To Expression" text

private:
    // The target's current value (left empty when the read fails; the result is not
    // checked), and the write back (not checked either).
    void ReadTarget(CValue& value, std::string& error);
    void WriteTarget(CValue& value, std::string& error);
    // Compiles `text` into the compiled code, replacing it; false when it does not compile.
    bool Compile(const std::string& text);
    // Evaluates the compiled code with the owner as the scope and writes the result.
    void EvaluateAndWrite(std::string& error);
    // Carries out the action of the name (none for a name that matches no action).
    void RunAction(CControlDoc& doc, const std::string& pageName);

    CComponent* m_pOwner = nullptr;
    CFormulaList m_compiled; // owned; emptied by Reset and by loading
    CSequence m_quickSequence;
    int32_t m_bBusy = 0;
};
