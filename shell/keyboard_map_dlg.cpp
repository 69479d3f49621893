/*
 * Collects the commands of a window's menu bar into a three-column table and prints that table on
 * request. The constructor walks the menus once through AddMenu, so the dialog shows them as they
 * were when it was opened. Printing reads the table's cells, not the menus, and so gives the same
 * rows.
 */
#include "shell/keyboard_map_dlg.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

namespace {

// A menu text as a list shows it: no "&" marks ("&&" stands for one "&").
QString PlainText(QString text) {
    // The pairs are parked as a control character first, or the removal of single marks would take
    // them too: "Save && E&xit" ends as "Save & Exit".
    text.replace("&&", "\x01");
    text.remove('&');
    text.replace('\x01', '&');
    return text;
}

struct SCommandRow {
    QString menu;
    QString command;
    QString keys;
};

// Every command of the menu and its sub-menus, in menu order; the path of a sub-menu
// joins the titles with " > ".
void AddMenu(const QString& path, const QMenu& menu, QList<SCommandRow>& rows) {
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        // An entry that opens a sub-menu gets no row itself. Its title extends the path instead,
        // so a command in Export under File is listed under "File > Export".
        if (const QMenu* sub = action->menu()) {
            AddMenu(path + " > " + PlainText(sub->title()), *sub, rows);
            continue;
        }
        // A row needs an object name, a text and a visible action; anything else in the menu is
        // passed over.
        if (action->objectName().isEmpty() || action->text().isEmpty() || !action->isVisible()) continue;
        QStringList keys;
        // An action can have several shortcuts, which share one cell, separated by commas. Without
        // any, the cell stays empty but the row is still listed.
        for (const QKeySequence& key : action->shortcuts())
            keys << key.toString(QKeySequence::NativeText);
        rows.append({path, PlainText(action->text()), keys.join(", ")});
    }
}

} // namespace

CKeyboardMapDlg::CKeyboardMapDlg(QMainWindow& window, QWidget* parent)
    : QDialog(parent ? parent : &window), m_table(new QTableWidget(this)) {
    setObjectName("CKeyboardMapDlg");
    setWindowTitle(ResourceText(0, "Keyboard Shortcuts"));
    QList<SCommandRow> rows;
    // Entries of the menu bar that open no menu are skipped.
    for (const QAction* entry : window.menuBar()->actions())
        if (const QMenu* menu = entry->menu()) AddMenu(PlainText(menu->title()), *menu, rows);
    m_table->setObjectName("commands");
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels({"Menu", "Command", "Keys"});
    // The rows have to exist before setItem can fill them.
    m_table->setRowCount(static_cast<int>(rows.size()));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    // Every cell gets an item, even for an empty text, because Print uses the item of each cell
    // without testing for null. The table owns the items.
    for (int row = 0; row < rows.size(); ++row) {
        m_table->setItem(row, 0, new QTableWidgetItem(rows[row].menu));
        m_table->setItem(row, 1, new QTableWidgetItem(rows[row].command));
        m_table->setItem(row, 2, new QTableWidgetItem(rows[row].keys));
    }
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto* print = new CDialogButton(this, ResourceText(0, "&Print..."));
    print->setObjectName("print");
    auto* close = new CDialogButton(this, ResourceText(0, "Close"));
    Named(close, kCancelButton, "close");
    close->setDefault(true);
    connect(print, &QPushButton::clicked, this, &CKeyboardMapDlg::AskAndPrint);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(print);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(560, 480);
}

void CKeyboardMapDlg::AskAndPrint() {
    QPrinter printer;
    QPrintDialog ask(&printer, this);
    // The dialog writes the user's choices into the printer object, so the same object goes on to
    // Print. Cancelling prints nothing.
    if (ask.exec() == QDialog::Accepted) Print(printer);
}

void CKeyboardMapDlg::Print(QPrinter& printer) const {
    QString html = "<h3>Keyboard Shortcuts</h3><table cellspacing=\"0\" cellpadding=\"3\" border=\"1\">"
                   "<tr><th align=\"left\">Menu</th><th align=\"left\">Command</th><th align=\"left\">Keys</th></tr>";
    for (int row = 0; row < m_table->rowCount(); ++row) {
        html += "<tr>";
        // The texts are escaped because they go into HTML: a command named "A < B" would otherwise
        // be read as the start of a tag. The column count matches the one set in the constructor.
        for (int column = 0; column < 3; ++column)
            html += "<td>" + m_table->item(row, column)->text().toHtmlEscaped() + "</td>";
        html += "</tr>";
    }
    html += "</table>";
    QTextDocument document;
    document.setHtml(html);
    document.print(&printer);
}
