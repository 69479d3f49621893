/*
 * Gives scripts access to ODBC databases. Connections and record sets live in two lists, and a
 * script holds only their numbers. The static Script functions get the object back as owner and,
 * except for ScriptCancelQuery, run their body inside Guarded. A body looks its record up under
 * the list's lock, drops that lock, takes the record's own lock and checks that the record is
 * still listed. A record set remembers its connection's number, so Close can free its statement
 * before disconnecting. QueryToClass makes no record set: it reads a whole result into the members
 * of a user object.
 */
#include "scripting/db_object.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "scripting/class_table.h"
#include "scripting/user_object.h"

namespace {

// "O1000 Invalid ODBC database handle provided"
constexpr int kIdsBadConnection = 8222;
// "O1001 Invalid ODBC record handle provided"
constexpr int kIdsBadRecordSet = 8223;
// "O1002 Unable to open ODBC database"
constexpr int kIdsOpenFailed = 8224;
// "O1003 Unknown error accessing ODBC database"
constexpr int kIdsUnknownError = 8225;
// "O1004 Unable to run query"
constexpr int kIdsQueryFailed = 8226;

// Trace lines carry this fixed number in place of a time: an informational output line.
constexpr double kTraceValue = 32768.0;
// QueryToClass reads no more records than this.
constexpr double kMaxRecords = 1000000;

// The pointer is the "this" that the constructor passed to AddFunction, so casting it straight
// back to CDBObject is exact.
CDBObject& Object(void* owner) { return *static_cast<CDBObject*>(owner); }

// Argument i of the call; false when absent (no text) or when it failed to evaluate (the
// evaluator's text).
bool Argument(CChannelSpecifier& spec, int i, CValue& value, std::string& error) {
    return spec.EvaluateIndex(i, 0, value, nullptr, nullptr, &error);
}

// A handle argument truncated toward zero; 0 (no record has it) when it is no handle.
uint32_t HandleNumber(double number) {
    // The range is tested on the double, because converting one that does not fit uint32_t is
    // undefined. 3.9 gives handle 3; 0.5, -2 and NaN give 0, which NextHandle returns only when
    // its numbers are used up.
    if (!std::isfinite(number)) return 0;
    const double whole = std::trunc(number);
    if (whole < 1 || whole > std::numeric_limits<uint32_t>::max()) return 0;
    return static_cast<uint32_t>(whole);
}

// Works byte by byte and keeps the length, so a position found in the lowered copy is valid in the
// original too; QueryToClass cuts its SQL that way. The unsigned char parameter is needed because
// std::tolower is undefined for negative values.
std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// One field of an Open connection string: as given, unless it holds ";", "{" or "}" or
// begins or ends with a blank; then quoted as every connection-string value is.
std::string OpenField(const std::string& value) {
    const bool plain = value.find_first_of(";{}") == std::string::npos &&
                       (value.empty() || (value.front() != ' ' && value.back() != ' '));
    return plain ? value : QuoteOdbcValue(value);
}

// The SQLSTATE of a failed statement, then the driver's message for it when there is one,
// on one line.
std::string FailureText(const COdbcConnection& connection) {
    std::string text = connection.GetState();
    const std::string& message = connection.GetMessage();
    if (!message.empty()) {
        if (!text.empty()) text += ' ';
        for (char c : message) text += c == '\n' || c == '\r' ? ' ' : c;
    }
    return text;
}

// Runs a member body, turning any exception into the unknown-error text.
template <class Body> int Guarded(std::string& error, Body&& body) {
    // No exception leaves through the function pointer that the script engine calls. By the time
    // the handler runs, unwinding has released the locks the body held, so a failed allocation
    // does not leave a connection locked.
    try {
        return body();
    } catch (...) {
        return SetErrorTextFromResource(kIdsUnknownError, error);
    }
}

// One column of QueryToClass: its name and the values read so far.
struct SColumn {
    std::string name;
    // Chooses which of the two vectors is in use; the other stays empty. It must be set before the
    // first Store.
    bool text = false;
    std::vector<std::string> texts;
    std::vector<double> numbers;

