#pragma once
// Where window tests write their pictures: the build's "screenshots" folder, made on
// first use.
#include <QDir>
#include <filesystem>
#include <string>

inline std::string ScreenshotFolder() {
    const std::string folder =
        std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string() + "/screenshots";
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}
