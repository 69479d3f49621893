#pragma once
// Makes Qt's warnings fail the test that was running when they came: the drawing and window
// tests include this in one unit of their program, so that a fault Qt only reports on
// standard error (a painter ended with saved states, a font of no size, a widget made on
// the wrong thread) shows as a failed test. A warning outside any test fails the program.
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

inline bool FailTestsOnQtWarnings() {
    static QtMessageHandler previous = nullptr;
    previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (previous) previous(type, context, text);
            if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg) return;
            // The machine's, not the program's: a session without a runtime folder (a container,
            // CI), for which Qt picks one of its own.
            if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
            // The display-less platform's, not the program's: it cannot resize, raise or grab
            // a window for real, and says so whenever a window asks.
            if (text.startsWith(QLatin1String("This plugin does not support"))) return;
            ADD_FAILURE() << "Qt warning: " << text.toStdString();
        });
    return true;
}
