#include "pages/display_component_base.h"

#include "components/color_thresholds.h"
#include "components/colors.h"
#include "expr/value.h"
#include "pages/archive_forms.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CDisplayComponentBase, CComponent, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0;
} // namespace

CDisplayComponentBase::CDisplayComponentBase() = default;

CDisplayComponentBase::~CDisplayComponentBase() {
    CSingleLock lock(&m_displayLock, true);
    DeleteFormulaItems(m_compiledExpression);
    DeleteFormulaItems(m_compiledXSize);
    DeleteFormulaItems(m_compiledVisible);
    DeleteFormulaItems(m_compiledBlink);
    EmptyColorsAndActions();
}

void CDisplayComponentBase::EmptyColorsAndActions() {
    DeleteAllObjects(m_foreColors);
    DeleteAllObjects(m_backColors);
    DeleteAllObjects(m_actions);
}

void CDisplayComponentBase::Serialize(CArchive& ar) {
    CSingleLock lock(&m_displayLock, true);
    CComponent::Serialize(ar);
}

uint32_t CDisplayComponentBase::GetColorForValue(double value, bool foreground, bool whiteWhenEmpty) {
    CSingleLock lock(&m_displayLock, true);
    if (foreground) return ColorForValue(m_foreColors, value, whiteWhenEmpty ? kWhite : kBlack);
    return ColorForValue(m_backColors, value, kWhite);
}

void CDisplayComponentBase::CheckActions() {}

void CDisplayComponentBase::ResetActions() {
    CSingleLock lock(&m_displayLock, true);
    CheckActions();
}

void CDisplayComponentBase::ReplaceName(const std::string& find, const std::string& replacement, int matchCase) {
    CComponent::ReplaceName(find, replacement, matchCase);
}

void CDisplayComponentBase::FireOnPaint(CDC& dc) {
    CComponent::FireOnPaint(dc);
}

void CDisplayComponentBase::DrawClickFrame(CDC& dc) {
    CComponent::DrawClickFrame(dc);
}

void CDisplayComponentBase::Rebuild() {
    CComponent::Rebuild();
    DeleteFormulaItems(m_compiledExpression);
    DeleteFormulaItems(m_compiledVisible);
    DeleteFormulaItems(m_compiledBlink);
    DeleteFormulaItems(m_compiledXSize);
    ResetActions();
}

bool CDisplayComponentBase::OnClick(const std::string&, bool) {
    return false;
}

bool CDisplayComponentBase::OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) {
    if (!m_bShown || !Visible) return false;
    return CComponent::OnSetCursor(cursor, hitTest, message);
}

int CDisplayComponentBase::ColorMember(CObArray CDisplayComponentBase::*list, CValue& value, void* owner,
                                       int isAssignment) {
    auto* self = static_cast<CDisplayComponentBase*>(owner);
    CSingleLock lock(&self->m_displayLock, true);
    CObArray& colors = self->*list;
    if (isAssignment) {
        DeleteAllObjects(colors);
        colors.push_back(new CColors(TruncateTo32(value.GetNumber()), 0.0));
    } else {
        const auto* first = colors.empty() ? nullptr : dynamic_cast<const CColors*>(colors.front());
        value.SetNumber(first ? first->m_nColor : 0u, 0);
    }
    return 1;
}

int CDisplayComponentBase::BackColorMember(CChannelSpecifier&, CValue& value, std::string&, void* owner,
                                           int isAssignment) {
    return ColorMember(&CDisplayComponentBase::m_backColors, value, owner, isAssignment);
}

int CDisplayComponentBase::ForeColorMember(CChannelSpecifier&, CValue& value, std::string&, void* owner,
                                           int isAssignment) {
    return ColorMember(&CDisplayComponentBase::m_foreColors, value, owner, isAssignment);
}
