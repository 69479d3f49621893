#pragma once
#include <string>

#include "logging/logging_list.h"

class CConnection;

// A connection's export sets (CExport), the twin of its logging-set list with these
// differences: its script and object name is "Export"; it stores version 2 (the sets as
// an object array, then a reserved word) and reads versions 1 and 2 by replacing its
// sets; sets start and stop by name only on the Local connection, and no command goes to
// a linked instance; nothing starts by itself and there is no toggle by name.
class CExportList : public CLoggingList {
    KV_DECLARE_SERIAL(CExportList)

public:
    CExportList();
    ~CExportList() override;

    // A failed read empties the list and passes the error on; a failed store keeps the
    // sets and passes it on.
    void Serialize(CArchive& ar) override;
    // A list sent to this instance as a command: it becomes the Local connection's.
    void Execute() override;
    // A list received from the instance the connection stands for.
    void ApplyReceived(CConnection* connection) override;

    void StartSet(const std::string& name, CConnection* connection) override;
    void StopSet(const std::string& name, CConnection* connection) override;
    void ToggleSet(const std::string&, CConnection*) override {}
    void AutoStartSets() override {}

protected:
    std::unique_ptr<CLogging> MakeSet() override;
};
