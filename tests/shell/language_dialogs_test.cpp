// The language settings and preferences dialogs as a user drives them: refusals, commits,
// adding and copying languages, import, the document's OK and Cancel, and the settings
// the preferences store.
#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/alert_queue.h"
#include "core/lang.h"
#include "core/registry_settings.h"
#include "document/edit_languages.h"
#include "platform/settings_store.h"
#include "sequences/sequence_function.h"
#include "shell/language_dlg.h"
#include "shell/preferences_dlg.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/support/alert_texts.h"
#include "tests/support/kept_state.h"
#include "tests/support/languages.h"

namespace {

// The dialog with its questions answered from lists and its messages kept.
class CScriptedLanguageDlg : public CLanguageDlg {
public:
    using CLanguageDlg::CLanguageDlg;

    // Texts the dialog would have shown, in order; kept here because a real message box would wait
    // for a user.
    std::vector<QString> messages;
    std::deque<QString> names; // an empty entry cancels the prompt
    QString importFile;

    // Looks a control up by type and object name. A wrong name gives null, and the callers use the
    // result unchecked.
    template <class T> T* Control(const char* id) { return findChild<T*>(id); }
    QListWidget* Phrases() { return Control<QListWidget>("phrases"); }
    QStringList ListedPhrases() {
        QStringList texts;
        for (int i = 0; i < Phrases()->count(); ++i)
            texts << Phrases()->item(i)->text();
        return texts;
    }
    // click() does nothing on a disabled button, so a test that expects a refusal message also
    // shows that the button was enabled.
    void Click(const char* id) { Control<QPushButton>(id)->click(); }
    // The selected language's place in the array, as the language box shows it.
    int SelectedIndex() { return Control<QComboBox>("language")->currentIndex(); }
    // The assertion leaves only this helper, not the test that called it. Setting the current item
    // then acts as the user's pick in the list.
    void ClickPhrase(const QString& phrase) {
        const auto found = Phrases()->findItems(phrase, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << phrase.toStdString();
        Phrases()->setCurrentItem(found.front());
    }
    // Only fills the two fields. The text reaches the language with a later step that commits it,
    // such as "addPhrase" or picking another phrase.
    void Type(const QString& phrase, const QString& translation) {
        Control<QLineEdit>("phrase")->setText(phrase);
        Control<QPlainTextEdit>("translation")->setPlainText(translation);
    }

protected:
    void ShowMessage(const QString& text) override { messages.push_back(text); }
    // Each prompt uses up one entry. With {"  FRENCH ", ""} the first prompt gets the name and the
    // second is cancelled. An empty queue cancels too, so an unexpected prompt does not block the
    // test.
    bool AskName(QString& name) override {
        if (names.empty() || names.front().isEmpty()) {
            if (!names.empty()) names.pop_front();
            return false;
        }
        name = names.front();
        names.pop_front();
        return true;
    }
    QString ChooseImportFile() override { return importFile; }
    QString ChooseExportFile() override { return {}; }
};

// Without a main window: import and export report through the alerts then.
class LanguageDialogTest : public ::testing::Test {
protected:
    LanguageDialogTest() { TestApplication(); }
    void SetUp() override {
        ASSERT_TRUE(m_document.OnNewDocument());
        // Alerts left by earlier work would otherwise turn up in the texts a test compares.
        DrainAlertQueue();
    }
    void TearDown() override {
        // A runner may hold references to local variables of the test body, so it must not stay
        // installed after the test.
        SetLanguageDialogRunner(nullptr);
        m_document.OnCloseDocument();
        DrainAlertQueue();
    }

