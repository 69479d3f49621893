#pragma once
#include <QWidget>
#include <string>
#include <vector>

class CExposer;
class CPropertyGrid;
class QAction;
class QLineEdit;
class QToolBar;

// The "Properties" pane: the properties the selected page components share, valued from
// the first of them, in a typed grid under the first component's name. An edited value
// is written as text to every selected component; an edited name renames them all when
// the name box loses the focus. The main frame hands it the selection whenever it
// changes and clears it when the selection goes (before any selected component is
// deleted). GUI thread only; the components are not owned.
class CPropertiesBar : public QWidget {
    Q_OBJECT

public:
    // The toolbar's commands: grouped by category, in alphabetical order.
    static constexpr int kByCategory = 32878;
    static constexpr int kAlphabetical = 32879;
    enum EControl : int { kGrid = 2, kToolbar = 151, kName = 161 };

    explicit CPropertiesBar(QWidget* parent = nullptr);

    // Shows the selection (not empty) for editing.
    void ShowProperties(const std::vector<CExposer*>& selection);
    // Forgets the selection and empties the grid and the name box; the object has no
    // effect. True (the pane exists).
    bool Clear(void* object);

    const std::vector<CExposer*>& Selection() const { return m_selection; }

private:
    // Writes an edited value to every selected component.
    void OnPropertyChanged(int index, const QString& text);
    // Renames the selection after an edit of the name box.
    void OnNameKillFocus();
    // The screen's font faces, sorted, gathered once.
    const std::vector<std::string>& FontFaces();

    QLineEdit* m_name;
    QToolBar* m_toolbar;
    CPropertyGrid* m_grid;
    std::vector<CExposer*> m_selection;
    // Per grid property (its index there): name, options and option values.
    std::vector<std::string> m_arNames;
    std::vector<std::string> m_arOptions;
    std::vector<std::string> m_arOptionValues;
    std::vector<std::string> m_arFontFaces;
};
