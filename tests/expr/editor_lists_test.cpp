// The editors' function lists: user-library functions first, in load order, then the
// built-in names in table order, with a tip beside each name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "expr/editor_lists.h"
#include "expr/user_functions.h"
#include "platform/install_folder.h"
#include "tests/support/temp_dir.h"

namespace {

// The user function tables are the process's, and a reload empties them only when the
// installation folder holds a user library: each case starts and ends with a reload from a
// folder whose one library offers no function, which leaves the tables as empty as a run
// without user libraries has them. The installation folder is put back each time.
class EditorLists : public testing::Test {
protected:
    void SetUp() override { NoUserFunctions(); }
    void TearDown() override { NoUserFunctions(); }

    void NoUserFunctions() {
        std::filesystem::copy_file(std::string(KV_USER_FUNC_LIBRARY_DIR) + "user_func_empty.so",
                                   m_noFunctions.Path() + "UserFuncEmpty.so",
                                   std::filesystem::copy_options::skip_existing);
        SetInstallationFolder(m_noFunctions.Path());
        LoadUserFunctionLibraries();
        SetInstallationFolder(m_folder);
    }

    const std::string m_folder = GetInstallationFolder();
    CTempDir m_noFunctions;
};

TEST_F(EditorLists, BuiltinsAloneAppendInTableOrder) {
    std::vector<std::string> names{"kept"};
    ListExpressionFunctions(names);
    ASSERT_EQ(names.size(), 148u);
    EXPECT_EQ(names[0], "kept"); // the list is appended to, not emptied
    EXPECT_EQ(names[1], "Abs");
    EXPECT_EQ(names[2], "ASin");
    EXPECT_EQ(names.back(), "InterpolateRational");

    std::vector<std::string> keywords, tips;
    ListExpressionKeywords(keywords, tips);
    ASSERT_EQ(keywords.size(), 147u);
    ASSERT_EQ(tips.size(), 147u);
    EXPECT_EQ(tips[0], "Abs(Value)");
    EXPECT_EQ(keywords[15], "SysTime");
    EXPECT_EQ(tips[15], "SysTime()");
    const auto typeK = std::find(keywords.begin(), keywords.end(), "TypeK") - keywords.begin();
    EXPECT_EQ(tips[static_cast<size_t>(typeK)], "TypeK(Voltage, CJC (deg C)");
}

TEST_F(EditorLists, UserLibraryFunctionsComeFirstWithTheirHelp) {
    // Loaded from a folder of the case's own, so that no later document finds it.
    CTempDir folder;
    std::filesystem::copy_file(std::string(KV_USER_FUNC_LIBRARY_DIR) + "user_func_beta.so",
                               folder.Path() + "UserFuncBeta.so");
    SetInstallationFolder(folder.Path());
    LoadUserFunctionLibrary("UserFuncBeta.so");
    SetInstallationFolder(m_folder);
    const std::vector<SUserFunctionInfo> library = GetUserFunctionList();
    ASSERT_EQ(library.size(), 2u);

    std::vector<std::string> names, keywords, tips;
    ListExpressionFunctions(names);
    ListExpressionKeywords(keywords, tips);
    ASSERT_EQ(names.size(), 149u);
    EXPECT_EQ(keywords, names);
    ASSERT_EQ(tips.size(), 149u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(names[i], library[i].name);
        EXPECT_EQ(tips[i], library[i].help);
    }
    EXPECT_EQ(names[2], "Abs");
    EXPECT_EQ(tips[2], "Abs(Value)");
}

} // namespace
