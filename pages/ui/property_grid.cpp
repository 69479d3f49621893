/*
 * Turns a list of typed properties into rows of a two-column tree, and in-place edits back into
 * text. SetProperties stores the list, and Rebuild makes a row for each property through MakeRow,
 * which keeps the property's index, its number and its announced text in the value cell. When a
 * cell opens, the delegate finds the property by that index, makes an editor for its kind and
 * fills it from the cell; on commit it reads the editor and calls CommitValue. That updates the
 * cell and emits PropertyChanged only if the announced text differs, so MakeRow and the delegate
 * must format values alike.
 */
#include "pages/ui/property_grid.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>

#include "core/exposer.h"
#include "core/string_ops.h"
#include "core/resource_text.h"

namespace {

// A category sorts among the others only when its name sorts before this.
const std::string kLastCategory(23, 'z');

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The three kinds share one editor and one text format; they differ in the lowest number the spin
// box accepts.
bool IsIntegerKind(const std::string& kind) { return kind == "integer" || kind == "pinteger" || kind == "pzinteger"; }
bool IsDateKind(const std::string& kind) { return kind == "date" || kind == "time" || kind == "datetime"; }
bool IsOptionsKind(const std::string& kind) { return kind == "options" || kind == "option"; }

// A stored colour: red in the low byte.
QColor ToColor(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }
// The inverse of ToColor for the low 24 bits, with alpha dropped: red 255, green 128, blue 0 gives
// 255 + 128 * 256 = 33023.
uint32_t FromColor(const QColor& color) {
    return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}
QString ColorText(uint32_t value) { return ToColor(value).name().toUpper(); }
QIcon Swatch(uint32_t value) {
    QPixmap pixmap(14, 10);
    pixmap.fill(ToColor(value));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // An outline drawn with a one-pixel pen covers one pixel more than the size passed, so 13 by 9
    // keeps the right and bottom edges inside the 14 by 10 picture.
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    return QIcon(pixmap);
}

// Seconds since 1970 as the local calendar time.
QDateTime ToDateTime(double seconds) {
    // The cast drops any fraction of a second, towards zero.
    return QDateTime::fromSecsSinceEpoch(static_cast<int64_t>(seconds));
}
// A date and time as text: the date alone at midnight, in the locale's short form.
QString DateTimeText(const QDateTime& when) {
    const QLocale locale;
    if (when.time() == QTime(0, 0)) return locale.toString(when.date(), QLocale::ShortFormat);
    return locale.toString(when, QLocale::ShortFormat);
}
// The cell's text, chosen by kind, whereas DateTimeText, the announced form, goes by the value
// alone: a "datetime" at midnight is shown with its time but announced as a bare date.
QString ShownDateTime(const std::string& kind, const QDateTime& when) {
    const QLocale locale;
    if (kind == "date") return locale.toString(when.date(), QLocale::ShortFormat);
    if (kind == "time") return locale.toString(when.time(), QLocale::ShortFormat);
    return locale.toString(when, QLocale::ShortFormat);
}

std::vector<std::string> SplitOptions(const std::string& list) {
    std::vector<std::string> entries;
    // Stops at the first empty entry, which is also what ListEntry returns past the end, so "a;;b"
    // gives only "a".
    for (size_t i = 0; i < kMaxPropertyOptions; ++i) {
        std::string entry = ListEntry(list, i);
        if (entry.empty()) break;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// "Text (*.txt)|*.txt|All (*.*)|*.*||" as the dialog's filters.
QStringList FileFilters(const std::string& filter) {
    // Names and patterns alternate, and the closing "||" leaves empty parts whose empty name ends
    // the loop. Patterns such as "*.jpg;*.png" become "*.jpg *.png", because Qt separates the
    // patterns of one filter by spaces.
    const QStringList parts = Q(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString patterns = parts[i + 1];
        filters << parts[i] + " (" + patterns.replace(';', ' ') + ")";
    }
    return filters;
}

// A colour cell's editor: the basic colours and the one held, and "Other..." for any.
class CColorEditor : public QWidget {
public:
    CColorEditor(QWidget* parent, uint32_t value) : QWidget(parent), m_list(new QComboBox(this)) {
        auto* other = new QPushButton(ResourceText(0, "Other..."), this);
        other->setObjectName("other");
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(m_list, 1);
        layout->addWidget(other);
        // Focus given to the editor as a whole passes to the list, so the keyboard works as soon
        // as the cell opens.
        setFocusProxy(m_list);
        for (const Qt::GlobalColor basic :
             {Qt::black, Qt::white, Qt::darkGray, Qt::gray, Qt::lightGray, Qt::red, Qt::green, Qt::blue, Qt::cyan,
              Qt::magenta, Qt::yellow, Qt::darkRed, Qt::darkGreen, Qt::darkBlue, Qt::darkCyan, Qt::darkMagenta,
              Qt::darkYellow})
            Add(FromColor(QColor(basic)));
        SetValue(value);
        connect(other, &QPushButton::clicked, this, [this] {
            // A cancelled dialog returns an invalid colour, and the current choice then stays.
            const QColor chosen = QColorDialog::getColor(ToColor(Value()), this);
            if (chosen.isValid()) SetValue(FromColor(chosen));
        });
    }
    uint32_t Value() const { return m_list->currentData().toUInt(); }
    // Selects the entry holding the value and appends one if there is none, so a colour outside
    // the basic ones survives being opened. The whole number is compared, not just the visible
    // colour: 0x010000FF looks like 0x000000FF but gets its own entry and comes back unchanged
    // from Value.
    void SetValue(uint32_t value) {
        int at = m_list->findData(value);
        if (at < 0) {
            Add(value);
            at = m_list->count() - 1;
        }
        m_list->setCurrentIndex(at);
    }

private:
    void Add(uint32_t value) { m_list->addItem(Swatch(value), ColorText(value), value); }
    QComboBox* m_list;
};

// A file cell's editor: the path, and a button that opens the file dialog.
class CFileEditor : public QWidget {
public:
    CFileEditor(QWidget* parent, const SGridProperty& property) : QWidget(parent), m_path(new QLineEdit(this)) {
        auto* browse = new QPushButton("...", this);
        browse->setObjectName("browse");
        browse->setFixedWidth(24);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(m_path, 1);
        layout->addWidget(browse);
        setFocusProxy(m_path);
        const QString suffix = Q(property.options);
        const QStringList filters = FileFilters(property.optionValues);
        // The handler keeps copies of the suffix and filters, because it runs long after the
        // constructor's reference to the property was passed in.
        connect(browse, &QPushButton::clicked, this, [this, suffix, filters] {
            QFileDialog dialog(this);
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            // AnyFile also accepts a name that does not exist yet.
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setDefaultSuffix(suffix);
            if (!filters.isEmpty()) dialog.setNameFilters(filters);
            dialog.selectFile(m_path->text());
            // Only the line edit changes here; the grid learns of the path when setModelData reads
            // it.
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                m_path->setText(dialog.selectedFiles().front());
        });
    }
    QLineEdit* Path() const { return m_path; }

private:
    QLineEdit* m_path;
};

// Makes each value cell's editor by its property's kind and hands the edit to the grid.
class CPropertyDelegate : public QStyledItemDelegate {
public:
    explicit CPropertyDelegate(CPropertyGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // A null return means no editing, which is how the name column stays read-only although the
    // editable flag covers the whole property row. The view fills the editor afterwards through
    // setEditorData.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const SGridProperty* property = PropertyAt(index);
        if (!property) return nullptr;
        const std::string& kind = property->kind;
        QWidget* editor = nullptr;
        if (kind == "color") {
            editor = new CColorEditor(parent, static_cast<uint32_t>(index.data(CPropertyGrid::kNumberRole).toUInt()));
        } else if (IsIntegerKind(kind)) {
            auto* spin = new QSpinBox(parent);
            // "integer" takes any int, "pinteger" starts at 1 and "pzinteger" at 0. QSpinBox
            // clamps a value set by setEditorData to this range as well.
            spin->setRange(kind == "integer" ? INT_MIN : kind == "pinteger" ? 1 : 0, INT_MAX);
            editor = spin;
        } else if (kind == "bool") {
            auto* choice = new QComboBox(parent);
            // The grid stores the choice by its place ("-1" or "0"), so the pack's words serve.
            choice->addItems({ResourceText(0, "True"), ResourceText(0, "False")});
            editor = choice;
        } else if (IsDateKind(kind)) {
            auto* picker = new QDateTimeEdit(parent);
            const QLocale locale;
            // These are the locale's short forms that ShownDateTime uses too, so a value looks the
            // same in and out of editing.
            picker->setDisplayFormat(kind == "date"   ? locale.dateFormat(QLocale::ShortFormat)
                                     : kind == "time" ? locale.timeFormat(QLocale::ShortFormat)
                                                      : locale.dateTimeFormat(QLocale::ShortFormat));
            picker->setCalendarPopup(kind != "time");
            editor = picker;
        } else if (kind == "file") {
            editor = new CFileEditor(parent, *property);
        } else if (kind == "font" || IsOptionsKind(kind)) {
            auto* choice = new QComboBox(parent);
            if (kind == "font")
                for (const std::string& face : property->fontFaces) choice->addItem(Q(face));
            else
                for (const std::string& option : SplitOptions(property->options)) choice->addItem(Q(option));
            editor = choice;
        } else {
            auto* line = new QLineEdit(parent);
            // A floating-point number is typed with digits, signs, points and exponents only.
            if (kind == "double")
                line->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9eE.\\-]*"), line));
            editor = line;
        }
        // The editor lies over the cell, whose own text could otherwise show through the gaps of a
        // compound editor.
        editor->setAutoFillBackground(true);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const SGridProperty* property = PropertyAt(index);
        if (!property) return;
        // Choice lists are matched by the shown text, ignoring case. An option whose value matched
        // nothing has an empty text, which selects no entry; committing that yields the same empty
        // text, so nothing is announced.
        const QString shown = index.data(Qt::DisplayRole).toString();
        const double number = index.data(CPropertyGrid::kNumberRole).toDouble();
        // The colour and file editors lack the Q_OBJECT macro that qobject_cast needs, so they are
        // recognised by dynamic_cast.
        if (auto* color = dynamic_cast<CColorEditor*>(editor))
            color->SetValue(static_cast<uint32_t>(number));
        else if (auto* spin = qobject_cast<QSpinBox*>(editor))
            spin->setValue(static_cast<int>(number));
        else if (auto* picker = qobject_cast<QDateTimeEdit*>(editor))
            picker->setDateTime(ToDateTime(number));
        else if (auto* file = dynamic_cast<CFileEditor*>(editor))
            file->Path()->setText(shown);
        else if (auto* choice = qobject_cast<QComboBox*>(editor))
            choice->setCurrentIndex(choice->findText(shown, Qt::MatchFixedString));
        else if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setText(shown);
    }

    // Bypasses the model argument: each branch gives CommitValue the announced text, the shown
    // text and the number. That call comes last in each branch, so property and item are not used
    // after the receivers of PropertyChanged have run, even if those replaced the list.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        const SGridProperty* property = PropertyAt(index);
        QTreeWidgetItem* item = m_grid->itemFromIndex(index);
        if (!property || !item) return;
        if (auto* color = dynamic_cast<CColorEditor*>(editor)) {
            const uint32_t value = color->Value();
            m_grid->CommitValue(item, QString::number(value), ColorText(value), value);
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            // Takes in text typed but not yet interpreted, so that value() returns what the box
            // shows.
            spin->interpretText();
            m_grid->CommitValue(item, QString::number(spin->value()), QString::number(spin->value()), spin->value());
        } else if (auto* picker = qobject_cast<QDateTimeEdit*>(editor)) {
            // A "time" cell shows the time alone, but its announced text includes the date.
            const QDateTime when = picker->dateTime();
            m_grid->CommitValue(item, DateTimeText(when), ShownDateTime(property->kind, when),
                                static_cast<double>(when.toSecsSinceEpoch()));
        } else if (auto* file = dynamic_cast<CFileEditor*>(editor)) {
            m_grid->CommitValue(item, file->Path()->text(), file->Path()->text(), 0);
        } else if (auto* choice = qobject_cast<QComboBox*>(editor)) {
            if (property->kind == "bool") {
                // Place 0 is the "True" entry, which createEditor adds first. Yes is announced as
                // "-1" but kept as the number 1; ShownText and MakeRow only test for nonzero.
                const bool yes = choice->currentIndex() == 0;
                m_grid->CommitValue(item, yes ? "-1" : "0", choice->currentText(), yes ? 1 : 0);
            } else {
                m_grid->CommitValue(item, choice->currentText(), choice->currentText(), 0);
            }
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            if (property->kind == "double") {
                const double value = line->text().toDouble();
                // Fifteen significant digits, as in MakeRow, so 0.1 stays "0.1" and an untouched
                // cell gives back the text it held.
                const QString text = QString::number(value, 'g', 15);
                m_grid->CommitValue(item, text, text, value);
            } else {
                m_grid->CommitValue(item, line->text(), line->text(), 0);
            }
        }
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Keeps room for the in-place editors when the font alone would make a lower row.
        size.setHeight(std::max(size.height(), 20));
        return size;
    }

private:
    // The pointer leads into the grid's own list and holds only until that list is replaced or
    // cleared, so it must not be stored. A category's index of -1 gives null.
    const SGridProperty* PropertyAt(const QModelIndex& index) const {
        if (index.column() != 1) return nullptr;
        const int at = index.data(CPropertyGrid::kIndexRole).toInt();
        const auto& properties = m_grid->Properties();
        if (at < 0 || static_cast<size_t>(at) >= properties.size()) return nullptr;
        return &properties[static_cast<size_t>(at)];
    }

    CPropertyGrid* m_grid;
};

} // namespace

