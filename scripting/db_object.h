#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/exposer.h"
#include "platform/record_set.h"

// The script object "DB": opens ODBC data sources, runs statements, walks record sets and
// reads a whole query into a user object. The document holds one for its whole life.
//
// Connections and record sets are reached by handle numbers that a counter gives out
// (never reused while the object lives). Each record has its own lock; the two lists have
// a lock each, held only to search, append or remove. A member finds its record under the
// list's lock, then takes the record's lock and checks that the record is still listed, so
// a record that another thread closed meanwhile is never used. Order: the connection's
// lock before the query list's lock before a record set's lock; the class table's lock
// briefly inside a connection's lock.
//
// The object runs the SQL texts that scripts hand it as they are; the only statement it
// forms itself (the record count of QueryToClass) is cut from that same text and adds no
// value of its own.
class CDBObject : public CExposer {
public:
    CDBObject();
    // Frees every record set, then disconnects every connection.
    ~CDBObject() override;
    CDBObject(const CDBObject&) = delete;
    CDBObject& operator=(const CDBObject&) = delete;

    // Read by other threads while QueryToClass runs.
    double GetPercentComplete() const;

    // The connection string of Open as its trace line shows it, empty fields included:
    // each field in braces when it holds ";", "{", "}" or blanks at its ends (a "}" inside
    // doubled), so no field can add a key.
    static std::string MakeOpenString(const std::string& dataSource, const std::string& user,
                                      const std::string& password);
    // The same string as the driver gets it: an empty user or password is left out, since
    // an empty "UID=" or "PWD=" would override what the data source itself names.
    static std::string MakeDriverOpenString(const std::string& dataSource, const std::string& user,
                                            const std::string& password);
    // The connection string with the value of every PWD or password key shown as "***".
    static std::string HidePasswords(const std::string& connectionString);

private:
    struct SConnection {
        explicit SConnection(uint32_t id) : handle(id) {}
        const uint32_t handle;
        std::mutex lock;
        COdbcConnection connection;
        bool listed = true; // under lock: false once Close removed it
    };
    struct SQuery {
        SQuery(uint32_t id, uint32_t owner, SQLHDBC connection) : handle(id), connection(owner), query(connection) {}
        const uint32_t handle;
        const uint32_t connection; // the handle of its connection
        std::mutex lock;
        COdbcQuery query;
        bool listed = true; // under lock: false once CloseQuery removed it
    };

    static int ScriptOpen(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptOpenEx(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptClose(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptQuery(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptQueryToClass(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptGetFieldCount(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptCloseQuery(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptField(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptMoveFirst(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptMoveNext(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptMovePrevious(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptMoveLast(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptIsEOF(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptIsBOF(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptExecute(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptCancelQuery(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);

    // The members' bodies; exceptions are turned into the unknown-error text around them.
    int Open(const std::string& connectionString, const std::string& trace, CValue& value, std::string& error);
    int Close(CChannelSpecifier& spec, std::string& error);
    int Query(CChannelSpecifier& spec, CValue& value, std::string& error);
    int QueryToClass(CChannelSpecifier& spec, CValue& value, std::string& error);
    int Execute(CChannelSpecifier& spec, CValue& value, std::string& error);
    int CloseQuery(CChannelSpecifier& spec, std::string& error);
    int Field(CChannelSpecifier& spec, CValue& value, std::string& error);
    // The record-set members that answer one number.
    enum class ECursorOp { kMoveFirst, kMoveNext, kMovePrevious, kMoveLast, kIsEOF, kIsBOF, kFieldCount };
    int CursorMember(ECursorOp op, CChannelSpecifier& spec, CValue& value, std::string& error);

    // The connection of the handle in argument 0, locked and still listed; null with the
    // error text when there is none.
    std::shared_ptr<SConnection> LockConnection(CChannelSpecifier& spec, std::unique_lock<std::mutex>& held,
                                                std::string& error);
    // The record set of the handle in argument 0, locked, listed and with its statement;
    // null with the error text when there is none.
    std::shared_ptr<SQuery> LockQuery(CChannelSpecifier& spec, std::unique_lock<std::mutex>& held,
                                      std::string& error);
    // The next handle number; 0 once the numbers are spent.
    uint32_t NextHandle();
    // Posts the trace line when DebugPrint is set.
    void Trace(const std::string& text) const;
    void SetPercentComplete(double percent);

    std::mutex m_connectionListLock;
    std::vector<std::shared_ptr<SConnection>> m_connections;
    std::mutex m_queryListLock;
    std::vector<std::shared_ptr<SQuery>> m_queries;
    std::atomic<uint32_t> m_nNextHandle{1};
    std::atomic<int32_t> m_nCancel{0};

    // Registered as variable members: scripts read PercentComplete and read and set
    // DebugPrint; this object writes and reads them through atomic references.
    double m_dPercentComplete = 0;
    int32_t m_nDebugPrint = 0;
};
