#pragma once
// What every harness that reaches the document's services does once, before its first
// input: settings and the installation folder go to a folder of this run, never the
// user's; the calling thread is the program's main thread; the object registry lives as
// long as the process. Answers the run's folder (ending with "/").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/object_registry.h"
#include "platform/install_folder.h"
#include "platform/thread.h"

inline const std::string& StartFuzzRun() {
    static const std::string root = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "kvfuzzXXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        const std::string folder = templ + "/";
        setenv("KELVARA_CONFIG", (folder + "config").c_str(), 1);
        SetInstallationFolder(folder + "install/");
        RegisterGuiThread();
        static CObjectRegistry* registry = new CObjectRegistry;
        (void)registry;
        return folder;
    }();
    return root;
}

// With "--write-seeds=DIR" among the arguments, `write` puts well-formed inputs into DIR
// (each with WriteSeed) to start a corpus from, and the program ends.
inline void WriteSeedsWhenAsked(int argc, char** argv, void (*write)(const std::string& folder)) {
    constexpr char kSeeds[] = "--write-seeds=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], kSeeds, sizeof kSeeds - 1) == 0) {
            write(argv[i] + sizeof kSeeds - 1);
            std::exit(0);
        }
}

// One seed input, as the file "seed<index>" of the folder.
inline void WriteSeed(const std::string& folder, int index, const std::string& bytes) {
    const std::string path = folder + "/seed" + std::to_string(index);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}