// Skips one separator per position, then cuts at the next one. In "a;b;c", position 1 finds the
// ";" at 1, begins at 2, ends at 3 and returns "b"; position 3 finds no third separator and
// returns an empty string. An empty entry inside the list looks the same to the caller as the end.
std::string ListEntry(const std::string& list, size_t position) {
    size_t begin = 0;
    for (size_t i = 0; i < position; ++i) {
        begin = list.find(';', begin);
        if (begin == std::string::npos) return {};
        ++begin;
    }
    const size_t end = list.find(';', begin);
    return list.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

CPropertyGrid::CPropertyGrid(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(2);
    setHeaderLabels({ResourceText(0, "Property"), ResourceText(0, "Value")});
    setHeaderHidden(true);
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    header()->setStretchLastSection(true);
    header()->resizeSection(0, 130);
    setRootIsDecorated(true);
    setAlternatingRowColors(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // CurrentChanged opens an editor as soon as a value cell becomes current, so merely moving
    // through the grid opens and closes editors; the comparison in CommitValue keeps that from
    // being announced.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // A view does not own its delegate; the grid, passed as the parent, deletes it.
    setItemDelegate(new CPropertyDelegate(this));
}

QString CPropertyGrid::ShownText(const SGridProperty& property) {
    const std::string& kind = property.kind;
    if (kind == "color") return ColorText(static_cast<uint32_t>(property.number));
    if (kind == "double") return QString::number(property.number, 'g', 15);
    if (IsIntegerKind(kind)) return QString::number(static_cast<int32_t>(TruncateTo32(property.number)));
    if (kind == "bool") return ResourceText(0, property.number != 0 ? "True" : "False");
    if (IsDateKind(kind)) return ShownDateTime(kind, ToDateTime(property.number));
    if (IsOptionsKind(kind)) {
        // The two lists run in parallel: with options "Small;Large" and values "1;2", the text "2"
        // matches at place 1 and shows "Large". Without values, the options stand for themselves,
        // and a text that matches nothing shows as empty.
        const std::string& values = property.optionValues.empty() ? property.options : property.optionValues;
        for (size_t i = 0; i < kMaxPropertyOptions; ++i)
            if (IsSameName(ListEntry(values, i), property.text)) return Q(ListEntry(property.options, i));
        return {};
    }
    return Q(property.text);
}

// Makes the row of one property; the index must lie within m_properties. The announced text stored
// here is what CommitValue later compares with, so each kind has to be formatted as setModelData
// would format it, or closing an untouched editor would count as an edit.
QTreeWidgetItem* CPropertyGrid::MakeRow(int index) const {
    const SGridProperty& property = m_properties[static_cast<size_t>(index)];
    auto* row = new QTreeWidgetItem({Q(property.name), ShownText(property)});
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    // This is the place in m_properties, not the row: sorting and grouping move rows, and an edit
    // must still find its property.
    row->setData(1, kIndexRole, index);
    row->setToolTip(0, Q(property.description));
    row->setToolTip(1, Q(property.description));
    double number = property.number;
    QString editText = Q(property.text);
    if (property.kind == "color") {
        number = TruncateTo32(property.number);
        row->setIcon(1, Swatch(static_cast<uint32_t>(number)));
        editText = QString::number(static_cast<uint32_t>(number));
    } else if (IsIntegerKind(property.kind)) {
        number = static_cast<int32_t>(TruncateTo32(property.number));
        editText = QString::number(static_cast<int32_t>(number));
    } else if (property.kind == "double") {
        editText = QString::number(number, 'g', 15);
    } else if (property.kind == "bool") {
        editText = property.number != 0 ? "-1" : "0";
    } else if (IsDateKind(property.kind)) {
        editText = DateTimeText(ToDateTime(number));
    } else if (IsOptionsKind(property.kind)) {
        // An option is announced by its shown name, not by its entry in optionValues: "Large" in
        // the example of "Small;Large" with "1;2".
        editText = row->text(1);
    }
    row->setData(1, kNumberRole, number);
    row->setData(1, kEditTextRole, editText);
    return row;
}

// Deletes all the rows and makes them anew in the current mode, so item pointers from before are
// dead afterwards.
void CPropertyGrid::Rebuild() {
    clear();
    const int count = static_cast<int>(m_properties.size());
    if (m_alphabetic) {
        // Indices are sorted rather than the properties, whose places the rows and PropertyChanged
        // refer to. Names that differ only in case keep their order from the list.
        std::vector<int> order(m_properties.size());
        for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
            return QString::compare(Q(m_properties[size_t(a)].name), Q(m_properties[size_t(b)].name),
                                    Qt::CaseInsensitive) < 0;
        });
        for (const int index : order) addTopLevelItem(MakeRow(index));
        return;
    }
    // The category items in the order they were made, each with its properties.
    std::vector<QTreeWidgetItem*> categories;
    std::map<std::string, QTreeWidgetItem*> byName;
    for (int i = 0; i < count; ++i) {
        const std::string& name = m_properties[static_cast<size_t>(i)].category;
        // A name met for the first time yields a null pointer in the map; assigning through the
        // reference stores the new category there for later properties of the same name.
        QTreeWidgetItem*& category = byName[name];
        if (!category) {
            category = new QTreeWidgetItem({Q(name)});
            // Leaving out the selectable and editable flags makes the category a mere heading.
            category->setFlags(Qt::ItemIsEnabled);
            category->setData(1, kIndexRole, -1);
            QFont bold = font();
            bold.setBold(true);
            category->setFont(0, bold);
            categories.push_back(category);
        }
        category->addChild(MakeRow(i));
    }
    // Moves the names that sort before the 23 "z" to the front and leaves the rest in order of
    // arrival. Bytes are compared, so "Zoom" and "zzz" go to the front, while a name starting with
    // a non-ASCII letter goes to the back, as its first UTF-8 byte is above "z".
    std::stable_partition(categories.begin(), categories.end(),
                          [](QTreeWidgetItem* item) { return item->text(0).toStdString() < kLastCategory; });
    const auto last = std::find_if(categories.begin(), categories.end(), [](QTreeWidgetItem* item) {
        return !(item->text(0).toStdString() < kLastCategory);
    });
    // Only the front part is sorted. Its names are distinct, since byName holds one item for each,
    // so the order is fixed even though std::sort is not stable.
    std::sort(categories.begin(), last,
              [](QTreeWidgetItem* a, QTreeWidgetItem* b) { return a->text(0).toStdString() < b->text(0).toStdString(); });
    for (QTreeWidgetItem* category : categories) {
        addTopLevelItem(category);
        // Spanning works only on an item already in a tree, so this has to follow addTopLevelItem.
        category->setFirstColumnSpanned(true);
    }
    expandAll();
}