    // The vectors were sized from a separate COUNT query, which may have failed, been skipped, or
    // seen fewer rows than the real one. A row past the end therefore enlarges the vector instead
    // of writing outside it.
    void Store(size_t row, const std::string& value, double number) {
        if (text) {
            if (row >= texts.size()) texts.resize(row + 1);
            texts[row] = value;
        } else {
            if (row >= numbers.size()) numbers.resize(row + 1);
            numbers[row] = number;
        }
    }
    // The column as a script value of `rows` rows.
    void ToValue(size_t rows, CValue& value) {
        // Brings the column to the number of rows really read: with 10 counted and 7 read, the
        // three unused entries are cut off, so all columns of a result have equal length.
        if (text) {
            texts.resize(rows);
            value.SetFromStringArray(texts, static_cast<uint32_t>(rows), 1, 1);
        } else {
            numbers.resize(rows);
            value.SetFromDoubleArrays(numbers, static_cast<uint32_t>(rows), 1, 1);
        }
    }
};

// Assigns the value to the member of the user object through its internal command
// ("declarelocal" or "stringdeclarelocal"), which declares the member first.
void AssignThroughCommand(uint64_t id, const std::string& name, bool text, CValue& value) {
    // The error text is dropped on purpose of the call's flow: a column that the object does not
    // accept leaves the remaining columns to be assigned.
    CChannelSpecifier command;
    command.SetSimpleName(name);
    command.SplitSegments(text ? "stringdeclarelocal" : "declarelocal");
    std::string ignored;
    CObjectRegistry::AccessOuterVariable(id, command, value, ignored);
}

} // namespace

CDBObject::CDBObject() {
    CkvObject::SetName("DB");
    AddFunction("Open", 60932, &ScriptOpen, this, 1, 0, 0, 1);
    AddFunction("OpenEx", 60933, &ScriptOpenEx, this, 1, 0, 0, 1);
    AddFunction("Close", 60934, &ScriptClose, this, 1, 0, 0, 1);
    AddFunction("Query", 60935, &ScriptQuery, this, 1, 0, 0, 1);
    AddFunction("QueryToClass", 61060, &ScriptQueryToClass, this, 1, 0, 0, 1);
    AddFunction("GetFieldCount", 60936, &ScriptGetFieldCount, this, 1, 0, 0, 1);
    AddFunction("CloseQuery", 60937, &ScriptCloseQuery, this, 1, 0, 0, 1);
    AddFunction("Field", 60938, &ScriptField, this, 1, 0, 0, 1);
    AddFunction("MoveFirst", 60939, &ScriptMoveFirst, this, 1, 0, 0, 1);
    AddFunction("MoveNext", 60940, &ScriptMoveNext, this, 1, 0, 0, 1);
    AddFunction("MovePrevious", 60941, &ScriptMovePrevious, this, 1, 0, 0, 1);
    AddFunction("MoveLast", 60942, &ScriptMoveLast, this, 1, 0, 0, 1);
    AddFunction("IsEOF", 60943, &ScriptIsEOF, this, 1, 0, 0, 1);
    AddFunction("IsBOF", 60944, &ScriptIsBOF, this, 1, 0, 0, 1);
    AddFunction("Execute", 61061, &ScriptExecute, this, 1, 0, 0, 1);
    AddFunction("CancelQuery", kNoMemberHelp, &ScriptCancelQuery, this, 1, 0, 0, 1);
    // Both variables are registered by address, so they can be read or changed without passing
    // through a method here. That is why the code below reaches them through atomic_ref instead of
    // plainly.
    AddVariable("PercentComplete", kMemberDouble, &m_dPercentComplete, 1, 0, 1, 1);
    AddVariable("DebugPrint", kMemberInt32, &m_nDebugPrint, 1, 1, 1, 1);
}

CDBObject::~CDBObject() {
    // Statements before the connections they were made on.
    m_queries.clear();
    m_connections.clear();
}

