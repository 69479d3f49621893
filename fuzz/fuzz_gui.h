#pragma once
// The GUI application a drawing harness needs (fonts need one), on the offscreen platform,
// made at the harness's first input and kept for the whole run.
#include <QGuiApplication>
#include <cstdlib>
#include <string>

inline void StartFuzzGui(const char* harness) {
    static QGuiApplication* application = [harness] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static std::string name = harness;
        static int argc = 1;
        static char* argv[] = {name.data(), nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)application;
}
