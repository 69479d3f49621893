#include "tools/make_demo/start_page.h"

#include <cstdint>

#include "components/value_component.h"
#include "document/control_doc.h"
#include "graphs/axis.h"
#include "graphs/graph_component.h"
#include "graphs/trace.h"
#include "instruments/gauge_component_base.h"
#include "pages/page.h"

namespace {
// Component type codes of the page (as the page's "Add" menu makes them).
constexpr int kValueCode = 1, kGraphCode = 4, kGaugeCode = 10;
} // namespace

bool AddStartPage(CControlDoc& document) {
    CPage* page = document.GetPageCount() > 0 ? document.GetPage(0) : nullptr;
    if (!page) return false;
    page->m_bInitialPage = 1;
    struct SValue {
        const char* caption;
        const char* expression;
        const char* units;
    };
    const SValue values[] = {{"Wave", "Wave[0]", "V"}, {"Slow", "Slow[0]", "V"}, {"Noise", "Noise[0]", "%"},
                             {"V.Sum", "V.Sum[0]", "V"}};
    int32_t top = 20;
    for (const SValue& entry : values) {
        auto* value = dynamic_cast<CDisplayValueComponent*>(page->CreateComponent(kValueCode, 20, top, 220, top + 30));
        if (!value) return false;
        value->strCaption = entry.caption; // the value shows its own ": " after the caption
        value->strExpression = entry.expression;
        value->strUnits = entry.units;
        value->Precision = 3;
        top += 40;
    }
    // Side by side, so that the page fits the first window (1280 x 800) less its panes: the
    // page view shows no scroll bars.
    auto* gauge = dynamic_cast<CGaugeComponentBase*>(page->CreateComponent(kGaugeCode, 240, 20, 440, 220));
    if (!gauge) return false;
    gauge->strExpression = "Wave[0]";
    gauge->RangeMin = -1;
    gauge->RangeMax = 1;
    gauge->SectionEnd1 = 0;
    gauge->SectionEnd2 = 0.8;
    gauge->SectionEnd3 = 1;
    gauge->LabelPrecision = 1; // the scale runs from -1 to 1: whole numbers would repeat
    auto* graph = dynamic_cast<CGraphComponent*>(page->CreateComponent(kGraphCode, 460, 20, 990, 320));
    if (!graph) return false;
    graph->AddTrace("Wave");
    graph->Traces[0]->YExpression.m_strText = "Wave";
    for (CAxis* axis : graph->Axes)
        if (axis->GetName() == "LeftAxis1") {
            axis->ScaleFrom.m_strText = "-1";
            axis->ScaleTo.m_strText = "1";
        }
    graph->Rebuild();
    return true;
}
