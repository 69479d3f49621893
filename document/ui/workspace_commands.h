#pragma once
#include <string>

// The commands that create, duplicate, delete and rename a connection's sequences, PID
// loops, logging, import and export sets and alarms, as the workspace tree, the views and
// the menus run them. Each names the connection that owns the object, so the same
// commands work on this instance ("Local") and on a linked one.
//
// A command asks for a name (the "New Value" prompt) or for a confirmation, checks the
// trimmed name, changes the connection's list under the document lock, hands a copy of the
// whole changed list to the connection's SendCommand (to the peer for a linked connection,
// to this instance's linked clients for "Local") and queues the list's workspace node for
// a refresh. New and Duplicate then show the new object's view. An invalid name is
// reported with the kind's message (alert key "KelvaraNames"); New and Duplicate ask
// again with the rejected text still in the prompt, Rename ends. Cancel, No, an empty
// name, an unknown connection and a list edit that fails (a taken name, a missing object)
// end the command silently with nothing changed.
//
// GUI thread only. Nothing happens without a document. No lock is held while a prompt,
// a message or the view switch (which may ask about the view being left) is open.

void PromptNewSequence(const std::string& connection);
void PromptDuplicateSequence(const std::string& sequence, const std::string& connection);
void ConfirmDeleteSequence(const std::string& sequence, const std::string& connection);
void PromptRenameSequence(const std::string& sequence, const std::string& connection);

void PromptNewPID(const std::string& connection);
void PromptDuplicatePID(const std::string& loop, const std::string& connection);
void ConfirmDeletePID(const std::string& loop, const std::string& connection);
void PromptRenamePID(const std::string& loop, const std::string& connection);

void PromptNewLogging(const std::string& connection);
void PromptDuplicateLogging(const std::string& set, const std::string& connection);
void ConfirmDeleteLogging(const std::string& set, const std::string& connection);
void PromptRenameLogging(const std::string& set, const std::string& connection);

void PromptNewImport(const std::string& connection);
void PromptDuplicateImport(const std::string& set, const std::string& connection);
void ConfirmDeleteImport(const std::string& set, const std::string& connection);
void PromptRenameImport(const std::string& set, const std::string& connection);

void PromptNewExport(const std::string& connection);
void PromptDuplicateExport(const std::string& set, const std::string& connection);
void ConfirmDeleteExport(const std::string& set, const std::string& connection);
void PromptRenameExport(const std::string& set, const std::string& connection);

// Alarms are not duplicated.
void PromptNewAlarm(const std::string& connection);
void ConfirmDeleteAlarm(const std::string& alarm, const std::string& connection);
void PromptRenameAlarm(const std::string& alarm, const std::string& connection);
