/*
 * Shows and edits the scripts of the selected objects in one pane: a name field, a sorted list of
 * functions and a script editor. Names and scripts sit in two parallel vectors, and m_nCurrent
 * says which script the editor holds. StoreEdits carries changes from the widgets to the vectors
 * and on to each object still alive, and LoadSelection carries the chosen script into the editor.
 * Whatever replaces the editor's text must therefore store first, while m_nCurrent still names the
 * old script. Signals of the list are blocked while code refills it, so that a refill can't set
 * off a store or a load.
 */
#include "sequences/ui/event_code_bar.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include "core/exposer.h"
#include "core/object_registry.h"
#include "core/resource_text.h"
#include "core/string_ops.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "shell/control_id.h"
#include "shell/frame_services.h"
#include "shell/new_value_dlg.h"

namespace {

using Sci = QsciScintillaBase;

// Every child is this high; the editor takes what is left under the two rows.
constexpr int kRowHeight = 18;
constexpr int kLabelWidth = 49;
// The lower row ends at 24 + 18 = 42, which leaves a gap of 5 pixels above the editor.
constexpr int kEditorTop = 47;
constexpr int kButtonWidth = 50;
// Narrower than this, the buttons give their room to the event list.
constexpr int kWidthForButtons = 216;

// The script editor: losing the focus, it does what the control does, then stores the edits.
class CEventEditCtrl : public CSequenceEditCtrl {
public:
    explicit CEventEditCtrl(CEventCodeBar* bar) : CSequenceEditCtrl(bar), m_bar(bar) {}

protected:
    void focusOutEvent(QFocusEvent* event) override {
        CSequenceEditCtrl::focusOutEvent(event);
        m_bar->StoreEdits();
    }

private:
    CEventCodeBar* m_bar;
};

// "Add" and "Del": the left button's release calls the bar first, then does what a button does.
class CCodeBarButton : public QPushButton {
public:
    CCodeBarButton(const QString& text, CEventCodeBar* bar, int which)
        : QPushButton(text, bar), m_bar(bar), m_which(which) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) m_bar->AddOrDelete(m_which);
        QPushButton::mouseReleaseEvent(event);
    }

private:
    CEventCodeBar* m_bar;
    int m_which;
};

void MarkDocumentModified() {
    CControlDoc* document = nullptr;
    // Without an open document there is nothing to mark, and the call does nothing.
    if (GetDocument(document)) document->SetModifiedFlag(1);
}

// Unpins an object the registry looked up, however the use of it ends.
struct SUnpin {
    CkvObject* object;
    ~SUnpin() {
        // A failed lookup leaves the pointer null, and then there is no pin to give back.
        if (object) CObjectRegistry::Unpin(*object);
    }
};

// The pattern with its one "%s" replaced by the name.
std::string WithName(const char* pattern, const std::string& name) {
    std::string text = pattern;
    // The search runs over the pattern before the name goes in, so a "%s" within the name stays as
    // typed.
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    return text;
}

} // namespace

CEventCodeBar::CEventCodeBar(QWidget* parent)
    : QWidget(parent), m_events(new QComboBox(this)), m_editor(new CEventEditCtrl(this)),
      m_name(new QLineEdit(this)), m_nameLabel(new QLabel(ResourceText(0, "Name:"), this)), m_eventLabel(new QLabel(ResourceText(0, "Event:"), this)),
      m_add(new CCodeBarButton("Add", this, 0)), m_delete(new CCodeBarButton("Del", this, 1)) {
    setObjectName("CEventCodeBar");
    Named(m_events, kEvents, "events");
    Named(m_editor, kEditor, "editor");
    m_name->setObjectName("name");
    m_add->setObjectName("add");
    m_delete->setObjectName("delete");
    m_editor->SetupEditor();
    // Nothing is selected yet; LoadSelection lifts this once there is a script to edit.
    m_editor->Send(Sci::SCI_SETREADONLY, 1);
    // The list drops down 200 pixels.
    m_events->setMaxVisibleItems(200 / kRowHeight);
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    // The order matters: m_nCurrent still points at the entry being left, so StoreEdits writes the
    // text to that one, and only then does LoadSelection move on to the new entry.
    connect(m_events, &QComboBox::currentIndexChanged, this, [this] {
        StoreEdits();
        LoadSelection();
    });
}

CEventCodeBar::~CEventCodeBar() {
    // Before the lists go: the editor, losing the focus as it goes, stores nothing then.
    delete m_editor;
}

void CEventCodeBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int cx = width(), cy = height();
    m_nameLabel->setGeometry(0, 2, kLabelWidth, kRowHeight);
    m_eventLabel->setGeometry(0, 24, kLabelWidth, kRowHeight);
    m_name->setGeometry(50, 0, cx - 54, kRowHeight);
    // At a width of 216 the list is 216 - 154 = 62 wide and ends at 112, exactly where Add begins.
    // At 215 the buttons are hidden and the list gets 215 - 54 = 161.
    const bool buttons = cx >= kWidthForButtons;
    m_events->setGeometry(50, 20, buttons ? cx - 154 : cx - 54, kRowHeight);
    m_add->setGeometry(cx - 104, 22, kButtonWidth, kRowHeight);
    m_delete->setGeometry(cx - 52, 22, kButtonWidth, kRowHeight);
    m_add->setVisible(buttons);
    m_delete->setVisible(buttons);
    // A pane lower than 47 pixels gives the editor height 0 instead of a negative one.
    m_editor->setGeometry(0, kEditorTop, cx, std::max(0, cy - kEditorTop));
}

