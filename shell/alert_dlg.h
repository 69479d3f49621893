#pragma once
#include "shell/help_dialog.h"

class CDialogButton;
class QCheckBox;
class QLabel;

// The "Alert" message dialog: a message beside the alert icon, OK, and, when asked for,
// the two ticks that send texts of this key (or of every key) to the alert pane only.
// The text is shown as plain text, never as markup.
class CAlertDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int { kText = 1611, kBoxOnly = 1612, kAllInBox = 1613 };
    explicit CAlertDlg(QWidget* parent = nullptr);

    void SetText(const QString& text);
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    // Without choices only the text and OK show.
    void SetShowChoices(bool show);
    void SetBoxOnly(bool on);
    void SetAllInBox(bool on);
    bool BoxOnly() const;
    bool AllInBox() const;

private:
    QLabel* m_text;
    QCheckBox* m_boxOnly;
    QCheckBox* m_allInBox;
    CDialogButton* m_ok;
};

// The About box: the release line with the build's version ("?.?.?" when there is none)
// and the rights line.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    enum EControl : int { kRights = 1261, kRelease = 1263 };
    explicit CAboutDlg(QWidget* parent = nullptr, const QString& version = BuildVersion());

    // The version the build stamped, or an empty text.
    static QString BuildVersion();

private:
    QLabel* m_release;
};
