#pragma once
// What the DDE tests share: an application object for the server's notifiers, a
// private runtime folder, a document with its DDE option, the publisher under test, and
// kvdde processes as clients.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "core/dde_queue.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "shell/dde_publisher.h"
#include "tests/support/temp_dir.h"

// The process's one application object (with widgets, for the frame), made on first use.
QCoreApplication& DdeTestApplication();

// Runs the event loop until the condition holds or the bound passes; the condition's
// last answer.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(20));
// The same for a condition on a descriptor outside the event loop: its readability wakes
// the wait.
bool WaitReadable(int fd, const std::function<bool()>& condition);

// A kvdde process: lines in, answers out. Advise lines are kept apart from answers.
class CDdeTool {
public:
    explicit CDdeTool(const std::string& service = "Kelvara");
    ~CDdeTool();

    // Sends a command and returns its answer line ("" when none came in time).
    std::string Ask(const std::string& command);
    // The next advise line ("advise ITEM DATA"), waiting for it; "" when none came.
    std::string NextAdvise();
    // The process ended (its connection was lost).
    bool WaitForExit();
    qint64 Pid() const { return m_process.processId(); }

private:
    bool ReadLine(std::string& line);

    QProcess m_process;
    std::deque<std::string> m_advises;
};

class DdeTest : public testing::Test {
protected:
    DdeTest();
    ~DdeTest() override;

    // Queues values as a channel does and runs one publishing step.
    void Publish(const std::string& name, double value, double time);
    // The service's socket path (whether or not it exists).
    std::string SocketPath() const;

    CTempDir m_runtime;
    CObjectRegistry m_registry;
    CControlDoc m_document;
    std::unique_ptr<CDDEPublisher> m_publisher;
};
