#include "components/panel_component.h"

KV_IMPLEMENT_SERIAL(CPanelComponent, CDisplayComponentBase, VERSIONABLE_SCHEMA | 1)

CPanelComponent::CPanelComponent() = default;
CPanelComponent::~CPanelComponent() = default;
void CPanelComponent::Serialize(CArchive& ar) { CDisplayComponentBase::Serialize(ar); }
void CPanelComponent::Draw(CDC&, bool, bool, int32_t*) {}
void CPanelComponent::InitProperties() {}
bool CPanelComponent::EditProperties() { return true; }
