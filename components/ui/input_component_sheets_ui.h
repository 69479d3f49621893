#pragma once
// The properties dialogs of the edit boxes, the date and time component and the progress
// component, as the component sheets run them (component_sheets_ui.h).
#include "components/input_component_sheets.h"

class CDisplayPropSheet;
class QWidget;

// The size page of the value family and these kinds (no height of their own): filled from
// the data, and its fields back into the data.
void FillSizePage(CDisplayPropSheet& sheet, const SComponentSheet& data);
void TakeBackSizePage(const CDisplayPropSheet& sheet, SComponentSheet& data);

// The edit boxes' pages added to the sheet and filled, and their fields taken back after OK.
void FillEditBoxSheet(CDisplayPropSheet& sheet, const SEditBoxSheet& data);
void TakeBackEditBoxSheet(CDisplayPropSheet& sheet, SEditBoxSheet& data);
// The same for the date and time component.
void FillDateTimeSheet(CDisplayPropSheet& sheet, const SDateTimeSheet& data);
void TakeBackDateTimeSheet(CDisplayPropSheet& sheet, SDateTimeSheet& data);
// The progress dialog run modally over the owner; true after OK with the fields taken back.
bool RunProgressDialog(SProgressSheet& data, QWidget* owner);
