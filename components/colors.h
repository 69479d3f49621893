#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/doc_exposer.h"
#include "core/object_clone.h"

class CArchive;

// One value-to-colour threshold: the entry applies to values up to and including its
// threshold. Colours are 0x00BBGGRR.
class CColors : public CDocumentObject {
    KV_DECLARE_SERIAL(CColors)

public:
    CColors() = default;
    CColors(uint32_t color, double threshold) : m_nColor(color), m_dThreshold(threshold) {}

    // The colour, then the threshold; no version word.
    void Serialize(CArchive& ar) override;

    uint32_t m_nColor = 0;
    double m_dThreshold = 0;
};

// A colour table: the expression whose value picks the colour (evaluated by the owner)
// and the thresholds in list order. A new table holds one black entry at threshold 0.
class CMultiColors : public CObject {
    KV_DECLARE_SERIAL(CMultiColors)

public:
    CMultiColors();
    ~CMultiColors() override;
    CMultiColors(const CMultiColors&) = delete;
    CMultiColors& operator=(const CMultiColors&) = delete;

    // Where the thresholds stand depends on the document format version being read or
    // written: before the version word and the expression (the framework's object-array
    // form) below 13, after them (the dynamic-object array form) from 13 on. Loading
    // empties the list first.
    void Serialize(CArchive& ar) override;

    // Empties the table and puts in one entry of that colour at threshold 0.
    void SetSingleColor(uint32_t color);
    // With more than one entry: 0, the colour left as it was. Otherwise 1 with the only
    // entry's colour (0 for an empty table).
    int GetSingleColor(uint32_t* color) const;
    // The colour of the value by the threshold rule, interpolated between neighbouring
    // entries; the default for a value that is not a number by the value convention
    // (above 1e100), an empty table or an entry of another class. Takes no lock: the
    // owner guards the table.
    uint32_t GetColorForValue(double value, uint32_t defaultColor) const;

    std::string m_strExpression;
    CTypedObArray<CColors> m_colors; // owned, in list order
};
