// The connect window end to end: the connector's export and the cloud object's connect
// command show the claim pages of a local TLS server (its certificate from a CA this test
// makes and alone trusts) in the web engine, and a claim re-initialises the connection with
// the id the finishing address gives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "connector/nubravor.h"
#include "document/nubrava_object.h"
#include "tests/support/spawn_pipes.h"
#include "tests/support/temp_dir.h"

namespace {

// The engine's set-up, once per process and before the application exists: a home whose
// certificate store trusts the test's CA alone, no sandbox when running as root (the
// engine refuses to start otherwise), shared GL contexts.
class CEngineHome {
public:
    CEngineHome() {
        const std::string d = m_dir.Path();
        const std::string script =
            "cd '" + d + "' && mkdir -p home/.pki/nssdb && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key "
            "-out ca.pem -days 2 -subj /CN=KvClaimTestCA >/dev/null 2>&1 && "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout peer.key -out peer.csr "
            "-subj /CN=127.0.0.1 >/dev/null 2>&1 && "
            "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nextendedKeyUsage=serverAuth\\n' > ext.txt && "
            "openssl x509 -req -in peer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out peer.pem -days 2 "
            "-extfile ext.txt >/dev/null 2>&1 && "
            "certutil -N -d sql:home/.pki/nssdb --empty-password && "
            "certutil -A -d sql:home/.pki/nssdb -n KvClaimTestCA -t C,, -i ca.pem";
        if (std::system(script.c_str()) != 0) throw std::runtime_error("the certificates were not made");
        setenv("HOME", (d + "home").c_str(), 1);
        if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "kelvara-test";
        static char* argv[] = {name, nullptr};
        m_application = new QApplication(argc, argv);
    }
    std::string Certificate() const { return m_dir.Path() + "peer.pem"; }
    std::string Key() const { return m_dir.Path() + "peer.key"; }

private:
    CTempDir m_dir;
    QApplication* m_application = nullptr; // lives as long as the process
};

CEngineHome& EngineHome() {
    static auto* home = new CEngineHome;
    return *home;
}

// The claim server of claim_server.py and the requests it saw.
class CClaimServer {
public:
    explicit CClaimServer(const char* mode) {
        const std::string cert = EngineHome().Certificate();
        const std::string key = EngineHome().Key();
        const char* argv[] = {KV_PYTHON3, KV_CLAIM_SERVER, cert.c_str(), key.c_str(), mode, nullptr};
        m_pid = SpawnWithPipes(argv, m_in, m_out);
        std::string line;
        if (!ReadLine(line) || line.rfind("PORT ", 0) != 0) throw std::runtime_error("the server did not listen");
        m_port = std::stoi(line.substr(5));
    }
    ~CClaimServer() { Stop(); }

    // "127.0.0.1:port", the claim page's host.
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }
    int Port() const { return m_port; }

    // Ends the server and answers every request line it wrote.
    std::vector<std::string> Requests() {
        Stop();
        return m_requests;
    }

private:
    bool ReadLine(std::string& line) {
        line.clear();
        for (;;) {
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0) return false;
            char c = 0;
            if (read(m_out, &c, 1) != 1) return false;
            if (c == '\n') return true;
            line += c;
        }
    }
    void Stop() {
        if (m_pid <= 0) return;
        close(m_in); // the server ends at the end of its input
        std::string line;
        while (ReadLine(line)) m_requests.push_back(line);
        int status = 0;
        waitpid(m_pid, &status, 0);
        close(m_out);
        m_pid = 0;
    }

    pid_t m_pid = 0;
    int m_in = -1;
    int m_out = -1;
    int m_port = 0;
    std::vector<std::string> m_requests;
};

bool Saw(const std::vector<std::string>& requests, const std::string& request) {
    for (const std::string& r : requests)
        if (r == request) return true;
    return false;
}

std::string ConnectorId() {
    char buffer[QKV_CONNECTOR_UUID_SIZE] = "";
    return QKV_getConnectorUuid(buffer) ? buffer : "(none)";
}