double CDBObject::GetPercentComplete() const {
    // Relaxed order is enough: the figure only informs, and no other data is read on the strength
    // of it. The atomic access keeps a reader on another thread from seeing half of a double.
    return std::atomic_ref<const double>(m_dPercentComplete).load(std::memory_order_relaxed);
}

void CDBObject::SetPercentComplete(double percent) {
    std::atomic_ref<double>(m_dPercentComplete).store(percent, std::memory_order_relaxed);
}

// Used for the trace line only. It writes UID and PWD even when they are empty, as in
// "DSN=Shop;ODBC;UID=;PWD=;", while the string given to the driver comes from
// MakeDriverOpenString.
std::string CDBObject::MakeOpenString(const std::string& dataSource, const std::string& user,
                                      const std::string& password) {
    return "DSN=" + OpenField(dataSource) + ";ODBC;UID=" + OpenField(user) + ";PWD=" + OpenField(password) + ";";
}

// An empty user or password is left out altogether: with neither given, "Shop" becomes
// "DSN=Shop;ODBC;", and the driver receives no blank login.
std::string CDBObject::MakeDriverOpenString(const std::string& dataSource, const std::string& user,
                                            const std::string& password) {
    std::string text = "DSN=" + OpenField(dataSource) + ";ODBC;";
    if (!user.empty()) text += "UID=" + OpenField(user) + ";";
    if (!password.empty()) text += "PWD=" + OpenField(password) + ";";
    return text;
}

// Walks the string field by field and copies it, replacing only the value of a password key:
// "UID=ann;PWD=x;" becomes "UID=ann;PWD=***;". The result is for display; callers connect with the
// unaltered string.
std::string CDBObject::HidePasswords(const std::string& connectionString) {
    std::string shown;
    size_t at = 0;
    const size_t length = connectionString.size();
    while (at < length) {
        const size_t equals = connectionString.find('=', at);
        const size_t semicolon = connectionString.find(';', at);
        if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals)) {
            // A field without a value ("ODBC;"): as it is.
            const size_t end = semicolon == std::string::npos ? length : semicolon + 1;
            shown.append(connectionString, at, end - at);
            at = end;
            continue;
        }
        std::string key = connectionString.substr(at, equals - at);
        // Blanks around the key and its case are ignored for the comparison only. " Pwd =x" is
        // recognised, yet shown with its key as written: " Pwd =***".
        const std::string bare = LowerCase(key.substr(key.find_first_not_of(' ') == std::string::npos
                                                          ? key.size()
                                                          : key.find_first_not_of(' ')));
        const std::string trimmed = bare.substr(0, bare.find_last_not_of(' ') + 1);
        // The value runs to the next ";", or over a braced part with its doubled "}".
        size_t end = equals + 1;
        // A braced value may contain ";" as data. In "PWD={a;b}}c};" the scan passes the first ";"
        // and the doubled "}" and stops after the last "}". Ending at the first ";" would take
        // "b}}c}" for a new field and print it. A brace that is not closed runs to the end of the
        // string.
        if (end < length && connectionString[end] == '{') {
            ++end;
            while (end < length) {
                if (connectionString[end] == '}') {
                    if (end + 1 < length && connectionString[end + 1] == '}') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        }
        // When no ";" follows, find returns npos, the largest size_t, and min turns it into the
        // string's length. The step to end + 1 may then pass the length by one, which the loop's
        // "<" test accepts as the end.
        end = std::min(connectionString.find(';', end), length);
        const std::string value = connectionString.substr(equals + 1, end - equals - 1);
        shown += key + "=";
        shown += (trimmed == "pwd" || trimmed == "password") && !value.empty() ? "***" : value;
        if (end < length) shown += ';';
        at = end + 1;
    }
    return shown;
}

void CDBObject::Trace(const std::string& text) const {
    if (std::atomic_ref<const int32_t>(m_nDebugPrint).load(std::memory_order_relaxed) != 0)
        PostAlertText(text, kTraceValue, 0);
}

