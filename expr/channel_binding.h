#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "expr/subset_range.h"

class CChannel;
class CChannelLock;
class CConnection;
class CNewestRow;
class CChannelList;
class CChannelSpecifier;
class CConnectionList;
class CControlDoc;
class CSequenceList;
class CSingleLock;
class CValue;
class CValueReader;

// A compiled reference bound to the document channel it names, such as "Temp[0]" or
// "Local.Temp[0]" in the document scope: a channel name, alone or after a connection's
// name, and one constant row index. The binding stands for what the document's name
// lookup found when it was made (a bare name is no global variable, no root name and no
// connection, and the default connection's channel list holds a channel of that name; a
// dotted one starts with a connection's name, which is no global variable or root name,
// followed by a name that is no list, sequence or sequence's function of that connection
// and that its channel list holds), and holds while the document is the same and the generations it records
// stay the same: any add, removal or rename of a connection or channel, a new default
// connection, a global variable added or removed, a sequence or a sequence's function
// added, removed or renamed in the connection, or a function declared "extern" ends it. The pointers are only followed after those checks, under the locks that keep
// the objects alive.
//
// The newest row ("[0]") is also read without any lock: from the row the channel publishes
// (held by shared ownership, so it outlives the channel), while no name index anywhere has
// changed since the binding was last shown to hold and the global variables' names are
// the same. A binding that the locked road shows to hold again is marked so once more.
// The whole history is read, while the same holds, under the channel's own lock alone,
// kept by shared ownership as well: the channel may go meanwhile, which the lock tells.
struct SChannelBinding {
    CControlDoc* doc = nullptr;
    uint64_t connectionsGeneration = 0;
    uint64_t globalsGeneration = 0;
    // The connection whose channel list holds the channel; the name's segment after the
    // channel's (1 for a bare name, 2 after a connection's name).
    CConnection* connection = nullptr;
    int32_t memberSegment = 1;
    CChannelList* list = nullptr;
    uint64_t listGeneration = 0;
    CChannel* channel = nullptr;
    // A virtual channel that may calculate its rows: read through its own lookup
    // (CChannelReads::ReadCalculated), never from its history directly.
    bool calculated = false;
    // The connection's sequences, whose names come before the channel's.
    CSequenceList* sequences = nullptr;
    uint64_t sequencesGeneration = 0;
    uint32_t row = 0;
    // Bound for reads of the whole history (a statistic of the bare name), not of a row.
    bool wholeHistory = false;
    // A whole-history binding's constant subset bounds ("Temp[0,99]"), read when it was
    // made; hasSubset when the name has any.
    bool hasSubset = false;
    CFixedSubsetRange subset;
    // A whole-history binding whose name reached no plain channel when last looked up
    // (doc, namesSettledAt and globalsGeneration then say when, with this flag).
    bool unbound = false;
    bool externsWhenUnbound = false;
    std::shared_ptr<const CNewestRow> newest; // row 0 only
    std::shared_ptr<CChannelLock> kept;       // whole history only: the channel's lock
    // The program-wide count of name changes (CNameIndex::ChangeCount) at which the binding
    // was last shown to hold; only the thread evaluating the list writes it.
    mutable uint64_t namesSettledAt = 0;
};

// Binds a reference of that form, evaluated in the plain document scope, to its channel;
// false for any other reference or when the name resolves to anything else. With
// `calculated`, a virtual channel is bound as well (read only through ReadCalculated);
// else only a plain channel.
bool BindChannelRow(const CChannelSpecifier& reference, SChannelBinding& binding, bool calculated = false);
// The parts of a reference of the form BindChannelRow binds: the connection's name (null
// for a bare name), the channel's name and the row; false for a reference of any other
// form. The names point into the reference.
bool ChannelRowParts(const CChannelSpecifier& reference, const std::string*& connectionName, const std::string*& name,
                     uint32_t& row);
// Binds a bare channel name ("Temp": one segment, no call), with no subset or with constant
// subset bounds only ("Temp[0,99]"), in the plain document scope, for reads of the
// channel's history; false as BindChannelRow. A binding left unbound is not looked up
// again until some name of the document changed.
bool BindChannelHistory(const CChannelSpecifier& reference, SChannelBinding& binding);

// The reads of one evaluation through bindings: unless they can do without (see above), the
// document lock is taken on the first read and held until the end, a channel list's lock
// while its channels are read; the
// generations are read once, as each lock is taken. A read answers what the channel's
// own lookup gives for the row when it is one plain number; false when the binding no
// longer holds or the row is anything else (the caller then resolves the name again the
// long way).
class CChannelReads {
public:
    CChannelReads() = default;
    // Ends the reads when End has not.
    ~CChannelReads() {
        if (m_settledDoc || m_list || m_connection || m_connections) End();
    }
    CChannelReads(const CChannelReads&) = delete;
    CChannelReads& operator=(const CChannelReads&) = delete;

    bool Read(const SChannelBinding& binding, double& number, double& time, bool& hasTime);
    // The row of a binding to a virtual channel, as the name's own lookup answers it: the
    // channel's lookup from the reference's member segment on, under the locks that lookup
    // holds (the document's, the connection's, its channel list's), with `scratch` holding
    // the answer. Only as the first read of these reads (false otherwise, and when the
    // binding no longer holds or the answer is no one plain number).
    bool ReadCalculated(const SChannelBinding& binding, CChannelSpecifier& reference, CValue& scratch,
                        double& number, double& time, bool& hasTime);
    // A whole-history binding's channel history shown to the reader in place
    // (CChannel::ReadHistoryInPlace, with the name's specifier; the rows of a subset are
    // copied into `subset`, a value the caller keeps): what reading the name answers; -1
    // when the read needs the long road, -2 when the binding no longer holds.
    int ReadHistory(const SChannelBinding& binding, CChannelSpecifier& spec, CValueReader& reader,
                    CValue* subset = nullptr);
    // The same read without the name's specifier (CChannel::ReadHistoryRows), for a binding
    // made from it.
    int ReadHistory(const SChannelBinding& binding, CValueReader& reader, CValue& subset);
    // Releases the locks; when a read took the document lock, runs the commands queued
    // for this thread, as after any name the document resolved.
    void End();

private:
    // Takes the document lock when the document is the published one, and reads its
    // generations.
    bool Begin(CControlDoc* doc);
    // Whether the binding holds as the reads without the document's and list's locks see
    // it: no name changed since it was last shown to hold (never once those locks are held).
    bool Settled(const SChannelBinding& binding);
    // The read without a lock: false when it cannot answer (the locked road then decides).
    bool ReadNewest(const SChannelBinding& binding, double& number, double& time, bool& hasTime);
    bool ReadLocked(const SChannelBinding& binding, double& number, double& time, bool& hasTime);
    // Whether the binding still holds: takes the document lock on the first call and the
    // binding's list lock, and checks the generations.
    bool Holds(const SChannelBinding& binding);

    CControlDoc* m_doc = nullptr;
    CConnectionList* m_connections = nullptr; // its lock is held
    uint64_t m_connectionsGeneration = 0;     // read when it was taken
    uint64_t m_globalsGeneration = 0;
    CConnection* m_connection = nullptr; // its lock is held (a calculated read)
    CChannelList* m_list = nullptr;      // its lock is held
    uint64_t m_listGeneration = 0;       // read when it was taken
    // Reads without a lock: the document was checked once, with its global variables'
    // name generation and the program-wide count of name changes.
    CControlDoc* m_settledDoc = nullptr;
    uint64_t m_settledGlobalsGeneration = 0;
    uint64_t m_settledNames = 0;
};