// An action answering false ends the whole walk, while an object that no longer exists is skipped
// and the walk goes on. The action must not change m_arObjects, because the loop runs directly
// over it.
void CEventCodeBar::ForEachObject(const std::function<bool(CExposer&)>& action) {
    for (const SHeldObject& held : m_arObjects) {
        if (held.id == 0) {
            if (!action(*held.pointer)) return;
            continue;
        }
        CObjectRegistry* registry = CObjectRegistry::Get();
        // The pin lasts for one turn of the loop, and is given back on the early return too. If
        // the object isn't found or isn't a CExposer, the cast yields null and the action is not
        // called.
        const SUnpin pinned{registry ? registry->Lookup(held.id) : nullptr};
        auto* object = dynamic_cast<CExposer*>(pinned.object);
        if (object && !action(*object)) return;
    }
}

void CEventCodeBar::SetLists(const std::vector<std::string>& names, const std::vector<std::string>& scripts,
                             const std::vector<CExposer*>& objects) {
    // Comes first, as the pending edits belong to the old lists and the old objects.
    StoreEdits();
    m_nCurrent = -1;
    m_arNames = names;
    m_arScripts = scripts;
    // Keeps the vectors parallel whatever the caller passed: three names with one script get two
    // empty scripts, and surplus scripts are dropped.
    m_arScripts.resize(m_arNames.size());
    m_arObjects.clear();
    // Null pointers are left out here, so ForEachObject can use the pointer of an entry with id 0
    // without a test.
    for (CExposer* object : objects)
        if (object) m_arObjects.push_back({object->GetId(), object});
    RefreshLists();
}

void CEventCodeBar::Reset() {
    StoreEdits();
    m_arNames.clear();
    m_arScripts.clear();
    m_arObjects.clear();
    m_nCurrent = -1;
    // Scintilla ignores SCI_CLEARALL while read-only, so the lock is lifted for the clearing and
    // put back after it.
    m_editor->Send(Sci::SCI_SETREADONLY, 0);
    m_editor->Send(Sci::SCI_CLEARALL);
    m_editor->Send(Sci::SCI_SETREADONLY, 1);
    {
        // Clearing the list changes its current index, which would otherwise run the store and
        // load slot in the middle of the reset.
        const QSignalBlocker quiet(m_events);
        m_events->clear();
    }
    m_name->clear();
}

void CEventCodeBar::RefreshLists() {
    {
        const QSignalBlocker quiet(m_events);
        m_events->clear();
        QStringList names;
        for (const std::string& name : m_arNames)
            names << QString::fromStdString(name);
        // Only the shown list is sorted, so a position in it is no index into m_arNames;
        // ChosenIndex translates by name.
        names.sort(Qt::CaseInsensitive); // the list is sorted, as a user reads it
        m_events->addItems(names);
        // The first entry is the fallback. An entry beginning with the first object's title, in
        // any letter case, replaces it below; with no names the index is -1.
        int selected = m_arNames.empty() ? -1 : 0;
        ForEachObject([&](CExposer& object) {
            m_name->setText(QString::fromStdString(object.GetName()));
            m_name->setModified(false);
            const QString title = QString::fromStdString(object.GetTitle());
            if (!title.isEmpty())
                for (int i = 0; i < m_events->count(); ++i)
                    if (m_events->itemText(i).startsWith(title, Qt::CaseInsensitive)) {
                        selected = i;
                        break;
                    }
            return false; // the first object only
        });
        m_events->setCurrentIndex(selected);
    }
    // Called by hand because the blocked signals kept the slot from doing it.
    LoadSelection();
}

int CEventCodeBar::ChosenIndex() const {
    if (m_events->currentIndex() < 0) return -1;
    const std::string chosen = m_events->currentText().toStdString();
    for (size_t i = 0; i < m_arNames.size(); ++i)
        if (IsSameName(m_arNames[i], chosen)) return static_cast<int>(i);
    return -1;
}

void CEventCodeBar::LoadSelection() {
    m_nCurrent = ChosenIndex();
    m_editor->m_bMainFrameStatus = 1;
    // Needed before either branch, since a read-only editor would refuse both the clearing and the
    // new text.
    m_editor->Send(Sci::SCI_SETREADONLY, 0);
    if (m_nCurrent < 0) {
        m_editor->Send(Sci::SCI_CLEARALL);
        m_editor->Send(Sci::SCI_EMPTYUNDOBUFFER);
        m_editor->Send(Sci::SCI_SETSAVEPOINT);
        m_editor->Send(Sci::SCI_SETREADONLY, 1);
        return;
    }
    // The undo history goes first, so the first undo brings back the text shown before.
    m_editor->Send(Sci::SCI_EMPTYUNDOBUFFER);
    const std::string& script = m_arScripts[static_cast<size_t>(m_nCurrent)];
    m_editor->SendScintilla(Sci::SCI_SETTEXT, uintptr_t{0}, script.c_str());
    // Marks the loaded text as unmodified; otherwise the next StoreEdits would take the loading
    // itself for an edit and define the function on every object.
    m_editor->Send(Sci::SCI_SETSAVEPOINT);
}

