// Shared main of every test program: each process gets its own configuration and
// installation folder, the main thread is the GUI thread, and Qt's warnings of a faulty
// edit fail the test that was running.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/install_folder.h"
#include "platform/thread.h"
#include "shell/tsan_qt_threads.h"
#include "tests/support/qt_warnings.h"
#include "tests/support/temp_dir.h"

namespace {
CTempDir* g_root = nullptr;
}

const std::string& TestRootFolder() { return g_root->Path(); }

int main(int argc, char** argv) {
    // Every test sees the same time zone (three and a half hours east, no daylight saving)
    // and draws without a display, run by CTest or by hand; the programs a test starts
    // inherit both. A value set outside stays.
    setenv("TZ", "KVT-3:30", 0);
    tzset();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    InstallQtWarningCheck();
    CTempDir root;
    g_root = &root;
    const std::string config = root.Path() + "config";
    setenv("KELVARA_CONFIG", config.c_str(), 1);
    SetInstallationFolder(root.Path() + "install/");
    // The program does not start without a device file in its installation folder; this
    // one declares no device, so each test sees only the devices it adds itself.
    std::filesystem::copy_file(KV_FIXTURE_DIR "devices/startup.dds", root.Path() + "install/startup.dds");
    RegisterGuiThread();
    const int rc = RUN_ALL_TESTS();
    g_root = nullptr;
    return rc;
}
