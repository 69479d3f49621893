/*
 * Keeps tables that map numbers to colours, and reads and writes them as part of a document.
 * CMultiColors owns its CColors entries; it screens out not-a-number values itself and leaves the
 * choice and blending to ColorForValue.
 */
#include "components/colors.h"

#include "components/color_thresholds.h"
#include "core/number_format.h"

#include "pages/archive_forms.h"
#include "document/document_state.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CColors, CExposer, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CMultiColors, CObject, VERSIONABLE_SCHEMA | 1)

namespace {
// The format version from which the thresholds follow the table's own fields.
constexpr uint32_t kThresholdsLastFormat = 13;
constexpr uint32_t kMultiColorsVersion = 2;
} // namespace

void CColors::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << m_nColor << m_dThreshold;
    else
        ar >> m_nColor >> m_dThreshold;
}

CMultiColors::CMultiColors() {
    m_colors.push_back(new CColors);
}

CMultiColors::~CMultiColors() {
    DeleteAllObjects(m_colors);
}

void CMultiColors::Serialize(CArchive& ar) {
    const bool thresholdsLast = GetDocumentFormatVersion() >= kThresholdsLastFormat;
    // Either this call or the one at the end runs, for loading and storing alike. The archive is
    // sequential, so the position and the array form must both match the format version.
    if (!thresholdsLast) SerializeObArray(ar, m_colors, KV_RUNTIME_CLASS(CColors));
    if (ar.IsStoring()) {
        ar << kMultiColorsVersion << m_strExpression;
    } else {
        uint32_t version = 0;
        ar >> version >> m_strExpression;
    }
    if (thresholdsLast) SerializeObjectArray(ar, m_colors, KV_RUNTIME_CLASS(CColors));
}

void CMultiColors::SetSingleColor(uint32_t color) {
    DeleteAllObjects(m_colors);
    m_colors.push_back(new CColors(color, 0));
}

int CMultiColors::GetSingleColor(uint32_t* color) const {
    if (m_colors.size() > 1) return 0;
    *color = m_colors.empty() ? 0 : m_colors.front()->m_nColor;
    return 1;
}

uint32_t CMultiColors::GetColorForValue(double value, uint32_t defaultColor) const {
    if (IsNaN(value)) return defaultColor;
    // With black at 0 and red 255 at 10, the value 5 lies halfway and 127.5 truncates to red 127;
    // the value 12 takes the last colour unblended.
    return ColorForValue(m_colors, value, defaultColor);
}
