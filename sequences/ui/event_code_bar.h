#pragma once
#include <QWidget>
#include <string>
#include <vector>

class CExposer;
class CSequenceEditCtrl;
class QComboBox;
class QLineEdit;

// The "Event / Function" pane: the event scripts and script functions of the objects
// selected on the page view, one at a time in the editor, with the first object's name
// above them. The main frame fills it whenever the selection changes and empties it when
// the selection goes. GUI thread only; the objects are not owned.
class CEventCodeBar : public QWidget {
    Q_OBJECT

public:
    explicit CEventCodeBar(QWidget* parent = nullptr);

    // The names and scripts of the first object's events and functions, and the selected
    // objects. The entry of the first object's title (else the first entry) is shown.
    void SetLists(const std::vector<std::string>& names, const std::vector<std::string>& scripts,
                  const std::vector<CExposer*>& objects);
    // Empties the lists, the name and the editor, which becomes read-only.
    void Reset();

    // The index of the script the editor shows, -1 for none.
    int Current() const { return m_nCurrent; }
    QComboBox* EventList() const { return m_events; }
    QLineEdit* NameEdit() const { return m_name; }
    CSequenceEditCtrl* Editor() const { return m_editor; }

private:
    void RefreshLists();
    void LoadSelection();

    QComboBox* m_events;
    CSequenceEditCtrl* m_editor;
    QLineEdit* m_name;
    std::vector<std::string> m_arNames;
    std::vector<std::string> m_arScripts; // parallel to m_arNames
    std::vector<CExposer*> m_arObjects;
    int m_nCurrent = -1;
};