void CPropertyGrid::SetProperties(std::vector<SGridProperty> properties) {
    m_properties = std::move(properties);
    Rebuild();
}

// The chosen order is kept and applies to the next list.
void CPropertyGrid::RemoveAll() {
    m_properties.clear();
    clear();
}

void CPropertyGrid::SetAlphabetic(bool alphabetic) {
    if (alphabetic == m_alphabetic) return;
    m_alphabetic = alphabetic;
    Rebuild();
}

// Compares announced texts, not shown ones, because different values can look alike: two "time"
// values on different days show the same time. Equal texts leave the cell as it is and send no
// signal.
void CPropertyGrid::CommitValue(QTreeWidgetItem* item, const QString& editText, const QString& shownText,
                                double number) {
    const int index = item->data(1, kIndexRole).toInt();
    if (index < 0 || item->data(1, kEditTextRole).toString() == editText) return;
    item->setText(1, shownText);
    item->setData(1, kEditTextRole, editText);
    item->setData(1, kNumberRole, number);
    if (m_properties[static_cast<size_t>(index)].kind == "color") item->setIcon(1, Swatch(static_cast<uint32_t>(number)));
    // Emitted last, when the cell already holds the new value; a receiver may call SetProperties,
    // which deletes the item, and nothing here touches it afterwards.
    emit PropertyChanged(index, editText);
}