    CTempDir m_dir;
    // Declared before the document, so it is built first and destroyed last.
    CObjectRegistry m_registry;
    CControlDoc m_document;
};

TEST_F(LanguageDialogTest, RefusalsLeaveTheDialogAsItWas) {
    CTypedObArray<CLang> none;
    CScriptedLanguageDlg empty(none);
    // The clicks follow the order of the messages expected below, one refusal for each button. No
    // language may have come into being by the end.
    for (const char* id : {"addPhrase", "deletePhrase", "copyLanguage", "import", "export"})
        empty.Click(id);
    EXPECT_EQ(empty.messages, (std::vector<QString>{"You must add a language before you can add phrases.",
                                                    "You must select a phrase to delete.",
                                                    "There are no languages to copy.",
                                                    "You must select / create a language before importing.",
                                                    "You must select a language before exporting."}));
    EXPECT_TRUE(none.empty());

    CLang french("French");
    // The array holds a pointer to a language on the stack, which the test keeps as its owner.
    CTypedObArray<CLang> one{&french};
    CScriptedLanguageDlg dialog(one);
    dialog.Click("addPhrase");
    // The name clashes with "French" once the blanks are trimmed and case is ignored, so it is
    // refused with a message. The cancelled prompt after it adds no message and no language.
    dialog.names = {"  FRENCH ", ""};
    dialog.Click("addLanguage");
    dialog.Click("addLanguage"); // the prompt cancelled
    EXPECT_EQ(dialog.messages, (std::vector<QString>{"You must enter a phrase to add.", "Language already exists."}));
    EXPECT_EQ(one.size(), 1u);
    EXPECT_EQ(dialog.SelectedIndex(), 0) << "French";
}

TEST_F(LanguageDialogTest, EditsCommitIntoTheSelectedLanguage) {
    CLang french("French");
    french.SetPhrase("Stop", "Arrêt");
    french.SetPhrase("Go", "Aller");
    CTypedObArray<CLang> languages{&french};
    CScriptedLanguageDlg dialog(languages);
    dialog.show();
    EXPECT_EQ(dialog.Control<QComboBox>("language")->currentText(), "French");
    // "Stop" was stored first but is listed second: the list is sorted by phrase.
    EXPECT_EQ(dialog.ListedPhrases(), (QStringList{"Go", "Stop"}));

    // A phrase picked in the list fills the fields; an edit there is kept when the next
    // phrase is picked; a line break is stored as "\r\n"; trailing blanks are dropped.
    dialog.ClickPhrase("Stop");
    EXPECT_EQ(dialog.Control<QLineEdit>("phrase")->text(), "Stop");
    EXPECT_EQ(dialog.Control<QPlainTextEdit>("translation")->toPlainText(), "Arrêt");
    dialog.Control<QPlainTextEdit>("translation")->setPlainText("Arrêt\nmaintenant");
    // Picking another phrase is what commits the edit to "Stop". The commit must not disturb the
    // pick, so "Go" has to be the current item afterwards.
    dialog.ClickPhrase("Go");
    EXPECT_EQ(french.Translate("Stop"), "Arrêt\r\nmaintenant");
    EXPECT_EQ(dialog.Phrases()->currentItem()->text(), "Go");
    // The trailing blanks must go before the phrase is stored, otherwise looking up "Start" would
    // find nothing.
    dialog.Type("Start  ", "Démarrer");
    dialog.Click("addPhrase");
    EXPECT_EQ(french.Translate("Start"), "Démarrer");
    EXPECT_EQ(dialog.ListedPhrases(), (QStringList{"Go", "Start", "Stop"}));
    EXPECT_EQ(dialog.Phrases()->currentItem()->text(), "Start");

    // Delete takes the selected phrase and empties the fields.
    dialog.Click("deletePhrase");
    // The deleted phrase is "Start", which adding had left selected. Afterwards no item is
    // current, so a second delete would have nothing to work on.
    EXPECT_EQ(dialog.ListedPhrases(), (QStringList{"Go", "Stop"}));
    EXPECT_EQ(dialog.Control<QLineEdit>("phrase")->text(), "");
    EXPECT_EQ(dialog.Phrases()->currentItem(), nullptr);

    // A new language is trimmed and selected; a copy takes the name as typed.
    dialog.names = {" German ", " Français "};
    dialog.Click("addLanguage");
    ASSERT_EQ(languages.size(), 2u);
    EXPECT_EQ(languages[1]->GetName(), "German");
    EXPECT_EQ(dialog.Control<QComboBox>("language")->currentText(), "German");
    EXPECT_TRUE(dialog.ListedPhrases().isEmpty());
    dialog.Control<QComboBox>("language")->setCurrentIndex(0);
    // QComboBox sends activated() only for a choice made by the user, not for setCurrentIndex(),
    // so the test has to send it for the dialog to switch languages.
    emit dialog.Control<QComboBox>("language")->activated(0);
    EXPECT_EQ(dialog.SelectedIndex(), 0) << "French";
    dialog.Click("copyLanguage");
    ASSERT_EQ(languages.size(), 3u);
    // Unlike an added language, the copy keeps the blanks around its name: " Français " stays as
    // typed while " German " became "German".
    EXPECT_EQ(languages[2]->GetName(), " Français ");
    EXPECT_EQ(languages[2]->GetEntries(), french.GetEntries());
    // The entries are equal but the object must be a new one, or later edits to the copy would
    // change French as well.
    EXPECT_NE(languages[2], &french);
    EXPECT_EQ(dialog.SelectedIndex(), 2) << "the copy";

    const std::string picture = ScreenshotFolder() + "/language_settings.png";
    // Back to French with a phrase picked, so that the saved picture shows a filled dialog.
    dialog.Control<QComboBox>("language")->setCurrentIndex(0);
    emit dialog.Control<QComboBox>("language")->activated(0);
    dialog.ClickPhrase("Stop");
    ASSERT_TRUE(dialog.grab().save(QString::fromStdString(picture)));
    // Language 0 lies on the stack and must not be deleted. The added one and the copy were
    // created by the dialog, and the test frees them.
    for (size_t i = 1; i < languages.size(); ++i)
        delete languages[i];
}

TEST_F(LanguageDialogTest, ImportShowsWhatWasReadAndAFailedOpenChangesNothing) {
    CLang french("French");
    french.SetPhrase("old", "vieux");
    CTypedObArray<CLang> languages{&french};
    CScriptedLanguageDlg dialog(languages);
    const std::string path = m_dir.Path() + "french.csv";
    // The first line is a header and must not turn up as a phrase. The stream is a temporary, so
    // the file is written and closed at the end of this statement, before the import reads it.
    std::ofstream(path) << "Phrase,Translation\n\"Go\",\"Aller\"\n";

    dialog.importFile = QString::fromStdString(m_dir.Path() + "missing.csv");
    dialog.Click("import");
    // rfind with position 0 asks whether the text starts with "Error: "; the rest of the message
    // is left open.
    EXPECT_EQ(DrainedAlertsJoined().rfind("Error: ", 0), 0u);
    EXPECT_EQ(dialog.ListedPhrases(), (QStringList{"old"}));
    dialog.importFile = QString::fromStdString(path);
    dialog.Click("import");
    EXPECT_EQ(DrainedAlertsJoined(), "Import complete!");
    // The import replaces the phrases of the language: "old" is gone and only "Go" from the file
    // is listed.
    EXPECT_EQ(dialog.ListedPhrases(), (QStringList{"Go"}));
}

TEST_F(LanguageDialogTest, CancelDiscardsNewLanguagesButKeepsEditsOfTheOthers) {
    // This language belongs to the document, so the pointer can still be read after the dialog has
    // closed.
    CLang* french = AddLanguage(m_document.GetLanguages(), "French", {{"Go", "Aller"}});
    bool accept = false;
    // The runner takes the place of the modal dialog: it works a scripted one and its return value
    // stands for OK or Cancel. `accept` is captured by reference, so the same runner serves both
    // rounds.
    SetLanguageDialogRunner([&accept](CTypedObArray<CLang>& languages) {
        CScriptedLanguageDlg dialog(languages);
        dialog.ClickPhrase("Go");
        dialog.Control<QPlainTextEdit>("translation")->setPlainText("Va");
        dialog.names = {"Spanish"};
        dialog.Click("addLanguage"); // commits the edit first
        return accept;
    });
    // Creating the language may have marked the document; the flag is cleared so that it reflects
    // the command alone.
    m_document.SetModifiedFlag(0);
    m_document.OnEditLanguages();
    EXPECT_EQ(m_document.GetLanguages().GetNames(), (std::vector<std::string>{"French"}));
    // The edit went straight into the document's own language object, so Cancel does not take it
    // back. Only the list of languages returns to what it was, and the document still does not
    // count as modified.
    EXPECT_EQ(french->Translate("Go"), "Va");
    EXPECT_EQ(m_document.IsModified(), 0);

    // In the second round the script adds "Spanish" again. That works because the first one was
    // discarded; had it stayed, the name would be refused as existing.
    accept = true;
    m_document.OnEditLanguages();
    EXPECT_EQ(m_document.GetLanguages().GetNames(), (std::vector<std::string>{"French", "Spanish"}));
    EXPECT_EQ(m_document.IsModified(), 1);
}

TEST_F(ShellTest, TheFramesLanguagesCommandRunsTheDialogOnTheDocument) {
    AddLanguage(m_document.GetLanguages(), "French", {{"Go", "Aller"}});
    m_document.SetModifiedFlag(0);
    QAction* command = m_frame->findChild<QAction*>("languages");
    ASSERT_NE(command, nullptr);
    ASSERT_NE(m_frame->findChild<QAction*>("preferences"), nullptr);
    // Filled from inside the timer callback. If that did not run, the text stays empty and the
    // comparison below fails.
    QString shown;
    // trigger() does not return while the modal dialog is open, so the work on it is queued
    // beforehand and runs in the dialog's own event loop.
    QTimer::singleShot(0, [&shown] {
        // The timer can fire before the dialog is up, so the callback waits until it is the active
        // modal widget.
        ASSERT_TRUE(WaitUntil([] { return qobject_cast<CLanguageDlg*>(QApplication::activeModalWidget()); }));
        auto* dialog = qobject_cast<CLanguageDlg*>(QApplication::activeModalWidget());
        shown = dialog->findChild<QComboBox*>("language")->currentText();
        dialog->findChild<QPushButton*>("ok")->click();
    });
    command->trigger();
    EXPECT_EQ(shown, "French");
    // OK marks the document as modified even though nothing was edited in the dialog.
    EXPECT_EQ(m_document.IsModified(), 1);
}

// --- Preferences -------------------------------------------------------------------------

class CScriptedPreferencesDlg : public CPreferencesDlg {
public:
    std::vector<QString> messages;
    template <class T> T* Control(const char* id) { return findChild<T*>(id); }

protected:
    // Keeps the text in place of a message box, which would halt the run until someone closed it.
    void ShowMessage(const QString& text) override { messages.push_back(text); }
};

// The dialog's OK writes the machine settings and the program's own copies of them, all the
// process's: each case starts without the settings and leaves them, and the copies, as it
// found them. The copies are read first, so that they hold what the settings held.
class PreferencesTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        m_saved = ProgramPreferences();
        m_machine.emplace(CSettingsStore::Machine().FilePath());
    }
    void TearDown() override {
        ProgramPreferences() = m_saved;
        // The sequence code is told of the loop check by a call of its own, so restoring the
        // preferences alone would leave it with the values of the test.
        SetSequenceLoopCheck(m_saved.sequenceLoopCheck != 0, m_saved.sequenceLoopCheckTotal);
        // The settings file is given back before the base class takes down the rest, in the
        // reverse order of SetUp.
        m_machine.reset();
        ShellTest::TearDown();
    }
    // Runs the command on the dialog; `act` works the shown dialog and ends it.
    void Run(CScriptedPreferencesDlg& dialog, const std::function<void()>& act) {
        // Queued before the dialog runs, because RunPreferences does not return until the dialog
        // has ended. For the same reason the reference to the dialog stays valid, and `act` has to
        // close it.
        QTimer::singleShot(0, [&dialog, act] {
            ASSERT_TRUE(WaitUntil([&] { return dialog.isVisible(); }));
            act();
        });
        RunPreferences(dialog);
    }
    // An empty subkey reads directly under the product key; "Preferences" adds "Preferences\" to
    // it. A value that is not stored gives an empty optional, which differs from a stored 0.
    static std::optional<SSettingValue> Stored(const std::string& subKey, const std::string& name) {
        std::string key = std::string(kMachineProductKey);
        if (!subKey.empty()) key += subKey + "\\";
        return CSettingsStore::Machine().Read(key, name);
    }
    // Every value the dialog edits, as stored now.
    static std::vector<std::optional<SSettingValue>> AllStored() {
        // The order is fixed, so two snapshots can be compared entry by entry, missing values
        // included.
        std::vector<std::optional<SSettingValue>> stored;
        for (const char* name : kExpressionColorNames)
            stored.push_back(Stored("Preferences", name));
        for (const char* name : {"SyntaxColor", "SequenceLoopCheck", "SequenceLoopCheckTotal", "AlertFlash"})
            stored.push_back(Stored("Preferences", name));
        stored.push_back(Stored("Alert", "All"));
        for (const char* name : {"GridFont", "SeqFont", "GridFontSize", "SeqFontSize", "WhiteOnBlack"})
            stored.push_back(Stored("", name));
        return stored;
    }

