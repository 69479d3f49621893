#pragma once
#include <QDialog>

class CMainFrame;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolBar;

// The toolbar customization dialog of the main frame: which toolbars show, the user's own
// toolbars (up to ten: new, renamed, deleted) and the commands of the menus put on a
// toolbar or taken off it. Every change applies at once. GUI thread only.
class CCustomizeDlg : public QDialog {
    Q_OBJECT

public:
    explicit CCustomizeDlg(CMainFrame& frame);

private:
    void FillToolbars();
    void FillButtons();
    int UserToolbarCount() const;
    // Puts the item's command on the target toolbar, or takes it off.
    void MoveCommand(const QListWidgetItem* item, bool put);
    QToolBar* SelectedToolbar() const;
    QToolBar* TargetToolbar() const;
    // Asks for a toolbar name; empty when cancelled.
    QString AskName(const QString& caption, const QString& name);

    CMainFrame& m_frame;
    QListWidget* m_toolbars;
    QPushButton* m_new;
    QPushButton* m_rename;
    QPushButton* m_delete;
    QListWidget* m_commands;
    QComboBox* m_target;
    QListWidget* m_buttons;
};
