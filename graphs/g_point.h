#pragma once
#include <cstdint>

#include "core/doc_exposer.h"

class CArchive;

// One marker of a graph: the marked point in chart units, the trace (chart subset) and
// the axis (index into the graph's axis array) it lies on, and whether it is set.
class CGPoint : public CDocumentObject {
    KV_DECLARE_SERIAL(CGPoint)

public:
    CGPoint() = default;

    // Version 1: axis index, trace index, valid flag, X, Y (32 bytes).
    void Serialize(CArchive& ar) override;

    double m_dX = 0;
    double m_dY = 0; // above 1e100: empty
    int32_t m_nTraceIndex = 0;
    int32_t m_nAxisIndex = 0;
    int32_t m_bValid = 0;
};
