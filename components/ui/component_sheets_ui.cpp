#include "components/ui/component_sheets_ui.h"

#include "components/ui/button_prop.h"
#include "components/ui/display_string_prop.h"
#include "components/ui/input_component_sheets_ui.h"
#include "components/ui/panel_dialog.h"
#include "components/ui/text_prop.h"
#include "pages/ui/display_action_page.h"
#include "pages/ui/display_color_page.h"
#include "pages/ui/display_pages.h"
#include "pages/ui/display_prop_sheet.h"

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
    }
    CloneObjectArray(sheet.m_actionPage->m_actions, data.actions);
}

bool CComponentSheetsUi::Run(SComponentSheet& data) {
    // The progress component has a dialog of its own.
    if (data.kind == SComponentSheet::kProgress) return RunProgressDialog(static_cast<SProgressSheet&>(data), m_owner.data());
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
