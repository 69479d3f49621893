#pragma once
#include <QTreeWidget>
#include <string>
#include <vector>

// One property as the grid shows it: where it goes, how it is edited and its value.
struct SGridProperty {
    std::string name;
    std::string category;
    std::string description;
    // "color", "double", "integer", "pinteger", "pzinteger", "string", "bool", "date",
    // "time", "datetime", "file", "font", "options" or "option"; any other kind is free text.
    std::string kind;
    // The options and option values as ";"-separated lists. A "file" property takes the
    // whole options text as its default extension and the option values as its filter.
    std::string options;
    std::string optionValues;
    // The value: its text and its number.
    std::string text;
    double number = 0;
    // The choices of a "font" property (the options lists are used for "options").
    std::vector<std::string> fontFaces;
};

// Options lists are walked this far at most.
inline constexpr size_t kMaxPropertyOptions = 10000;

// The entry at that position of a ";"-separated list; empty beyond its end.
std::string ListEntry(const std::string& list, size_t position);

// The typed property grid of the properties pane: names in one column, values in the
// other, each value edited by its kind (spin boxes, choice lists, colour, date and file
// pickers), grouped under their categories or in alphabetical order. An edit that
// changes a value is announced with the value as text: numbers in decimal, yes/no as -1
// or 0, colours as their number (red in the low byte), dates and times in the locale's
// short form. GUI thread only.
class CPropertyGrid : public QTreeWidget {
    Q_OBJECT

public:
    // What the grid keeps with a value cell.
    enum EItemRole {
        kIndexRole = Qt::UserRole + 1, // the property's index in the list shown; -1 on a category
        kEditTextRole,                 // the value as an edit would announce it
        kNumberRole,                   // the numeric value of a colour, number or date cell
    };

    explicit CPropertyGrid(QWidget* parent = nullptr);

    // Shows the properties: under their categories, the categories in ascending byte order
    // of their names (a name that does not sort before 23 "z" after the rest, as they
    // came), or all of them by name; every category expanded.
    void SetProperties(std::vector<SGridProperty> properties);
    void RemoveAll();
    void SetAlphabetic(bool alphabetic);
    bool IsAlphabetic() const { return m_alphabetic; }

    const std::vector<SGridProperty>& Properties() const { return m_properties; }
    // The value a property shows for its current value.
    static QString ShownText(const SGridProperty& property);

    // Called by the editors: the cell's value changed to the text (its edit form) with
    // the text shown for it; announced when it differs from what the cell held.
    void CommitValue(QTreeWidgetItem* item, const QString& editText, const QString& shownText, double number);

signals:
    // The property at that index of the list shown took the value, as text.
    void PropertyChanged(int index, const QString& text);

private:
    void Rebuild();
    QTreeWidgetItem* MakeRow(int index) const;

    std::vector<SGridProperty> m_properties;
    bool m_alphabetic = false;
};
