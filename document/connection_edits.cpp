// The connection's edits of its lists' objects by name: what the workspace commands call
// to add, duplicate, delete and rename sequences, PID loops, logging, import and export
// sets and alarms.
#include "alarms/alarm_list.h"
#include "alarms/pid_list.h"
#include "core/string_ops.h"
#include "document/connection.h"
#include "logging/export_list.h"
#include "logging/import_list.h"
#include "logging/logging_list.h"
#include "sequences/sequence_list.h"

namespace {

// Renames under the connection lock unless another object already has the new name: two
// objects of one name would leave the second out of reach by name. A new name that
// differs from the old one only in case or trailing blanks is the same object's.
template <class Taken, class Rename>
int RenameIfFree(CSectionLock& connectionLock, const std::string& oldName, const std::string& newName, Taken taken,
                 Rename rename) {
    // The lock spans both the check and the rename, so no other holder of it can add the new name
    // between the two. Both callables therefore run with the connection locked.
    CSingleLock lock(&connectionLock, true);
    // The first test keeps an object from blocking its own rename: for "Pump" to "pump " the names
    // count as the same, taken is not asked, and the rename goes ahead. For "Pump" to "Valve", an
    // existing "Valve" ends the call with 0 and nothing changed.
    if (!IsSameName(TrimWhiteSpace(oldName), TrimWhiteSpace(newName)) && taken(newName)) return 0;
    return rename() ? 1 : 0;
}

} // namespace

// --- Sequences ------------------------------------------------------------------------------

int CConnection::AddSequence(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    // The list's own result is passed on unchanged; this method adds the connection lock around
    // it.
    return m_pSequences->AddSequence(name);
}
int CConnection::DuplicateSequence(const std::string& source, const std::string& newName) {
    CSingleLock lock(&m_lock, true);
    // The lock covers the whole copy, so the source cannot be changed by another holder of the
    // lock while it is being duplicated.
    return m_pSequences->DuplicateSequence(source, newName);
}
int CConnection::DeleteSequence(const std::string& name) {
    // m_lock is not taken here, unlike in the add and duplicate calls, so do not assume that the
    // connection is locked while the list removes the sequence.
    return m_pSequences->DeleteSequence(name);
}
int CConnection::RenameSequence(const std::string& oldName, const std::string& newName) {
    // Capturing by reference is enough, because RenameIfFree calls both lambdas before it returns
    // and keeps neither.
    return RenameIfFree(
        m_lock, oldName, newName, [&](const std::string& name) { return m_pSequences->FindSequence(name) != nullptr; },
        [&] { return m_pSequences->RenameSequence(oldName, newName); });
}

// --- PID loops ------------------------------------------------------------------------------

int CConnection::AddPID(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    return m_pPIDs->AddByName(name);
}
int CConnection::DuplicatePID(const std::string& source, const std::string& newName) {
    CSingleLock lock(&m_lock, true);
    return m_pPIDs->DuplicateByName(source, newName);
}
int CConnection::DeletePID(const std::string& name) {
    // As with sequences, the list is entered without m_lock.
    return m_pPIDs->RemoveByName(name);
}
int CConnection::RenamePID(const std::string& oldName, const std::string& newName) {
    return RenameIfFree(
        m_lock, oldName, newName,
        [&](const std::string& name) {
            // FindByName delivers the loop through this variable, but just its return value
            // matters here: nonzero means that the name is taken.
            CPID* loop = nullptr;
            return m_pPIDs->FindByName(name, loop) != 0;
        },
        [&] { return m_pPIDs->RenameByName(oldName, newName); });
}

// --- Logging, import and export sets: one list class, three lists ------------------------

namespace {

// The connection's lock comes in as a parameter, because a free function cannot reach m_lock
// itself.
int RenameSet(CSectionLock& connectionLock, CLoggingList& sets, const std::string& oldName,
              const std::string& newName) {
    return RenameIfFree(
        connectionLock, oldName, newName, [&](const std::string& name) { return sets.FindSet(name) != nullptr; },
        [&] { return sets.RenameSet(oldName, newName); });
}

// The list's answer is reduced to 1 or 0, the form in which the connection's edit methods report
// success.
int AddSet(CSectionLock& connectionLock, CLoggingList& sets, const std::string& name) {
    CSingleLock lock(&connectionLock, true);
    return sets.AddSet(name) ? 1 : 0;
}

int DuplicateSet(CSectionLock& connectionLock, CLoggingList& sets, const std::string& source,
                 const std::string& newName) {
    CSingleLock lock(&connectionLock, true);
    return sets.DuplicateSet(source, newName) ? 1 : 0;
}

} // namespace

int CConnection::AddLogging(const std::string& name) {
    // The list pointer is dereferenced without a test, so the list must exist before any edit of
    // its sets.
    return AddSet(m_lock, *m_pLogging, name);
}
int CConnection::DuplicateLogging(const std::string& source, const std::string& newName) {
    return DuplicateSet(m_lock, *m_pLogging, source, newName);
}
int CConnection::DeleteLogging(const std::string& name) {
    // Removal goes straight to the list without m_lock; AddSet and DuplicateSet do hold it.
    return m_pLogging->RemoveSet(name) ? 1 : 0;
}
int CConnection::RenameLogging(const std::string& oldName, const std::string& newName) {
    return RenameSet(m_lock, *m_pLogging, oldName, newName);
}

int CConnection::AddImport(const std::string& name) {
    return AddSet(m_lock, *m_pImports, name);
}
int CConnection::DuplicateImport(const std::string& source, const std::string& newName) {
    return DuplicateSet(m_lock, *m_pImports, source, newName);
}
int CConnection::DeleteImport(const std::string& name) {
    return m_pImports->RemoveSet(name) ? 1 : 0;
}
int CConnection::RenameImport(const std::string& oldName, const std::string& newName) {
    return RenameSet(m_lock, *m_pImports, oldName, newName);
}

int CConnection::AddExport(const std::string& name) {
    return AddSet(m_lock, *m_pExports, name);
}
int CConnection::DuplicateExport(const std::string& source, const std::string& newName) {
    return DuplicateSet(m_lock, *m_pExports, source, newName);
}
int CConnection::DeleteExport(const std::string& name) {
    return m_pExports->RemoveSet(name) ? 1 : 0;
}
int CConnection::RenameExport(const std::string& oldName, const std::string& newName) {
    return RenameSet(m_lock, *m_pExports, oldName, newName);
}

// --- Alarms ---------------------------------------------------------------------------------

int CConnection::DeleteAlarm(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    // Alarm removal runs under m_lock, in contrast to the delete methods for sequences, PID loops
    // and sets above.
    return m_pAlarms->RemoveAlarm(name);
}
int CConnection::RenameAlarm(const std::string& oldName, const std::string& newName) {
    return RenameIfFree(
        m_lock, oldName, newName, [&](const std::string& name) { return m_pAlarms->FindAlarm(name) != nullptr; },
        [&] { return m_pAlarms->RenameAlarm(oldName, newName); });
}
