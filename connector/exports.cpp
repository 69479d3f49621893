// The exported functions and the module's state: the current connection under a short
// lock. Each export takes a counted copy of the connection and works on it outside the
// lock; the program's callbacks never run under it.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "connector/connect_rules.h"
#include "connector/http_client.h"
#include "connector/internal.h"
#include "connector/module.h"
#include "connector/nubravor.h"
#include "connector/nubravor_impl.h"

namespace nubravor {

namespace {

struct SModule {
    std::mutex lock; // guards every field
    QKVRef<NubravorImpl> current;
    std::string claimBasePath = "/qkv/embed/intro.do";
    std::string claimSuffix;
    SOverrides overrides;
    ConnectDialogFunction dialog = nullptr;
    std::atomic<bool> unloading{false};
};

SModule& Module() {
    // Never freed: threads that outlive the library's unload may still read it.
    static auto* module = new SModule;
    return *module;
}

std::string Text(const char* text) { return text ? text : ""; }

// Stops a connection that is no longer current.
void StopConnection(const QKVRef<NubravorImpl>& connector) {
    if (connector) connector->RequestStop();
}

// The connect window of libnubravorui.so beside this library, loaded on first use and
// kept for the process's life (the web engine it brings cannot be unloaded); null when
// the library or its entry is missing.
using RunConnectWindow = char* (*)(const char* url, const char* finishPage);
RunConnectWindow LoadConnectWindow() {
    static const RunConnectWindow run = []() -> RunConnectWindow {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&LoadConnectWindow), &info) || !info.dli_fname) return nullptr;
        std::string path = info.dli_fname;
        path = path.substr(0, path.rfind('/') + 1) + "libnubravorui.so";
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        return library ? reinterpret_cast<RunConnectWindow>(dlsym(library, "QKVUI_runConnectWindow")) : nullptr;
    }();
    return run;
}

std::string ShowLoadedConnectWindow(const std::string& url, const std::string& finishPage) {
    const RunConnectWindow run = LoadConnectWindow();
    char* id = run ? run(url.c_str(), finishPage.c_str()) : nullptr;
    std::string result = id ? id : "";
    std::free(id);
    return result;
}

// Loading sets up the default logger (the transfer library is set up by the first
// exchange); unloading shuts the connection down and waits (bounded) for the library's
// threads.
struct SLibraryLifetime {
    SLibraryLifetime() { DefaultLogger(); }
    ~SLibraryLifetime() {
        QKV_shutdown();
        Module().unloading.store(true);
        if (QKVThread::WaitForAllThreads(std::chrono::milliseconds(3000))) StopTransfers();
    }
} g_lifetime;

} // namespace

void SetOverrides(const SOverrides& overrides) {
    std::lock_guard guard(Module().lock);
    Module().overrides = overrides;
}

SOverrides GetOverrides() {
    std::lock_guard guard(Module().lock);
    return Module().overrides;
}

void SetConnectDialog(ConnectDialogFunction dialog) {
    std::lock_guard guard(Module().lock);
    Module().dialog = dialog;
}

ConnectDialogFunction GetConnectDialog() {
    std::lock_guard guard(Module().lock);
    return Module().dialog ? Module().dialog : &ShowLoadedConnectWindow;
}

QKVRef<NubravorImpl> CurrentConnector() {
    std::lock_guard guard(Module().lock);
    return Module().current;
}

bool IsUnloading() { return Module().unloading.load(std::memory_order_relaxed); }

Nubravor::Nubravor() : QKVRef<NubravorImpl>(CurrentConnector()) {
    if (!*this) QKVRef<NubravorImpl>::operator=(MakeBody<NubravorImpl>());
}

} // namespace nubravor

using namespace nubravor;

