/*
 * Copies the size page's values between a display component and its dialog sheet, and deletes the
 * inactive colour lists that an edit box sheet owns.
 */
#include "components/input_component_sheets.h"

#include "pages/display_component_base.h"

SEditBoxSheet::~SEditBoxSheet() {
    DeleteAllObjects(invalidForeColors);
    DeleteAllObjects(invalidBackColors);
}

void FillSizeFields(SComponentSheet& sheet, const CDisplayComponentBase& component) {
    // The cast drops the fraction: a limit of 12.5 becomes 12 and is stored back as 12.0.
    sheet.xSizeMin = static_cast<int32_t>(component.XSizeMin);
    sheet.xSizeMax = static_cast<int32_t>(component.XSizeMax);
    sheet.xSize = component.strXSize;
    sheet.blink = component.strBlink;
    sheet.visible = component.strVisible;
}

void TakeBackSizeFields(const SComponentSheet& sheet, CDisplayComponentBase& component) {
    component.XSizeMin = static_cast<float>(sheet.xSizeMin);
    component.XSizeMax = static_cast<float>(sheet.xSizeMax);
    component.strXSize = sheet.xSize;
    component.strBlink = sheet.blink;
    component.strVisible = sheet.visible;
    component.OnMemberChanged();
}
