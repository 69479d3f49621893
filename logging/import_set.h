#pragma once
#include "logging/logging.h"

// An import set: a logging set in everything that touches data (settings, script
// members, threads, rows, writers, archive form); it lives in a connection's import-set
// list and shows under "IMPORT:" with images of its own.
class CImport : public CLogging {
    KV_DECLARE_SERIAL(CImport)

public:
    CImport();
    ~CImport() override;

    int32_t GetStateImage() const override { return IsRunning() ? 22 : 23; }
};