// Connections and record sets draw from this one counter, so a number given to one kind is not
// given to the other. After 4294967295 the sum wraps to 0 and the counter stays there. A plain
// fetch_add would move on from 0 and hand out old numbers again, hence the compare-and-exchange
// loop.
uint32_t CDBObject::NextHandle() {
    uint32_t next = m_nNextHandle.load();
    do {
        if (next == 0) return 0; // every number was given out once
    } while (!m_nNextHandle.compare_exchange_weak(next, next + 1));
    return next;
}

namespace {

// The record of the handle in argument 0, searched under the list's lock; null when none.
template <class Record>
std::shared_ptr<Record> FindRecord(CChannelSpecifier& spec, std::mutex& listLock,
                                   const std::vector<std::shared_ptr<Record>>& list, std::string& error) {
    // The argument is evaluated before the list is locked, so no expression runs under that lock.
    // The returned shared_ptr is copied while the lock is held; it keeps the record alive even if
    // another thread erases it from the list straight afterwards.
    CValue argument;
    Argument(spec, 0, argument, error);
    const uint32_t handle = HandleNumber(argument.GetNumber());
    std::lock_guard guard(listLock);
    for (const auto& record : list)
        if (record->handle == handle) return record;
    return nullptr;
}

} // namespace

// On success the caller owns the record's lock through "held" and keeps it for the whole
// operation, so calls on one connection run one after another while other connections stay usable.
// On failure "held" owns nothing and the error text is set.
std::shared_ptr<CDBObject::SConnection> CDBObject::LockConnection(CChannelSpecifier& spec,
                                                                  std::unique_lock<std::mutex>& held,
                                                                  std::string& error) {
    if (auto found = FindRecord(spec, m_connectionListLock, m_connections, error)) {
        held = std::unique_lock(found->lock);
        // Close may have removed it while this thread waited for its lock.
        if (found->listed) return found;
        // Unlocked while "found" still refers to the record. That may be its last reference, and
        // leaving the unlock to the caller's "held" would touch a mutex already destroyed.
        held.unlock();
    }
    SetErrorTextFromResource(kIdsBadConnection, error);
    return nullptr;
}

std::shared_ptr<CDBObject::SQuery> CDBObject::LockQuery(CChannelSpecifier& spec, std::unique_lock<std::mutex>& held,
                                                        std::string& error) {
    if (auto found = FindRecord(spec, m_queryListLock, m_queries, error)) {
        held = std::unique_lock(found->lock);
        // Closed meanwhile, or its statement went with its connection.
        if (found->listed && found->query.HasStatement()) return found;
        // As in LockConnection, the unlock has to come before "found" lets go of the record.
        held.unlock();
    }
    SetErrorTextFromResource(kIdsBadRecordSet, error);
    return nullptr;
}

// --- Connections ----------------------------------------------------------------------

int CDBObject::Open(const std::string& connectionString, const std::string& trace, CValue& value,
                    std::string& error) {
    // The record enters the list only once connected, so until then no other thread can reach it
    // and its own lock is not needed. A failed connect frees it with this shared_ptr; its number
    // stays used.
    auto connection = std::make_shared<SConnection>(NextHandle());
    if (connection->handle == 0) return SetErrorTextFromResource(kIdsOpenFailed, error);
    connection->connection.AllocateHandles();
    Trace(trace);
    if (!connection->connection.Connect(connectionString)) return SetErrorTextFromResource(kIdsOpenFailed, error);
    {
        std::lock_guard list(m_connectionListLock);
        m_connections.push_back(connection);
    }
    value.SetNumber(connection->handle);
    return 1;
}

int CDBObject::ScriptOpen(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    return Guarded(error, [&] {
        CValue argument;
        if (!Argument(spec, 0, argument, error)) return 0;
        const std::string dataSource = argument.GetString();
        std::string user;
        std::string password;
        if (Argument(spec, 1, argument, error)) user = argument.GetString();
        if (Argument(spec, 2, argument, error)) password = argument.GetString();
        // A user or password that failed to evaluate may have left its text in "error". Both are
        // optional and simply stay empty, so that text must not survive into a successful call.
        error.clear();
        return Object(owner).Open(MakeDriverOpenString(dataSource, user, password),
                                  "DB.Open:" + HidePasswords(MakeOpenString(dataSource, user, password)), value,
                                  error);
    });
}

