#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/broadcastable.h"
#include "core/section_lock.h"

class CConnection;
class CSequenceFunction;
class CVariableList;
class CValue;

// A connection's sequences. The sequences themselves are not part of the program yet:
// the list is always empty, but it already keeps its place in the document and between
// instances in its own archive form, so documents saved now load unchanged later.
class CSequenceList : public CBroadcastable {
    KV_DECLARE_SERIAL(CSequenceList)

public:
    CSequenceList();
    // With global names, empties the program's map of sequence names.
    ~CSequenceList() override;

    // Version 1 and the count of sequences (each then its name and its own record).
    // Loading a list that holds sequences throws: they cannot be read yet.
    void Serialize(CArchive& ar) override;
    // A list sent to this instance as a command: it becomes the Local connection's.
    void Execute() override;
    // A list received from the instance the connection stands for.
    void ApplyReceived(CConnection* connection) override;

    // The Local connection's list enters its sequences' names in the global name map.
    int32_t GetGlobalNames() const { return m_bGlobalNames; }
    void SetGlobalNames(int32_t on) { m_bGlobalNames = on; }

    // Appends every sequence's name (nothing for the virtual-channel connection).
    void GetNameList(std::vector<std::string>& names);
    // Starts the sequences marked for automatic start.
    void AutoStart();
    // Stops every sequence (without the list lock).
    void StopAll();
    // Prepares a call of the named sequence or function; 0 when there is none.
    int PrepareEventFrame(const std::string& name, CVariableList* variables, CSequenceFunction*& frame,
                          CValue* result);

    // Begin, end and toggle a sequence by name; the connection decides whether it runs
    // here (Local) or is sent to the instance it stands for. 1 when the sequence was found.
    int StartSequence(const std::string& name, CConnection* connection);
    int StopSequence(const std::string& name, CConnection* connection);
    int ToggleSequence(const std::string& name, CConnection* connection);
    // The named sequence sends its status record.
    int SendSequenceStatus(const std::string& name);

    CSectionLock& GetLock() { return m_lock; }

private:
    CSectionLock m_lock;
    int32_t m_bGlobalNames = 0;
};
