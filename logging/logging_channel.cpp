#include "logging/logging_channel.h"

#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CLoggingChannel, CObject, VERSIONABLE_SCHEMA | 1)

CLoggingChannel::~CLoggingChannel() = default;

void CLoggingChannel::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t{2} << Name << Figures << Expression;
        return;
    }
    uint32_t version = 0;
    ar >> version >> Name >> Figures;
    if (version > 1) ar >> Expression;
}