int CDBObject::ScriptOpenEx(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    return Guarded(error, [&] {
        CValue argument;
        if (!Argument(spec, 0, argument, error)) return 0;
        const std::string text = argument.GetString();
        return Object(owner).Open(text, "DB.OpenEx:" + HidePasswords(text), value, error);
    });
}

int CDBObject::Close(CChannelSpecifier& spec, std::string& error) {
    // Declared before the lock, so the lock is released before this, possibly the last,
    // reference frees the record that holds its mutex.
    std::shared_ptr<SConnection> connection;
    std::unique_lock<std::mutex> held;
    connection = LockConnection(spec, held, error);
    if (!connection) return 0;
    Trace("DB.Close");
    // The statements of its record sets go first: the driver frees them with the
    // connection. The record sets stay listed until CloseQuery and answer nothing else.
    std::vector<std::shared_ptr<SQuery>> queries;
    {
        // The record sets are copied out first, because one of them may be locked by a slow fetch.
        // Waiting for it with the list locked would hold up every lookup of a record set.
        std::lock_guard list(m_queryListLock);
        for (const auto& query : m_queries)
            if (query->connection == connection->handle) queries.push_back(query);
    }
    // No record set can join this connection during the loop: Query needs the connection's lock,
    // which is held here until the end.
    for (const auto& query : queries) {
        std::lock_guard guard(query->lock);
        query->query.FreeStatement();
    }
    connection->connection.Disconnect();
    {
        // Taking a list's lock while holding a record's lock cannot deadlock here, since no method
        // waits for a record's lock with a list locked. Keep that order in new code.
        std::lock_guard list(m_connectionListLock);
        std::erase(m_connections, connection);
    }
    // Still under the record's lock. A thread that found the connection earlier and is waiting in
    // LockConnection wakes, reads this flag and reports a bad handle instead of using a closed
    // connection.
    connection->listed = false;
    return 1;
}

int CDBObject::ScriptClose(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
    return Guarded(error, [&] { return Object(owner).Close(spec, error); });
}

int CDBObject::Execute(CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::unique_lock<std::mutex> held;
    std::shared_ptr<SConnection> connection = LockConnection(spec, held, error);
    if (!connection) return 0;
    CValue argument;
    if (!Argument(spec, 1, argument, error)) return 0;
    const std::string sql = argument.GetString();
    Trace("DB.Execute:" + sql);
    // The failure text is read before the connection is unlocked, as the state and message belong
    // to the connection and another thread's statement could replace them.
    if (!connection->connection.Execute(sql))
        return SetErrorText("Unable to execute: " + FailureText(connection->connection), error);
    value.SetNumber(static_cast<double>(connection->connection.GetRowsAffected()));
    return 1;
}

int CDBObject::ScriptExecute(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    return Guarded(error, [&] { return Object(owner).Execute(spec, value, error); });
}

// --- Record sets --------------------------------------------------------------------------

int CDBObject::Query(CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::unique_lock<std::mutex> held;
    std::shared_ptr<SConnection> connection = LockConnection(spec, held, error);
    if (!connection) return 0;
    CValue argument;
    if (!Argument(spec, 1, argument, error)) return 0;
    const std::string sql = argument.GetString();
    auto query = std::make_shared<SQuery>(NextHandle(), connection->handle, connection->connection.GetHandle());
    if (query->handle == 0) return SetErrorTextFromResource(kIdsQueryFailed, error);
    query->query.AllocateStatement();
    Trace("DB.Query:" + sql);
    if (!query->query.Execute(sql)) return SetErrorTextFromResource(kIdsQueryFailed, error);
    {
        // The connection is still locked while the record set is listed. A Close on another thread
        // therefore comes either earlier, and LockConnection fails above, or later, and finds this
        // record set and frees its statement.
        std::lock_guard list(m_queryListLock);
        m_queries.push_back(query);
    }
    value.SetNumber(query->handle);
    return 1;
}

int CDBObject::ScriptQuery(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    return Guarded(error, [&] { return Object(owner).Query(spec, value, error); });
}

