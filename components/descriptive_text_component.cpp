#include "components/descriptive_text_component.h"

KV_IMPLEMENT_SERIAL(CDisplayStringComponent, CDisplayValueComponent, VERSIONABLE_SCHEMA | 1)

CDisplayStringComponent::CDisplayStringComponent() = default;
CDisplayStringComponent::~CDisplayStringComponent() = default;
void CDisplayStringComponent::ReplaceName(const std::string& f, const std::string& r, int m) {
    CDisplayValueComponent::ReplaceName(f, r, m);
}
void CDisplayStringComponent::InitProperties() {}
bool CDisplayStringComponent::EditProperties() { return false; }
