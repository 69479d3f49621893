#include "shell/open_editor_list.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace {

struct SEntry {
    QString title;
    QPointer<QWidget> window;
};

std::vector<SEntry>& Entries() {
    static std::vector<SEntry> entries;
    return entries;
}

// Moves its window to the front of the list whenever the window is activated.
class CActivationWatch : public QObject {
public:
    CActivationWatch(const QString& title, QWidget* window) : QObject(window), m_title(title) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate)
            COpenEditorList::PushOpenEditor(m_title, static_cast<QWidget*>(watched));
        return false;
    }

private:
    QString m_title;
};

} // namespace

void COpenEditorList::PushOpenEditor(const QString& title, QWidget* window) {
    std::vector<SEntry>& entries = Entries();
    std::erase_if(entries, [&](const SEntry& entry) { return entry.title == title; });
    entries.insert(entries.begin(), SEntry{title, window});
}

void COpenEditorList::RemoveOpenEditor(const QString& title) {
    std::vector<SEntry>& entries = Entries();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry)
        if (entry->title == title) {
            entries.erase(entry);
            return;
        }
}

void COpenEditorList::Track(const QString& title, QWidget* window) {
    PushOpenEditor(title, window);
    window->installEventFilter(new CActivationWatch(title, window));
    QObject::connect(window, &QObject::destroyed, [title] { RemoveOpenEditor(title); });
}

int COpenEditorList::GetCount() { return static_cast<int>(Entries().size()); }

QString COpenEditorList::GetTitle(int index) {
    return index >= 0 && index < GetCount() ? Entries()[static_cast<size_t>(index)].title : QString();
}

QWidget* COpenEditorList::GetWindow(int index) {
    return index >= 0 && index < GetCount() ? Entries()[static_cast<size_t>(index)].window.data() : nullptr;
}
