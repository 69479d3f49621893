#pragma once
// Driving modal dialogs as a user does: act on the next modal window of a name once it
// shows, from inside its own event loop.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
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

// Calls `act` with the next modal window of that name once it shows (within 20 seconds).
// The driver looks from the event loop, whichever loop runs, so the window may open in a
// loop nested inside another.
inline std::shared_ptr<SModalDriver> WhenModal(const QString& name, std::function<void(QWidget*)> act) {
    auto driver = std::make_shared<SModalDriver>();
    auto* look = new QTimer;
    look->setInterval(5);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    QObject::connect(look, &QTimer::timeout, [name, act, driver, look, deadline] {
        QWidget* modal = ActiveModal(name);
        if (!driver->cancelled && !modal && std::chrono::steady_clock::now() < deadline) return;
        look->stop();
        look->deleteLater();
        if (driver->cancelled || !modal) return;
        driver->done = true;
        act(modal);
    });
    look->start();
    return driver;
}
