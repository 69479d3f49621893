/*
 * Holds three process-wide handlers behind one mutex and runs them on the calling thread. A run
 * copies the handler under the lock and calls the copy after release, so a handler may itself
 * install or remove handlers without deadlock. In return, a handler just replaced can still run
 * after its setter has returned.
 */
#include "core/fatal_message.h"

#include <mutex>

#include "core/alert.h"

namespace {
std::mutex g_handlerLock;
std::function<void()> g_closeHandler;
std::function<void(const std::string&)> g_showHandler;
std::function<void()> g_saveHandler;
} // namespace

void FatalMessageAndClose(const std::string& text) {
    std::function<void()> close;
    std::function<void(const std::string&)> show;
    {
        std::lock_guard guard(g_handlerLock);
        close = g_closeHandler;
        show = g_showHandler;
    }
    if (!text.empty()) {
        if (show)
            show(text);
        else
            PostAlert(text);
    }
    // An empty text skips only the showing; the close request still goes out.
    if (close) close();
}

void SetMainFrameCloseHandler(std::function<void()> handler) {
    std::lock_guard guard(g_handlerLock);
    g_closeHandler = std::move(handler);
}

void SetFatalMessageHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard guard(g_handlerLock);
    g_showHandler = std::move(handler);
}

void PostMainFrameSave() {
    std::function<void()> save;
    {
        std::lock_guard guard(g_handlerLock);
        save = g_saveHandler;
    }
    if (save) save();
}

void SetMainFrameSaveHandler(std::function<void()> handler) {
    std::lock_guard guard(g_handlerLock);
    g_saveHandler = std::move(handler);
}
