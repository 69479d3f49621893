#include "components/input_component_sheets.h"

SEditBoxSheet::~SEditBoxSheet() {
    DeleteAllObjects(invalidForeColors);
    DeleteAllObjects(invalidBackColors);
}
