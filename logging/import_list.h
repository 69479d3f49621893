#pragma once
#include "logging/logging_list.h"

// A connection's import sets: a logging-set list in everything but where it lives and how
// it travels. Its sets are still plain logging sets; import sets of their own come later.
class CImportList : public CLoggingList {
    KV_DECLARE_SERIAL(CImportList)

public:
    CImportList();
    ~CImportList() override;

    // A list sent to this instance as a command: it becomes the Local connection's.
    void Execute() override;
    // A list received from the instance the connection stands for.
    void ApplyReceived(CConnection* connection) override;
};
