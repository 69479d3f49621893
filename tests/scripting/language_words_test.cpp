// "System.Language" and "System.GetLanguageList".
#include <gtest/gtest.h>

#include <string>

#include "core/translation.h"
#include "sequences/sequence.h"
#include "tests/scripting/document_call_fixture.h"
#include "tests/support/languages.h"
#include "tests/support/script_text.h"

namespace {

using LanguageWordsTest = CDocumentCallTest;

// Adds two names that differ only in case, then selects by a third spelling: "french" fits both
// "French" and "FRENCH", and the one added first wins.
TEST_F(LanguageWordsTest, AssigningPicksTheFirstMatchingNameOrNone) {
    EXPECT_EQ(EvalScriptText("System.Language"), "");
    EXPECT_EQ(EvalScriptText("System.GetLanguageList()"), "");
    for (const char* name : {"English", "French", "FRENCH"})
        AddLanguage(m_doc.GetLanguages(), name, {{"Start", name + std::string(" start")}});
    EXPECT_EQ(EvalScriptText("System.GetLanguageList()[0] + System.GetLanguageList()[1] + "
                             "System.GetLanguageList()[2]"),
              "EnglishFrenchFRENCH");

    // The translation number must grow with each change of language, including the change to none.
    uint64_t number = GetTranslationNumber();
    EXPECT_EQ(RunScriptText("System.Language = \"french\""), "ok");
    EXPECT_EQ(EvalScriptText("System.Language"), "French");
    EXPECT_EQ(TranslateText("@Start"), "French start");
    EXPECT_GT(GetTranslationNumber(), number);

    number = GetTranslationNumber();
    // An unknown name is no script error. It clears the selection, and "@Start" then gives its own
    // key without the "@".
    EXPECT_EQ(RunScriptText("System.Language = \"Klingon\""), "ok");
    EXPECT_EQ(EvalScriptText("System.Language"), "");
    EXPECT_EQ(TranslateText("@Start"), "Start");
    EXPECT_GT(GetTranslationNumber(), number);

    // Selects a language again, so that the new document has both a selection and a list to clear.
    EXPECT_EQ(RunScriptText("System.Language = \"english\""), "ok");
    ASSERT_TRUE(m_doc.OnNewDocument());
    EXPECT_EQ(EvalScriptText("System.Language"), "");
    EXPECT_EQ(EvalScriptText("System.GetLanguageList()"), "");
}

} // namespace