class ConnectWindow : public testing::Test {
protected:
    void SetUp() override {
        EngineHome();
        QKV_shutdown();
    }
    void TearDown() override { QKV_shutdown(); }

    // A bound on the claim: a window still open then is closed and the test fails.
    static void Bound() {
        QTimer::singleShot(std::chrono::seconds(60), qApp, [] {
            if (QWidget* window = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "the connect window stayed open";
                window->close();
            }
        });
    }
};

TEST_F(ConnectWindow, AClaimWithoutAConnectorCreatesTheConnectionWithTheId) {
    CClaimServer server("claim");
    Bound();
    EXPECT_EQ(QKV_displayConnectWindow(server.Host().c_str(), 443, "127.0.0.1", ""), 0);
    // The whole rest of the finishing address after "uuid=" is the id.
    EXPECT_EQ(ConnectorId(), "GOOD-ID&x=1");
    const std::vector<std::string> requests = server.Requests();
    const std::string port = std::to_string(server.Port());
    EXPECT_TRUE(Saw(requests, "GET 127.0.0.1:" + port + " /qkv/embed/intro.do?uuid=")) << "no id and no suffix";
    // The other host's finishing address was an ordinary page; the claim host's was
    // taken and never loaded.
    EXPECT_TRUE(Saw(requests, "GET localhost:" + port + " /qkv/finish.do?uuid=THEIRS"));
    EXPECT_FALSE(Saw(requests, "GET 127.0.0.1:" + port + " /qkv/finish.do?uuid=GOOD-ID&x=1"));
}

TEST_F(ConnectWindow, TheConnectCommandFinishesOnTheProgramsPageAndKeepsTheId) {
    CClaimServer server("claim");
    CNubravaObject cloud;
    cloud.SetSettings("", server.Host(), "127.0.0.1", 443);
    Bound();
    cloud.ShowConnectWindow();
    EXPECT_EQ(cloud.GetConnectorId(), "GOOD-ID&x=1");
    EXPECT_EQ(ConnectorId(), "GOOD-ID&x=1");
    const std::vector<std::string> requests = server.Requests();
    const std::string host = "GET 127.0.0.1:" + std::to_string(server.Port());
    EXPECT_TRUE(Saw(requests, host + " /qkv/embed/kelvara.html")) << "the finish page showed";
    EXPECT_FALSE(Saw(requests, host + " /qkv/finish.do?uuid=GOOD-ID&x=1"));
    EXPECT_FALSE(Saw(requests, host + " /qkv/embed/done.do")) << "the closing address is not loaded";
}

TEST_F(ConnectWindow, ClosingTheWindowFirstChangesNothing) {
    CClaimServer server("stay");
    QKV_initConnection("127.0.0.1", 443, "127.0.0.1", "OLD-ID");
    // Once the claim page has loaded, the user closes the window.
    bool closed = false;
    QTimer::singleShot(0, qApp, [&] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->objectName(), "CBrowserDialog");
        QObject* browser = window->findChild<QObject*>("browser");
        ASSERT_NE(browser, nullptr);
        QObject::connect(browser, SIGNAL(loadFinished(bool)), window, SLOT(reject()));
        closed = true;
    });
    Bound();
    EXPECT_EQ(QKV_displayConnectWindow(server.Host().c_str(), 443, "127.0.0.1", "finish.invalid/x"), 0);
    EXPECT_TRUE(closed);
    EXPECT_EQ(ConnectorId(), "OLD-ID");
    EXPECT_TRUE(Saw(server.Requests(), "GET " + server.Host() + " /qkv/embed/intro.do?uuid=OLD-ID"));
}

TEST_F(ConnectWindow, NoWindowOffTheGuiThread) {
    CClaimServer server("claim");
    int16_t result = -1;
    std::thread other([&] { result = QKV_displayConnectWindow(server.Host().c_str(), 443, "127.0.0.1", ""); });
    other.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ConnectorId(), "(none)");
    EXPECT_TRUE(server.Requests().empty());
}

} // namespace
