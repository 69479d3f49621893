#pragma once
// What the drawing tests share: a GUI application on the offscreen platform (fonts need
// one), the build's "screenshots" folder for the pictures a reviewer looks at, and a pixel
// read as a Windows colour.
#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pages/gdi_types.h"

inline void EnsureGuiApplication() {
    if (QCoreApplication::instance()) return;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "kelvara-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

inline std::string ScreenshotFolder() {
    std::string build;
    if (const char* dir = std::getenv("KV_TEST_BINARY_DIR")) build = dir;
    else build = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
    const std::string folder = build + "/screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

inline COLORREF PixelAt(const QImage& image, int x, int y) {
    const QRgb rgb = image.pixel(x, y);
    return KvRgb(qRed(rgb), qGreen(rgb), qBlue(rgb));
}
