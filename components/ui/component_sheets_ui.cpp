#include "components/ui/component_sheets_ui.h"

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
    CDisplayColorProp& colors = *sheet.m_colorPage;
    CloneObjectArray(data.foreColors, colors.m_foreColors);
    CloneObjectArray(data.backColors, colors.m_backColors);
    colors.m_bOutline = data.displayOutline;
    FillSizePage(sheet, data);
    sheet.AddSheetPage(&colors);
    sheet.AddSheetPage(sheet.m_sizePage);
}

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
    sheet.SetKindPage(CDisplayPropSheet::kSymbolPage, main);
    main->m_strExpression = data.expression;
    main->m_strSpeedKey = data.speedKey;
    CloneObjectArray(data.imageStates, main->m_states);
    sheet.AddSheetPage(main);
    CDisplayColorProp& colors = *sheet.m_colorPage;
    colors.m_bOutlineMode = 1;
    colors.m_bShowOutlineBox = 0;
    FillColorsAndSize(sheet, data);
    CDisplaySizeProp& size = *sheet.m_sizePage;
    size.m_bNoYSize = 0;
    size.m_nYFrom = data.ySizeMin;
    size.m_nYTo = data.ySizeMax;
    size.m_strYSize = data.ySize;
    CDisplayLocationProp& location = *sheet.m_locationPage;
    location.m_strXLocation = data.xLocation;
    location.m_strYLocation = data.yLocation;
    location.m_strRotation = data.rotation;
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
    auto* main = static_cast<CDisplayImageProp*>(sheet.KindPage(CDisplayPropSheet::kSymbolPage));
    data.expression = main->m_strExpression;
    data.speedKey = main->m_strSpeedKey;
    CloneObjectArray(main->m_states, data.imageStates);
    TakeBackColorsAndSize(sheet, data);
    const CDisplaySizeProp& size = *sheet.m_sizePage;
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

bool RunCanvasDialog(SComponentSheet& data, QWidget* owner) {
    CCanvasComponentDlg dialog(owner);
    dialog.m_strText = data.paintCode;
    if (dialog.exec() != QDialog::Accepted) return false;
    data.paintCode = dialog.m_strText;
    return true;
}

} // namespace

int CComponentSheetsUi::CaptionId(EKind kind) {
    switch (kind) {
    case SComponentSheet::kValue: return 60656;
    case SComponentSheet::kDescriptiveText: return 60653;
    case SComponentSheet::kText: return 60657;
    case SComponentSheet::kPanel: return 60658;
    case SComponentSheet::kEditBox: return 60736;
    case SComponentSheet::kDateTime: return 60630;
    case SComponentSheet::kProgress: return 0;
    case SComponentSheet::kButton: return 8024;
    case SComponentSheet::kSymbol: return 60641;
    case SComponentSheet::kImage:
    case SComponentSheet::kCanvas: break; // dialogs of their own
    }
    return 60656;
}

const char* CComponentSheetsUi::HelpKey(EKind kind) {
    switch (kind) {
    case SComponentSheet::kValue: return "VariableValueComponent";
    case SComponentSheet::kDescriptiveText: return "DescriptiveTextComponent";
    case SComponentSheet::kText: return "TextComponent";
    case SComponentSheet::kPanel: return "PanelComponent";
    case SComponentSheet::kEditBox: return "EditBoxComponent";
    case SComponentSheet::kDateTime: return "DateTimeComponent";
    case SComponentSheet::kProgress: return "ProgressComponent";
    case SComponentSheet::kButton: return "ButtonComponent";
    case SComponentSheet::kSymbol: return "SymbolComponent";
    case SComponentSheet::kImage: return "ImageComponent";
    case SComponentSheet::kCanvas: return "CanvasComponent";
    }
    return "";
}

void CComponentSheetsUi::Fill(CDisplayPropSheet& sheet, const SComponentSheet& data) {
    sheet.SetHelpTopic(HelpKey(data.kind));
    sheet.m_arTexts1 = data.macroTexts;
    sheet.m_arTexts2 = data.macroNames;
    switch (data.kind) {
    case SComponentSheet::kValue: {
        CDisplayMainProp& main = *sheet.m_mainPage;
        main.m_strCaption = data.caption;
        main.m_nFontSize = static_cast<uint32_t>(data.fontSize);
        main.m_nPrecision = data.precision;
        main.m_strSpeedKey = data.speedKey;
        main.m_strUnits = data.units;
        main.m_strExpression = data.expression;
        main.m_strFont = data.fontName;
        sheet.AddSheetPage(&main);
        FillColorsAndSize(sheet, data);
        break;
    }
    case SComponentSheet::kDescriptiveText: {
        auto* texts = new CDisplayStringProp(sheet);
        sheet.SetKindPage(CDisplayPropSheet::kDescriptiveTextPage, texts);
        texts->m_strCaption = data.caption;
        texts->m_nFontSize = data.fontSize;
        texts->m_strSpeedKey = data.speedKey;
        texts->m_strExpression = data.expression;
        texts->m_strFontName = data.fontName;
        CloneObjectArray(data.valueTexts, texts->m_strings);
        sheet.AddSheetPage(texts);
        FillColorsAndSize(sheet, data);
        break;
    }
    case SComponentSheet::kText: {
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
        break;
    }
    case SComponentSheet::kPanel: {
        auto* panel = new CPanelDialog(sheet);
        sheet.SetKindPage(CDisplayPropSheet::kPanelPage, panel);
        panel->m_bDrawEdge = data.drawEdge;
        panel->m_nColor = data.panelColor;
        panel->m_bRaisedEdge = data.raisedEdge;
        panel->m_strSpeedKey = data.speedKey;
        sheet.AddSheetPage(panel);
        break;
    }
    // Without an on-click page.
    case SComponentSheet::kEditBox:
        FillEditBoxSheet(sheet, static_cast<const SEditBoxSheet&>(data));
        return;
    case SComponentSheet::kDateTime:
        FillDateTimeSheet(sheet, static_cast<const SDateTimeSheet&>(data));
        return;
    case SComponentSheet::kProgress: return;
    case SComponentSheet::kButton: {
        auto* button = new CButtonProp(sheet);
        sheet.SetKindPage(CDisplayPropSheet::kButtonPage, button);
        button->m_nBackColor = data.textBackColor;
        button->m_strCaption = data.caption;
        button->m_strFontName = data.fontName;
        button->m_nFontSize = static_cast<uint32_t>(data.fontSize);
        button->m_nTextColor = data.textColor;
        button->m_strSpeedKey = data.speedKey;
        sheet.AddSheetPage(button);
        break;
    }
    case SComponentSheet::kSymbol: FillSymbol(sheet, data); break;
    case SComponentSheet::kImage:
    case SComponentSheet::kCanvas: break; // dialogs of their own
    }
    CloneObjectArray(data.actions, sheet.m_actionPage->m_actions);
    sheet.AddSheetPage(sheet.m_actionPage);
}

