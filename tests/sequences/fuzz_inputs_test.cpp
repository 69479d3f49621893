// Inputs of the compiler's fuzz harness (fuzz/seq_compiler_fuzz.cpp) kept as tests: each
// text compiles or fails cleanly (an empty main body and a message), compiled steps copy
// and block-check, and archived step lists load or fail with an archive exception.
#include <gtest/gtest.h>

#include "core/object_registry.h"
#include "platform/archive.h"
#include "scripting/class_table.h"
#include "sequences/sequence.h"
#include "sequences/steps.h"

namespace {

void CheckText(const std::string& text) {
    CSequence sequence;
    sequence.SetSource(text);
    std::string error;
    int line = 0;
    if (!sequence.CompileText(error, line, 0)) {
        EXPECT_TRUE(sequence.GetMainSteps().empty()) << text;
        EXPECT_FALSE(error.empty()) << text;
        return;
    }
    CObArray copy;
    ASSERT_EQ(CloneObjectArray(sequence.GetMainSteps(), copy), 1) << text;
    if (!sequence.MatchBlocks(&copy, error, line)) {
        EXPECT_TRUE(copy.empty()) << text;
    }
    DeleteAllObjects(copy);
    sequence.ConvertStepsToText();
    sequence.CompileText(error, line, 0);
}

} // namespace

TEST(CompilerFuzzInputs, TextsCompileOrFailCleanly) {
    CObjectRegistry registry;
    const std::string texts[] = {
        std::string("x = 1 /* never closed\ny = 2"),
        std::string("\\"),
        std::string("\n\\\n\\"),
        std::string("'\n\"\\\n/*\n*/"),
        std::string("a[[[[[[[[]]]]]]]] = 1\nb[[ = 2"),
        std::string("x\0y = 1", 7),
        std::string("for(for(for(,,),,),,)"),
        std::string("for((,(,)),{,},[,])"),
        std::string("class a\nclass b\nendclass\nendclass"),
        std::string("function f(\nfunction (\nendfunction\nendfunction"),
        std::string("return (\"\nreturn ('\ncatch(\"a\nignore((\n"),
        std::string("goto(\"\nwaitfor(1, -1)\nwaitfor(1, NaN)\nlatch(a,b,99999999999999,d)"),
        std::string("?\x80\xff\n\x80 = 1\nx.\x80 = 2"),
        std::string("time 1e400\ntime -\ntime h\ntime 1h-2m"),
        std::string("x = ++ --\ny = = =\nz =\n-- \n++x"),
    };
    for (const std::string& text : texts) CheckText(text);
    RemoveAllClasses();
}

TEST(CompilerFuzzInputs, StepListsLoadOrFail) {
    const std::vector<std::vector<uint8_t>> lists = {
        {},
        {1, 0, 0, 0},
        {0xFF, 0xFF, 0xFF, 0x7F},                                             // a count far above the bytes
        {1, 0, 0, 0, 1, 0, 7, 0, 'C', 'S', 't', 'e', 'p', 'F', 'o'},           // a cut class name
        {1, 0, 0, 0, 1, 0, 8, 0, 'C', 'S', 't', 'e', 'p', 'F', 'o', 'r', 3, 0}, // a cut step
    };
    for (const std::vector<uint8_t>& bytes : lists) {
        CSequence sequence;
        try {
            CArchive ar(bytes);
            SerializeObjectArray(ar, sequence.GetMainSteps());
        } catch (const CArchiveException&) {
        } catch (const CFileException&) {
        }
        sequence.ConvertStepsToText();
        EXPECT_EQ(sequence.GetSource().rfind("ignore(\"all\")\r\n", 0), 0u);
    }
}
