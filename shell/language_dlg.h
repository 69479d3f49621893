#pragma once
#include <QString>

#include "core/object_clone.h"
#include "shell/help_dialog.h"

class CDialogButton;
class CLang;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

// "Language Settings": edits the languages of the array it is given (the document's
// languages, shared, plus those made here, which it appends). The selected language is the
// one whose phrases the list shows; none at start. Controls have readable names and keep
// their ids.
//
// The questions it asks (refusals, the new name, the file to import or export) go through
// virtual members, so that a test can answer them.
class CLanguageDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kLanguage = 1055,
        kPhrase = 1061,
        kTranslation = 1062,
        kAddLanguage = 1075,
        kCopyLanguage = 1076,
        kAddPhrase = 1077,
        kDeletePhrase = 1078,
        kImport = 1079,
        kExport = 1080,
        kPhrases = 1677,
    };
    explicit CLanguageDlg(CTypedObArray<CLang>& languages, QWidget* parent = nullptr);

    // The control handlers, as the buttons and lists call them.
    void OnSelectLanguage();
    void OnSelectPhrase();
    void OnAddPhrase();
    void OnDeletePhrase();
    void OnAddLanguage();
    void OnCopyLanguage();
    void OnImport();
    void OnExport();
    void accept() override;

protected:
    // A refusal, in a plain message box.
    virtual void ShowMessage(const QString& text);
    // The new language's name through the value prompt; false when cancelled.
    virtual bool AskName(QString& name);
    // The file to import from or export to; empty when cancelled.
    virtual QString ChooseImportFile();
    virtual QString ChooseExportFile();

private:
    void Commit();
    void FillLanguages();
    void SelectLanguageInCombo(const CLang* language);
    void ShowPhrases();
    void SelectPhraseInList(const QString& phrase);
    void ClearEdits();
    bool ImportCsv();
    void ExportCsv();

    CTypedObArray<CLang>& m_languages;
    CLang* m_pLang = nullptr;

    QComboBox* m_languageBox;
    QListWidget* m_phraseList;
    QLineEdit* m_phraseEdit;
    QPlainTextEdit* m_translationEdit;
};

// Registers the dialog as the document's language editor (CControlDoc::OnEditLanguages),
// with the window as its parent.
void InstallLanguageDialog(QWidget* parent);