int CDBObject::CloseQuery(CChannelSpecifier& spec, std::string& error) {
    // LockQuery would refuse a record set without a statement, so the record is looked up
    // directly. If two threads close the same one, the second waits for its lock, sees it unlisted
    // and gets the bad-handle error.
    std::shared_ptr<SQuery> found = FindRecord(spec, m_queryListLock, m_queries, error);
    if (found) {
        std::unique_lock held(found->lock);
        // A record set whose connection was closed is still closed here.
        if (found->listed) {
            Trace("DB.CloseQuery");
            found->query.FreeStatement();
            found->listed = false;
            // The record's lock is given up before the list is locked, so no thread waits for the
            // list while it blocks a record set. The cleared flag already turns away anyone who
            // gets the record in between.
            held.unlock();
            std::lock_guard list(m_queryListLock);
            std::erase(m_queries, found);
            return 1;
        }
    }
    return SetErrorTextFromResource(kIdsBadRecordSet, error);
}

int CDBObject::ScriptCloseQuery(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
    return Guarded(error, [&] { return Object(owner).CloseQuery(spec, error); });
}

// Common body of the calls that need only a record set. The outcome of a move goes to the script
// as the call's value, so a move that cannot be made is no script error; only a bad handle is.
int CDBObject::CursorMember(ECursorOp op, CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::unique_lock<std::mutex> held;
    std::shared_ptr<SQuery> found = LockQuery(spec, held, error);
    if (!found) return 0;
    COdbcQuery& query = found->query;
    int result = 0;
    switch (op) {
    case ECursorOp::kMoveFirst:
        Trace("DB.MoveFirst");
        result = query.MoveFirst();
        break;
    case ECursorOp::kMoveNext:
        Trace("DB.MoveNext");
        result = query.MoveNext();
        break;
    case ECursorOp::kMovePrevious:
        Trace("DB.MovePrevious");
        result = query.MovePrevious();
        break;
    case ECursorOp::kMoveLast:
        Trace("DB.MoveLast");
        result = query.MoveLast();
        break;
    case ECursorOp::kIsEOF:
        Trace("DB.IsEOF");
        result = query.IsEOF() ? 1 : 0;
        break;
    case ECursorOp::kIsBOF:
        Trace("DB.IsBOF");
        result = query.IsBOF() ? 1 : 0;
        break;
    case ECursorOp::kFieldCount:
        Trace("DB.GetFieldCount");
        result = query.GetColumnCount();
        break;
    }
    value.SetNumber(result);
    return 1;
}

int CDBObject::ScriptGetFieldCount(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    return Guarded(error, [&] { return Object(owner).CursorMember(ECursorOp::kFieldCount, spec, value, error); });
}

int CDBObject::ScriptMoveFirst(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    return Guarded(error, [&] { return Object(owner).CursorMember(ECursorOp::kMoveFirst, spec, value, error); });
}

int CDBObject::ScriptMoveNext(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    return Guarded(error, [&] { return Object(owner).CursorMember(ECursorOp::kMoveNext, spec, value, error); });
}

int CDBObject::ScriptMovePrevious(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    return Guarded(error,
                   [&] { return Object(owner).CursorMember(ECursorOp::kMovePrevious, spec, value, error); });
}

int CDBObject::ScriptMoveLast(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    return Guarded(error, [&] { return Object(owner).CursorMember(ECursorOp::kMoveLast, spec, value, error); });
}

int CDBObject::ScriptIsEOF(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    return Guarded(error, [&] { return Object(owner).CursorMember(ECursorOp::kIsEOF, spec, value, error); });
}

int CDBObject::ScriptIsBOF(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    return Guarded(error, [&] { return Object(owner).CursorMember(ECursorOp::kIsBOF, spec, value, error); });
}

