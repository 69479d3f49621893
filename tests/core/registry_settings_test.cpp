#include "core/registry_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/settings_store.h"
#include "tests/support/kept_state.h"

namespace {

std::string MachineFile() {
    return CSettingsStore::ConfigFolder() + "machine.conf";
}

std::string MachineFileText() {
    std::ifstream in(MachineFile(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The machine settings are the process's: each case starts without them and leaves them
// as it found them.
class RegistrySettings : public testing::Test {
protected:
    CKeptFile m_machine{MachineFile()};
};

TEST_F(RegistrySettings, MissingValuesGiveTheDefaultAndCreateNothing) {
    const bool existed = std::filesystem::exists(MachineFile());
    const std::string before = MachineFileText();
    EXPECT_EQ(GetRegistryNumber("FollowMeHelp", 1, ""), 1);
    EXPECT_EQ(GetRegistryNumber("SequenceLoopCheckTotal", 100, "Preferences"), 100);
    EXPECT_EQ(GetRegistryString("SeqFont", "Courier", ""), "Courier");
    EXPECT_EQ(GetRegistryString("Nothing", "", "No\\Such\\Key"), "");
    EXPECT_EQ(std::filesystem::exists(MachineFile()), existed);
    EXPECT_EQ(MachineFileText(), before);
}

TEST_F(RegistrySettings, ValuesRoundTripUnderTheProductKeyAndItsSubKeys) {
    SetRegistryNumber(640, "GridSize", "");
    SetRegistryNumber(320, "GridSize", "Preferences");
    SetRegistryNumber(-1, "Counter", "Variables");
    SetRegistryString("Mono", "SeqFont", "");
    SetRegistryString("Other", "SeqFont", "Preferences");

    EXPECT_EQ(GetRegistryNumber("GridSize", 0, ""), 640);
    EXPECT_EQ(GetRegistryNumber("GridSize", 0, "Preferences"), 320);
    EXPECT_EQ(GetRegistryNumber("GridSize", 7, "ChannelTablePrefs"), 7);
    EXPECT_EQ(GetRegistryNumber("Counter", 0, "Variables"), -1);
    EXPECT_EQ(GetRegistryString("SeqFont", "", ""), "Mono");
    EXPECT_EQ(GetRegistryString("SeqFont", "", "Preferences"), "Other");

    // The product key itself, and its sub-key as a key of its own.
    CSettingsStore file(MachineFile());
    EXPECT_EQ(file.Read("\\LocalMachine\\SOFTWARE\\Kelvara\\Control\\", "GridSize"),
              SSettingValue::Number(640));
    EXPECT_EQ(file.Read("\\LocalMachine\\SOFTWARE\\Kelvara\\Control\\Preferences\\", "GridSize"),
              SSettingValue::Number(320));
    EXPECT_EQ(file.Read("\\LocalMachine\\SOFTWARE\\Kelvara\\Control\\", "SeqFont"),
              SSettingValue::Text("Mono"));
}

TEST_F(RegistrySettings, ExpandableTextsAndOtherTypesReadAsText) {
    // Only for this case: the system's temporary folder is found through it too.
    const CKeptEnvironment temp("TEMP", "/tmp/kv-temp");
    CSettingsStore& machine = CSettingsStore::Machine();
    ASSERT_TRUE(machine.Write(kMachineProductKey, "LogFolder", SSettingValue::ExpandText("%TEMP%\\logs")));
    ASSERT_TRUE(machine.Write(kMachineProductKey, "Raw", SSettingValue::Binary({1, 2})));
    SetRegistryNumber(5, "Count", "");
    SetRegistryString("%TEMP%", "Plain", "");

    EXPECT_EQ(GetRegistryString("LogFolder", "", ""), "/tmp/kv-temp\\logs");
    EXPECT_EQ(GetRegistryString("Plain", "", ""), "%TEMP%"); // a plain text is not expanded
    // A default that stands in for a missing value is expanded like a stored one.
    EXPECT_EQ(GetRegistryString("Missing", "%TEMP%/x", ""), "/tmp/kv-temp/x");
    // A value of another type reads as an empty text, not the default.
    EXPECT_EQ(GetRegistryString("Count", "default", ""), "");
    EXPECT_EQ(GetRegistryString("Raw", "default", ""), "");
    // A text read as a number gives the default.
    EXPECT_EQ(GetRegistryNumber("Plain", 3, ""), 3);
}

} // namespace
