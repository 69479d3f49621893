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

class CColors;
class CImageStates;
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
    //  kSymbol          "Symbol Component": symbol page (its kind page), colour (outline),
    //                   size (with the y size), location, split colours, on-click pages
    //  kImage           "Image Component": the image component's own dialog
    //  kCanvas          "Canvas Component Properties": the canvas's own dialog
    enum EKind { kValue, kDescriptiveText, kText, kPanel, kEditBox, kDateTime, kProgress, kButton, kSymbol, kImage,
                 kCanvas };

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

    // Symbol: the states (owned copies), the y size, the location and rotation, the split.
    CTypedObArray<CImageStates> imageStates;
    int32_t ySizeMin = 0;
    int32_t ySizeMax = 0;
    std::string ySize;
    std::string rotation, xLocation, yLocation;
    double rotationMin = 0, rotationMax = 360;
    double xLocationMin = 0, xLocationMax = 0, yLocationMin = 0, yLocationMax = 0;
    std::string splitExpression;
    double splitMinScale = 0, splitMaxScale = 100;
    uint32_t splitColorActive = 0xFF, splitColorInactive = 0xFF0000;
    int32_t splitHorizontal = 0, splitReverse = 0;

    // Image component: the data, scale and offset expressions, its flags, the colour table
    // (owned CColors copies). The speed key and the two name lists are the ones above.
    std::string xScale, yScale, xOffset, yOffset;
    int32_t rgbColor = 0, shaded = 1, blackAndWhite = 0;
    CObArray colorTable;

    // Canvas: the paint code.
    std::string paintCode;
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
