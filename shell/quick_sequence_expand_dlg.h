#pragma once
#include <QDialog>
#include <QString>

class CSequenceEditCtrl;
class QPushButton;

// The quick sequence of a component's click action, in a full sequence editor. The
// caller sets the text, runs the dialog and reads the text back after OK. The editor
// starts with the text, the caret at its start and nothing to undo, and grows with the
// dialog.
class CQuickSequenceExpandDlg : public QDialog {
    Q_OBJECT

public:
    enum EControl : int { kSequencePlace = 1674 };
    explicit CQuickSequenceExpandDlg(QWidget* parent = nullptr);

    void accept() override;

    QString m_strText;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void InitDialog();
    void LoadText();
    void FitEditor();

    QPushButton* m_ok;
    QPushButton* m_cancel;
    QWidget* m_placeholder;
    CSequenceEditCtrl* m_editor = nullptr;
};