void CEventCodeBar::StoreEdits() {
    const bool renamed = m_name->isModified();
    // The index test matters as much as the modified flag: with m_nCurrent at -1, text left in the
    // editor belongs to no script and is not stored.
    const bool scriptEdited = m_editor->Send(Sci::SCI_GETMODIFY) != 0 && m_nCurrent >= 0 &&
                              m_nCurrent < static_cast<int>(m_arNames.size());
    // The list is updated first, and the objects are then given the script from there, so both
    // hold the same text.
    if (scriptEdited) m_arScripts[static_cast<size_t>(m_nCurrent)] = m_editor->GetText();
    // Stored once: a later store must not undo a rename made elsewhere meanwhile.
    if (renamed) m_name->setModified(false);
    ForEachObject([&](CExposer& object) {
        if (renamed) {
            // All selected objects receive the same name, not just the first one whose name the
            // field showed.
            object.SetName(m_name->text().toStdString());
            MarkDocumentModified();
        }
        if (scriptEdited) {
            const size_t current = static_cast<size_t>(m_nCurrent);
            object.DefineFunction(m_arNames[current], m_arScripts[current], 0);
            MarkDocumentModified();
        }
        return true;
    });
    // The stored text becomes the new unmodified state, so the next loss of focus doesn't write it
    // again.
    m_editor->Send(Sci::SCI_SETSAVEPOINT);
}

void CEventCodeBar::AddOrDelete(int which) {
    if (m_arObjects.empty()) return;
    if (which == 1) {
        const int chosen = m_events->currentIndex();
        if (chosen < 0) return;
        // Kept as text, because the store and the refresh below may change positions in the list.
        const std::string name = m_events->itemText(chosen).toStdString();
        QMessageBox question(QMessageBox::Question, ResourceText(160, "Confirm"),
                             QString::fromStdString(
                                 WithName("Are you sure you want to DELETE the %s Function?", name)),
                             QMessageBox::Yes | QMessageBox::No, this);
        question.setObjectName("ConfirmDelete");
        question.setDefaultButton(QMessageBox::No);
        if (question.exec() != QMessageBox::Yes) return;
        StoreEdits();
        bool removed = false, refused = false;
        // The entry leaves the lists at the first success, and the first refusal ends the walk.
        // With objects A, B and C where B refuses, A has lost the function, C is not asked, and
        // the message still appears. If A refuses, the lists stay as they were.
        ForEachObject([&](CExposer& object) {
            if (!object.RemoveFunction(name)) {
                refused = true;
                return false;
            }
            if (!removed) {
                removed = true;
                for (size_t i = 0; i < m_arNames.size(); ++i)
                    if (IsSameName(m_arNames[i], name)) {
                        m_arNames.erase(m_arNames.begin() + static_cast<std::ptrdiff_t>(i));
                        // Both vectors lose the same index, or each later name would be paired
                        // with its neighbour's script.
                        m_arScripts.erase(m_arScripts.begin() + static_cast<std::ptrdiff_t>(i));
                        break;
                    }
            }
            return true;
        });
        if (removed) {
            // What the editor shows is gone; nothing of it is stored again.
            m_nCurrent = -1;
            RefreshLists();
        }
        // Shown once no object is pinned.
        if (refused) AlertMessageBox(ResourceText(160, "Unable to delete a system event."), "", 0);
        return;
    }

    CNewValueDlg prompt(this);
    prompt.SetPromptText("Enter New Function Name:");
    prompt.SetHelpTopic("KelvaraNames");
    if (prompt.exec() != QDialog::Accepted) return;
    // Saves the script on show before RefreshLists loads another over it.
    StoreEdits();
    const std::string name = TrimWhiteSpace(prompt.Value().toStdString());
    if (!IsValidName(name)) {
        AlertMessageBox(WithName("The function name: '%s' is invalid.  The function name must start with a letter and "
                                 "only contain letters, numbers, or the underscore '_'.  Spaces are not allowed.",
                                 name),
                        "", 0);
        return;
    }
    if (name.empty()) return;
    // The name and its one-space script go in together to keep the vectors parallel. Objects get a
    // definition from StoreEdits, once the script has been modified.
    m_arNames.push_back(name);
    m_arScripts.push_back(" ");
    RefreshLists();
    {
        const QSignalBlocker quiet(m_events);
        // The list is sorted, so a name stands before longer ones that begin with it: searching
        // for "Run" meets "Run" before "RunAll".
        const int entry = m_events->findText(QString::fromStdString(name), Qt::MatchStartsWith);
        if (entry >= 0) m_events->setCurrentIndex(entry);
    }
    StoreEdits();
    // The index was changed with signals blocked, so the new script has to be loaded explicitly.
    LoadSelection();
}
