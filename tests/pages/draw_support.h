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
#include "tests/shell/screenshot_folder.h"

inline void EnsureGuiApplication() {
    if (QCoreApplication::instance()) return;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "kelvara-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

inline COLORREF PixelAt(const QImage& image, int x, int y) {
    const QRgb rgb = image.pixel(x, y);
    return KvRgb(qRed(rgb), qGreen(rgb), qBlue(rgb));
}
