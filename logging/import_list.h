#pragma once
#include "logging/logging_list.h"

// A connection's import sets: a logging-set list in everything but where it lives, how
// it travels and the kind of set it makes (CImport), also when a merge reads a new name.
class CImportList : public CLoggingList {
    KV_DECLARE_SERIAL(CImportList)

public:
    CImportList();
    ~CImportList() override;

    // A list sent to this instance as a command: it becomes the Local connection's.
    void Execute() override;
    // A list received from the instance the connection stands for: its import sets only.
    void ApplyReceived(CConnection* connection) override;

protected:
    std::unique_ptr<CLogging> MakeSet() override;
};
