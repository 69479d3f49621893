/*
 * Edits phrase and translation pairs of the languages in a shared array. The handlers work on
 * m_pLang, the selected language, and most of them call Commit first, so that text still in the
 * edit fields reaches that language before the selection, the list or the array changes. Changes
 * go straight into the language objects; the dialog's result only tells the caller which button
 * ended it. The list and the box are refilled from the data after a change, with their signals
 * blocked so that refilling does not run the handlers.
 */
#include "shell/language_dlg.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <memory>

#include "core/lang.h"
#include "core/lang_csv.h"
#include "core/string_ops.h"
#include "document/edit_languages.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "shell/new_value_dlg.h"
#include "core/resource_text.h"

namespace {

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

// The translation edit shows line breaks as its own; the table keeps them as "\r\n", as
// an imported file gives them.
QString ToEdit(const std::string& text) {
    // The two conversions are a pair: "a\r\nb" is shown as "a\nb" and stored as "a\r\nb" again.
    // FromEdit expects bare "\n", since an existing "\r\n" would come out as "\r\r\n".
    return ToQt(text).replace("\r\n", "\n");
}
std::string FromEdit(const QString& text) {
    QString lines = text;
    return lines.replace("\n", "\r\n").toStdString();
}

// Cuts spaces, tabs and line ends from the end only, so "  Total: \t" becomes "  Total:". Text
// made up of nothing else gives an empty string, which Commit takes as no phrase.
std::string TrimRight(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return text.substr(0, end);
}

CDialogButton* Button(QWidget* parent, int id, const char* name, const QString& text) {
    return Named(new CDialogButton(parent, text), id, name);
}

} // namespace

