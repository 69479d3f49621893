#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "components/value_component.h"

class CChannelSpecifier;
class CStrings;
class CValue;

// The descriptive text component: the value component showing the entry of its value-to-
// text list that the value picks ("Off" / "ON", "Stopped" / "RUNNING"). It draws, stores,
// sizes and aligns as the value component; a fresh one holds one entry, "Text" at
// threshold 0, and no caption or units.
class CDisplayStringComponent : public CDisplayValueComponent {
    KV_DECLARE_SERIAL(CDisplayStringComponent)

public:
    CDisplayStringComponent();
    ~CDisplayStringComponent() override;

    // In every entry's text, then as the display base does.
    void ReplaceName(const std::string& find, const std::string& replacement, int matchCase) override;
    void InitProperties() override;
    // The display property sheet with the text, colour, size and on-click pages.
    bool EditProperties() override;

    // The text accessor behind "strText" and "Text", under the display lock. Read: the
    // first entry's text ("" without one). Assignment: the list becomes one entry at
    // threshold 0 holding the value as text. Answers 1.
    static int TextMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                          int isAssignment);
    // The first entry's text, or "" (display lock taken).
    std::string GetText();
    // The list becomes one entry at threshold 0 with the text (display lock taken).
    void SetText(const std::string& text);
};

// The four quick set-ups of the descriptive text's text page: each fills the component
// for one kind of source chosen by name in one step.
enum class EQuickSetup { kDigitalIn, kDigitalOut, kSequenceTrig, kPidLoopTrig };

struct SQuickSetupPrompt {
    std::string prompt;     // the picker's label
    int32_t completionMode; // the picker's expression completion
};
SQuickSetupPrompt QuickSetupPrompt(EQuickSetup setup);
// The names the picker lists, from the document (empty without one).
std::vector<std::string> QuickSetupNames(EQuickSetup setup);
// Writes the set-up for the chosen name: caption, expression, value texts and foreground
// colours always (old entries deleted); the actions for every set-up but "Digital In"
// (then true is answered; false when the actions were left as they are).
bool ApplyQuickSetup(EQuickSetup setup, const std::string& name, std::string& caption, std::string& expression,
                     CTypedObArray<CStrings>& valueTexts, CObArray& foreColors, CObArray& actions);
