#include "components/canvas_component.h"

#include "components/component_sheets.h"
#include "components/value_text.h"
#include "pages/draw_targets.h"
#include "pages/gdi_types.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CCanvasComponent, CComponent, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr COLORREF kWhite = 0xFFFFFF;
} // namespace

CCanvasComponent::CCanvasComponent() {
    m_paintSequence.SetNoStatus(1);
    m_privateVariables.DeclareVariable("DC", 0, 0, 0);
    m_privateVariables.DeclareVariable("Position", 0, 0, 0);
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
    m_position.SetFromDoubleArrays({static_cast<double>(m_rect.left), static_cast<double>(m_rect.top),
                                    static_cast<double>(m_rect.right), static_cast<double>(m_rect.bottom)},
                                   2, 2, 1);
    m_privateVariables.SetVariableByName("Position", m_position, nullptr, 1);
    m_error.clear();
    {
        CActiveDrawTarget target(dc);
        m_dc.SetNumber(target.Id());
        m_privateVariables.SetVariableByName("DC", m_dc, nullptr, 1);
        m_paintSequence.CallSynchronous(m_strPaintCode, &m_error, &m_privateVariables, nullptr, this, "");
    }
    dc.SelectClipRgn(nullptr);
    if (m_error.empty()) return;
    const CRect rect = ScaleRect(m_rect, CkvDC::ScaleOf(&dc));
    dc.FillSolidRect(rect, kWhite);
    CRect text = rect;
    dc.DrawText(m_error, &text, DT_WORDBREAK | DT_WORD_ELLIPSIS);
}

bool CCanvasComponent::EditProperties() {
    SComponentSheet sheet(SComponentSheet::kCanvas);
    sheet.paintCode = m_strPaintCode;
    CComponentSheets* sheets = GetComponentSheets();
    if (sheets && sheets->Run(sheet)) m_strPaintCode = sheet.paintCode;
    return true;
}
