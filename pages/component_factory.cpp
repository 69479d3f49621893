/*
 * Turns a numeric type code into a new component in two steps: the code indexes a constant table
 * of class names, and the name is then looked up among the run-time classes at the moment of the
 * call. Going by name keeps this code free of the concrete component headers; only the base class
 * is included. An entry's position is its code, so inserting or removing one in the middle would
 * shift every later code to another class. Nothing is cached between calls.
 */
#include "pages/component_factory.h"

#include <array>

#include "pages/component.h"
#include "platform/object.h"

namespace {

// The class name of each code; null: a plain component.
constexpr std::array<const char*, 60> kClassOfCode = {
    nullptr,                       // 0
    "CDisplayValueComponent",      // 1
    "CDisplayStringComponent",     // 2
    "CDisplayImageComponent",      // 3
    "CGraphComponent",             // 4
    nullptr,                       // 5
    nullptr,                       // 6
    "CEditBoxComponent",           // 7
    "CLinearGaugeComponent",       // 8
    "CLinearLogGaugeComponent",    // 9
    "CGaugeComponent",             // 10
    "CLogGaugeComponent",          // 11
    "CThermometerComponent",       // 12
    "CLEDBarComponent",            // 13
    "CTankComponent",              // 14
    "CSlidingScaleComponent",      // 15
    "CTwoWaySwitchComponent",      // 16
    nullptr,                       // 17
    "CLeverSwitchComponent",       // 18
    "CRockerSwitchComponent",      // 19
    nullptr,                       // 20
    nullptr,                       // 21
    "CThreeWaySwitchComponent",    // 22
    "CFourWaySwitchComponent",     // 23
    "CMultiPosSwitchComponent",    // 24
    "CValveComponent",             // 25
    "CComboBoxComponent",          // 26
    "CSliderComponent",            // 27
    "CKnobComponent",              // 28
    "CPieChartComponent",          // 29
    "CPercentBarComponent",        // 30
    "CLEDComponent",               // 31
    "CLEDDiamond",                 // 32
    "CLEDArrowComponent",          // 33
    "CLEDRectangle",               // 34
    "CSevenSegmentComponent",      // 35
    "CCompassComponent",           // 36
    "CDualCompassComponent",       // 37
    "CSlidingCompassComponent",    // 38
    "CLEDSpiralComponent",         // 39
    "CAnalogDisplayComponent",     // 40
    "COdometerComponent",          // 41
    "CSpectrumComponent",          // 42
    "CImageComponent",             // 43
    "CTreeListComponent",          // 44
    "CDateTimeComponent",          // 45
    "CPanelComponent",             // 46
    "CButtonComponent",            // 47
    "CScrollBarComponent",         // 48
    nullptr,                       // 49
    "CProgressComponent",          // 50
    "CSpinButtonComponent",        // 51
    "CTableComponent",             // 52
    "CTextComponent",              // 53
    "CSingleEditBoxComponent",     // 54
    "CRadioComponent",             // 55
    "CCheckBoxComponent",          // 56
    "CWaterfallComponent",         // 57
    "CCanvasComponent",            // 58
    "CPasswordEditBoxComponent",   // 59
};

} // namespace

std::unique_ptr<CComponent> MakeComponentOfCode(int code) {
    try {
        // The range test comes before the indexing: -1 and 60 give null without touching the
        // table, 17 reads a null entry, and 47 gives "CButtonComponent".
        const char* name = code >= 0 && code < static_cast<int>(kClassOfCode.size()) ? kClassOfCode[code] : nullptr;
        const CRuntimeClass* rtc = name ? CRuntimeClass::FromName(name) : nullptr;
        // Checked before creation, so a registered class of another family is never constructed
        // here.
        if (rtc && rtc->IsDerivedFrom(KV_RUNTIME_CLASS(CComponent))) {
            // Held as the base object until the cast succeeds; a null from CreateObject also fails
            // the cast and falls through to the plain component.
            std::unique_ptr<CObject> object(rtc->CreateObject());
            if (auto* component = dynamic_cast<CComponent*>(object.get())) {
                // Ownership moves to the returned pointer; without the release both would delete
                // the object.
                object.release();
                return std::unique_ptr<CComponent>(component);
            }
        }
        return std::make_unique<CComponent>();
    } catch (...) { // no memory, or a constructor that failed
        // An exception from the named class ends here too, giving null instead of the plain
        // component.
        return nullptr;
    }
}
