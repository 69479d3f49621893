// User languages: the table and its archive form, the active language and the
// translation number, and the comma-separated text form.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <thread>
#include <string>
#include <vector>

#include "core/alert_queue.h"
#include "core/lang.h"
#include "core/lang_csv.h"
#include "core/lang_list.h"
#include "core/translation.h"
#include "platform/archive.h"
#include "scripting/file_errors.h"
#include "tests/support/alert_texts.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/languages.h"
#include "tests/support/temp_dir.h"

namespace {

using Entries = LangEntries;

TEST(LangTest, TranslateTextUsesTheActiveTableForMarkedTextsOnly) {
    CLangList list;
    AddLanguage(list, "French", {{"Start", "Démarrer"}});
    struct Case {
        const char* text;
        const char* off;
        const char* on;
    };
    // The leading @ marks a text for translation and is removed whether or not a language is
    // active, so "@" alone becomes empty. Unmarked "Start" stays as it is even though the table
    // has an entry for it.
    const Case cases[] = {
        {"@Start", "Start", "Démarrer"},
        {"@Stop", "Stop", "Stop"}, // no entry: the phrase itself
        {"Start", "Start", "Start"},
        {"", "", ""},
        {"@", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranslateText(c.text), c.off) << c.text;
    // The language was added as "French", so it is found without regard to case.
    list.SelectLanguage("FRENCH");
    ASSERT_NE(GetLangTable(), nullptr);
    for (const Case& c : cases)
        EXPECT_EQ(TranslateText(c.text), c.on) << c.text;
    list.DeleteAll();
    // DeleteAll must also let go of the active table. Otherwise the next TranslateText would use a
    // table that no longer exists.
    EXPECT_EQ(GetLangTable(), nullptr);
    EXPECT_EQ(TranslateText("@Start"), "Start");
}

TEST(LangTest, TableEntriesAndPhraseOrder) {
    CLang lang("German");
    lang.SetPhrase("b", "1");
    lang.SetPhrase("a", "2");
    lang.SetPhrase("b", "3");
    lang.SetPhrase("B", "4"); // phrases compare exactly
    lang.RemovePhrase("missing");
    // The vector starts with one element to show that GetPhrases appends and does not clear.
    std::vector<std::string> phrases{"kept"};
    lang.GetPhrases(phrases);
    // The order is by character code, so "B" (66) comes before "a" (97). The phrase "b" was set
    // twice and appears once, with the later translation.
    EXPECT_EQ(phrases, (std::vector<std::string>{"kept", "B", "a", "b"}));
    EXPECT_EQ(lang.Translate("b"), "3");
    lang.RemovePhrase("b");
    EXPECT_EQ(lang.Translate("b"), "b");
}

TEST(LangTest, ArchiveFormOfALanguageWithTwoPhrases) {
    CLang lang("Fr");
    lang.SetPhrase("Stop", "Arrêt");
    lang.SetPhrase("Go", "Aller");
    CArchive out;
    out.WriteObject(&lang);
    // The pairs are written in phrase order, so Go comes before Stop although Stop was added
    // first. Reordering these fields would make stored languages unreadable.
    const Bytes expected = CBytes()
                               .NewClass("CLang", 1)
                               .U32(1)
                               .Text("Fr")
                               .Count(2)
                               .Text("Go")
                               .Text("Aller")
                               .Text("Stop")
                               .Text("Arrêt")
                               .Get();
    EXPECT_EQ(out.Bytes(), expected);

    // Reading ignores the version and takes the later of two entries for one phrase.
    const Bytes stored = CBytes()
                             .NewClass("CLang", 3)
                             .U32(7)
                             .Text("Fr")
                             .Count(2)
                             .Text("Go")
                             .Text("one")
                             .Text("Go")
                             .Text("two")
                             .Get();
    CArchive in(stored);
    std::unique_ptr<CLang> read = ReadNewObjectOf<CLang>(in, KV_RUNTIME_CLASS(CLang));
    // Nothing may be left over, since in a larger archive the next object would start at the wrong
    // byte.
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(read->GetName(), "Fr");
    EXPECT_EQ(read->GetEntries(), (Entries{{"Go", "two"}}));
}

TEST(LangTest, TranslationNumberRisesOnlyWhenTheActiveLanguageChangesOrIsReset) {
    CLangList list;
    AddLanguage(list, "French");
    AddLanguage(list, "German");
    uint64_t number = GetTranslationNumber();
    // Each call compares with the number of the previous call and then remembers the new one, so a
    // check covers only the steps since the last check.
    const auto rose = [&number] {
        const uint64_t now = GetTranslationNumber();
        const bool up = now > number;
        number = now;
        return up;
    };
    list.SelectLanguage("german");
    EXPECT_TRUE(rose());
    EXPECT_EQ(GetLangTableName(), "German");
    list.SelectLanguage("German");
    EXPECT_FALSE(rose()) << "the same language again";
    // Index 1 is German, the active language. Even an edit to the table in use does not raise the
    // number.
    list.GetLanguages()[1]->SetPhrase("a", "b");
    AddLanguage(list, "Dutch");
    EXPECT_FALSE(rose()) << "phrase and list edits";
    list.SelectLanguage("Klingon");
    // An unknown name switches the active language off, which is a change from German. Asking for
    // it again changes nothing, because none is active already.
    EXPECT_TRUE(rose());
    EXPECT_EQ(GetLangTableName(), "");
    list.SelectLanguage("Klingon");
    EXPECT_FALSE(rose());
    list.DeleteAll();
    EXPECT_TRUE(rose()) << "clearing rises even with no language active";
}

// A page refresh thread translates while the GUI thread switches and deletes languages:
// no translation may reach a deleted table (the sanitizer build sees it if one does).
TEST(LangTest, TranslatingWhileLanguagesComeAndGo) {
    CLangList list;
    std::atomic<bool> stop{false};
    std::thread page([&] {
        while (!stop.load()) {
            const std::string text = TranslateText("@Start");
            // Both texts are right, depending on whether French was active at that moment.
            // Anything else would be a torn or stale read.
            EXPECT_TRUE(text == "Start" || text == "Démarrer") << text;
        }
    });
    for (int round = 0; round < 3000; ++round) {
        AddLanguage(list, "French", {{"Start", "Démarrer"}});
        list.SelectLanguage("French");
        list.DeleteAll();
    }
    // The thread uses list and stop by reference, and destroying a thread that is not joined ends
    // the program, so it must be stopped and joined before the scope closes.
    stop.store(true);
    page.join();
}

// --- Comma-separated text ------------------------------------------------------------

struct CsvCase {
    const char* name;
    std::string file;
    Entries entries;
};

class LangCsvTest : public testing::Test {
protected:
    // The alert queue outlives a single test. Draining it before and after keeps messages of other
    // tests out of the comparisons.
    void SetUp() override { DrainAlertQueue(); }
    void TearDown() override { DrainAlertQueue(); }
    CTempDir m_dir;
};

TEST_F(LangCsvTest, ImportReadsRecordsAsTheLinesComplete) {
    // A record is finished at a line end once its quotes are closed and it has two fields; until
    // then the next line is joined with a carriage return and line feed. So "a\nb" in quotes is
    // stored as "a\r\nb", and "a,b,c" already has too many fields, keeps swallowing lines and
    // yields nothing.
    const CsvCase cases[] = {
        {"header always skipped", "a,b\nc,d\n", {{"c", "d"}}},
        {"crlf lines", "Phrase,Translation\r\n\"x\",\"y\"\r\nz,w\r\n", {{"x", "y"}, {"z", "w"}}},
        {"quoted line break", "H\n\"Hello\",\"Bonjour\nà tous\"\n", {{"Hello", "Bonjour\r\nà tous"}}},
        {"empty line joins the next phrase", "H\n\na,b\n", {{"\r\na", "b"}}},
        {"three fields wait for more lines", "H\na,b,c\nd,e\n", {}},
        {"doubled quotes", "H\n\"say \"\"hi\"\"\",\"\"\"\"\n", {{"say \"hi\"", "\""}}},
        {"quote later in an unquoted field", "H\nHe said \"hi\",ok\n", {{"He said hi", "ok"}}},
        {"quote after a section is ordinary", "H\n\"a\"b\"c,d\n", {{"ab\"c", "d"}}},
        {"later record wins", "H\na,1\na,2\n", {{"a", "2"}}},
        {"incomplete last record dropped", "H\na,b\n\"c,d\n", {{"a", "b"}}},
        {"last line without line feed", "H\na,b", {{"a", "b"}}},
        {"quote closing at a line end", "H\n\"a\nb\",c\n", {{"a\r\nb", "c"}}},
        {"comma inside quotes", "H\n\"a,b\",c\n", {{"a,b", "c"}}},
        {"empty fields", "H\n,\n", {{"", ""}}},
        {"empty file", "", {}},
    };
    for (const CsvCase& c : cases) {
        CLang lang("L");
        // No case expects this phrase back, so an import replaces the table, even when the file is
        // empty.
        lang.SetPhrase("old", "gone");
        std::istringstream in(c.file);
        ReadLangCsv(lang, in);
        EXPECT_EQ(lang.GetEntries(), c.entries) << c.name;
    }
}

TEST_F(LangCsvTest, ExportQuotesEveryFieldAndImportRestoresAnyPhrase) {
    CLang lang("L");
    // The entries hold what could break the format: quotes, a comma, a line break, an empty
    // translation, a tab and a letter outside ASCII.
    const Entries entries = {
        {"He said \"hi\"", "a,b"}, {"line\r\nbreak", "\"\""}, {"plain", ""}, {"tab\there", "ü"}};
    for (const auto& [phrase, translation] : entries)
        lang.SetPhrase(phrase, translation);
    const std::string path = m_dir.Path() + "table.csv";
    ASSERT_TRUE(ExportLangCsvFile(lang, path));
    EXPECT_EQ(DrainedAlertsJoined(), "Export complete!");
    // Opened as binary, because text mode could change the line ends that are compared here.
    std::ifstream file(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Inner quotes are doubled and each field is then enclosed, so a translation of two quotes
    // becomes 2 * 2 + 2 = 6 quotes. The header alone stands without quotes.
    EXPECT_EQ(written, "Phrase,Translation\n"
                       "\"He said \"\"hi\"\"\",\"a,b\"\n"
                       "\"line\r\nbreak\",\"\"\"\"\"\"\n"
                       "\"plain\",\"\"\n"
                       "\"tab\there\",\"ü\"\n");

    CLang read("R");
    ASSERT_TRUE(ImportLangCsvFile(read, path));
    EXPECT_EQ(DrainedAlertsJoined(), "Import complete!");
    EXPECT_EQ(read.GetEntries(), entries);
}

TEST_F(LangCsvTest, FailuresReportAndKeepWhatTheyMust) {
    CLang lang("L");
    lang.SetPhrase("kept", "yes");

    // A file that cannot be opened: the file error, and the table as it was.
    EXPECT_FALSE(ImportLangCsvFile(lang, m_dir.Path() + "missing.csv"));
    std::string error;
    // Takes the expected wording from the same formatter, so the test does not depend on the exact
    // text.
    FormatFileError(kFileErrorNotFound, &error);
    EXPECT_EQ(DrainedAlertsJoined(), "Error: " + error);
    EXPECT_EQ(lang.GetEntries(), (Entries{{"kept", "yes"}}));

    // A folder cannot be created as a file.
    EXPECT_FALSE(ExportLangCsvFile(lang, m_dir.Path()));
    EXPECT_EQ(DrainedAlertsJoined(), "Unknown error.");

    // A read that fails midway keeps the phrases read before it.
    class CFailingBuffer : public std::streambuf {
    public:
        // The whole text is handed to the stream as its read area, so reading works normally until
        // the last character is used up and underflow throws.
        explicit CFailingBuffer(std::string text) : m_text(std::move(text)) {
            setg(m_text.data(), m_text.data(), m_text.data() + m_text.size());
        }

    protected:
        int_type underflow() override { throw std::runtime_error("read failed"); }

    private:
        std::string m_text;
    };
    CFailingBuffer buffer("H\na,1\nb,2\nc,");
    std::istream in(&buffer);
    EXPECT_FALSE(ImportLangCsv(lang, in));
    EXPECT_EQ(DrainedAlertsJoined(), "Unknown error.");
    // The two finished records stay and the open "c," is dropped. The phrase "kept" is gone, so
    // the old table was emptied before the read failed, unlike with a file that could not be
    // opened.
    EXPECT_EQ(lang.GetEntries(), (Entries{{"a", "1"}, {"b", "2"}}));
}

TEST_F(LangCsvTest, RecordTestRunsOverTheAppendedTextAsOne) {
    // The walk gives the same answer whichever way the text is cut into pieces.
    const std::string texts[] = {"\"a\"\"b\",c", "\"a\"\",b\",c", "x\"y,\"z\"", "\"\"\"\",\"\"", "a,b,c"};
    for (const std::string& text : texts) {
        CCsvRecord whole;
        whole.Append(text);
        // Running up to and including the size also covers an empty first and an empty second
        // piece.
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            CCsvRecord parts;
            parts.Append(text.substr(0, cut));
            parts.Append(text.substr(cut));
            EXPECT_EQ(parts.IsComplete(), whole.IsComplete()) << text << " cut at " << cut;
            EXPECT_EQ(parts.Phrase(), whole.Phrase()) << text << " cut at " << cut;
            EXPECT_EQ(parts.Translation(), whole.Translation()) << text << " cut at " << cut;
        }
    }
    // An unterminated quote keeps the record open to the end.
    CLang lang("L");
    std::string file = "H\n\"open,x\n";
    // Each line holds only doubled quotes, so the quote opened first never closes. That makes one
    // record of about 1.4 million characters; walking it again from the start at each of the
    // 100000 lines would take very long.
    for (int i = 0; i < 100000; ++i)
        file += "line,\"\"more\"\"\n";
    std::istringstream in(file);
    ReadLangCsv(lang, in);
    EXPECT_TRUE(lang.GetEntries().empty());
}

} // namespace
