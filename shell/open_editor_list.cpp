/*
 * Keeps one process-wide list of open editor windows, the most recently activated first, and
 * offers it as commands and menu entries. Track enters a window and hooks two events: each
 * activation moves its entry to the front through PushOpenEditor, and its destruction removes the
 * entry. Entries are identified by title, while commands and menu items address them by their
 * current position.
 */
#include "shell/open_editor_list.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "shell/control_id.h"

namespace {

struct SEntry {
    QString title;
    // Turns null by itself once the window is destroyed, so an entry never holds a dangling
    // pointer.
    QPointer<QWidget> window;
};

std::vector<SEntry>& Entries() {
    static std::vector<SEntry> entries;
    return entries;
}

// Moves its window to the front of the list whenever the window is activated.
class CActivationWatch : public QObject {
public:
    // The window is the parent, so the filter is deleted along with it.
    CActivationWatch(const QString& title, QWidget* window) : QObject(window), m_title(title) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate)
            COpenEditorList::PushOpenEditor(m_title, static_cast<QWidget*>(watched));
        // False lets the event go on to the window, as the filter only observes.
        return false;
    }

private:
    QString m_title;
};

// Brings the window to the top of the others and gives it the input.
void BringToTop(QWidget* window) {
    // Null comes from an index outside the list or from an entry whose window is gone.
    if (!window) return;
    // raise() does not restore a minimized window, so that comes first.
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace

void COpenEditorList::PushOpenEditor(const QString& title, QWidget* window) {
    std::vector<SEntry>& entries = Entries();
    // Erasing before inserting keeps titles unique and makes this a move to the front: pushing C
    // onto A, B, C gives C, A, B.
    std::erase_if(entries, [&](const SEntry& entry) { return entry.title == title; });
    entries.insert(entries.begin(), SEntry{title, window});
}

void COpenEditorList::RemoveOpenEditor(const QString& title) {
    std::vector<SEntry>& entries = Entries();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry)
        if (entry->title == title) {
            entries.erase(entry);
            // Titles are unique, so nothing is left to find, and the erase has invalidated the
            // iterator.
            return;
        }
}

void COpenEditorList::Track(const QString& title, QWidget* window) {
    PushOpenEditor(title, window);
    window->installEventFilter(new CActivationWatch(title, window));
    // The title is captured by value because the lambda runs while the window is being destroyed.
    QObject::connect(window, &QObject::destroyed, [title] { RemoveOpenEditor(title); });
}

int COpenEditorList::GetCount() { return static_cast<int>(Entries().size()); }

QString COpenEditorList::GetTitle(int index) {
    return index >= 0 && index < GetCount() ? Entries()[static_cast<size_t>(index)].title : QString();
}

QWidget* COpenEditorList::GetWindow(int index) {
    return index >= 0 && index < GetCount() ? Entries()[static_cast<size_t>(index)].window.data() : nullptr;
}

bool COpenEditorList::EnableIfSeveral() { return GetCount() > 1; }

void COpenEditorList::NextWindow() {
    std::vector<SEntry>& entries = Entries();
    if (entries.size() < 2) return;
    // A, B, C becomes B, C, A and B is activated. Its activation finds it already in front, so
    // repeated calls cycle through all the windows.
    std::rotate(entries.begin(), entries.begin() + 1, entries.end());
    BringToTop(entries.front().window);
}

void COpenEditorList::ActivateLast() {
    // Picks the window that has gone longest without activation; with A, B, C that is C.
    if (GetCount() >= 2) BringToTop(GetWindow(GetCount() - 1));
}

void COpenEditorList::ActivateByCommand(int command) {
    BringToTop(GetWindow(command - kFirstEntryCommand));
}

void COpenEditorList::UpdateWindowMenu(QMenu* menu) {
    // actions() returns a copy of the list, so removing entries does not disturb the loop.
    // removeAction only detaches an entry, hence the deleteLater.
    for (QAction* action : menu->actions()) {
        const int id = ControlIdOf(action);
        if (id >= kFirstEntryCommand && id < kFirstEntryCommand + 20) {
            menu->removeAction(action);
            action->deleteLater();
        }
    }
    for (int i = 0; i < std::min(GetCount(), kMenuEntries); ++i) {
        // The digit is the mnemonic: entries one to nine get 1 to 9, and a tenth would get 0.
        QAction* entry = Named(menu->addAction(QString("&%1 %2").arg((i + 1) % 10).arg(GetTitle(i))),
                               kFirstEntryCommand + i, QString("window%1").arg(i + 1));
        // Captures the position rather than the window, so the entry is looked up when it is
        // clicked.
        QObject::connect(entry, &QAction::triggered, [i] { ActivateByCommand(kFirstEntryCommand + i); });
    }
}
