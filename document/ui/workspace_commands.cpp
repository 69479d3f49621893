#include "document/ui/workspace_commands.h"

#include <QMessageBox>
#include <functional>
#include <memory>

#include "alarms/alarm.h"
#include "alarms/alarm_list.h"
#include "alarms/pid_list.h"
#include "core/string_ops.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "logging/export_list.h"
#include "logging/import_list.h"
#include "logging/logging_list.h"
#include "sequences/sequence_list.h"
#include "shell/frame_services.h"
#include "shell/new_value_dlg.h"

namespace {

// The prompt's help key and the alert key of the invalid-name messages.
constexpr const char* kNamesKey = "KelvaraNames";

using Publisher = bool (*)(CConnection&);
using ListOf = CTreeItem& (*)(CConnection&);

// What differs between the kinds: their texts (each "%s" takes a name), their list, the
// connection's edits of it and the view kind of one object.
struct SKind {
    const char* prompt;
    const char* invalidName; // "%s": the entered name
    const char* question;    // "%s": the object's name
    int (CConnection::*add)(const std::string&);
    int (CConnection::*duplicate)(const std::string&, const std::string&);
    int (CConnection::*remove)(const std::string&);
    int (CConnection::*rename)(const std::string&, const std::string&);
    Publisher publish;
    ListOf list;
    int viewKind;
};

// A new list of the kind takes a copy of the connection's, and the connection sends it
// (taking it over). False, and nothing sent, when the copy fails.
template <class List, int (CConnection::*Copy)(List&)>
bool Publish(CConnection& connection) {
    auto copy = std::make_unique<List>();
    if (!(connection.*Copy)(*copy)) return false;
    connection.SendCommand(std::move(copy), 0);
    return true;
}

template <class List, List& (CConnection::*Get)()>
CTreeItem& KindList(CConnection& connection) {
    return (connection.*Get)();
}

const SKind kSequence = {
    "Enter sequence name:",
    "The sequence name: '%s'  is invalid.  The name must start with a letter, and only contain letters, numbers, "
    "or the underscore '_'.  Spaces are not allowed.",
    "Are you sure you want to DELETE the %s sequence?",
    &CConnection::AddSequence,
    &CConnection::DuplicateSequence,
    &CConnection::DeleteSequence,
    &CConnection::RenameSequence,
    &Publish<CSequenceList, &CConnection::CopySequenceList>,
    &KindList<CSequenceList, &CConnection::GetSequenceList>,
    6,
};

const SKind kPID = {
    "Enter New PID Name:",
    "The PID loop name: '%s' is invalid.  The PID name must start with a letter and only contain letters, numbers, "
    "or the underscore '_'.  Spaces are not allowed.",
    "Are you sure you want to DELETE the %s PID?",
    &CConnection::AddPID,
    &CConnection::DuplicatePID,
    &CConnection::DeletePID,
    &CConnection::RenamePID,
    &Publish<CPIDList, &CConnection::CopyPIDList>,
    &KindList<CPIDList, &CConnection::GetPIDList>,
    10,
};

const SKind kLogging = {
    "Enter New Logging Set Name:",
    "The Logging set name: '%s' is invalid.  The Logging set name must start with a letter and only contain "
    "letters, numbers, or the underscore '_'.  Spaces are not allowed.",
    "Are you sure you want to DELETE the %s Logging Set?",
    &CConnection::AddLogging,
    &CConnection::DuplicateLogging,
    &CConnection::DeleteLogging,
    &CConnection::RenameLogging,
    &Publish<CLoggingList, &CConnection::CopyLoggingList>,
    &KindList<CLoggingList, &CConnection::GetLoggingList>,
    11,
};

const SKind kImport = {
    "Enter New Import Set Name:",
    "The Import set name: '%s' is invalid.  The Import set name must start with a letter and only contain "
    "letters, numbers, or the underscore '_'.  Spaces are not allowed.",
    "Are you sure you want to DELETE the %s Import Set?",
    &CConnection::AddImport,
    &CConnection::DuplicateImport,
    &CConnection::DeleteImport,
    &CConnection::RenameImport,
    &Publish<CImportList, &CConnection::CopyImportList>,
    &KindList<CImportList, &CConnection::GetImportList>,
    12,
};

const SKind kExport = {
    "Enter New Export Set Name:",
    "The Export set name: '%s' is invalid.  The Export set name must start with a letter and only contain "
    "letters, numbers, or the underscore '_'.  Spaces are not allowed.",
    "Are you sure you want to DELETE the %s Export Set?",
    &CConnection::AddExport,
    &CConnection::DuplicateExport,
    &CConnection::DeleteExport,
    &CConnection::RenameExport,
    &Publish<CExportList, &CConnection::CopyExportList>,
    &KindList<CExportList, &CConnection::GetExportList>,
    13,
};

// A new alarm is added by the command itself (see AddAlarm); alarms are not duplicated.
const SKind kAlarm = {
    "Enter New Alarm Name:",
    "The Alarm name: '%s' is invalid.  The Alarm name must start with a letter and only contain letters, "
    "numbers, or the underscore '_'.  Spaces are not allowed.",
    "Are you sure you want to DELETE the %s Alarm?",
    nullptr,
    nullptr,
    &CConnection::DeleteAlarm,
    &CConnection::RenameAlarm,
    &Publish<CAlarmList, &CConnection::CopyAlarmList>,
    &KindList<CAlarmList, &CConnection::GetAlarmList>,
    8,
};

// The pattern with its one "%s" replaced by the name (the name is not a pattern itself).
std::string WithName(const char* pattern, const std::string& name) {
    std::string text = pattern;
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

bool HaveDocument() {
    CControlDoc* document = nullptr;
    return GetDocument(document);
}

// Asks for the name until the user gives a valid one; with `again` false an invalid name
// ends the asking. One prompt serves every asking, so a rejected name is still in it.
// False on Cancel, on an invalid name that is not asked again, and on an empty name.
bool AskName(const SKind& kind, bool again, std::string& name) {
    CNewValueDlg prompt(IFrameServices::DialogParent());
    prompt.SetHelpTopic(kNamesKey);
    prompt.SetPromptText(kind.prompt);
    for (;;) {
        if (prompt.exec() != QDialog::Accepted) return false;
        name = TrimWhiteSpace(prompt.Value().toStdString());
        if (IsValidName(name)) return !name.empty();
        AlertMessageBox(WithName(kind.invalidName, name), kNamesKey, 1);
        if (!again) return false;
    }
}

// Under the document lock: the connection of that name edits its list; the changed list
// is published and its node queued for a refresh. True when all of it went through; the
// connection's own spelling of its name comes back for the view.
bool EditList(const SKind& kind, const std::string& connectionName,
              const std::function<int(CConnection&)>& edit, std::string* shownName = nullptr) {
    CControlDoc* document = nullptr;
    if (!GetDocument(document)) return false;
    CConnectionList& connections = document->GetConnectionList();
    CSingleLock documentLock(&connections.GetLock(), true);
    CConnection* connection = nullptr;
    if (!connections.FindConnection(connectionName, connection)) return false;
    if (!edit(*connection)) return false;
    // A list that cannot be copied stays changed here only, until the next exchange.
    if (!kind.publish(*connection)) return false;
    CSingleLock connectionLock(&connection->GetLock(), true);
    kind.list(*connection).QueueTreeUpdate();
    if (shownName) *shownName = connection->GetName();
    return true;
}

// The new object's view, after the locks have been let go: the view shown may ask the
// user whether to keep its edits before it is left.
void OpenView(const SKind& kind, const std::string& connection, const std::string& object) {
    if (IFrameServices* frame = IFrameServices::Get()) frame->SwitchView(kind.viewKind, connection, object);
}

void PromptNew(const SKind& kind, const std::string& connection,
               const std::function<int(CConnection&, const std::string&)>& add) {
    if (!HaveDocument()) return;
    std::string name;
    if (!AskName(kind, true, name)) return;
    std::string shown;
    if (EditList(kind, connection, [&](CConnection& owner) { return add(owner, name); }, &shown))
        OpenView(kind, shown, name);
}

void PromptNew(const SKind& kind, const std::string& connection) {
    PromptNew(kind, connection, [&kind](CConnection& owner, const std::string& name) { return (owner.*kind.add)(name); });
}

void PromptDuplicate(const SKind& kind, const std::string& source, const std::string& connection) {
    if (!HaveDocument()) return;
    std::string name;
    if (!AskName(kind, true, name)) return;
    std::string shown;
    if (EditList(kind, connection, [&](CConnection& owner) { return (owner.*kind.duplicate)(source, name); }, &shown))
        OpenView(kind, shown, name);
}

void PromptRename(const SKind& kind, const std::string& object, const std::string& connection) {
    if (!HaveDocument()) return;
    std::string name;
    if (!AskName(kind, false, name)) return;
    EditList(kind, connection, [&](CConnection& owner) { return (owner.*kind.rename)(object, name); });
}

void ConfirmDelete(const SKind& kind, const std::string& object, const std::string& connection) {
    if (!HaveDocument()) return;
    QMessageBox question(QMessageBox::Question, "Confirm", QString::fromStdString(WithName(kind.question, object)),
                         QMessageBox::Yes | QMessageBox::No);
    question.setObjectName("ConfirmDelete");
    question.setDefaultButton(QMessageBox::No);
    if (question.exec() != QMessageBox::Yes) return;
    EditList(kind, connection, [&](CConnection& owner) { return (owner.*kind.remove)(object); });
}

// A default alarm of the name, added under the connection lock only when the name is free.
int AddAlarm(CConnection& connection, const std::string& name) {
    CAlarm alarm;
    alarm.SetName(name);
    CSingleLock lock(&connection.GetLock(), true);
    CAlarmList& alarms = connection.GetAlarmList();
    if (alarms.FindAlarm(name)) return 0;
    return alarms.AddOrUpdateAlarm(alarm);
}

} // namespace

void PromptNewSequence(const std::string& connection) { PromptNew(kSequence, connection); }
void PromptDuplicateSequence(const std::string& sequence, const std::string& connection) {
    PromptDuplicate(kSequence, sequence, connection);
}
void ConfirmDeleteSequence(const std::string& sequence, const std::string& connection) {
    ConfirmDelete(kSequence, sequence, connection);
}
void PromptRenameSequence(const std::string& sequence, const std::string& connection) {
    PromptRename(kSequence, sequence, connection);
}

void PromptNewPID(const std::string& connection) { PromptNew(kPID, connection); }
void PromptDuplicatePID(const std::string& loop, const std::string& connection) {
    PromptDuplicate(kPID, loop, connection);
}
void ConfirmDeletePID(const std::string& loop, const std::string& connection) { ConfirmDelete(kPID, loop, connection); }
void PromptRenamePID(const std::string& loop, const std::string& connection) { PromptRename(kPID, loop, connection); }

void PromptNewLogging(const std::string& connection) { PromptNew(kLogging, connection); }
void PromptDuplicateLogging(const std::string& set, const std::string& connection) {
    PromptDuplicate(kLogging, set, connection);
}
void ConfirmDeleteLogging(const std::string& set, const std::string& connection) {
    ConfirmDelete(kLogging, set, connection);
}
void PromptRenameLogging(const std::string& set, const std::string& connection) {
    PromptRename(kLogging, set, connection);
}

void PromptNewImport(const std::string& connection) { PromptNew(kImport, connection); }
void PromptDuplicateImport(const std::string& set, const std::string& connection) {
    PromptDuplicate(kImport, set, connection);
}
void ConfirmDeleteImport(const std::string& set, const std::string& connection) {
    ConfirmDelete(kImport, set, connection);
}
void PromptRenameImport(const std::string& set, const std::string& connection) {
    PromptRename(kImport, set, connection);
}

void PromptNewExport(const std::string& connection) { PromptNew(kExport, connection); }
void PromptDuplicateExport(const std::string& set, const std::string& connection) {
    PromptDuplicate(kExport, set, connection);
}
void ConfirmDeleteExport(const std::string& set, const std::string& connection) {
    ConfirmDelete(kExport, set, connection);
}
void PromptRenameExport(const std::string& set, const std::string& connection) {
    PromptRename(kExport, set, connection);
}

void PromptNewAlarm(const std::string& connection) { PromptNew(kAlarm, connection, AddAlarm); }
void ConfirmDeleteAlarm(const std::string& alarm, const std::string& connection) {
    ConfirmDelete(kAlarm, alarm, connection);
}
void PromptRenameAlarm(const std::string& alarm, const std::string& connection) {
    PromptRename(kAlarm, alarm, connection);
}
