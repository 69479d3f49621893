/*
 * Copies component settings between plain data structs and the dialogs that edit them. A Fill
 * function builds the kind's own page, loads it and the shared colour or size pages from the
 * struct, and adds them to the sheet; its TakeBack partner copies the page fields into the struct
 * again. An editable field therefore has to appear in both halves, or an edit to it is lost. The
 * progress component uses a dialog of its own, so a single function loads it, runs it and reads it
 * back.
 */
#include "components/ui/input_component_sheets_ui.h"

#include <QString>

#include "components/ui/date_time_prop.h"
#include "components/ui/edit_box_prop.h"
#include "components/ui/progress_dialog.h"
#include "core/string_table.h"
#include "pages/ui/display_color_page.h"
#include "pages/ui/display_pages.h"
#include "pages/ui/display_prop_sheet.h"

namespace {

// Serves both colour pages; the title and the pair of arrays are all that differ. The page holds
// arrays of its own, which reach the component data again only through the take-back.
void FillColorPage(CDisplayColorProp& page, int titleId, const CObArray& fore, const CObArray& back) {
    page.m_strPageTitle = QString::fromStdString(LoadStringResource(titleId));
    page.m_bShowOutlineBox = 0;
    CloneObjectArray(fore, page.m_foreColors);
    CloneObjectArray(back, page.m_backColors);
}

} // namespace

void FillSizePage(CDisplayPropSheet& sheet, const SComponentSheet& data) {
    CDisplaySizeProp& size = *sheet.m_sizePage;
    size.m_nXFrom = data.xSizeMin;
    size.m_nXTo = data.xSizeMax;
    size.m_strXSize = data.xSize;
    size.m_strBlink = data.blink;
    size.m_strVisible = data.visible;
    // No height is copied in either direction, so the page is told that there is none.
    size.m_bNoYSize = 1;
}

// Reverses FillSizePage field by field. m_bNoYSize is a setting of the page rather than component
// data, so it is not read back.
void TakeBackSizePage(const CDisplayPropSheet& sheet, SComponentSheet& data) {
    const CDisplaySizeProp& size = *sheet.m_sizePage;
    data.xSizeMin = size.m_nXFrom;
    data.xSizeMax = size.m_nXTo;
    data.xSize = size.m_strXSize;
    data.blink = size.m_strBlink;
    data.visible = size.m_strVisible;
}

void FillEditBoxSheet(CDisplayPropSheet& sheet, const SEditBoxSheet& data) {
    auto* main = new CEditBoxProp(sheet);
    // The page is registered under its kind because TakeBackEditBoxSheet looks it up by that same
    // kind.
    sheet.SetKindPage(CDisplayPropSheet::kEditBoxPage, main);
    main->m_strLabel = data.labelText;
    main->m_strCaption = data.caption;
    // The page holds the size unsigned and the take-back casts it to signed again, so an untouched
    // -1 travels as 4294967295 and returns as -1.
    main->m_nFontSize = static_cast<uint32_t>(data.fontSize);
    main->m_strSpeedKey = data.speedKey;
    main->m_strUnits = data.units;
    main->m_strReadOnly = data.readOnly;
    main->m_strFontName = data.fontName;
    main->m_strSetButtonCaption = data.setButtonCaption;
    main->m_bDoOnSet = data.doOnSet;
    main->m_strSetChannel = data.setChannel;
    main->m_bDoOnCR = data.doOnCR;
    main->m_bDoOnSubmit = data.doOnSubmit;
    main->m_strColorExpression = data.colorExpression;
    main->m_bOnlyIfChanged = data.onlyIfChanged;
    // The first colour page carries the ordinary colours and the second the invalid ones.
    // TakeBackEditBoxSheet relies on the same pairing; swapping it on one side would exchange the
    // two sets.
    FillColorPage(*sheet.m_colorPage, 60734, data.foreColors, data.backColors);
    FillColorPage(*sheet.m_colorPage2, 60735, data.invalidForeColors, data.invalidBackColors);
    FillSizePage(sheet, data);
    sheet.AddSheetPage(main);
    sheet.AddSheetPage(sheet.m_colorPage);
    sheet.AddSheetPage(sheet.m_colorPage2);
    sheet.AddSheetPage(sheet.m_sizePage);
}