int CDBObject::Field(CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::unique_lock<std::mutex> held;
    std::shared_ptr<SQuery> found = LockQuery(spec, held, error);
    if (!found) return 0;
    COdbcQuery& query = found->query;
    CValue argument;
    if (!Argument(spec, 1, argument, error)) return 0;
    int index = -1;
    if (argument.IsString()) {
        index = query.FindColumn(argument.GetString());
    } else {
        // Columns count from 0 and fractions are dropped: with three columns, 2.9 reads column 2
        // and 3 is refused. The bounds are checked on the double, before the conversion to int, so
        // a huge number or NaN leaves index at -1.
        const double number = std::trunc(argument.GetNumber());
        if (std::isfinite(number) && number >= 0 && number < query.GetColumnCount()) index = static_cast<int>(number);
    }
    if (index < 0) return SetErrorText("Field not found", error);
    Trace("DB.Field");
    std::string text;
    double number = 0;
    // GetValue returns true when it delivered text and false when it delivered a number; the
    // script value takes the same kind.
    if (query.GetValue(index, text, number))
        value.SetString(text);
    else
        value.SetNumber(number);
    return 1;
}

int CDBObject::ScriptField(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    return Guarded(error, [&] { return Object(owner).Field(spec, value, error); });
}

// --- QueryToClass ---------------------------------------------------------------------------

