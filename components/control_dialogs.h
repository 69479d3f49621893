#pragma once
// How the check box, radio, combo box, spin button and scroll bar reach their properties
// dialogs without knowing them: the component copies what its dialog edits into one
// SControlDialog, the windows library runs the dialog of that kind over it (writing the
// fields back after OK) and the component takes them back. Without an installed
// implementation no dialog is shown and the components keep their fields. GUI thread
// only; no model lock is held while a dialog runs.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SControlDialog {
    //  kCheckBox   "Check Box Properties"
    //  kRadio      "Radio Button Properties" (the combo box's too, without the font rows)
    //  kSpinButton "Spin Button Properties"
    //  kScrollBar  "ScrollBar Properties"
    enum EKind { kCheckBox, kRadio, kSpinButton, kScrollBar };

    explicit SControlDialog(EKind kindOfDialog) : kind(kindOfDialog) {}

    EKind kind;
    std::string helpKey;

    // The expression box's completion lists (the placeholders and their replacements).
    std::vector<std::string> macroNames;
    std::vector<std::string> macroTexts;

    std::string caption;
    std::string fontName;
    uint32_t fontSize = 0;
    std::string speedKey;
    uint32_t textColor = 0; // the arrows' colour for the spin button and scroll bar
    uint32_t backColor = 0; // the face or button colour; the check box passes it through
    std::string target;     // the set channel's text

    // Check box.
    int32_t array = 0;
    uint32_t columns = 0;
    uint32_t rows = 0;
    uint32_t margin = 0;

    // Radio: the font rows are shown only with showFont; the choices as (prompt, value)
    // in their order.
    int32_t showFont = 1;
    std::vector<std::pair<std::string, std::string>> choices;

    // Spin button and scroll bar.
    double interval = 1.0;
    int32_t vertical = 1;
    double rangeMin = 0.0;
    double rangeMax = 100.0;
    uint32_t trackColor = 0;
    uint32_t trackerColor = 0;
};

class CControlDialogs {
public:
    virtual ~CControlDialogs() = default;
    // Runs the dialog of the data's kind modally; true after OK with the fields written
    // back into `data`, false after Cancel (data then as it was given).
    virtual bool Run(SControlDialog& data) = 0;
};

// Installs the implementation (null removes it); it must outlive its use.
void SetControlDialogs(CControlDialogs* dialogs);
CControlDialogs* GetControlDialogs();
// Runs the installed dialog; false without one or after Cancel.
bool RunControlDialog(SControlDialog& data);
