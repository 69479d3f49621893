/*
 * Paints a filled rectangle with an optional edge, and saves, exposes and edits its settings.
 * Drawing, the saved record and the member table all work on the same three fields, so a value set
 * by one is what the others see. The dialog gets a sheet of copies, which come back only after OK.
 */
#include "components/panel_component.h"

#include "components/component_sheets.h"
#include "components/value_text.h"
#include "core/exposer.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CPanelComponent, CDisplayComponentBase, VERSIONABLE_SCHEMA | 1)

CPanelComponent::CPanelComponent() = default;

CPanelComponent::~CPanelComponent() = default;

void CPanelComponent::Serialize(CArchive& ar) {
    CDisplayComponentBase::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << BackColor << DrawEdge << RaisedEdge;
        return;
    }
    uint32_t version = 0; // any version reads the same fields
    ar >> version >> BackColor >> DrawEdge >> RaisedEdge;
}

void CPanelComponent::InitProperties() {
    // Registers once per object; a repeated call would add the same members again.
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddMember("BackColor", kMemberUnsigned, &BackColor, "Style", "", "color");
    AddMember("DrawEdge", kMemberInt, &DrawEdge, "Style", "", "bool");
    AddMember("RaisedEdge", kMemberInt, &RaisedEdge, "Style", "", "bool");
}

void CPanelComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    if (!Visible || (!fullBackground && !background)) return;
    const double scale = CkvDC::ScaleOf(&dc);
    CRect rect = ScaleRect(m_rect, scale);
    // A pending rebuild is done before the clipping test, so a panel outside the clip region does
    // not put it off.
    if (NeedsRebuild()) Rebuild();
    if (!dc.RectVisible(rect)) return;
    dc.FillSolidRect(rect, BackColor);
    if (DrawEdge) dc.DrawEdge(&rect, RaisedEdge ? EDGE_RAISED : EDGE_SUNKEN, BF_RECT);
}

bool CPanelComponent::EditProperties() {
    SComponentSheet sheet(SComponentSheet::kPanel);
    sheet.macroNames = m_macroNames;
    sheet.macroTexts = m_macroTexts;
    {
        // The lock covers only the copying and is released before the dialog runs, so it is not
        // held for as long as the user takes.
        CSingleLock lock(&m_displayLock, true);
        CloneObjectArray(m_actions, sheet.actions);
    }
    sheet.drawEdge = DrawEdge;
    sheet.panelColor = BackColor;
    sheet.raisedEdge = RaisedEdge;
    sheet.speedKey = m_strSpeedKey;
    CComponentSheets* sheets = GetComponentSheets();
    if (sheets && sheets->Run(sheet)) {
        BackColor = sheet.panelColor;
        DrawEdge = sheet.drawEdge;
        RaisedEdge = sheet.raisedEdge;
        m_strSpeedKey = sheet.speedKey;
        {
            CSingleLock lock(&m_displayLock, true);
            CloneObjectArray(sheet.actions, m_actions);
        }
        // The next draw rebuilds, which resets the actions.
        OnMemberChanged();
    }
    return true;
}