CLanguageDlg::CLanguageDlg(CTypedObArray<CLang>& languages, QWidget* parent)
    : CHelpDialog(parent), m_languages(languages), m_languageBox(new QComboBox(this)),
      m_phraseList(new QListWidget(this)), m_phraseEdit(new QLineEdit(this)),
      m_translationEdit(new QPlainTextEdit(this)) {
    setObjectName("CLanguageDlg");
    setWindowTitle(ResourceText(0, "Language Settings"));
    Named(m_languageBox, kLanguage, "language");
    Named(m_phraseList, kPhrases, "phrases");
    // Since the list sorts itself, a row number says nothing about the order in which the language
    // gave its phrases. Phrases are therefore looked up by text.
    m_phraseList->setSortingEnabled(true);
    Named(m_phraseEdit, kPhrase, "phrase");
    Named(m_translationEdit, kTranslation, "translation");

    CDialogButton* addLanguage = Button(this, kAddLanguage, "addLanguage", ResourceText(0, "Add"));
    CDialogButton* copyLanguage = Button(this, kCopyLanguage, "copyLanguage", ResourceText(0, "Copy"));
    CDialogButton* importButton = Button(this, kImport, "import", ResourceText(0, "Import"));
    CDialogButton* exportButton = Button(this, kExport, "export", ResourceText(0, "Export"));
    CDialogButton* addPhrase = Button(this, kAddPhrase, "addPhrase", ResourceText(0, "Add"));
    CDialogButton* deletePhrase = Button(this, kDeletePhrase, "deletePhrase", ResourceText(0, "Del"));
    auto* ok = Named(new CDialogButton(this, ResourceText(0, "OK")), kOkButton, "ok");
    auto* cancel = Named(new CDialogButton(this, ResourceText(0, "Cancel")), kCancelButton, "cancel");
    ok->setDefault(true);

    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(new QLabel(ResourceText(0, "Language:"), this));
    languageRow->addWidget(m_languageBox, 1);
    languageRow->addWidget(addLanguage);
    languageRow->addWidget(copyLanguage);
    auto* fileRow = new QHBoxLayout;
    fileRow->addStretch(1);
    fileRow->addWidget(importButton);
    fileRow->addWidget(exportButton);
    auto* edits = new QGridLayout;
    edits->addWidget(new QLabel(ResourceText(0, "Phrase:"), this), 0, 0);
    edits->addWidget(m_phraseEdit, 0, 1);
    edits->addWidget(new QLabel(ResourceText(0, "Translation:"), this), 1, 0, Qt::AlignTop);
    edits->addWidget(m_translationEdit, 1, 1);
    auto* phraseButtons = new QHBoxLayout;
    phraseButtons->addStretch(1);
    phraseButtons->addWidget(addPhrase);
    phraseButtons->addWidget(deletePhrase);
    edits->addLayout(phraseButtons, 2, 1);
    auto* endRow = new QHBoxLayout;
    endRow->addStretch(1);
    endRow->addWidget(ok);
    endRow->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(languageRow);
    layout->addLayout(fileRow);
    layout->addWidget(m_phraseList, 1);
    layout->addLayout(edits);
    layout->addLayout(endRow);
    resize(460, 480);

    // The activated signal comes only from a choice by the user, while currentRowChanged also
    // comes from changes made in code. That is why the functions that change the phrase list have
    // to block its signals.
    connect(m_languageBox, &QComboBox::activated, this, [this] { OnSelectLanguage(); });
    connect(m_phraseList, &QListWidget::currentRowChanged, this, [this] { OnSelectPhrase(); });
    connect(addLanguage, &QPushButton::clicked, this, [this] { OnAddLanguage(); });
    connect(copyLanguage, &QPushButton::clicked, this, [this] { OnCopyLanguage(); });
    connect(importButton, &QPushButton::clicked, this, [this] { OnImport(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { OnExport(); });
    connect(addPhrase, &QPushButton::clicked, this, [this] { OnAddPhrase(); });
    connect(deletePhrase, &QPushButton::clicked, this, [this] { OnDeletePhrase(); });
    connect(ok, &QPushButton::clicked, this, &CLanguageDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    FillLanguages();
    // The first language is selected at the start. With an empty array m_pLang stays null, and the
    // handlers test for that.
    if (!m_languages.empty()) {
        m_pLang = m_languages.front();
        SelectLanguageInCombo(m_pLang);
        ShowPhrases();
    }
}

// --- Helpers ----------------------------------------------------------------------------

void CLanguageDlg::FillLanguages() {
    // An empty box selects its first item by itself when it is filled, so the caller follows up
    // with SelectLanguageInCombo to show the language in m_pLang.
    const QSignalBlocker blocker(m_languageBox);
    m_languageBox->clear();
    for (const CLang* language : m_languages)
        m_languageBox->addItem(ToQt(language->GetName()));
}

void CLanguageDlg::SelectLanguageInCombo(const CLang* language) {
    const QSignalBlocker blocker(m_languageBox);
    // Compares the objects, not their names. The index fits the box because FillLanguages adds the
    // names in array order.
    for (size_t i = 0; i < m_languages.size(); ++i)
        if (m_languages[i] == language) m_languageBox->setCurrentIndex(static_cast<int>(i));
}

void CLanguageDlg::ShowPhrases() {
    // Without the blocker, clearing the list could run OnSelectPhrase, which commits and so comes
    // back here in the middle of the refill.
    const QSignalBlocker blocker(m_phraseList);
    m_phraseList->clear();
    if (!m_pLang) return;
    std::vector<std::string> phrases;
    m_pLang->GetPhrases(phrases);
    for (const std::string& phrase : phrases)
        m_phraseList->addItem(ToQt(phrase));
    // No phrase is current after a refill; a caller that wants one selected calls
    // SelectPhraseInList afterwards.
    m_phraseList->setCurrentRow(-1);
}

void CLanguageDlg::SelectPhraseInList(const QString& phrase) {
    const QSignalBlocker blocker(m_phraseList);
    const QList<QListWidgetItem*> found = m_phraseList->findItems(phrase, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A phrase that is not in the list leaves nothing selected.
    m_phraseList->setCurrentItem(found.isEmpty() ? nullptr : found.front());
}

void CLanguageDlg::ClearEdits() {
    m_phraseEdit->clear();
    m_translationEdit->clear();
}

// The edit fields go into the selected language: the phrase without its trailing white
// space, when anything is left of it.
void CLanguageDlg::Commit() {
    // Does nothing without a language or a phrase, so handlers can call it at any time. The list
    // is rebuilt afterwards, which deletes its items: an item pointer taken before this call must
    // not be used after it.
    const std::string phrase = TrimRight(m_phraseEdit->text().toStdString());
    if (!m_pLang || phrase.empty()) return;
    m_pLang->SetPhrase(phrase, FromEdit(m_translationEdit->toPlainText()));
    ShowPhrases();
    SelectPhraseInList(ToQt(phrase));
}

// --- Handlers ---------------------------------------------------------------------------

void CLanguageDlg::OnSelectLanguage() {
    // Must run while m_pLang is still the previous language, or the pending edit would end up in
    // the newly chosen one.
    Commit();
    const std::string name = m_languageBox->currentText().toStdString();
    m_pLang = nullptr;
    for (CLang* language : m_languages) {
        if (language->GetName() == name) {
            m_pLang = language;
            break;
        }
    }
    ShowPhrases();
    // Text left in the fields would be stored in the new language by the next Commit.
    ClearEdits();
}

void CLanguageDlg::OnSelectPhrase() {
    if (!m_pLang) return;
    const QListWidgetItem* item = m_phraseList->currentItem();
    if (!item) return;
    // The text is copied because Commit may rebuild the list and delete the clicked item.
    const QString clicked = item->text();
    Commit();
    // Commit leaves the phrase it stored selected. With "Open" in the fields and a click on
    // "Close", it stores and selects "Open", so "Close" has to be selected again before its
    // translation is loaded.
    SelectPhraseInList(clicked);
    m_phraseEdit->setText(clicked);
    m_translationEdit->setPlainText(ToEdit(m_pLang->Translate(clicked.toStdString())));
}

void CLanguageDlg::OnAddPhrase() {
    if (!m_pLang) {
        ShowMessage(ResourceText(0, "You must add a language before you can add phrases."));
        return;
    }
    // Only a completely empty field is refused here; Commit itself ignores a phrase of nothing but
    // white space.
    if (m_phraseEdit->text().isEmpty()) {
        ShowMessage(ResourceText(0, "You must enter a phrase to add."));
        return;
    }
    Commit();
}

void CLanguageDlg::OnDeletePhrase() {
    const QListWidgetItem* item = m_phraseList->currentItem();
    if (!item || !m_pLang) {
        ShowMessage(ResourceText(0, "You must select a phrase to delete."));
        return;
    }
    // The item's text is read before ShowPhrases deletes the item. There is no Commit in this
    // handler: it would rebuild the list under the item.
    m_pLang->RemovePhrase(item->text().toStdString());
    ShowPhrases();
    // If the deleted phrase stayed in the fields, the next Commit would put it back.
    ClearEdits();
}

void CLanguageDlg::OnAddLanguage() {
    // The pending edit belongs to the language selected so far and is stored even if the name
    // prompt is then cancelled.
    Commit();
    QString entered;
    if (!AskName(entered)) return;
    const std::string name = TrimWhiteSpace(entered.toStdString());
    for (const CLang* language : m_languages) {
        if (IsSameName(language->GetName(), name)) {
            ShowMessage(ResourceText(0, "Language already exists."));
            return;
        }
    }
    // The smart pointer keeps the new language until the array holds it, so it is freed if
    // push_back throws. Only then is it released and made the selected one.
    auto language = std::make_unique<CLang>(name);
    m_languages.push_back(language.get());
    m_pLang = language.release();
    FillLanguages();
    SelectLanguageInCombo(m_pLang);
    ShowPhrases();
}

void CLanguageDlg::OnCopyLanguage() {
    if (m_languages.empty() || !m_pLang) {
        ShowMessage(ResourceText(0, "There are no languages to copy."));
        return;
    }
    // Comes before the cloning, so that the copy includes the edit still in the fields.
    Commit();
    QString entered;
    if (!AskName(entered)) return;
    CLang* copy = nullptr;
    try {
        if (!CloneObject(m_pLang, copy)) return;
    } catch (const std::exception&) {
        return; // a failed copy adds nothing
    }
    // Owns the clone while it is named and appended, as in OnAddLanguage.
    std::unique_ptr<CLang> owned(copy);
    copy->SetName(entered.toStdString());
    m_languages.push_back(copy);
    m_pLang = owned.release();
    FillLanguages();
    SelectLanguageInCombo(m_pLang);
    ShowPhrases();
}

void CLanguageDlg::OnImport() {
    if (!m_pLang) {
        ShowMessage(ResourceText(0, "You must select / create a language before importing."));
        return;
    }
    // The pending edit is stored before the file is read, and the fields are then emptied.
    // Otherwise a later Commit could write the old translation over an imported one.
    Commit();
    ClearEdits();
    if (ImportCsv()) ShowPhrases();
}

void CLanguageDlg::OnExport() {
    if (!m_pLang) {
        ShowMessage(ResourceText(0, "You must select a language before exporting."));
        return;
    }
    // Puts the pending edit into the exported file too.
    Commit();
    ExportCsv();
}

void CLanguageDlg::accept() {
    // OK is the default button and may be pressed with an edit still in the fields, which is
    // stored here before the dialog closes.
    Commit();
    CHelpDialog::accept();
}

// --- Questions and files ----------------------------------------------------------------

bool CLanguageDlg::ImportCsv() {
    const QString path = ChooseImportFile();
    // A cancelled choice and a failed import both return false, and OnImport then leaves the list
    // as it is.
    if (path.isEmpty()) return false;
    return ImportLangCsvFile(*m_pLang, path.toStdString());
}

void CLanguageDlg::ExportCsv() {
    const QString path = ChooseExportFile();
    if (path.isEmpty()) return;
    ExportLangCsvFile(*m_pLang, path.toStdString());
}

void CLanguageDlg::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::Warning, "Kelvara", text, QMessageBox::Ok, this);
    box.setObjectName("LanguageMessage");
    box.exec();
}

bool CLanguageDlg::AskName(QString& name) {
    CNewValueDlg prompt("New Value", "Please enter the name for the new language:", {}, false, this);
    // The caller's name is changed only when the prompt is accepted.
    if (prompt.exec() != QDialog::Accepted) return false;
    name = prompt.Value();
    return true;
}

QString CLanguageDlg::ChooseImportFile() {
    return QFileDialog::getOpenFileName(this);
}

QString CLanguageDlg::ChooseExportFile() {
    // With this option the file dialog does not ask before an existing file is chosen.
    return QFileDialog::getSaveFileName(this, {}, {}, {}, nullptr, QFileDialog::DontConfirmOverwrite);
}

void InstallLanguageDialog(QWidget* parent) {
    // The runner can outlive the window. The guarded pointer turns null when the window is
    // destroyed, and the dialog then opens without a parent.
    QPointer<QWidget> owner(parent);
    SetLanguageDialogRunner([owner](CTypedObArray<CLang>& languages) {
        // A new dialog is made for each run, and it uses the caller's array only until exec
        // returns. The result is true for OK alone.
        CLanguageDlg dialog(languages, owner.data());
        return dialog.exec() == QDialog::Accepted;
    });
}
