/*
 * Paints a page component by running script text that the user supplies. Draw builds a variable
 * list for the one call, registers the device context as a draw target and has the paint sequence
 * run the code synchronously. The error string then decides what follows: empty ends the draw,
 * anything else is printed over the component. EditProperties changes the same m_strPaintCode that
 * Draw runs, and Serialize stores it together with the sequence.
 */
#include "components/canvas_component.h"

#include "components/component_sheets.h"
#include "components/value_text.h"
#include "expr/value.h"
#include "pages/draw_targets.h"
#include "pages/gdi_types.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"
#include "scripting/variable_list.h"

KV_IMPLEMENT_SERIAL(CCanvasComponent, CComponent, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr COLORREF kWhite = 0xFFFFFF;
} // namespace

CCanvasComponent::CCanvasComponent() {
    m_paintSequence.SetNoStatus(1);
}

CCanvasComponent::~CCanvasComponent() = default;

void CCanvasComponent::Serialize(CArchive& ar) {
    CComponent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << m_strPaintCode;
    } else {
        uint32_t version = 0;
        ar >> version >> m_strPaintCode;
    }
    m_paintSequence.Serialize(ar);
}

void CCanvasComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    if (fullBackground || background) return;
    // "DC" and "Position" belong to this run alone: they go to the paint code in a list of
    // the call's own, so no member carries one drawer's context into another's run.
    CVariableList variables(CVariableList::kOwnVariables);
    variables.DeclareVariable("DC", 0, 0, 0);
    variables.DeclareVariable("Position", 0, 0, 0);
    CValue value;
    value.SetFromDoubleArrays({static_cast<double>(m_rect.left), static_cast<double>(m_rect.top),
                               static_cast<double>(m_rect.right), static_cast<double>(m_rect.bottom)},
                              2, 2, 1);
    variables.SetVariableByName("Position", value, nullptr, 1);
    std::string error;
    {
        // The id exists only while this object lives, so "DC" has to be set inside the block, and
        // the call has to be synchronous: code still running after the closing brace would hold an
        // id whose target is gone.
        CActiveDrawTarget target(dc);
        value.SetNumber(target.Id());
        variables.SetVariableByName("DC", value, nullptr, 1);
        m_paintSequence.CallSynchronous(m_strPaintCode, &error, &variables, nullptr, this, "");
    }
    // Comes before the error output, because a clip region left by the paint code could otherwise
    // cut off the message.
    dc.SelectClipRgn(nullptr);
    if (error.empty()) return;
    const CRect rect = ScaleRect(m_rect, CkvDC::ScaleOf(&dc));
    dc.FillSolidRect(rect, kWhite);
    CRect text = rect;
    dc.DrawText(error, &text, DT_WORDBREAK | DT_WORD_ELLIPSIS);
}

bool CCanvasComponent::EditProperties() {
    SComponentSheet sheet(SComponentSheet::kCanvas);
    sheet.paintCode = m_strPaintCode;
    CComponentSheets* sheets = GetComponentSheets();
    // Without a registered sheet provider, or when Run returns false, the paint code stays as it
    // was.
    if (sheets && sheets->Run(sheet)) m_strPaintCode = sheet.paintCode;
    return true;
}
