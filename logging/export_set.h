#pragma once
#include "logging/logging.h"

// An export set: a logging set whose entries are named expressions. Each start runs one
// export on the set's one thread: every expression is evaluated in the document, the
// values become rows as a logging set builds them, the rows go to the set's writer, and
// the set stops again with its file or database connection closed. Export sets never
// take channel points and never start by themselves.
//
// The set lock of the logging set is the export lock: it guards the expression entries
// and the settings while they are edited, copied or read by a run. A run holds it (after
// the document lock) only while it evaluates and builds rows, never while it writes.
//
// Its run-time class names CTreeItem as its base, so a kind test for a logging set does
// not take an export set.
class CExport : public CLogging {
    KV_DECLARE_SERIAL(CExport)

public:
    CExport();
    ~CExport() override;

    // One export run, unless one is under way: Running is set, the thread made when there
    // is none, given the calling thread's priority and woken.
    void Start() override;
    // Makes the export thread, at below-normal priority.
    void StartThreads() override;
    int32_t GetStateImage() const override { return IsRunning() ? 24 : 25; }

    // One run on the calling thread (the export thread's work): true when it ran, false
    // with the error text when there is no document. A run that finds the set stopped
    // throws SLoggingCycleAbandoned.
    static bool DoExport(CLoggingCore& core, std::string& error);

private:
    void RegisterExportMembers();
};
