/*
 * Runs a callback once after a delay, through the installed scheduler if there is one and
 * otherwise through a Qt single-shot timer.
 */
#include "instruments/switch_repeat.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {
SwitchRepeatScheduler& Scheduler() {
    static SwitchRepeatScheduler scheduler;
    return scheduler;
}
} // namespace

void SetSwitchRepeatScheduler(SwitchRepeatScheduler scheduler) { Scheduler() = std::move(scheduler); }

void ScheduleSwitchRepeat(int32_t milliseconds, std::function<void()> callback) {
    milliseconds = std::max(milliseconds, 0);
    if (Scheduler()) {
        Scheduler()(milliseconds, std::move(callback));
        return;
    }
    // The application is the timer's context object, so the callback runs on its thread.
    if (QCoreApplication* application = QCoreApplication::instance())
        QTimer::singleShot(milliseconds, application, std::move(callback));
}
