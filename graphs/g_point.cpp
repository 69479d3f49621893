/*
 * Passes one marker's fields to the archive in a fixed order, which must stay as it is for stored
 * documents.
 */
#include "graphs/g_point.h"

#include "pages/archive_forms.h"

KV_IMPLEMENT_SERIAL(CGPoint, CExposer, VERSIONABLE_SCHEMA | 1)

void CGPoint::Serialize(CArchive& ar) {
    uint32_t version = 1; // read and ignored
    ExchangeField(ar, version);
    ExchangeField(ar, m_nAxisIndex);
    ExchangeField(ar, m_nTraceIndex);
    ExchangeField(ar, m_bValid);
    ExchangeField(ar, m_dX);
    ExchangeField(ar, m_dY);
}
