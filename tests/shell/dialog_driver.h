#pragma once
// Driving modal dialogs as a user does: act on the next modal window of a name once it
// shows, from inside its own event loop.
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "shell/control_id.h"
#include "tests/shell/shell_fixture.h"

// The modal window of that object name (or, for a number, of that control id) that is
// active now, or null.
inline QWidget* ActiveModal(const QString& name) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return nullptr;
    if (modal->objectName() == name) return modal;
    bool number = false;
    const int id = name.toInt(&number);
    return number && ControlIdOf(modal) == id ? modal : nullptr;
}

struct SModalDriver {
    bool done = false;      // `act` ran
    bool cancelled = false; // the test expects no window any more
    bool load() const { return done; }
    // When the call under test returned without opening a window, the driver gives up
    // at once instead of waiting for one.
    void Cancel() { cancelled = true; }
};

// Watches the application's events for the modal window and acts on it from the event
// loop that runs once it shows. Each show or activation queues one look.
class CModalWatcher : public QObject {
public:
    CModalWatcher(const QString& name, std::function<void(QWidget*)> act, std::shared_ptr<SModalDriver> driver)
        : QObject(qApp), m_name(name), m_act(std::move(act)), m_driver(std::move(driver)) {
        qApp->installEventFilter(this);
        QTimer::singleShot(std::chrono::seconds(20), this, [this] { Finish(); });
        QueueLook(); // the window may show already
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) QueueLook();
        return false;
    }

private:
    void QueueLook() { QTimer::singleShot(0, this, [this] { Look(); }); }
    void Look() {
        if (m_finished) return;
        if (m_driver->cancelled) return Finish();
        QWidget* modal = ActiveModal(m_name);
        if (!modal) return;
        m_driver->done = true;
        const std::function<void(QWidget*)> act = std::move(m_act);
        Finish();
        act(modal);
    }
    void Finish() {
        if (m_finished) return;
        m_finished = true;
        qApp->removeEventFilter(this);
        deleteLater();
    }

    QString m_name;
    std::function<void(QWidget*)> m_act;
    std::shared_ptr<SModalDriver> m_driver;
    bool m_finished = false;
};

// Calls `act` with the next modal window of that name once it shows (within 20 seconds).
// The driver acts from the event loop, whichever loop runs, so the window may open in a
// loop nested inside another.
inline std::shared_ptr<SModalDriver> WhenModal(const QString& name, std::function<void(QWidget*)> act) {
    auto driver = std::make_shared<SModalDriver>();
    new CModalWatcher(name, std::move(act), driver);
    return driver;
}

// Types the text into the dialog's line edit of that name, over what it holds.
inline void TypeInto(QWidget* dialog, const char* id, const QString& text) {
    auto* edit = dialog->findChild<QLineEdit*>(id);
    ASSERT_NE(edit, nullptr) << id;
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Clicks the dialog's push button of that name.
inline void ClickButtonOf(QWidget* dialog, const char* id) {
    auto* button = dialog->findChild<QPushButton*>(id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Types the text into the open value prompt ("New Value") and presses OK; the text of the
// message box that showed, if any (it is closed at once).
inline QString TypeAndPressOk(QWidget* prompt, const QString& text) {
    auto* edit = prompt->findChild<QLineEdit*>("value");
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QString shown;
    auto message = WhenModal("AlertMessage", [&](QWidget* box) {
        shown = static_cast<QMessageBox*>(box)->text();
        box->close();
    });
    QTest::mouseClick(prompt->findChild<QPushButton*>("ok"), Qt::LeftButton);
    message->Cancel();
    return shown;
}