    SPreferenceValues m_saved{};
    // Optional, because the file must be taken over only after the program's copies are saved and
    // given back at a set point in TearDown.
    std::optional<CKeptFile> m_machine;
};

TEST_F(PreferencesTest, CancelWritesNothingAndOkStoresEveryValue) {
    // A reference to the program's live copies: the values set here are what the dialog starts
    // from.
    SPreferenceValues& values = ProgramPreferences();
    for (int i = 0; i < SPreferenceValues::kColorCount; ++i)
        values.colors[i] = kExpressionColorDefaults[i];
    values.syntaxColor = 1;
    values.sequenceLoopCheck = 1; // the hidden values travel unchanged
    values.sequenceLoopCheckTotal = 250;
    values.alertFlash = 1;

    // Compared as a whole after Cancel, so a value that was missing must still be missing and not
    // have been written with its default.
    const auto before = AllStored();
    {
        CScriptedPreferencesDlg dialog;
        Run(dialog, [&dialog] { dialog.Control<QPushButton>("cancel")->click(); });
    }
    EXPECT_EQ(AllStored(), before);

    CScriptedPreferencesDlg dialog;
    Run(dialog, [&dialog] {
        // The loop check controls are hidden from the user but still carry their values, so OK
        // writes back the 1 and the 250 set above.
        EXPECT_FALSE(dialog.Control<QCheckBox>("loopCheck")->isVisible());
        EXPECT_FALSE(dialog.Control<QLineEdit>("loopCheckTotal")->isVisible());
        EXPECT_TRUE(dialog.Control<QLineEdit>("loopCheckTotal")->isEnabled());
        // The box must show the stored font name, or "MS Sans Serif" when none is stored.
        EXPECT_EQ(dialog.Control<QFontComboBox>("gridFont")->currentText(),
                  QString::fromStdString(GetRegistryString("GridFont", "MS Sans Serif", "")));
        ASSERT_TRUE(dialog.grab().save(QString::fromStdString(ScreenshotFolder() + "/preferences.png")));
        dialog.Control<QPushButton>("ok")->click();
    });
    EXPECT_TRUE(dialog.messages.empty());
    // OK writes the colours even though the dialog left them unchanged, so each must now be stored
    // with its default.
    for (int i = 0; i < SPreferenceValues::kColorCount; ++i)
        EXPECT_EQ(Stored("Preferences", kExpressionColorNames[i]),
                  SSettingValue::Number(kExpressionColorDefaults[i]))
            << kExpressionColorNames[i];
    const std::pair<const char*, uint32_t> numbers[] = {
        {"SyntaxColor", 1}, {"SequenceLoopCheck", 1}, {"SequenceLoopCheckTotal", 250}, {"AlertFlash", 1}};
    for (const auto& [name, number] : numbers)
        EXPECT_EQ(Stored("Preferences", name), SSettingValue::Number(number)) << name;
    // After OK no value may be missing, including the fonts, their sizes and the alert setting,
    // whose contents are not compared here.
    for (const auto& stored : AllStored())
        EXPECT_TRUE(stored.has_value());
    EXPECT_EQ(ProgramPreferences().sequenceLoopCheckTotal, 250);
}