void CComponentSheetsUi::TakeBack(CDisplayPropSheet& sheet, SComponentSheet& data) {
    switch (data.kind) {
    case SComponentSheet::kValue: {
        const CDisplayMainProp& main = *sheet.m_mainPage;
        data.caption = main.m_strCaption;
        data.precision = main.m_nPrecision;
        data.fontSize = static_cast<int32_t>(main.m_nFontSize);
        data.speedKey = main.m_strSpeedKey;
        data.units = main.m_strUnits;
        data.expression = main.m_strExpression;
        data.fontName = main.m_strFont;
        TakeBackColorsAndSize(sheet, data);
        break;
    }
    case SComponentSheet::kDescriptiveText: {
        auto* texts = static_cast<CDisplayStringProp*>(sheet.KindPage(CDisplayPropSheet::kDescriptiveTextPage));
        CloneObjectArray(texts->m_strings, data.valueTexts);
        data.caption = texts->m_strCaption;
        data.fontSize = texts->m_nFontSize;
        data.speedKey = texts->m_strSpeedKey;
        data.expression = texts->m_strExpression;
        data.fontName = texts->m_strFontName;
        TakeBackColorsAndSize(sheet, data);
        break;
    }
    case SComponentSheet::kText: {
        auto* text = static_cast<CTextProp*>(sheet.KindPage(CDisplayPropSheet::kTextPage));
        data.text = text->m_strText;
        data.fontSize = text->m_nFontSize;
        data.fontName = text->m_strFontName;
        data.alignment = text->m_strAlignment;
        data.speedKey = text->m_strSpeedKey;
        data.textColor = text->m_nTextColor;
        data.textBackColor = text->m_nBackColor;
        break;
    }
    case SComponentSheet::kPanel: {
        auto* panel = static_cast<CPanelDialog*>(sheet.KindPage(CDisplayPropSheet::kPanelPage));
        data.panelColor = panel->m_nColor;
        data.drawEdge = panel->m_bDrawEdge;
        data.raisedEdge = panel->m_bRaisedEdge;
        data.speedKey = panel->m_strSpeedKey;
        break;
    }
    case SComponentSheet::kEditBox:
        TakeBackEditBoxSheet(sheet, static_cast<SEditBoxSheet&>(data));
        return;
    case SComponentSheet::kDateTime:
        TakeBackDateTimeSheet(sheet, static_cast<SDateTimeSheet&>(data));
        return;
    case SComponentSheet::kProgress: return;
    case SComponentSheet::kButton: {
        auto* button = static_cast<CButtonProp*>(sheet.KindPage(CDisplayPropSheet::kButtonPage));
        data.textBackColor = button->m_nBackColor;
        data.caption = button->m_strCaption;
        data.fontName = button->m_strFontName;
        data.fontSize = static_cast<int32_t>(button->m_nFontSize);
        data.textColor = button->m_nTextColor;
        data.speedKey = button->m_strSpeedKey;
        break;
    }
    case SComponentSheet::kSymbol: TakeBackSymbol(sheet, data); break;
    case SComponentSheet::kImage:
    case SComponentSheet::kCanvas: break; // dialogs of their own
    }
    CloneObjectArray(sheet.m_actionPage->m_actions, data.actions);
}

bool CComponentSheetsUi::Run(SComponentSheet& data) {
    // The progress component has a dialog of its own.
    if (data.kind == SComponentSheet::kProgress) return RunProgressDialog(static_cast<SProgressSheet&>(data), m_owner.data());
    if (data.kind == SComponentSheet::kImage) return RunImageDialog(data, m_owner.data());
    if (data.kind == SComponentSheet::kCanvas) return RunCanvasDialog(data, m_owner.data());
    CDisplayPropSheet sheet(CaptionId(data.kind), m_owner.data());
    Fill(sheet, data);
    if (sheet.exec() != QDialog::Accepted) return false;
    TakeBack(sheet, data);
    return true;
}

void InstallComponentSheets(QWidget* owner) {
    static CComponentSheetsUi sheets;
    sheets.SetOwner(owner);
    SetComponentSheets(&sheets);
}
