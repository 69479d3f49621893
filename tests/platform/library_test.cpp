#include "platform/library.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/install_folder.h"
#include "platform/settings_store.h"
#include "tests/support/kept_state.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(NamedLibrary, MapsDocumentNamesToPlainFileNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"UserTime.dll", "UserTime.so"},
        {"SocketE.DLL", "SocketE.so"},
        {"UserFuncMath.Dll", "UserFuncMath.so"},
        {"Mockwell.so", "Mockwell.so"},
        {"plain", "plain"},
        {".dll", ".dll"},           // nothing before the suffix: kept as it is
        {"a.dll.bak", "a.dll.bak"}, // only a trailing suffix is mapped
        // Refused: anything that could leave the installation folder.
        {"", ""},
        {"../x.dll", ""},
        {"a/b.dll", ""},
        {"a\\b.dll", ""},
        {"/abs.so", ""},
        {"x..dll", ""},
        {"..", ""},
        {std::string("a\0b.dll", 7), ""},
    };
    for (const auto& [name, file] : cases)
        EXPECT_EQ(CNamedLibrary::MapFileName(name), file) << name;
}

TEST(NamedLibrary, RefusedAndMissingLibrariesGiveNullWithAReason) {
    for (const std::string name : {"../x.dll", "a/b.dll", "NoSuchLibrary.dll"}) {
        std::string why;
        EXPECT_EQ(CNamedLibrary::Load(name, &why), nullptr) << name;
        EXPECT_FALSE(why.empty()) << name;
    }
    EXPECT_EQ(CNamedLibrary::Load("NoSuchLibrary.dll"), nullptr); // the reason is optional
}

TEST(NamedLibrary, LoadsFromTheInstallationFolderAndResolvesExports) {
    const std::string folder = GetInstallationFolder();
    ASSERT_FALSE(folder.empty());
    fs::copy_file(KV_TINY_LIBRARY, folder + "TinyLib.so", fs::copy_options::overwrite_existing);

    std::string why;
    auto library = CNamedLibrary::Load("TinyLib.DLL", &why);
    ASSERT_NE(library, nullptr) << why;
    EXPECT_EQ(library->Path(), folder + "TinyLib.so");
    auto answer = library->Function<int (*)()>("KvTinyAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(library->Symbol("NoSuchExport"), nullptr);

    // Each owner keeps it loaded on its own.
    auto second = CNamedLibrary::Load("TinyLib.so");
    ASSERT_NE(second, nullptr);
    library.reset();
    EXPECT_EQ(second->Function<int (*)()>("KvTinyAnswer")(), 42);
}

// The installation folder and the machine setting that names it are the process's: each
// case leaves both as it found them, and starts without the setting.
class InstallationFolder : public testing::Test {
protected:
    void TearDown() override { SetInstallationFolder(m_folder); }

    const std::string m_folder = GetInstallationFolder();
    CKeptFile m_machine{CSettingsStore::ConfigFolder() + "machine.conf"};
};

TEST_F(InstallationFolder, EndsWithASlashAndHasAPersistFolder) {
    CTempDir dir;
    SetInstallationFolder(dir.Path() + "app");
    EXPECT_EQ(GetInstallationFolder(), dir.Path() + "app/");
    EXPECT_TRUE(fs::is_directory(dir.Path() + "app/Persist"));
}

TEST_F(InstallationFolder, ComesFromTheMachineSettingElseTheProgramsFolder) {
    // Without the setting: the folder of this executable.
    InitInstallationFolder();
    const std::string own = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(GetInstallationFolder(), own);
    EXPECT_TRUE(fs::is_directory(own + "Persist"));
    fs::remove(own + "Persist");

    CTempDir dir;
    ASSERT_TRUE(CSettingsStore::Machine().Write(kMachineProductKey, "Installation Path",
                                                SSettingValue::Text(dir.Path() + "installed")));
    InitInstallationFolder();
    EXPECT_EQ(GetInstallationFolder(), dir.Path() + "installed/");
    EXPECT_TRUE(fs::is_directory(dir.Path() + "installed/Persist"));
}

} // namespace
