#include "tests/dde/dde_fixture.h"

#include <sys/stat.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/dde_socket.h"
#include "shell/leak_suppressions.h"

QCoreApplication& DdeTestApplication() {
    static int argc = 1;
    static char name[] = "test_dde";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *application;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    bool expired = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] { expired = true; });
    deadline.start(bound);
    while (!condition()) {
        if (expired) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool WaitReadable(int fd, const std::function<bool()>& condition) {
    QSocketNotifier readable(fd, QSocketNotifier::Read);
    return WaitUntil(condition);
}

CDdeTool::CDdeTool(const std::string& service) {
    m_process.setProgram(KV_KVDDE);
    m_process.setArguments({QString::fromStdString(service)});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    WaitUntil([&] { return m_process.state() == QProcess::Running; });
}

CDdeTool::~CDdeTool() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!WaitUntil([&] { return m_process.state() == QProcess::NotRunning; }, std::chrono::seconds(5))) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
}

bool CDdeTool::ReadLine(std::string& line) {
    if (!WaitUntil([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }) ||
        !m_process.canReadLine())
        return false;
    line = m_process.readLine().toStdString();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return true;
}

std::string CDdeTool::Ask(const std::string& command) {
    m_process.write((command + "\n").c_str());
    std::string line;
    while (ReadLine(line)) {
        if (line.rfind("advise ", 0) != 0) return line;
        m_advises.push_back(line);
    }
    return {};
}

std::string CDdeTool::NextAdvise() {
    std::string line;
    while (m_advises.empty() && ReadLine(line)) {
        if (line.rfind("advise ", 0) == 0) m_advises.push_back(line);
    }
    if (m_advises.empty()) return {};
    line = m_advises.front();
    m_advises.pop_front();
    return line;
}

bool CDdeTool::WaitForExit() {
    return WaitUntil([&] { return m_process.state() == QProcess::NotRunning; });
}

DdeTest::DdeTest() {
    DdeTestApplication();
    chmod(m_runtime.Path().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
    m_document.SetDdeEnabled(1);
    DrainDdeQueue();
    m_publisher = std::make_unique<CDDEPublisher>();
}

DdeTest::~DdeTest() {
    m_publisher.reset();
    DrainDdeQueue();
}

void DdeTest::Publish(const std::string& name, double value, double time) {
    QueueDdeValue(name, value, time);
    m_publisher->PublishQueued(&m_document);
}

std::string DdeTest::SocketPath() const {
    std::string path, error;
    EXPECT_TRUE(DdeServicePath("Kelvara", true, path, error)) << error;
    return path;
}
