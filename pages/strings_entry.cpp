/*
 * Reads and writes an entry's text and threshold, in the same order both ways.
 */
#include "pages/strings_entry.h"

#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CStrings, CExposer, VERSIONABLE_SCHEMA | 1)

void CStrings::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << m_strText << m_dThreshold;
    else
        ar >> m_strText >> m_dThreshold;
}
