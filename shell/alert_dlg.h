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
    explicit CAlertDlg(QWidget* parent = nullptr);

    void SetText(const QString& text);
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    // Without choices only the text and OK show.
    void SetShowChoices(bool show);
    void SetBoxOnly(bool on);
    void SetAllInBox(bool on);
    bool BoxOnly() const;
    bool AllInBox() const;

    QLabel* Text() const { return m_text; }
    QCheckBox* BoxOnlyCheck() const { return m_boxOnly; }
    QCheckBox* AllInBoxCheck() const { return m_allInBox; }
    CDialogButton* OkButton() const { return m_ok; }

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
    explicit CAboutDlg(QWidget* parent = nullptr, const QString& version = BuildVersion());

    // The version the build stamped, or an empty text.
    static QString BuildVersion();
    QLabel* ReleaseLine() const { return m_release; }

private:
    QLabel* m_release;
};
