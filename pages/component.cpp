#include "pages/component.h"

#include <string_view>

#include "core/scrambler.h"
#include "pages/archive_forms.h"
#include "platform/archive.h"
#include "platform/critical_section.h"

KV_IMPLEMENT_SERIAL(CComponent, CExposer, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr uint32_t kComponentVersion = 10;

// Each event text is stored scrambled with the key of its field.
constexpr std::array<std::string_view, CComponent::kEventCount> kEventKeys = {
    ScrambleKeys::kComponentLButtonUp, ScrambleKeys::kComponentPaint, ScrambleKeys::kComponentMessage,
    ScrambleKeys::kComponentEvent,     ScrambleKeys::kComponentEvent, ScrambleKeys::kComponentEvent,
    ScrambleKeys::kComponentEvent,     ScrambleKeys::kComponentEvent,
};

void ExchangeEvents(CArchive& ar, std::array<std::string, CComponent::kEventCount>& events, int first, int last) {
    for (int i = first; i <= last; ++i) {
        if (ar.IsStoring())
            ar.WriteString(ScrambleText(events[i], kEventKeys[i]));
        else
            events[i] = UnscrambleText(ar.ReadString(), kEventKeys[i]);
    }
}

// The framework's text-array form: a count, then each text.
void ExchangeTexts(CArchive& ar, std::vector<std::string>& texts) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint32_t>(texts.size()));
        for (const std::string& text : texts) ar.WriteString(text);
        return;
    }
    texts.clear();
    // Every text takes at least one byte, so the list grows only as bytes arrive.
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i) texts.push_back(ar.ReadString());
}

} // namespace

CComponent::CComponent() = default;

CComponent::~CComponent() = default;

void CComponent::SetName(const std::string& name) {
    CDocumentObject::SetName(name);
    m_strNameCopy = name;
}

void CComponent::OnMemberChanged() {
    CSingleLock lock(&m_componentLock, true);
    m_bNeedsRebuild = 1;
}

void CComponent::Rebuild() {
    CSingleLock lock(&m_componentLock, true);
    m_bNeedsRebuild = 0;
}

bool CComponent::NeedsRebuild() {
    CSingleLock lock(&m_componentLock, true);
    return m_bNeedsRebuild != 0;
}

void CComponent::InitProperties() {}

void CComponent::Serialize(CArchive& ar) {
    uint32_t version = kComponentVersion;
    ExchangeField(ar, version);
    for (int32_t* edge : {&m_rect.left, &m_rect.top, &m_rect.right, &m_rect.bottom}) ExchangeField(ar, *edge);
    ExchangeField(ar, m_strSpeedKey);
    ExchangeField(ar, m_strNameCopy);
    // A stored version reads what it holds; writing always writes every field.
    const auto holds = [&](uint32_t from) { return ar.IsStoring() || version >= from; };
    if (holds(4)) ExchangeField(ar, Visible);
    if (holds(5)) ExchangeField(ar, MoveLocked);
    if (holds(6)) ExchangeEvents(ar, m_events, kOnLButtonUp, kOnLoad);
    if (holds(7)) ExchangeField(ar, m_strCategory);
    if (holds(8)) SerializeScriptFunctions(ar);
    if (holds(9)) {
        ExchangeEvents(ar, m_events, kOnLButtonDblClk, kOnMouseMove);
        m_localVariables.Serialize(ar);
    }
    if (holds(10)) SerializeScriptFunctionNames(ar);
    if (ar.IsLoading()) InitProperties();
    if (holds(2)) {
        ExchangeTexts(ar, m_macroTexts);
        ExchangeTexts(ar, m_macroNames);
    }
    CDocumentObject::SetName(m_strNameCopy);
}
