#pragma once
// Driving modal dialogs as a user does: act on the next modal window of a name once it
// shows, from inside its own event loop.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "tests/shell/shell_fixture.h"

// The modal window of that object name that is active now, or null.
inline QWidget* ActiveModal(const QString& name) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->objectName() == name ? modal : nullptr;
}

struct SModalDriver {
    bool done = false;      // `act` ran
    bool cancelled = false; // the test expects no window any more
    bool load() const { return done; }
    // When the call under test returned without opening a window, the driver gives up
    // at once instead of waiting for one.
    void Cancel() { cancelled = true; }
};

// Calls `act` with the next modal window of that name once it shows (within the bound).
inline std::shared_ptr<SModalDriver> WhenModal(const QString& name, std::function<void(QWidget*)> act) {
    auto driver = std::make_shared<SModalDriver>();
    QTimer::singleShot(0, [name, act, driver] {
        if (!WaitUntil([&] { return driver->cancelled || ActiveModal(name) != nullptr; }) || driver->cancelled) return;
        act(ActiveModal(name));
        driver->done = true;
    });
    return driver;
}
