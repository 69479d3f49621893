#pragma once
#include <QDialog>

class QMainWindow;
class QPrinter;
class QTableWidget;

// "Keyboard Shortcuts": every command of a window's menus, by menu, with its text and its
// keys; the list can be printed.
class CKeyboardMapDlg : public QDialog {
    Q_OBJECT

public:
    explicit CKeyboardMapDlg(QMainWindow& window, QWidget* parent = nullptr);

    // Prints the list as it stands: a title, then one line per command.
    void Print(QPrinter& printer) const;

private:
    void AskAndPrint();

    QTableWidget* m_table;
};
