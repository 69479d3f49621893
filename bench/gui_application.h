#pragma once
// The GUI application of a drawing benchmark (fonts need one), on the offscreen platform,
// made once and kept for the whole run.
#include <QFont>
#include <QGuiApplication>
#include <cstdlib>

inline void StartBenchGui() {
    static QGuiApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "kelvara-bench";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)application;
}

// The bold face the value components draw in, as plain painting selects it.
inline QFont BoldArial(int pixels) {
    QFont font("Arial");
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}
