#pragma once
#include <cstdint>
#include <string>

#include "components/check_box_component.h"
#include "core/doc_exposer.h"
#include "core/object_clone.h"
#include "core/section_lock.h"

class CArchive;
class CDC;
class CValue;

// One choice of a radio or combo box: the prompt shown and the value text assigned.
class CRadioStrings : public CDocumentObject {
    KV_DECLARE_SERIAL(CRadioStrings)

public:
    static constexpr uint32_t kVersion = 1;

    CRadioStrings() = default;
    CRadioStrings(std::string prompt, std::string value) : m_strPrompt(std::move(prompt)), m_strValue(std::move(value)) {}

    // The version (read back unchecked), the prompt and the value.
    void Serialize(CArchive& ar) override;

    std::string m_strPrompt;
    std::string m_strValue;
};

// Whether a choice's value matches what a target holds: a target holding texts matches
// only the exact text; a number matches a value text that reads as that number (a text
// that is no number reads as 1e308).
struct SChoiceMatch {
    static bool Matches(CValue& target, const std::string& choiceValue);
};

// The radio: a column of radio buttons, one row per choice, the one whose value matches
// the target checked; a click on a row assigns its value text to the target. It keeps the
// check box's target, cursor and OnClick (the flip between 0 and 1, which only callers
// other than its mouse handlers reach) and the button's colours and font.
//
// Threads: the choices list is read and written under the choices lock (drawing, the
// mouse, the script functions on script threads, the archive, the dialog); everything
// else belongs to the GUI thread. The target is read and assigned outside the lock, which
// comes after the page's draw lock (pages/component.h). Entries of another class in the
// list are passed over.
class CRadioComponent : public CCheckBoxComponent {
    KV_DECLARE_SERIAL(CRadioComponent)

public:
    static constexpr uint32_t kVersion = 2;

    CRadioComponent();
    // Deletes the choices.
    ~CRadioComponent() override;

    // The check box's record, the version, the archived flag (from version 2; 0 when
    // older) and the choices; OnMemberChanged follows both ways.
    void Serialize(CArchive& ar) override;
    // Only the choices' prompts; values, caption and target stay.
    void ReplaceName(const std::string& find, const std::string& replacement, int matchCase) override;
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // "Radio Button Properties"; false after Cancel.
    bool EditProperties() override;
    // A press holds the row under it; the release inside assigns that row's value.
    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override;
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName) override;
    bool OnMouseMove(uint32_t flags, int32_t x, int32_t y) override;
    void OnAddToPage() override;

    // "ClearChoices()" and "AddChoice(prompt, value)" (both taken as texts); assignments
    // to them fail, as does AddChoice with fewer than two arguments.
    static int ClearChoicesMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                                  int isAssignment);
    static int AddChoiceMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                               int isAssignment);

    // The choice at the index, or null (outside the list, or another class).
    CRadioStrings* ChoiceAt(size_t index) const;

    int32_t m_nLineHeight = 0; // the letter "A" in the current font; a row is 2 more
    int32_t m_bArchived = 1;
    CObArray m_choices; // owned CRadioStrings, in display order
    int32_t m_nPressedChoice = -1;
    mutable CSectionLock m_choicesLock;

protected:
    // The dialog's shared part; the font rows only with showFont.
    bool RunDialog(bool showFont);
    void AddChoiceFunctions();
};
