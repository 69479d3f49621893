#pragma once
// The widget application of a benchmark that shows windows, on the offscreen platform, made
// once and kept for the whole run.
#include <QApplication>
#include <cstdlib>

inline void StartBenchWidgets() {
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "kelvara-bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)application;
}
