/*
 * Runs the property dialogs of the screen components, each described by one row of a table indexed
 * by kind. Run either calls the kind's own dialog or builds a property sheet, has Fill copy the
 * component's data into its pages, shows it, and calls TakeBack only when it was accepted, so a
 * cancelled dialog leaves the data as it was. Each Fill function has a TakeBack partner that must
 * cover the same fields, or an edit is lost. Pages made for one kind are registered with
 * SetKindPage and found again with KindPage under the same key.
 */
#include "components/ui/component_sheets_ui.h"

#include <iterator>

#include "components/ui/button_prop.h"
#include "components/ui/display_string_prop.h"
#include "components/ui/input_component_sheets_ui.h"
#include "components/ui/canvas_component_dlg.h"
#include "components/ui/display_image_prop.h"
#include "components/ui/image_component_dlg.h"
#include "components/ui/panel_dialog.h"
#include "components/ui/text_prop.h"
#include "pages/ui/display_action_page.h"
#include "pages/ui/display_color_page.h"
#include "pages/ui/display_pages.h"
#include "pages/ui/display_prop_sheet.h"
#include "pages/image_states.h"

namespace {

using EKind = SComponentSheet::EKind;

// The pages the value family shares past its first page.
void FillColorsAndSize(CDisplayPropSheet& sheet, const SComponentSheet& data) {
    // CloneObjectArray takes the source first and the target second; the TakeBack partner swaps
    // the two. Callers add their own first page before calling this, so colours and size follow
    // it.
    CDisplayColorProp& colors = *sheet.m_colorPage;
    CloneObjectArray(data.foreColors, colors.m_foreColors);
    CloneObjectArray(data.backColors, colors.m_backColors);
    colors.m_bOutline = data.displayOutline;
    FillSizePage(sheet, data);
    sheet.AddSheetPage(&colors);
    sheet.AddSheetPage(sheet.m_sizePage);
}

// Reads the same pages FillColorsAndSize filled, so it needs a sheet that went through that
// function first.
void TakeBackColorsAndSize(CDisplayPropSheet& sheet, SComponentSheet& data) {
    const CDisplayColorProp& colors = *sheet.m_colorPage;
    CloneObjectArray(colors.m_foreColors, data.foreColors);
    CloneObjectArray(colors.m_backColors, data.backColors);
    data.displayOutline = colors.m_bOutline;
    TakeBackSizePage(sheet, data);
}

// The symbol's pages: its own main page, the colours (the left list labelled as the
// outline's, without the outline box), the size with its y range, location, split colours.
void FillSymbol(CDisplayPropSheet& sheet, const SComponentSheet& data) {
    auto* main = new CDisplayImageProp(sheet);
    // The page is registered under a key as well as added to the sheet, because TakeBackSymbol has
    // no other way to reach it.
    sheet.SetKindPage(CDisplayPropSheet::kSymbolPage, main);
    main->m_strExpression = data.expression;
    main->m_strSpeedKey = data.speedKey;
    CloneObjectArray(data.imageStates, main->m_states);
    sheet.AddSheetPage(main);
    CDisplayColorProp& colors = *sheet.m_colorPage;
    // Both flags are set before FillColorsAndSize adds the colour page to the sheet.
    colors.m_bOutlineMode = 1;
    colors.m_bShowOutlineBox = 0;
    FillColorsAndSize(sheet, data);
    CDisplaySizeProp& size = *sheet.m_sizePage;
    // These follow FillColorsAndSize, which runs FillSizePage on the same page, so whatever that
    // call put in these fields gives way to the symbol's y range.
    size.m_bNoYSize = 0;
    size.m_nYFrom = data.ySizeMin;
    size.m_nYTo = data.ySizeMax;
    size.m_strYSize = data.ySize;
    CDisplayLocationProp& location = *sheet.m_locationPage;
    location.m_strXLocation = data.xLocation;
    location.m_strYLocation = data.yLocation;
    location.m_strRotation = data.rotation;
    // Each pair of limits maps minimum to From and maximum to To: an x range of 0 to 200 gives
    // m_dXFrom 0 and m_dXTo 200, and TakeBackSymbol reads them back the same way.
    location.m_dXFrom = data.xLocationMin;
    location.m_dXTo = data.xLocationMax;
    location.m_dYFrom = data.yLocationMin;
    location.m_dYTo = data.yLocationMax;
    location.m_dRotationFrom = data.rotationMin;
    location.m_dRotationTo = data.rotationMax;
    sheet.AddSheetPage(&location);
    CDisplaySplitProp& split = *sheet.m_splitPage;
    split.m_strExpression = data.splitExpression;
    split.m_dFrom = data.splitMinScale;
    split.m_dTo = data.splitMaxScale;
    split.m_nActiveColor = data.splitColorActive;
    split.m_nInactiveColor = data.splitColorInactive;
    split.m_bHorizontal = data.splitHorizontal;
    split.m_bReverse = data.splitReverse;
    sheet.AddSheetPage(&split);
}

void TakeBackSymbol(CDisplayPropSheet& sheet, SComponentSheet& data) {
    // The cast has no run-time check; it holds because FillSymbol put a CDisplayImageProp under
    // this key.
    auto* main = static_cast<CDisplayImageProp*>(sheet.KindPage(CDisplayPropSheet::kSymbolPage));
    data.expression = main->m_strExpression;
    data.speedKey = main->m_strSpeedKey;
    CloneObjectArray(main->m_states, data.imageStates);
    TakeBackColorsAndSize(sheet, data);
    const CDisplaySizeProp& size = *sheet.m_sizePage;
    // The y size fields are read here because TakeBackColorsAndSize serves kinds that have none of
    // their own.
    data.ySizeMin = size.m_nYFrom;
    data.ySizeMax = size.m_nYTo;
    data.ySize = size.m_strYSize;
    const CDisplayLocationProp& location = *sheet.m_locationPage;
    data.xLocation = location.m_strXLocation;
    data.yLocation = location.m_strYLocation;
    data.rotation = location.m_strRotation;
    data.xLocationMin = location.m_dXFrom;
    data.xLocationMax = location.m_dXTo;
    data.yLocationMin = location.m_dYFrom;
    data.yLocationMax = location.m_dYTo;
    data.rotationMin = location.m_dRotationFrom;
    data.rotationMax = location.m_dRotationTo;
    const CDisplaySplitProp& split = *sheet.m_splitPage;
    data.splitExpression = split.m_strExpression;
    data.splitMinScale = split.m_dFrom;
    data.splitMaxScale = split.m_dTo;
    data.splitColorActive = split.m_nActiveColor;
    data.splitColorInactive = split.m_nInactiveColor;
    data.splitHorizontal = split.m_bHorizontal;
    data.splitReverse = split.m_bReverse;
}

// Works on the dialog's own members while it is open; the component's data is written only after
// it was accepted, and the result tells the caller whether that happened.
bool RunImageDialog(SComponentSheet& data, QWidget* owner) {
    CImageComponentDlg dialog(owner);
    dialog.m_strExpression = data.expression;
    dialog.m_strXScale = data.xScale;
    dialog.m_strYScale = data.yScale;
    dialog.m_strXOffset = data.xOffset;
    dialog.m_strYOffset = data.yOffset;
    dialog.m_bRGBColor = data.rgbColor;
    dialog.m_bShaded = data.shaded;
    dialog.m_bBW = data.blackAndWhite;
    dialog.m_strSpeedKey = data.speedKey;
    // The macro lists go in for the dialog to use but are not read back, so data keeps its own.
    dialog.m_macroNames = data.macroNames;
    dialog.m_macroTexts = data.macroTexts;
    CloneObjectArray(data.colorTable, dialog.m_colors);
    if (dialog.exec() != QDialog::Accepted) return false;
    data.expression = dialog.m_strExpression;
    data.xScale = dialog.m_strXScale;
    data.yScale = dialog.m_strYScale;
    data.xOffset = dialog.m_strXOffset;
    data.yOffset = dialog.m_strYOffset;
    data.rgbColor = dialog.m_bRGBColor;
    data.shaded = dialog.m_bShaded;
    data.blackAndWhite = dialog.m_bBW;
    data.speedKey = dialog.m_strSpeedKey;
    CloneObjectArray(dialog.m_colors, data.colorTable);
    return true;
}

// Only the paint code is exchanged; the other fields of data stay untouched.
bool RunCanvasDialog(SComponentSheet& data, QWidget* owner) {
    CCanvasComponentDlg dialog(owner);
    dialog.m_strText = data.paintCode;
    if (dialog.exec() != QDialog::Accepted) return false;
    data.paintCode = dialog.m_strText;
    return true;
}

// The value's pages: its main page, the colours and the size.
void FillValue(CDisplayPropSheet& sheet, const SComponentSheet& data) {
    CDisplayMainProp& main = *sheet.m_mainPage;
    main.m_strCaption = data.caption;
    // The page holds the size unsigned and TakeBackValue casts it back. A size of -12 would go in
    // as 4294967284 and, left alone, come back as -12.
    main.m_nFontSize = static_cast<uint32_t>(data.fontSize);
    main.m_nPrecision = data.precision;
    main.m_strSpeedKey = data.speedKey;
    main.m_strUnits = data.units;
    main.m_strExpression = data.expression;
    main.m_strFont = data.fontName;
    sheet.AddSheetPage(&main);
    FillColorsAndSize(sheet, data);
}

void TakeBackValue(CDisplayPropSheet& sheet, SComponentSheet& data) {
    const CDisplayMainProp& main = *sheet.m_mainPage;
    data.caption = main.m_strCaption;
    data.precision = main.m_nPrecision;
    data.fontSize = static_cast<int32_t>(main.m_nFontSize);
    data.speedKey = main.m_strSpeedKey;
    data.units = main.m_strUnits;
    data.expression = main.m_strExpression;
    data.fontName = main.m_strFont;
    TakeBackColorsAndSize(sheet, data);
}

// The descriptive text's pages: its text page, the colours and the size.
void FillDescriptiveText(CDisplayPropSheet& sheet, const SComponentSheet& data) {
    auto* texts = new CDisplayStringProp(sheet);
    // Registered for TakeBackDescriptiveText, which fetches the page by this key and casts it to
    // the same type.
    sheet.SetKindPage(CDisplayPropSheet::kDescriptiveTextPage, texts);
    texts->m_strCaption = data.caption;
    texts->m_nFontSize = data.fontSize;
    texts->m_strSpeedKey = data.speedKey;
    texts->m_strExpression = data.expression;
    texts->m_strFontName = data.fontName;
    CloneObjectArray(data.valueTexts, texts->m_strings);
    sheet.AddSheetPage(texts);
    FillColorsAndSize(sheet, data);
}

void TakeBackDescriptiveText(CDisplayPropSheet& sheet, SComponentSheet& data) {
    auto* texts = static_cast<CDisplayStringProp*>(sheet.KindPage(CDisplayPropSheet::kDescriptiveTextPage));
    // valueTexts is replaced by the page's list, so entries added or removed there carry over to
    // the component.
    CloneObjectArray(texts->m_strings, data.valueTexts);
    data.caption = texts->m_strCaption;
    data.fontSize = texts->m_nFontSize;
    data.speedKey = texts->m_strSpeedKey;
    data.expression = texts->m_strExpression;
    data.fontName = texts->m_strFontName;
    TakeBackColorsAndSize(sheet, data);
}

// The text has a single page for wording, font, alignment and both colours. The shared colour and
// size pages are not added, and TakeBackText leaves their fields in data alone.
void FillText(CDisplayPropSheet& sheet, const SComponentSheet& data) {
    auto* text = new CTextProp(sheet);
    sheet.SetKindPage(CDisplayPropSheet::kTextPage, text);
    text->m_strText = data.text;
    text->m_nFontSize = data.fontSize;
    text->m_strFontName = data.fontName;
    text->m_nTextColor = data.textColor;
    text->m_nBackColor = data.textBackColor;
    text->m_strAlignment = data.alignment;
    text->m_strSpeedKey = data.speedKey;
    sheet.AddSheetPage(text);
}

void TakeBackText(CDisplayPropSheet& sheet, SComponentSheet& data) {
    // Needs the page FillText registered; the key and the type in the cast must stay in step with
    // it.
    auto* text = static_cast<CTextProp*>(sheet.KindPage(CDisplayPropSheet::kTextPage));
    data.text = text->m_strText;
    data.fontSize = text->m_nFontSize;
    data.fontName = text->m_strFontName;
    data.alignment = text->m_strAlignment;
    data.speedKey = text->m_strSpeedKey;
    data.textColor = text->m_nTextColor;
    data.textBackColor = text->m_nBackColor;
}

void FillPanel(CDisplayPropSheet& sheet, const SComponentSheet& data) {
    auto* panel = new CPanelDialog(sheet);
    sheet.SetKindPage(CDisplayPropSheet::kPanelPage, panel);
    // Both edge settings travel independently: m_bRaisedEdge is filled and read back even when
    // m_bDrawEdge is off, so the choice is kept.
    panel->m_bDrawEdge = data.drawEdge;
    panel->m_nColor = data.panelColor;
    panel->m_bRaisedEdge = data.raisedEdge;
    panel->m_strSpeedKey = data.speedKey;
    sheet.AddSheetPage(panel);
}

void TakeBackPanel(CDisplayPropSheet& sheet, SComponentSheet& data) {
    auto* panel = static_cast<CPanelDialog*>(sheet.KindPage(CDisplayPropSheet::kPanelPage));
    data.panelColor = panel->m_nColor;
    data.drawEdge = panel->m_bDrawEdge;
    data.raisedEdge = panel->m_bRaisedEdge;
    data.speedKey = panel->m_strSpeedKey;
}

void FillButton(CDisplayPropSheet& sheet, const SComponentSheet& data) {
    auto* button = new CButtonProp(sheet);
    sheet.SetKindPage(CDisplayPropSheet::kButtonPage, button);
    // The button shares textBackColor and textColor with the text component, not the colour lists
    // of the value family.
    button->m_nBackColor = data.textBackColor;
    button->m_strCaption = data.caption;
    button->m_strFontName = data.fontName;
    button->m_nFontSize = static_cast<uint32_t>(data.fontSize);
    button->m_nTextColor = data.textColor;
    button->m_strSpeedKey = data.speedKey;
    sheet.AddSheetPage(button);
}

void TakeBackButton(CDisplayPropSheet& sheet, SComponentSheet& data) {
    auto* button = static_cast<CButtonProp*>(sheet.KindPage(CDisplayPropSheet::kButtonPage));
    data.textBackColor = button->m_nBackColor;
    data.caption = button->m_strCaption;
    data.fontName = button->m_strFontName;
    // Undoes the cast to unsigned made in FillButton.
    data.fontSize = static_cast<int32_t>(button->m_nFontSize);
    data.textColor = button->m_nTextColor;
    data.speedKey = button->m_strSpeedKey;
}

// This and the next few functions adapt handlers that want a derived sheet type to the table's
// common signature. The casts are unchecked: data whose kind is kEditBox must really be an
// SEditBoxSheet, and likewise for the date and time and progress kinds.
void FillEditBox(CDisplayPropSheet& sheet, const SComponentSheet& data) {
    FillEditBoxSheet(sheet, static_cast<const SEditBoxSheet&>(data));
}
void TakeBackEditBox(CDisplayPropSheet& sheet, SComponentSheet& data) {
    TakeBackEditBoxSheet(sheet, static_cast<SEditBoxSheet&>(data));
}
void FillDateTime(CDisplayPropSheet& sheet, const SComponentSheet& data) {
    FillDateTimeSheet(sheet, static_cast<const SDateTimeSheet&>(data));
}
void TakeBackDateTime(CDisplayPropSheet& sheet, SComponentSheet& data) {
    TakeBackDateTimeSheet(sheet, static_cast<SDateTimeSheet&>(data));
}
// Passes on the dialog's result, which Run returns to its caller as it stands.
bool RunProgress(SComponentSheet& data, QWidget* owner) {
    return RunProgressDialog(static_cast<SProgressSheet&>(data), owner);
}

// What each kind's sheet is: the caption's string id, the help key, how its own pages are
// filled and read back (none for the kinds with a dialog of their own), whether the
// on-click page follows them, and the dialog that stands in for the sheet.
struct SKindSheet {
    EKind kind;
    // Used when Run builds a sheet; the progress entry can hold 0 because its own dialog returns
    // before that.
    int captionId;
    const char* helpKey;
    // fill and takeBack are either both set or both null, and they are null exactly in the entries
    // that set ownDialog.
    void (*fill)(CDisplayPropSheet&, const SComponentSheet&);
    void (*takeBack)(CDisplayPropSheet&, SComponentSheet&);
    // Off for the edit box, the date and time and the progress entries; their actions are then
    // neither shown nor written back.
    bool actionPage;
    // When set, Run calls this and never builds a sheet. It must return true only if the data was
    // accepted, as Run does for a sheet.
    bool (*ownDialog)(SComponentSheet&, QWidget*);
};

// In the order of EKind. The image and the canvas keep the value's caption and the on-click
// page, which their own dialogs never show.
constexpr SKindSheet kKindSheets[] = {
    {SComponentSheet::kValue, 60656, "VariableValueComponent", FillValue, TakeBackValue, true, nullptr},
    {SComponentSheet::kDescriptiveText, 60653, "DescriptiveTextComponent", FillDescriptiveText,
     TakeBackDescriptiveText, true, nullptr},
    {SComponentSheet::kText, 60657, "TextComponent", FillText, TakeBackText, true, nullptr},
    {SComponentSheet::kPanel, 60658, "PanelComponent", FillPanel, TakeBackPanel, true, nullptr},
    {SComponentSheet::kEditBox, 60736, "EditBoxComponent", FillEditBox, TakeBackEditBox, false, nullptr},
    {SComponentSheet::kDateTime, 60630, "DateTimeComponent", FillDateTime, TakeBackDateTime, false, nullptr},
    {SComponentSheet::kProgress, 0, "ProgressComponent", nullptr, nullptr, false, RunProgress},
    {SComponentSheet::kButton, 8024, "ButtonComponent", FillButton, TakeBackButton, true, nullptr},
    {SComponentSheet::kSymbol, 60641, "SymbolComponent", FillSymbol, TakeBackSymbol, true, nullptr},
    {SComponentSheet::kImage, 60656, "ImageComponent", nullptr, nullptr, true, RunImageDialog},
    {SComponentSheet::kCanvas, 60656, "CanvasComponent", nullptr, nullptr, true, RunCanvasDialog},
};

// Checks at compile time that entry i describes kind i, which KindSheet relies on. Swapping the
// text and panel entries, kinds 2 and 3, would stop the build at i = 2.
constexpr bool InKindOrder() {
    for (size_t i = 0; i < std::size(kKindSheets); ++i)
        if (kKindSheets[i].kind != static_cast<EKind>(i)) return false;
    // The eleven entries must end with kCanvas, whose value is 10. A kind placed after it needs
    // both a new entry and a new bound here.
    return std::size(kKindSheets) == SComponentSheet::kCanvas + 1;
}
static_assert(InKindOrder(), "one entry per kind, in the order of EKind");

// Indexes the table directly with no range check, so kind must be one of the listed values, 0 to
// 10.
const SKindSheet& KindSheet(EKind kind) {
    return kKindSheets[kind];
}

} // namespace

