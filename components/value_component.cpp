#include "components/value_component.h"

#include "pages/gdi_objects.h"

KV_IMPLEMENT_SERIAL(CDisplayValueComponent, CDisplayComponentBase, VERSIONABLE_SCHEMA | 1)

CDisplayValueComponent::CDisplayValueComponent() = default;
CDisplayValueComponent::~CDisplayValueComponent() { DeleteValueTexts(); }
void CDisplayValueComponent::DeleteValueTexts() { DeleteAllObjects(m_valueTexts); }
void CDisplayValueComponent::Serialize(CArchive& ar) { CDisplayComponentBase::Serialize(ar); }
void CDisplayValueComponent::Draw(CDC&, bool, bool, int32_t*) {}
void CDisplayValueComponent::InitProperties() {}
bool CDisplayValueComponent::EditProperties() { return false; }
void CDisplayValueComponent::RefreshAutoSize() { m_bRemeasure = 1; }
