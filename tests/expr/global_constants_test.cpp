#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "expr/channel_specifier.h"
#include "expr/definitions_file.h"
#include "expr/global_constants.h"
#include "expr/user_functions.h"
#include "expr/value.h"
#include "scripting/file_errors.h"
#include "scripting/variable_list.h"
#include "tests/expr/eval_support.h"
#include "tests/support/temp_dir.h"

namespace {

std::string WriteFile(const CTempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.Path() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::vector<std::string> ConstantNames() {
    std::vector<std::string> names;
    GetGlobalConstants().GetNameList(names);
    return names;
}

// The constants are the process's, consulted before any other name: each case leaves them
// as it found them, so that no name it defined hides another case's name.
class CKeptConstants : public testing::Test {
protected:
    void SetUp() override { m_saved.CopyFrom(GetGlobalConstants()); }
    void TearDown() override { GetGlobalConstants().CopyFrom(m_saved); }

    CVariableList m_saved{CVariableList::kOwnVariables};
};

class DefinitionsFile : public CKeptConstants {};
class GlobalConstants : public CKeptConstants {};

TEST_F(DefinitionsFile, DefinesAndConstsGiveNumbers) {
    // The constants are the process's: start from none, whatever ran before.
    GetGlobalConstants().RemoveAll();
    CTempDir dir;
    const std::string path =
        WriteFile(dir, "defs.h",
                  "#define A 0x10\n"
                  "#define B A\n"
                  "const double C = 2.5;\n"
                  "#define D \"text\"\n"
                  "#define E\n"
                  "define F 3\n"
                  "#DEFINE G 4\n"
                  "#define H (5)\r\n"
                  "#define I (-5)\n"
                  "#define J 1e3 // a comment\n"
                  "#define K Unknown\n"
                  "const int L = 0x;\n" // too short for hexadecimal: read as the number 0
                  "/* anything else */ int main(void);\n");
    std::string error;
    ASSERT_EQ(ReadDefinitionsFile(path, error), 1);
    EXPECT_EQ(ConstantNames(), (std::vector<std::string>{"A", "B", "C", "H", "I", "J", "L"}));
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {{"A", "16"}, {"B", "16"},   {"C", "2.5"}, {"H", "5"},
                 {"I", "-5"}, {"J", "1000"}, {"L", "0"},   {"a", "16"}};
    for (const auto& c : cases)
        EXPECT_EQ(EvalText(c.text), c.expected) << c.text;
    CValue value;
    EvalText("C", nullptr, nullptr, &value);
    EXPECT_TRUE(value.IsSingleValue());
    EXPECT_FALSE(value.HasTimes());

    // A second file redefines; names are never removed by a file.
    ASSERT_EQ(ReadDefinitionsFile(WriteFile(dir, "more.h", "#define A 7\n#define M A\n"), error), 1);
    EXPECT_EQ(EvalText("A"), "7");
    EXPECT_EQ(EvalText("M"), "7");
    EXPECT_EQ(EvalText("B"), "16");
}

TEST_F(DefinitionsFile, FilesThatCannotBeReadFailWithTheFileError) {
    CTempDir dir;
    DefineGlobalConstant("Kept", 1);
    std::string error;
    EXPECT_EQ(ReadDefinitionsFile(dir.Path() + "missing.h", error), 0);
    EXPECT_EQ(error, "F0002 The file could not be located.");
    EXPECT_EQ(ReadDefinitionsFile(dir.Path() + "missing/x.h", error), 0);
    EXPECT_EQ(error, "F0002 The file could not be located.");
    // A folder opens but cannot be read.
    EXPECT_EQ(ReadDefinitionsFile(dir.Path(), error), 0);
    EXPECT_EQ(error, "F0005 The file could not be accessed.");
    EXPECT_TRUE(GetGlobalConstants().HasVariable("kept"));
}

TEST(FileErrors, CodesAndTexts) {
    const struct {
        int code;
        const char* expected;
    } cases[] = {{0, "F0000 No error occurred."},
                 {2, "F0002 The file could not be located."},
                 {14, "F0014 The end of file was reached."},
                 {15, "F0015 File handle is invalid.  Use Open function to open a file first."},
                 {17, "F0017 File must be opened in text mode for this function."},
                 {99, "F0099 "},
                 {-1, "F-001 "}};
    for (const auto& c : cases) {
        std::string error;
        FormatFileError(c.code, &error);
        EXPECT_EQ(error, c.expected) << c.code;
    }
    FormatFileError(2, nullptr); // no error text: nothing happens
}

TEST_F(GlobalConstants, TruthConstants) {
    // Loading the user libraries (which the first compile of a run does) defines the
    // truth constants; before that no name is known.
    LoadUserFunctionLibraries();
    GetGlobalConstants().RemoveAll();
    EXPECT_EQ(EvalText("true"), "error: C1041 Internal error.  Document not found.");
    DefineTruthConstants();
    EXPECT_EQ(EvalText("true"), "1");
    EXPECT_EQ(EvalText("FALSE"), "0");
    DefineGlobalConstant("true", 5); // redefining keeps one entry
    DefineTruthConstants();
    EXPECT_EQ(ConstantNames(), (std::vector<std::string>{"false", "true"}));
}

} // namespace
