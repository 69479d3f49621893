#pragma once
// How the LEDs reach their "LED Component" dialog without knowing it: the LED copies what
// the dialog edits into an SLEDDialog, the windows library runs the dialog (filled from
// it, written back into it after OK), and the LED takes the fields back. Without an
// installed implementation (a program without windows) no dialog is shown and the LED
// keeps its fields. GUI thread only; no lock of the component is held while it runs.
#include <cstdint>
#include <string>
#include <vector>

struct SLEDDialog {
    // The arrow's dialog: the "Style:" group shows, and the help key is the arrow's.
    bool arrow = false;
    std::vector<std::string> macroNames;
    std::vector<std::string> macroTexts;
    std::string expression;
    uint32_t activeColor = 0x00FF00;
    uint32_t inactiveColor = 0x008000;
    int32_t transparent = 1;
    uint32_t backColor = 0xB4B4B4;
    std::string speedKey;
    uint32_t style = 0;
    uint32_t bevel = 2;
    int32_t headSize = 41;
    int32_t bodyLength = 49;
};

class CLEDDialogs {
public:
    virtual ~CLEDDialogs() = default;
    // Runs the dialog modally; true after OK with the fields written back, false after
    // Cancel (the data then as it was given).
    virtual bool Run(SLEDDialog& data) = 0;
};

// Installs the implementation (null removes it); it must outlive its use.
void SetLEDDialogs(CLEDDialogs* dialogs);
CLEDDialogs* GetLEDDialogs();
