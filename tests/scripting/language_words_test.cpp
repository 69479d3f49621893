// "System.Language" and "System.GetLanguageList".
#include <gtest/gtest.h>

#include <string>

#include "core/alert_queue.h"
#include "core/lang.h"
#include "core/object_registry.h"
#include "core/translation.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "sequences/sequence.h"
#include "tests/support/script_text.h"
#include "tests/support/temp_dir.h"

namespace {

class LanguageWordsTest : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        DrainAlertQueue();
    }
    void TearDown() override {
        m_doc.OnCloseDocument();
        DrainAlertQueue();
    }
    void SetLanguages(const std::vector<std::string>& names) {
        CTypedObArray<CLang> languages;
        for (const std::string& name : names) {
            auto* language = new CLang(name);
            language->SetPhrase("Start", name + " start");
            languages.push_back(language);
        }
        m_doc.GetLanguages().AdoptLanguages(languages);
    }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
};

TEST_F(LanguageWordsTest, AssigningPicksTheFirstMatchingNameOrNone) {
    EXPECT_EQ(EvalScriptText("System.Language"), "");
    EXPECT_EQ(EvalScriptText("System.GetLanguageList()"), "");
    SetLanguages({"English", "French", "FRENCH"});
    EXPECT_EQ(EvalScriptText("System.GetLanguageList()[0] + System.GetLanguageList()[1] + "
                             "System.GetLanguageList()[2]"),
              "EnglishFrenchFRENCH");

    uint64_t number = GetTranslationNumber();
    EXPECT_EQ(RunScriptText("System.Language = \"french\""), "ok");
    EXPECT_EQ(EvalScriptText("System.Language"), "French");
    EXPECT_EQ(TranslateText("@Start"), "French start");
    EXPECT_GT(GetTranslationNumber(), number);

    number = GetTranslationNumber();
    EXPECT_EQ(RunScriptText("System.Language = \"Klingon\""), "ok");
    EXPECT_EQ(EvalScriptText("System.Language"), "");
    EXPECT_EQ(TranslateText("@Start"), "Start");
    EXPECT_GT(GetTranslationNumber(), number);

    EXPECT_EQ(RunScriptText("System.Language = \"english\""), "ok");
    ASSERT_TRUE(m_doc.OnNewDocument());
    EXPECT_EQ(EvalScriptText("System.Language"), "");
    EXPECT_EQ(EvalScriptText("System.GetLanguageList()"), "");
}

} // namespace
