/*
 * Builds a dialog of two pages whose list items carry what they stand for: a toolbar pointer in
 * the toolbar lists, a control id in the command lists. The handlers read that data back, change
 * the frame or the toolbar at once and refill the lists concerned instead of patching them.
 * FillToolbars rebuilds the toolbar list and the target box together and ends in FillButtons, so
 * no item keeps the pointer of a removed toolbar.
 */
#include "shell/customize_dlg.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "shell/control_id.h"
#include "shell/main_frame.h"
#include "shell/new_value_dlg.h"
#include "core/resource_text.h"

namespace {

// The type behind this role depends on the list: QToolBar* for toolbars, int for commands. It is
// also the role in which QComboBox keeps its user data.
constexpr int kToolbarRole = Qt::UserRole;

// An ampersand in a menu text marks the shortcut key and would show as a plain character in a
// list: "&Open" becomes "Open".
QString PlainText(const QAction* action) {
    QString text = action->text();
    return text.remove('&');
}

QPushButton* AddButton(QVBoxLayout* column, const QString& text, const char* name) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    column->addWidget(button);
    return button;
}

} // namespace

CCustomizeDlg::CCustomizeDlg(CMainFrame& frame) : QDialog(&frame), m_frame(frame) {
    setObjectName("CCustomizeDlg");
    setWindowTitle(ResourceText(0, "Customize"));
    auto* tabs = new QTabWidget(this);

    // The toolbars: ticked ones show.
    auto* toolbarPage = new QWidget;
    auto* toolbarRow = new QHBoxLayout(toolbarPage);
    m_toolbars = new QListWidget;
    m_toolbars->setObjectName("Toolbars");
    toolbarRow->addWidget(m_toolbars);
    auto* toolbarButtons = new QVBoxLayout;
    m_new = AddButton(toolbarButtons, "&New...", "New");
    m_rename = AddButton(toolbarButtons, "&Rename...", "Rename");
    m_delete = AddButton(toolbarButtons, "&Delete", "Delete");
    toolbarButtons->addStretch();
    toolbarRow->addLayout(toolbarButtons);
    tabs->addTab(toolbarPage, ResourceText(0, "Toolbars"));

    // The commands, and the buttons of the toolbar they go on.
    auto* commandPage = new QWidget;
    auto* commandRow = new QHBoxLayout(commandPage);
    m_commands = new QListWidget;
    m_commands->setObjectName("Commands");
    for (QAction* command : m_frame.CustomizableCommands()) {
        auto* item = new QListWidgetItem(PlainText(command), m_commands);
        item->setData(kToolbarRole, ControlIdOf(command));
    }
    commandRow->addWidget(m_commands);
    auto* middle = new QVBoxLayout;
    QPushButton* put = AddButton(middle, "&Add >>", "Add");
    QPushButton* take = AddButton(middle, "<< &Remove", "Remove");
    middle->addStretch();
    commandRow->addLayout(middle);
    auto* targetColumn = new QVBoxLayout;
    m_target = new QComboBox;
    m_target->setObjectName("Target");
    targetColumn->addWidget(m_target);
    m_buttons = new QListWidget;
    m_buttons->setObjectName("Buttons");
    targetColumn->addWidget(m_buttons);
    commandRow->addLayout(targetColumn);
    tabs->addTab(commandPage, ResourceText(0, "Commands"));

    auto* close = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(close);

    connect(m_toolbars, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (auto* toolbar = item->data(kToolbarRole).value<QToolBar*>())
            toolbar->setVisible(item->checkState() == Qt::Checked);
    });
    connect(m_toolbars, &QListWidget::currentRowChanged, this, [this] {
        // The object name tells the user's own toolbars from the others. The title would not do,
        // since renaming changes it.
        const bool own = SelectedToolbar() && SelectedToolbar()->objectName().startsWith("UserToolbar");
        m_rename->setEnabled(own);
        m_delete->setEnabled(own);
    });
    connect(m_new, &QPushButton::clicked, this, [this] {
        // With two user toolbars present the proposed name is "Custom 3".
        const QString name = AskName("New Toolbar", QString("Custom %1").arg(UserToolbarCount() + 1));
        if (name.isEmpty()) return;
        if (m_frame.AddUserToolbar(name)) FillToolbars();
    });
    connect(m_rename, &QPushButton::clicked, this, [this] {
        QToolBar* toolbar = SelectedToolbar();
        if (!toolbar) return;
        const QString name = AskName("Rename Toolbar", toolbar->windowTitle());
        if (name.isEmpty()) return;
        toolbar->setWindowTitle(name);
        FillToolbars();
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        m_frame.RemoveUserToolbar(SelectedToolbar());
        // Follows at once, because both lists still hold the pointer of the toolbar just removed.
        FillToolbars();
    });
    connect(m_target, &QComboBox::currentIndexChanged, this, [this] { FillButtons(); });
    connect(put, &QPushButton::clicked, this, [this] { MoveCommand(m_commands->currentItem(), true); });
    connect(take, &QPushButton::clicked, this, [this] { MoveCommand(m_buttons->currentItem(), false); });
    FillToolbars();
    resize(520, 360);
}

