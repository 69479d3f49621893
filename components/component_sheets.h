#pragma once
// How the value, descriptive text, text and panel components reach their properties
// dialog without knowing it: the component copies what its dialog edits into one
// SComponentSheet, the windows library shows the display property sheet with the pages of
// that kind (filled from it, and written back into it after OK), and the component takes
// the fields back. Without an installed implementation (a program without windows) no
// dialog is shown and the components keep their fields. GUI thread only; no model lock
// is held while the sheet runs.
#include <cstdint>
#include <string>
#include <vector>

#include "core/object_clone.h"

class CStrings;

struct SComponentSheet {
    // Which component's dialog: its caption, help key and pages.
    //  kValue           "Variable Value Component": main, colour, size, on-click pages
    //  kDescriptiveText "Descriptive Text Component": text page (the descriptive text's
    //                   kind page), colour, size, on-click pages
    //  kText            "Text Component": text page (the text's kind page), on-click page
    //  kPanel           "Panel Component": panel page (its kind page), on-click page
    //  kEditBox, kDateTime, kProgress: the data is the SEditBoxSheet, SDateTimeSheet or
    //                   SProgressSheet of components/input_component_sheets.h
    //  kButton          "Button Component": button page (its kind page; the text colour
    //                   and the face colour in textColor and textBackColor), on-click page
    enum EKind { kValue, kDescriptiveText, kText, kPanel, kEditBox, kDateTime, kProgress, kButton };

    explicit SComponentSheet(EKind kindOfSheet) : kind(kindOfSheet) {}
    virtual ~SComponentSheet();
    SComponentSheet(const SComponentSheet&) = delete;
    SComponentSheet& operator=(const SComponentSheet&) = delete;

    EKind kind;

    // The sheet's two name lists (the placeholders and their replacements).
    std::vector<std::string> macroNames;
    std::vector<std::string> macroTexts;

    // Main page (value) and text page (descriptive text).
    std::string caption;
    std::string units; // value only
    uint32_t precision = 3; // value only
    std::string expression;
    std::string fontName;
    int32_t fontSize = 16;
    std::string speedKey;
    CTypedObArray<CStrings> valueTexts; // owned copies (descriptive text)

    // Colour page: owned copies of the CColors lists.
    CObArray foreColors;
    CObArray backColors;

    // Size page; the components have no vertical size.
    int32_t displayOutline = 0;
    int32_t xSizeMin = 16;
    int32_t xSizeMax = 100;
    std::string xSize;
    std::string blink;
    std::string visible;

    // Text page (text component).
    std::string text;
    std::string alignment; // "Left", "Center" or "Right"; another word checks no radio
    uint32_t textColor = 0;
    uint32_t textBackColor = 0xFFFFFF;

    // Panel page.
    uint32_t panelColor = 0;
    int32_t drawEdge = 0;
    int32_t raisedEdge = 0;

    // On-click page: owned copies of the CComponentAction list.
    CObArray actions;
};

class CComponentSheets {
public:
    virtual ~CComponentSheets() = default;
    // Runs the sheet of the data's kind modally; true after OK with the pages' fields
    // written back into `data`, false after Cancel (data then as it was given).
    virtual bool Run(SComponentSheet& data) = 0;
};

// Installs the implementation (null removes it); it must outlive its use.
void SetComponentSheets(CComponentSheets* sheets);
CComponentSheets* GetComponentSheets();
