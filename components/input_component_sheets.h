#pragma once
// What the edit boxes, the date and time component and the progress component hand their
// properties dialogs (see component_sheets.h): the shared fields of SComponentSheet carry
// the caption, font, speed key, the active colour lists and the size page; these add the
// rest.
#include <cstdint>
#include <string>

#include "components/component_sheets.h"

class CDisplayComponentBase;

// "Edit Box Component": the main page, the "Active Color" page (foreColors and
// backColors), the "Inactive Color:" page and the size page in its font-size form. The
// main page's font size is fontSize; saving the page also writes it into xSizeMin.
struct SEditBoxSheet : SComponentSheet {
    SEditBoxSheet() : SComponentSheet(kEditBox) {}
    ~SEditBoxSheet() override;

    std::string labelText; // the label of the set-on-exit check
    std::string readOnly;  // the read-only expression (the shared expression field is unused)
    std::string setButtonCaption;
    std::string setChannel;
    std::string colorExpression;
    int32_t doOnSet = 0;
    int32_t doOnCR = 0;
    int32_t doOnSubmit = 0;
    int32_t onlyIfChanged = 1;
    CObArray invalidForeColors; // owned copies of the read-only lists
    CObArray invalidBackColors;
};

// "Date Time Component": the main page and the size page. fontSize is XSizeMin.
struct SDateTimeSheet : SComponentSheet {
    SDateTimeSheet() : SComponentSheet(kDateTime) {}

    std::string setChannel;
    std::string setButtonCaption;
    std::string dateFormat;
    std::string timeFormat;
    int32_t doOnSet = 1;
    int32_t doOnSubmit = 0;
    int32_t displayDate = 1;
    int32_t displayTime = 1;
    float ratio = 0.7f;
};

// "Progress Component": its own dialog, not a sheet.
struct SProgressSheet : SComponentSheet {
    SProgressSheet() : SComponentSheet(kProgress) {}

    uint32_t backColor = 0;
    uint32_t barColor = 0;
    int32_t rangeMin = 0;
    int32_t rangeMax = 0;
    int32_t smooth = 0;
    int32_t vertical = 0;
};

// The size page's fields (limits truncated to integers, the size, blink and visibility
// expressions) from the component, and back after OK; taking them back marks the component
// for rebuild, so that its next draw drops the compiled forms of the three expressions
// under the page's draw lock.
void FillSizeFields(SComponentSheet& sheet, const CDisplayComponentBase& component);
void TakeBackSizeFields(const SComponentSheet& sheet, CDisplayComponentBase& component);
