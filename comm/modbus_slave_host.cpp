/*
 * Archives the Modbus slave's block so that loading moves the archive past exactly what the stored
 * version wrote.
 */
#include "comm/modbus_slave_host.h"

#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CmbSlave, CObject, VERSIONABLE_SCHEMA | 2)

void CmbSlave::Serialize(CArchive& ar) {
    constexpr uint32_t kVersion = 2, kOldVersion = 1;
    // The old settings' fields: 4, 4, 2, 2, 2, 2, 2, 4, 2, 2, 4, 2 and 4 bytes.
    constexpr size_t kOldSettingsBytes = 4 + 4 + 2 + 2 + 2 + 2 + 2 + 4 + 2 + 2 + 4 + 2 + 4;
    if (ar.IsStoring()) {
        ar << kVersion;
        return;
    }
    uint32_t version = 0;
    ar >> version;
    if (version == kOldVersion) {
        // The bytes are read only to bring the archive to what follows them.
        uint8_t skipped[kOldSettingsBytes];
        ar.Read(skipped, sizeof skipped);
    }
}
