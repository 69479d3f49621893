#include "tests/support/qt_warnings.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>
#include <atomic>

namespace {

std::atomic<bool> g_everyWarning{false};
QtMessageHandler g_qtOutput = nullptr;

bool FailsTests(const QString& text) {
    // The item views' (their own name first, or their edit's "edit: ").
    if (text.startsWith(QLatin1String("QAbstractItemView::")) || text.startsWith(QLatin1String("edit: ")))
        return true;
    if (!g_everyWarning.load()) return false;
    // The machine's, not the program's: a session without a runtime folder (a container,
    // CI), for which Qt picks one of its own.
    if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return false;
    // The display-less platform's, not the program's: it cannot resize, raise or grab a
    // window for real, and says so whenever a window asks.
    if (text.startsWith(QLatin1String("This plugin does not support"))) return false;
    return true;
}

void CheckQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_qtOutput) g_qtOutput(type, context, text);
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg) return;
    if (FailsTests(text)) ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

} // namespace

void InstallQtWarningCheck() { g_qtOutput = qInstallMessageHandler(&CheckQtMessage); }

bool FailTestsOnQtWarnings() {
    g_everyWarning = true;
    return true;
}