int CDBObject::QueryToClass(CChannelSpecifier& spec, CValue& value, std::string& error) {
    // Clears a cancel left from an earlier call. This happens before the wait for the connection,
    // so a CancelQuery that arrives during the wait still stops this query at its first row.
    m_nCancel.store(0);
    std::unique_lock<std::mutex> held;
    std::shared_ptr<SConnection> connection = LockConnection(spec, held, error);
    if (!connection) return 0;
    SQLHDBC link = connection->connection.GetHandle();

    CValue argument;
    uint64_t target = 0;
    if (Argument(spec, 2, argument, error)) {
        // The optional third argument names an existing user object to fill; 0 means that a new
        // one is made. The upper bound is 2 to the power 64, the first double that no longer fits
        // uint64_t.
        const double number = std::trunc(argument.GetNumber());
        if (std::isfinite(number) && number > 0 && number < 18446744073709551616.0)
            target = static_cast<uint64_t>(number);
    }
    if (!Argument(spec, 1, argument, error)) return 0;
    const std::string sql = argument.GetString();
    const std::string lower = LowerCase(sql);

    // The count, so that every column is sized once; it also caps the result.
    double count = 0;
    // COUNT(*) on a grouped query yields one number per group, not the number of rows. Without a
    // target such a query is left uncounted: count stays 0 and the columns grow as rows arrive.
    if (lower.find(" group by ") == std::string::npos || target != 0) {
        const size_t from = lower.find(" from ");
        if (from == std::string::npos) return SetErrorTextFromResource(kIdsQueryFailed, error);
        const size_t order = lower.find(" order ", from);
        // Keeps the first seven characters and the part from " from " up to " order ". "SELECT
        // name FROM item WHERE n>1 ORDER BY name" becomes "SELECT COUNT(*) FROM item WHERE n>1".
        // The query must therefore begin with "SELECT " and a single blank.
        const std::string counting = sql.substr(0, 7) + "COUNT(*)" +
                                     sql.substr(from, order == std::string::npos ? std::string::npos : order - from);
        COdbcQuery counter(link);
        counter.AllocateStatement();
        // A counting query that fails is not an error. The count stays 0, which costs only the
        // exact sizing and the percentage.
        if (counter.Execute(counting) && !counter.IsEOF()) {
            const double first = counter.GetNumber(0);
            if (std::isfinite(first)) count = std::trunc(first);
        }
    }
    // Checked before any column is sized and before the real query runs: a count of 1000000
    // passes, 1000001 does not.
    if (count > kMaxRecords) return SetErrorTextFromResource(kIdsQueryFailed, error);
    const size_t counted = count > 0 ? static_cast<size_t>(count) : 0;

    if (target != 0 && !IsUserObjectId(target)) return SetErrorText("", error);

    error.clear();
    COdbcQuery query(link);
    query.AllocateStatement();
    Trace("DB.QueryToClass:" + sql);
    if (!query.Execute(sql)) return SetErrorTextFromResource(kIdsQueryFailed, error);

    const int columnCount = query.GetColumnCount();
    // A negative column count must become 0 before the cast, or it would turn into an enormous
    // size.
    std::vector<SColumn> columns(static_cast<size_t>(std::max(columnCount, 0)));
    for (int i = 0; i < columnCount; ++i) {
        SColumn& column = columns[static_cast<size_t>(i)];
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        query.DescribeColumn(i, column.name, type, size);
        // The SQL type settles the kind of the column once for all rows. Store follows it, so what
        // GetValue returns for a single field is not looked at in the loop below.
        column.text = ClassOfSqlType(type) == EColumnClass::kText;
        if (column.text)
            column.texts.resize(counted);
        else
            column.numbers.resize(counted);
    }

    SetPercentComplete(0);
    size_t rows = 0;
    bool cancelled = false;
    while (!query.IsEOF()) {
        if (m_nCancel.load() != 0) {
            cancelled = true;
            break;
        }
        // With 200 rows counted, the row at index 50 reports 25 percent. Without a count there is
        // nothing to divide by, and the number of rows read so far is reported instead.
        SetPercentComplete(counted ? static_cast<double>(rows) / static_cast<double>(counted) * 100
                                   : static_cast<double>(rows));
        for (int i = 0; i < columnCount; ++i) {
            std::string text;
            // Starts as NaN for every field, so where GetValue supplies no number the column shows
            // NaN, not a value carried over from the field before.
            double number = std::numeric_limits<double>::quiet_NaN();
            query.GetValue(i, text, number);
            columns[static_cast<size_t>(i)].Store(rows, text, number);
        }
        ++rows;
        // A fetch that fails ends the data as its end would.
        if (!query.MoveNext()) break;
    }
    query.FreeStatement();
    // A cancelled query is no error: the call succeeds, the rows read so far are dropped, and
    // neither the value nor a target object is changed.
    if (cancelled) return 1;

    std::vector<std::string> names;
    for (const SColumn& column : columns)
        names.push_back(column.name);
    CValue fieldNames;
    fieldNames.SetFromStringArray(names, static_cast<uint32_t>(names.size()), 1, 1);
    CValue recordCount;
    recordCount.SetNumber(static_cast<double>(rows));

    if (target != 0) {
        for (SColumn& column : columns) {
            CValue data;
            column.ToValue(rows, data);
            AssignThroughCommand(target, column.name, column.text, data);
        }
        AssignThroughCommand(target, "FieldNames", true, fieldNames);
        AssignThroughCommand(target, "RecordCount", false, recordCount);
        value.SetObjectHandle(target);
        return 1;
    }

    // Asked for before the object is created, so the failing path has nothing to free.
    CObjectRegistry* registry = CObjectRegistry::Get();
    if (!registry) return SetErrorTextFromResource(kIdsUnknownError, error);
    auto* object = new CUserObject;
    const uint64_t id = registry->RegisterObject(object);
    registry->AddRef(id); // held while it is filled
    EnterObjectOfNoClass(id);
    for (SColumn& column : columns) {
        CValue data;
        column.ToValue(rows, data);
        object->DeclareAndSetMember(column.name, data);
    }
    object->DeclareAndSetMember("FieldNames", fieldNames);
    object->DeclareAndSetMember("RecordCount", recordCount);
    // The value receives the handle while the reference taken above still holds the object.
    // Released first, that could have been the last reference.
    value.SetObjectHandle(id);
    registry->Release(id);
    return 1;
}

int CDBObject::ScriptQueryToClass(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    return Guarded(error, [&] { return Object(owner).QueryToClass(spec, value, error); });
}

// Takes no lock, because QueryToClass holds its connection's lock for its whole run and waiting
// for it would cancel nothing. It only raises a flag that the row loop reads before each record; a
// statement still executing is not interrupted, and record sets made by Query are unaffected.
int CDBObject::ScriptCancelQuery(CChannelSpecifier&, CValue&, std::string&, void* owner, int) {
    Object(owner).Trace("DB.CancelQuery");
    Object(owner).m_nCancel.store(1);
    return 1;
}
