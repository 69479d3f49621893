// The entry of the connect window: makes the GL context the web engine shares its own
// with, then loads the window and its engine from beside this library.
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QThread>
#include <dlfcn.h>

#include <string>

#include "connector/ui/connect_window.h"

// The application's context that every context made under Qt::AA_ShareOpenGLContexts
// shares with (Qt's own functions, exported by its GUI library).
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

using RunBrowserDialog = char* (*)(const char* url, const char* finishPage);

// The engine renders through contexts shared with the application's. The application
// makes that context only when told before it is constructed, which would load the GL
// drivers at every start (a second or so, and their memory) though few sessions claim; it
// is made here instead, as the application would make it, before the engine's library
// loads and looks for it. Kept for the process's life, like the engine.
void ShareGlContexts() {
    if (qt_gl_global_share_context()) return; // the application made it at its start
    // The widgets that show the engine's pages share with it only under the setting, which
    // Qt warns is late once the application exists: that warning is all the call says.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(previous);
    auto* context = new QOpenGLContext;
    context->create(); // one that cannot be made leaves the engine to draw without GL
    qt_gl_set_global_share_context(context);
}

RunBrowserDialog LoadBrowserDialog() {
    ShareGlContexts();
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&LoadBrowserDialog), &info) || !info.dli_fname) return nullptr;
    std::string path = info.dli_fname;
    path = path.substr(0, path.rfind('/') + 1) + "libnubravorweb.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<RunBrowserDialog>(dlsym(library, "QKVUI_runBrowserDialog")) : nullptr;
}

} // namespace

char* QKVUI_runConnectWindow(const char* url, const char* finishPage) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) return nullptr;
    static const RunBrowserDialog run = LoadBrowserDialog();
    return run ? run(url, finishPage) : nullptr;
}
