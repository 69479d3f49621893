#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CExposer;
class CSequenceEditCtrl;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The "Event / Function" pane: the event scripts and script functions of the objects
// selected on the page view, one at a time in the editor, with the first object's name
// above them. The main frame fills it whenever the selection changes and empties it when
// the selection goes. Edits reach every selected object when the editor loses the focus,
// when another entry is chosen, on Add and Del, and before the pane is filled again or
// emptied. GUI thread only.
//
// The objects are not owned. An object the registry knows is held by its id and looked up
// (pinned) for each use, so one that goes while it is shown is passed over; an object
// without an id must outlive its place in the pane (its owner empties the selection, and
// with it the pane, before it deletes the object).
class CEventCodeBar : public QWidget {
    Q_OBJECT

public:
    enum EControl : int { kEvents = 159, kEditor = 160 };

    explicit CEventCodeBar(QWidget* parent = nullptr);
    ~CEventCodeBar() override;

    // The names and scripts of the first object's events and functions, and the selected
    // objects. The entry of the first object's title (else the first entry) is shown.
    void SetLists(const std::vector<std::string>& names, const std::vector<std::string>& scripts,
                  const std::vector<CExposer*>& objects);
    // Empties the lists, the name and the editor, which becomes read-only.
    void Reset();
    // Writes the edits back: a changed name to every object, a modified script to the
    // list and, as a function definition, to every object; the document is then modified.
    void StoreEdits();
    // "Add" (0): asks for a new function's name and adds an entry with a one-space script;
    // "Del" (1): after a question, removes the chosen function from every object.
    void AddOrDelete(int which);

    // The index of the script the editor shows, -1 for none.
    int Current() const { return m_nCurrent; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RefreshLists();
    void LoadSelection();
    // The index in m_arNames of the entry the list shows, -1 for none.
    int ChosenIndex() const;
    // Runs the action on each selected object that still exists, in order, until it
    // answers false.
    void ForEachObject(const std::function<bool(CExposer&)>& action);

    struct SHeldObject {
        uint64_t id;       // the registry's id; 0: held by the pointer alone
        CExposer* pointer; // not owned; used for an id only while pinned
    };

    QComboBox* m_events;
    CSequenceEditCtrl* m_editor;
    QLineEdit* m_name;
    QLabel* m_nameLabel;
    QLabel* m_eventLabel;
    QPushButton* m_add;
    QPushButton* m_delete;
    std::vector<std::string> m_arNames;
    std::vector<std::string> m_arScripts; // parallel to m_arNames
    std::vector<SHeldObject> m_arObjects;
    int m_nCurrent = -1;
};
