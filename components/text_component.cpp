#include "components/text_component.h"

KV_IMPLEMENT_SERIAL(CTextComponent, CDisplayStringComponent, VERSIONABLE_SCHEMA | 1)

CTextComponent::CTextComponent() = default;
CTextComponent::~CTextComponent() = default;
void CTextComponent::Draw(CDC&, bool, bool, int32_t*) {}
void CTextComponent::InitProperties() {}
bool CTextComponent::EditProperties() { return false; }
