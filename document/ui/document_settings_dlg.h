#pragma once
#include <QString>
#include <array>

#include "document/document_settings.h"
#include "shell/help_dialog.h"

class QCheckBox;
class QLineEdit;

// "Kelvara Document Settings": the document's switches, the channel persist path, the
// auto-persist interval, the runtime window size and the four passwords, each row with
// its old, new and retyped text. OK refuses a row whose old text is wrong or whose new
// text differs from its repetition (the row's message, the dialog stays with what was
// typed); only when every row passes are the values handed back. Controls are named after
// their ids.
class CDocumentSettingsDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialogId = 255,
        kOK = 1,
        kEnableDde = 1037,
        kDisableBroadcast = 1036,
        kDisableReboot = 1044,
        kFullScreen = 1042,
        kSafeMode = 1041,
        kAcquireMode = 1038,
        kPersistPath = 1043,
        kAutoPersist = 1040,
        kWidth = 1035,
        kHeight = 1039
    };
    // Old, new and retype edits of the document, full, slim and switch rows.
    static constexpr int kPasswordEdits[4][3] = {
        {1028, 1027, 1255}, {1029, 1030, 1256}, {1031, 1032, 1257}, {1033, 1034, 1258}};
    static constexpr const char* kPasswordNames[4][3] = {
        {"oldDocumentPassword", "newDocumentPassword", "retypeDocumentPassword"},
        {"oldFullPassword", "newFullPassword", "retypeFullPassword"},
        {"oldSlimPassword", "newSlimPassword", "retypeSlimPassword"},
        {"oldSwitchPassword", "newSwitchPassword", "retypeSwitchPassword"}};

    explicit CDocumentSettingsDlg(QWidget* parent = nullptr);

    // Fills the form; the password edits start empty.
    void SetSettings(const SDocumentSettings& settings);
    // The values after OK, with the passwords the OK step settled.
    const SDocumentSettings& Settings() const { return m_settings; }

    void accept() override;

protected:
    // A plain message box (tests may catch it).
    virtual void ShowMessage(const QString& text);

private:
    std::array<QCheckBox*, 6> m_flags{};
    QLineEdit* m_persistPath;
    QLineEdit* m_autoPersist;
    QLineEdit* m_width;
    QLineEdit* m_height;
    std::array<std::array<QLineEdit*, 3>, 4> m_passwords{};
    SDocumentSettings m_settings;
};

// "Document Password Settings": the old password, the new one and its repetition, all
// hidden as typed and empty at the start. The caller checks them.
class CDocPasswordDlg : public QDialog {
    Q_OBJECT

public:
    enum EControl : int { kDialogId = 26076, kOK = 1, kOld = 1028, kNew = 1027, kRetype = 1255 };

    explicit CDocPasswordDlg(QWidget* parent = nullptr);

    SPasswordRow Row() const;

private:
    QLineEdit* m_old;
    QLineEdit* m_new;
    QLineEdit* m_retype;
};