void TakeBackEditBoxSheet(CDisplayPropSheet& sheet, SEditBoxSheet& data) {
    // The cast is unchecked: the sheet must have been through FillEditBoxSheet, which stores a
    // CEditBoxProp under this kind. The label text is not read back, so data.labelText keeps its
    // value.
    const auto* main = static_cast<const CEditBoxProp*>(sheet.KindPage(CDisplayPropSheet::kEditBoxPage));
    data.caption = main->m_strCaption;
    data.fontSize = static_cast<int32_t>(main->m_nFontSize);
    data.speedKey = main->m_strSpeedKey;
    data.units = main->m_strUnits;
    data.readOnly = main->m_strReadOnly;
    data.fontName = main->m_strFontName;
    data.setButtonCaption = main->m_strSetButtonCaption;
    data.doOnSet = main->m_bDoOnSet;
    data.setChannel = main->m_strSetChannel;
    data.doOnCR = main->m_bDoOnCR;
    data.doOnSubmit = main->m_bDoOnSubmit;
    data.colorExpression = main->m_strColorExpression;
    data.onlyIfChanged = main->m_bOnlyIfChanged;
    CloneObjectArray(sheet.m_colorPage->m_foreColors, data.foreColors);
    CloneObjectArray(sheet.m_colorPage->m_backColors, data.backColors);
    CloneObjectArray(sheet.m_colorPage2->m_foreColors, data.invalidForeColors);
    CloneObjectArray(sheet.m_colorPage2->m_backColors, data.invalidBackColors);
    TakeBackSizePage(sheet, data);
}

// Follows the edit box pattern but adds no colour pages, just the kind's own page and the size
// page.
void FillDateTimeSheet(CDisplayPropSheet& sheet, const SDateTimeSheet& data) {
    auto* main = new CDateTimeProp(sheet);
    sheet.SetKindPage(CDisplayPropSheet::kDateTimePage, main);
    main->m_strCaption = data.caption;
    main->m_strSetChannel = data.setChannel;
    main->m_bDoOnSet = data.doOnSet;
    main->m_strSetButtonCaption = data.setButtonCaption;
    main->m_bDoOnSubmit = data.doOnSubmit;
    main->m_bDisplayDate = data.displayDate;
    main->m_strDateFormat = data.dateFormat;
    main->m_fRatio = data.ratio;
    main->m_bDisplayTime = data.displayTime;
    main->m_strTimeFormat = data.timeFormat;
    main->m_strFontName = data.fontName;
    main->m_nFontSize = data.fontSize;
    main->m_strSpeedKey = data.speedKey;
    FillSizePage(sheet, data);
    sheet.AddSheetPage(main);
    sheet.AddSheetPage(sheet.m_sizePage);
}

void TakeBackDateTimeSheet(CDisplayPropSheet& sheet, SDateTimeSheet& data) {
    // Needs a sheet prepared by FillDateTimeSheet, since nothing checks the type of the page
    // found.
    const auto* main = static_cast<const CDateTimeProp*>(sheet.KindPage(CDisplayPropSheet::kDateTimePage));
    data.caption = main->m_strCaption;
    data.setChannel = main->m_strSetChannel;
    data.doOnSet = main->m_bDoOnSet;
    data.setButtonCaption = main->m_strSetButtonCaption;
    data.doOnSubmit = main->m_bDoOnSubmit;
    data.displayDate = main->m_bDisplayDate;
    data.dateFormat = main->m_strDateFormat;
    data.ratio = main->m_fRatio;
    data.displayTime = main->m_bDisplayTime;
    data.timeFormat = main->m_strTimeFormat;
    data.fontName = main->m_strFontName;
    data.fontSize = main->m_nFontSize;
    data.speedKey = main->m_strSpeedKey;
    TakeBackSizePage(sheet, data);
}

bool RunProgressDialog(SProgressSheet& data, QWidget* owner) {
    CProgressDialog dialog(owner);
    dialog.m_strExpression = data.expression;
    // The macro lists only go in; they serve the expression box and are not copied back.
    dialog.m_placeholders = data.macroNames;
    dialog.m_replacements = data.macroTexts;
    dialog.m_nMax = data.rangeMax;
    dialog.m_nMin = data.rangeMin;
    dialog.m_bSmooth = data.smooth;
    dialog.m_bVertical = data.vertical;
    dialog.m_nBackColor = data.backColor;
    dialog.m_nBarColor = data.barColor;
    // exec blocks until the dialog closes. The dialog loads its controls from these fields when it
    // is shown, so they all have to be set before this call. Anything but OK returns here with
    // data untouched.
    if (dialog.exec() != QDialog::Accepted) return false;
    data.expression = dialog.m_strExpression;
    data.rangeMax = dialog.m_nMax;
    data.rangeMin = dialog.m_nMin;
    data.smooth = dialog.m_bSmooth;
    data.vertical = dialog.m_bVertical;
    data.backColor = dialog.m_nBackColor;
    data.barColor = dialog.m_nBarColor;
    return true;
}
