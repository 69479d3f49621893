#pragma once
// Where window tests write their pictures: the build's "screenshots" folder (the one the
// test environment names, else the one above the test program), made on first use.
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string ScreenshotFolder() {
    std::string build;
    if (const char* dir = std::getenv("KV_TEST_BINARY_DIR"))
        build = dir;
    else
        build = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
    const std::string folder = build + "/screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}
