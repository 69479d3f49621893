#pragma once
#include <string>
#include <utility>

#include "core/doc_exposer.h"

class CArchive;

// One entry of a value-to-text list: the text shown from its threshold on (the owner says
// how values are matched against the thresholds).
class CStrings : public CDocumentObject {
    KV_DECLARE_SERIAL(CStrings)

public:
    CStrings() = default;
    CStrings(std::string text, double threshold) : m_strText(std::move(text)), m_dThreshold(threshold) {}

    // The text, then the threshold as an IEEE double; no version word.
    void Serialize(CArchive& ar) override;

    std::string m_strText;
    double m_dThreshold = 0.0;
};
