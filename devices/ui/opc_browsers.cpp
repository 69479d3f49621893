/*
 * Lets the user browse OPC hosts, servers and items, all read from the registered browse source.
 * The server tree reports a choice by signal; the item browser either runs a modal dialog or opens
 * a modeless window that reports through COPCBrowserEvents, which the event sink passes on to the
 * wizard. The events pointer is not owned, so the window drops it once closing is reported, or
 * earlier through Detach. The hook redirects Enter in a window it is attached to, using the button
 * search at the end.
 */
#include "devices/ui/opc_browsers.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "devices/opc_browse_source.h"
#include "devices/ui/opc_wizard.h"
#include "core/resource_text.h"
#include "shell/control_id.h"


// --- The server browser -------------------------------------------------------------------

COPCServerBrowser::COPCServerBrowser(QWidget* parent) : QTreeWidget(parent) {
    Named(this, kControlId, "servers");
    setHeaderHidden(true);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // Only servers have a parent item; a host has none and is not a choice. The item is null
        // when the tree loses its current item, as it can when Refill clears it.
        if (!current || !current->parent()) return;
        emit ServerChosen(current->parent()->text(0), current->text(0), QString(), QString(), 0);
    });
    Refill();
}

void COPCServerBrowser::Refill() {
    // Cleared before the source is looked up, so the tree is empty when there is none.
    clear();
    const std::shared_ptr<COPCBrowseSource> source = GetOPCBrowseSource();
    if (!source) return;
    for (const std::string& host : source->GetHosts()) {
        // Constructing an item with a parent also inserts it there, and the parent owns it from
        // then on.
        auto* node = new QTreeWidgetItem(this, {QString::fromStdString(host)});
        for (const std::string& server : source->GetServers(host))
            new QTreeWidgetItem(node, {QString::fromStdString(server)});
        node->setExpanded(true);
    }
}

int32_t COPCServerBrowser::AddHost(const QString& host, int16_t first, int16_t second) {
    const std::shared_ptr<COPCBrowseSource> source = GetOPCBrowseSource();
    if (!source) return 0;
    const int32_t result = source->AddHost(host.toStdString(), first, second);
    // Refilled whatever the source answered. The items are built anew, so the current choice is
    // lost.
    Refill();
    return result;
}

void COPCServerBrowser::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    // Carries no item and also comes for a double click on a host or on empty space, so the
    // receiver has to go by the last ServerChosen.
    emit DoubleClicked();
}

// --- The item browser ---------------------------------------------------------------------

namespace {

QListWidget* ItemList(const std::vector<std::string>& items, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName("Items");
    for (const std::string& item : items)
        list->addItem(QString::fromStdString(item));
    // The first item starts as the current one, so OK without a click gives that item. An empty
    // list has no current item, and Selected then gives an empty text.
    if (list->count() > 0) list->setCurrentRow(0);
    return list;
}

QString Selected(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    return item ? item->text() : QString();
}

} // namespace

COPCItemBrowserWnd::COPCItemBrowserWnd(const std::vector<std::string>& items, COPCBrowserEvents* events)
    : m_items(ItemList(items, this)), m_events(events) {
    setObjectName("OPCItemBrowser");
    setWindowTitle(kCaption);
    // The window has no parent and deletes itself after closing, so holders need a guarded pointer
    // such as the QPointer in COPCItemBrowser.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* buttons = new QHBoxLayout;
    enum : int { kHelpButton = 9, kApplyButton = 7 };
    const struct {
        const char* text;
        int id;
        const char* name;
    } kButtons[] = {{ResourceText(0, "&OK"), kOkButton, "ok"},
                    {ResourceText(0, "&Help"), kHelpButton, "help"},
                    {ResourceText(0, "&Apply"), kApplyButton, "apply"},
                    {ResourceText(0, "&Cancel"), kCancelButton, "cancel"}};
    for (const auto& b : kButtons) {
        auto* button = Named(new QPushButton(b.text, this), b.id, b.name);
        button->setAutoDefault(false);
        buttons->addWidget(button);
        if (b.id == kOkButton) {
            button->setDefault(true);
            connect(button, &QPushButton::clicked, this, &COPCItemBrowserWnd::accept);
        } else if (b.id == kApplyButton) {
            connect(button, &QPushButton::clicked, this, &COPCItemBrowserWnd::ReportSelected);
        } else if (b.id == kCancelButton) {
            connect(button, &QPushButton::clicked, this, &COPCItemBrowserWnd::reject);
        }
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_items, 1);
    layout->addLayout(buttons);
    resize(360, 300);
}