int CComponentSheetsUi::CaptionId(EKind kind) {
    return KindSheet(kind).captionId;
}

const char* CComponentSheetsUi::HelpKey(EKind kind) {
    return KindSheet(kind).helpKey;
}

// Needs a sheet that has not been filled yet, as each call adds pages. For a kind without a fill
// function, only the help topic, the macro lists and, where set, the on-click page are put in.
void CComponentSheetsUi::Fill(CDisplayPropSheet& sheet, const SComponentSheet& data) {
    const SKindSheet& kind = KindSheet(data.kind);
    sheet.SetHelpTopic(kind.helpKey);
    // The order is easy to mix up: the first list takes the macro texts, the second their names.
    sheet.m_arTexts1 = data.macroTexts;
    sheet.m_arTexts2 = data.macroNames;
    if (kind.fill) kind.fill(sheet, data);
    if (!kind.actionPage) return;
    // The on-click page comes after the kind's own pages and is added last.
    CloneObjectArray(data.actions, sheet.m_actionPage->m_actions);
    sheet.AddSheetPage(sheet.m_actionPage);
}

// Expects the sheet that Fill prepared for the same data.kind; another kind would look up pages
// under the wrong key. The macro lists are not taken back.
void CComponentSheetsUi::TakeBack(CDisplayPropSheet& sheet, SComponentSheet& data) {
    const SKindSheet& kind = KindSheet(data.kind);
    if (kind.takeBack) kind.takeBack(sheet, data);
    if (kind.actionPage) CloneObjectArray(sheet.m_actionPage->m_actions, data.actions);
}

// Blocks until the dialog closes. The return value is true only when the user accepted and data
// holds the new settings.
bool CComponentSheetsUi::Run(SComponentSheet& data) {
    // The progress, image and canvas components have dialogs of their own.
    if (const auto ownDialog = KindSheet(data.kind).ownDialog) return ownDialog(data, m_owner.data());
    CDisplayPropSheet sheet(CaptionId(data.kind), m_owner.data());
    Fill(sheet, data);
    // The sheet lives on the stack and its pages are still there after exec returns, so TakeBack
    // can read them before this function ends.
    if (sheet.exec() != QDialog::Accepted) return false;
    TakeBack(sheet, data);
    return true;
}

// One static object serves the whole program, so the pointer handed to SetComponentSheets stays
// valid after this returns. Calling again keeps that object and just changes the owner its dialogs
// open over.
void InstallComponentSheets(QWidget* owner) {
    static CComponentSheetsUi sheets;
    sheets.SetOwner(owner);
    SetComponentSheets(&sheets);
}
