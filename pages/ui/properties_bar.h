#pragma once
#include <QWidget>
#include <vector>

class CExposer;
class QLineEdit;
class QTreeWidget;

// The "Properties" pane: the properties the selected page components share, under the
// first component's name. The main frame hands it the selection whenever it changes and
// clears it when the selection goes. GUI thread only; the components are not owned.
class CPropertiesBar : public QWidget {
    Q_OBJECT

public:
    explicit CPropertiesBar(QWidget* parent = nullptr);

    // Shows the selection (not empty) for editing.
    void ShowProperties(const std::vector<CExposer*>& selection);
    // Forgets the selection and empties the grid and the name box; the object has no
    // effect. True (the pane exists).
    bool Clear(void* object);

    const std::vector<CExposer*>& Selection() const { return m_selection; }
    QLineEdit* NameBox() const { return m_name; }

private:
    QLineEdit* m_name;
    QTreeWidget* m_grid;
    std::vector<CExposer*> m_selection;
};