// Covers a window deleted without being closed first; after a normal close the report has been
// made and this does nothing.
COPCItemBrowserWnd::~COPCItemBrowserWnd() { ReportClosed(); }

void COPCItemBrowserWnd::ReportSelected() {
    const QString item = Selected(m_items);
    if (m_events && !item.isEmpty()) m_events->OnItemAdded(item.toStdString());
}

void COPCItemBrowserWnd::ReportClosed() {
    // The pointer is cleared before the call, so if OnClosed leads back here, or deletes the
    // window, the closing is not reported twice.
    COPCBrowserEvents* events = std::exchange(m_events, nullptr);
    if (events) events->OnClosed();
}

void COPCItemBrowserWnd::accept() {
    // The item is reported ahead of the closing, so the receiver hears OnItemAdded before
    // OnClosed. The window is still there for the last call, as delete-on-close waits for the
    // event loop.
    ReportSelected();
    QDialog::accept();
    ReportClosed();
}

// Escape and the title bar's close button arrive here too, as QDialog turns both into a reject.
void COPCItemBrowserWnd::reject() {
    QDialog::reject();
    ReportClosed();
}

std::unique_ptr<COPCItemBrowser> COPCItemBrowser::Create() {
    std::shared_ptr<COPCBrowseSource> source = GetOPCBrowseSource();
    if (!source) return nullptr;
    // The constructor is private, which rules out make_unique. The browser shares ownership of the
    // source and keeps using this one even if another is registered later.
    return std::unique_ptr<COPCItemBrowser>(new COPCItemBrowser(std::move(source)));
}

COPCItemBrowser::~COPCItemBrowser() {
    // The window goes with the browser; its events interface is not told any more.
    if (m_window) {
        // Detached first, because the window's destructor would otherwise report the closing. The
        // QPointer is null if the window has already deleted itself.
        m_window->Detach();
        delete m_window.data();
    }
}

bool COPCItemBrowser::Browse(const std::string& host, const std::string& server, std::string& item) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("OPCItemBrowse");
    dialog.setWindowTitle(COPCItemBrowserWnd::kCaption);
    QListWidget* list = ItemList(m_source->GetItems(host, server), &dialog);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Read after exec has returned but while the dialog, which owns the list, still exists.
    item = Selected(list).toStdString();
    return true;
}

bool COPCItemBrowser::Open(const std::string& host, const std::string& server, COPCBrowserEvents* events) {
    // A closed window may still await deletion, so visibility is what counts. Its pointer can be
    // replaced below: it deletes itself and has already made its closing report.
    if (m_window && m_window->isVisible()) return false; // a closed one is on its way out
    m_window = new COPCItemBrowserWnd(m_source->GetItems(host, server), events);
    m_window->show();
    return true;
}

// --- The events interface and the hook ------------------------------------------------------

void COPCBrowserEventSink::OnItemAdded(const std::string& item) {
    // Without a wizard set, reports are dropped. A wizard that goes away before the sink has to be
    // unset through SetWizard(nullptr).
    if (m_wizard) m_wizard->OnTagSelected(item);
}

void COPCBrowserEventSink::OnClosed() {
    if (m_wizard) m_wizard->OnItemBrowserClosed();
}

void COPCBrowserHookWnd::Attach(QWidget* window) {
    // One window is filtered at a time, and attaching null just detaches.
    Detach();
    m_window = window;
    if (!window) return;
    window->installEventFilter(this);
    // A key press goes to the focused child first, so the children are filtered as well. Children
    // added later are not.
    for (QWidget* child : window->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void COPCBrowserHookWnd::Detach() {
    // The pointer is also null when the window has been destroyed, and then no filters are left to
    // remove.
    if (!m_window) return;
    m_window->removeEventFilter(this);
    for (QWidget* child : m_window->findChildren<QWidget*>())
        child->removeEventFilter(this);
    m_window = nullptr;
}

bool COPCBrowserHookWnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !m_window) return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return QObject::eventFilter(watched, event);
    // The window's own OK never runs: the key clicks "&Add Tag" once the key is handled.
    if (QPushButton* add = FindButton(m_window, ResourceText(0, "&Add Tag")))
        QMetaObject::invokeMethod(add, &QPushButton::click, Qt::QueuedConnection);
    // Enter is swallowed even when no such button is found. The queued click runs from the event
    // loop, after this key press, and is dropped if the button is destroyed before then.
    return true;
}

QWidget* FindTopLevelWindow(const QString& caption) {
    // Hidden windows are passed over, so a closed window that still awaits deletion is not found.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == caption) return window;
    return nullptr;
}

QPushButton* FindButton(QWidget* window, const QString& text) {
    if (!window) return nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}