extern "C" {

int QKV_shutdown(void) {
    QKVRef<NubravorImpl> old;
    {
        std::lock_guard guard(Module().lock);
        old = std::move(Module().current);
    }
    StopConnection(old);
    return 1;
}

int QKV_initConnection(const char* host, int port, const char* connectHost, const char* connectorId) {
    QKVRef<NubravorImpl> connector = MakeBody<NubravorImpl>();
    connector->m_controlHandler = MakeBody<MyDataControlHandler>();
    connector->m_logger = MakeBody<MyLogger>();
    connector->m_host = Text(host);
    connector->m_port = port;
    connector->m_httpClient->m_host = connector->m_host;
    connector->m_httpClient->m_port = port;
    connector->m_httpClient->m_connectHost = Text(connectHost);
    connector->m_connectorId = Text(connectorId);
    QKVRef<NubravorImpl> old;
    {
        std::lock_guard guard(Module().lock);
        old = std::exchange(Module().current, connector);
    }
    StopConnection(old);
    old.Reset();
    connector->StartAutoFlush();
    return 1;
}

int QKV_getConnectorUuid(char* buffer) {
    const QKVRef<NubravorImpl> connector = CurrentConnector();
    if (!connector || !buffer) return 0;
    const std::string& id = connector->m_connectorId;
    const size_t length = std::min(id.size(), size_t{QKV_CONNECTOR_UUID_SIZE - 1});
    std::memcpy(buffer, id.data(), length);
    buffer[length] = '\0';
    return 1;
}

int16_t QKV_displayConnectWindow(const char* host, int port, const char* connectHost, const char* finishPage) {
    const QKVRef<NubravorImpl> connector = CurrentConnector();
    std::string url;
    {
        std::lock_guard guard(Module().lock);
        url = Text(host) + Module().claimBasePath + "?uuid=" + (connector ? connector->m_connectorId : "");
        if (!Module().claimSuffix.empty()) url += "&" + Module().claimSuffix;
    }
    // The claim and finish pages open over https only.
    std::string claim;
    std::string finish;
    if (!SecureAddress(url, claim)) {
        CallStatus("[ERROR]: The connect window opens only https addresses: " + url);
        return 0;
    }
    if (!Text(finishPage).empty() && !SecureAddress(finishPage, finish)) {
        CallStatus("[ERROR]: The connect window opens only https addresses: " + Text(finishPage));
        return 0;
    }
    // The window runs modally on the calling (GUI) thread; the export returns once it has
    // closed and a claimed id has re-initialised the connection.
    const std::string id = GetConnectDialog()(claim, finish);
    if (!id.empty()) QKV_initConnection(host, port, connectHost, id.c_str());
    return 0;
}

int QKV_addValue(const char* tag, double value, double time, int quality) {
    const QKVRef<NubravorImpl> connector = CurrentConnector();
    if (!connector) return 0;
    // Below 1e9 (minus infinity too) means now; not-a-number is passed on and refused.
    if (time < 1e9) time = LibraryClock();
    connector->AddValue(SValueRecord{Text(tag), value, time, quality});
    return 1;
}

int QKV_setStatusCallback(QKV_StatusCallback callback, void* user) {
    SetStatusCallback(callback, user);
    return 1;
}

int QKV_setControlCallback(QKV_ControlCallback callback, void* user) {
    SetControlCallback(callback, user);
    return 1;
}

double QKV_getSystemTime(void) { return LibraryClock(); }

int QKV_setWebPath(const char* basePath, const char* suffix) {
    std::lock_guard guard(Module().lock);
    Module().claimBasePath = Text(basePath);
    Module().claimSuffix = Text(suffix);
    return 1;
}

double QKV_getLastSuccessTime(void) {
    const QKVRef<NubravorImpl> connector = CurrentConnector();
    return connector ? connector->m_lastSuccessTime.load() : 0;
}

int QKV_getMaxQueueSize(void) {
    const Nubravor connector;
    return connector->m_maxQueueSize.load();
}

void QKV_setMaxQueueSize(int size) {
    const Nubravor connector;
    connector->m_maxQueueSize.store(size);
}

} // extern "C"
