// The document's user languages: stored with the document, cleared with it, and edited
// through the language dialog on a copy of the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/alert_queue.h"
#include "core/lang.h"
#include "core/object_registry.h"
#include "core/translation.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "document/edit_languages.h"
#include "tests/document/document_bytes.h"
#include "tests/support/languages.h"
#include "tests/support/temp_dir.h"

namespace {

using Entries = LangEntries;

class DocumentLanguagesTest : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
    }
    void TearDown() override {
        SetLanguageDialogRunner(nullptr);
        m_doc.OnCloseDocument();
        DrainAlertQueue();
    }
    CLang* Add(const std::string& name, const Entries& entries) { return AddLanguage(m_doc.GetLanguages(), name, entries); }
    std::vector<std::string> Names() { return m_doc.GetLanguages().GetNames(); }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
};

TEST_F(DocumentLanguagesTest, SavedAndReopenedDocumentKeepsItsLanguages) {
    Add("French", {{"Start", "Démarrer"}, {"Stop", "Arrêt"}});
    Add("German", {});
    m_doc.GetLanguages().SelectLanguage("French");
    const std::string path = m_dir.Path() + "languages.ctl";
    ASSERT_TRUE(m_doc.OnSaveDocument(path));

    // Field 40: the count, then each language as an object, its class record first.
    const Bytes field = CBytes()
                            .Count(2)
                            .NewClass("CLang", 1)
                            .U32(1)
                            .Text("French")
                            .Count(2)
                            .Text("Start")
                            .Text("Démarrer")
                            .Text("Stop")
                            .Text("Arrêt")
                            .Get();
    const Bytes file = ReadFile(path);
    EXPECT_NE(std::search(file.begin(), file.end(), field.begin(), field.end()), file.end());

    const uint64_t before = GetTranslationNumber();
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    EXPECT_GT(GetTranslationNumber(), before);
    EXPECT_EQ(GetLangTable(), nullptr) << "no language is stored as active";
    EXPECT_EQ(Names(), (std::vector<std::string>{"French", "German"}));
    EXPECT_EQ(m_doc.GetLanguages().GetLanguages()[0]->GetEntries(),
              (Entries{{"Start", "Démarrer"}, {"Stop", "Arrêt"}}));

    // Saved again, the file is the same but for the application version and save time.
    const std::string again = m_dir.Path() + "again.ctl";
    ASSERT_TRUE(m_doc.OnSaveDocument(again));
    EXPECT_EQ(ReadFile(again).size(), file.size());
}

TEST_F(DocumentLanguagesTest, DialogEndsAdoptOrDiscardOnlyWhatItAdded) {
    CLang* french = Add("French", {{"Start", "Démarrer"}});
    m_doc.SetModifiedFlag(0);
    // A dialog that edits a phrase of the existing language and adds two, one of them a
    // copy named like the existing one.
    bool answer = false;
    SetLanguageDialogRunner([&answer](CTypedObArray<CLang>& languages) {
        languages[0]->SetPhrase("Stop", "Arrêt");
        languages.push_back(new CLang("Spanish"));
        languages.push_back(new CLang("french"));
        return answer;
    });

    m_doc.OnEditLanguages();
    EXPECT_EQ(Names(), (std::vector<std::string>{"French"})) << "Cancel";
    EXPECT_EQ(french->GetEntries(), (Entries{{"Start", "Démarrer"}, {"Stop", "Arrêt"}}));
    EXPECT_EQ(m_doc.IsModified(), 0);

    answer = true;
    m_doc.OnEditLanguages();
    EXPECT_EQ(Names(), (std::vector<std::string>{"French", "Spanish", "french"})) << "OK";
    EXPECT_EQ(m_doc.IsModified(), 1);
}

TEST_F(DocumentLanguagesTest, NewDocumentHasNoLanguages) {
    Add("French", {});
    m_doc.GetLanguages().SelectLanguage("French");
    const uint64_t before = GetTranslationNumber();
    ASSERT_TRUE(m_doc.OnNewDocument());
    EXPECT_GT(GetTranslationNumber(), before);
    EXPECT_EQ(GetLangTable(), nullptr);
    EXPECT_TRUE(Names().empty());
}

} // namespace
