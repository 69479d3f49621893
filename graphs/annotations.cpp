#include "graphs/annotations.h"

#include <array>

#include "pages/archive_forms.h"

KV_IMPLEMENT_SERIAL(CAxisAnnotation, CExposer, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CLineAnnotation, CExposer, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr std::array<const char*, 9> kLineStyles = {
    "Thin Solid Line",  "Dashed Line",      "Dotted Line",    "Dash Dot Line", "Dash Dot Dot",
    "Medium Solid Line", "Thick Solid Line", "Grid Tick Mark", "Grid Line",
};

// Texts of the styles a new line may choose (the two grid styles are taken only when
// typed or loaded).
constexpr size_t kOfferedStyles = 7;

} // namespace

void CAxisAnnotation::Serialize(CArchive& ar) {
    uint32_t version = 1; // read and ignored
    ExchangeField(ar, version);
    ExchangeField(ar, m_strReserved);
    ExchangeField(ar, m_nColor);
    ExchangeField(ar, m_expression.m_strText);
    ExchangeField(ar, m_strText);
    if (ar.IsLoading()) OnMemberChanged();
}

void CAxisAnnotation::OnMemberChanged() {
    m_expression.Discard();
}

void CLineAnnotation::Serialize(CArchive& ar) {
    uint32_t version = 1; // read and ignored
    ExchangeField(ar, version);
    ExchangeField(ar, m_strAxisTitle);
    ExchangeField(ar, m_nColor);
    ExchangeField(ar, m_expression.m_strText);
    ExchangeField(ar, m_strText);
    ExchangeField(ar, m_nLineStyle);
    if (ar.IsLoading()) OnMemberChanged();
}

void CLineAnnotation::OnMemberChanged() {
    m_expression.Discard();
}

std::string CLineAnnotation::GetLineStyleText() {
    if (m_nLineStyle < 0 || static_cast<size_t>(m_nLineStyle) >= kLineStyles.size()) m_nLineStyle = kThinSolidLine;
    return kLineStyles[static_cast<size_t>(m_nLineStyle)];
}

void CLineAnnotation::SetLineStyleFromText(const std::string& text) {
    for (size_t code = 0; code < kLineStyles.size(); ++code)
        if (text == kLineStyles[code]) {
            m_nLineStyle = static_cast<int32_t>(code);
            return;
        }
}

std::string CLineAnnotation::LineStyleChoices() {
    std::string choices;
    for (size_t code = 0; code < kOfferedStyles; ++code) (choices += kLineStyles[code]) += '\n';
    return choices;
}
