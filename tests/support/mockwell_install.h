#pragma once
// Puts the built simulated-device library and its device file into the installation
// folder, before any document reads the device files. The test program defines
// KV_PLUGIN_BUILD_DIR, the build folder that holds them.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/install_folder.h"

inline constexpr int32_t kMockwellId = 8; // as the installed device file declares it

inline void InstallMockwell() {
    const std::string folder = GetInstallationFolder();
    // Never rewrite a library file this process may have mapped.
    const auto options = std::filesystem::copy_options::skip_existing;
    for (const char* file : {"Mockwell.so", "Mockwell.dds"})
        std::filesystem::copy_file(std::string(KV_PLUGIN_BUILD_DIR) + file, folder + file, options);
}