TEST_F(PreferencesTest, FontNamesStayAsStoredAndAFaultySizeKeepsTheDialogOpen) {
    // A font box offers installed fonts. A stored name outside that list is the case in question,
    // so the test means nothing where this font exists.
    ASSERT_FALSE(QFontDatabase::families().contains("MS Sans Serif")) << "the test needs a font that is not installed";
    SetRegistryString("MS Sans Serif", "GridFont", "");
    SetRegistryNumber(8, "GridFontSize", "");
    SetRegistryNumber(0, "WhiteOnBlack", "");
    CScriptedPreferencesDlg dialog;
    // Both variables start with values that fail the checks below, so a callback that did not run
    // cannot pass unnoticed.
    bool stayed = false;
    int whiteOnBlackAtFirstOk = -1;
    Run(dialog, [&] {
        EXPECT_EQ(dialog.Control<QFontComboBox>("gridFont")->currentText(), "MS Sans Serif");
        // An empty size is not an integer, so the first OK must show the message and leave the
        // dialog open.
        dialog.Control<QLineEdit>("gridFontSize")->setText("");
        dialog.Control<QCheckBox>("whiteOnBlack")->setChecked(true);
        dialog.Control<QPushButton>("ok")->click();
        stayed = dialog.isVisible();
        // The font settings were stored all the same, those after the faulty field as
        // they were.
        whiteOnBlackAtFirstOk = GetRegistryNumber("WhiteOnBlack", -1, "");
        // With the field corrected, the second OK goes through and ends the dialog, which lets Run
        // return.
        dialog.Control<QLineEdit>("gridFontSize")->setText("12");
        dialog.Control<QPushButton>("ok")->click();
    });
    EXPECT_TRUE(stayed);
    // The box was already ticked at the first OK, but WhiteOnBlack is stored after the faulty
    // size, so it still read 0 then and becomes 1 only with the second OK.
    EXPECT_EQ(whiteOnBlackAtFirstOk, 0);
    // One message for two clicks on OK: the second found nothing to complain about.
    EXPECT_EQ(dialog.messages, (std::vector<QString>{"Please enter an integer."}));
    // The name survives both clicks on OK and is not replaced by an installed font.
    EXPECT_EQ(GetRegistryString("GridFont", "", ""), "MS Sans Serif");
    EXPECT_EQ(GetRegistryNumber("GridFontSize", 0, ""), 12);
    EXPECT_EQ(GetRegistryNumber("WhiteOnBlack", 0, ""), 1);
}

} // namespace
