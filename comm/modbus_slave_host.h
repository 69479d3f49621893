#pragma once
#include "platform/object.h"

// The Modbus slave host object the document owns. It holds no settings of its own; it
// keeps the Modbus slave's block of the document file, which the document archives by
// calling Serialize directly (no class name is stored).
class CmbSlave : public CObject {
    KV_DECLARE_SERIAL(CmbSlave)

public:
    CmbSlave() = default;
    ~CmbSlave() override = default;

    // Writes the version word 2. Reading takes the version word; a version-1 block of an
    // older document goes on with 36 bytes of settings, which are read and discarded, and
    // any other version ends with its word.
    void Serialize(CArchive& ar) override;
};
