#pragma once
#include <string>
#include <vector>

#include "core/broadcastable.h"
#include "core/section_lock.h"

class CConnection;

// A connection's PID loops. The loops themselves are not part of the program yet: the
// list is always empty, but it already keeps its place in the document and between
// instances in its own archive form, so documents saved now load unchanged later.
class CPIDList : public CBroadcastable {
    KV_DECLARE_SERIAL(CPIDList)

public:
    CPIDList();
    ~CPIDList() override;

    // Version 1 and the count of loops (each then its name and its own record). Loading a
    // list that holds loops throws: they cannot be read yet.
    void Serialize(CArchive& ar) override;
    // A list sent to this instance as a command: it becomes the Local connection's.
    void Execute() override;
    // A list received from the instance the connection stands for.
    void ApplyReceived(CConnection* connection) override;

    // Appends every loop's name (nothing for the virtual-channel connection); 0 when the
    // list belongs to no connection.
    int GetNameList(std::vector<std::string>& names);
    // Starts the loops marked for automatic start.
    void StartAllAuto();
    // Ends every loop's thread.
    void StopAllThreads();
    // Begin, end and toggle a loop by name; 1 when the loop was found (never yet: the
    // list holds no loops).
    int StartPID(const std::string& name, CConnection* connection);
    int StopPID(const std::string& name, CConnection* connection);
    int TogglePID(const std::string& name, CConnection* connection);
    // A loop's autotune by name: start with the relay height, stop, or take the gains it
    // found; 1 when the loop was found (never yet).
    int StartAutotune(const std::string& name, double relayHeight, CConnection* connection);
    int StopAutotune(const std::string& name, CConnection* connection);
    int AcceptAutotune(const std::string& name, CConnection* connection);
    // Every loop sends its status to the linked instances (none yet).
    void SendAllStatus();

private:
    CSectionLock m_lock;
};