void CCustomizeDlg::FillToolbars() {
    // Giving an item its flags, tick and data emits itemChanged, and the handler would show or
    // hide toolbars while the list is being filled. The blocker also holds back currentRowChanged,
    // so the buttons are set by hand further down.
    const QSignalBlocker blocker(m_toolbars);
    m_toolbars->clear();
    // The target box is not blocked. Clearing it can run FillButtons with no current toolbar,
    // which then only empties the button list.
    m_target->clear();
    for (QToolBar* toolbar : m_frame.AllToolbars()) {
        auto* item = new QListWidgetItem(toolbar->windowTitle(), m_toolbars);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(toolbar->isHidden() ? Qt::Unchecked : Qt::Checked);
        item->setData(kToolbarRole, QVariant::fromValue(toolbar));
        m_target->addItem(toolbar->windowTitle(), QVariant::fromValue(toolbar));
    }
    m_toolbars->setCurrentRow(0);
    m_new->setEnabled(UserToolbarCount() < CMainFrame::kUserToolbarCount);
    m_rename->setEnabled(false);
    m_delete->setEnabled(false);
    FillButtons();
}

void CCustomizeDlg::FillButtons() {
    m_buttons->clear();
    QToolBar* toolbar = TargetToolbar();
    if (!toolbar) return;
    for (QAction* action : toolbar->actions()) {
        // Only commands: the customize button is the bar's own.
        const int id = ControlIdOf(action);
        if (id < 0) continue;
        auto* item = new QListWidgetItem(PlainText(action), m_buttons);
        item->setData(kToolbarRole, id);
    }
}

// Counts the places in use, which need not be the first ones: with toolbars in places 0 and 2 the
// result is 2.
int CCustomizeDlg::UserToolbarCount() const {
    int count = 0;
    for (int i = 0; i < CMainFrame::kUserToolbarCount; ++i)
        count += m_frame.UserToolbar(i) ? 1 : 0;
    return count;
}

void CCustomizeDlg::MoveCommand(const QListWidgetItem* item, bool put) {
    QToolBar* toolbar = TargetToolbar();
    // Items store an id, so the action is looked up in the frame again. With no item selected, no
    // target or no such command, nothing changes.
    QAction* command = item ? m_frame.Command(item->data(kToolbarRole).toInt()) : nullptr;
    if (!toolbar || !command) return;
    if (put)
        m_frame.AddToolbarCommand(*toolbar, command);
    else
        toolbar->removeAction(command);
    FillButtons();
}

QToolBar* CCustomizeDlg::SelectedToolbar() const {
    const QListWidgetItem* item = m_toolbars->currentItem();
    return item ? item->data(kToolbarRole).value<QToolBar*>() : nullptr;
}

// With an empty box currentData is an invalid QVariant, which gives a null pointer, so callers
// test for null.
QToolBar* CCustomizeDlg::TargetToolbar() const {
    return m_target->currentData().value<QToolBar*>();
}

QString CCustomizeDlg::AskName(const QString& caption, const QString& name) {
    CNewValueDlg dialog(caption, "Toolbar name:", name, false, this);
    if (dialog.exec() != QDialog::Accepted) return {};
    // Blanks around the name are cut, so a name of blanks only comes back empty and the callers
    // treat it like Cancel.
    return dialog.Value().trimmed();
}
