/*
 * Shows and edits a table of text cells in a Qt table view. The table holds the cells, the current
 * cell and the sort order; a model reads it live, a delegate draws the cells and makes the
 * editors, and the grid turns mouse, key and heading events into table changes followed by a
 * redraw. Text edits begin in StartEdit and end in CommitEdit. OnSetup has to run before columns
 * are made, because it empties the table, the cell types and the widths. Two flags keep the view's
 * signals from being taken for user actions while the grid itself sets the current cell or the
 * widths.
 */
#include "shell/controls/data_grid.h"

#include <QAbstractTableModel>
#include <QColorDialog>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollBar>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "core/number_format.h"
#include "core/registry_settings.h"
#include "core/string_table.h"
#include "shell/control_id.h"
#include "shell/controls/color_button.h"

// --- Cell types --------------------------------------------------------------------------

bool CGridCellType::Draw(QPainter&, const QRect&, const SGridCell&) { return false; }
// False means not handled, and the grid then goes on to start its own text edit.
bool CGridCellType::OnDoubleClick(CDataGrid&, int, int) { return false; }
bool CGridCellType::OnCharDown(CDataGrid&, int, int, int) { return false; }

namespace {

// The heading cell of the sort column; the header draws its arrow.
class CSortArrowCellType : public CGridCellType {};

QColor ToColor(uint32_t color) { return CColorButton::ToQColor(color); }

} // namespace

// --- The model the view shows ------------------------------------------------------------

class CGridItemModel : public QAbstractTableModel {
public:
    // The grid is also the QObject parent, so the model is deleted with it.
    explicit CGridItemModel(CDataGrid& grid) : QAbstractTableModel(&grid), m_grid(grid) {}

    // Cells have no children, so Qt gets 0 for a valid parent.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : m_grid.Table().Rows();
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : m_grid.Table().Columns();
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // The table is addressed column first, the reverse of Qt's row and column order. Swapped
        // arguments compile without complaint, so watch the order at each crossing between the
        // two.
        const SGridCell* cell = m_grid.Table().Cell(index.column(), index.row());
        if (!cell) return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // A check box cell gives no text, or its stored number would be drawn beside the box.
            if (cell->cellType == kCheckBoxCellType) return {};
            return QString::fromStdString(cell->text);
        case Qt::CheckStateRole:
            if (cell->cellType != kCheckBoxCellType) return {};
            // A nonzero number or a text starting with T or t counts as ticked: "1" and "True" are
            // ticked, "0" and an empty text are not.
            return TextToInt(cell->text) != 0 || (!cell->text.empty() && (cell->text[0] == 'T' || cell->text[0] == 't'))
                       ? Qt::Checked
                       : Qt::Unchecked;
        case Qt::BackgroundRole: return ToColor(cell->background);
        case Qt::ForegroundRole: return ToColor(cell->textColor);
        case Qt::TextAlignmentRole:
            // Alignment 2 is right; all other values, 1 included, come out left.
            return static_cast<int>((cell->alignment == 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole) return {};
        // Row -1 holds the column headings and column -1 the row headings.
        if (orientation == Qt::Horizontal) return QString::fromStdString(m_grid.Table().Text(section, -1));
        return QString::fromStdString(m_grid.Table().Text(-1, section));
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const SGridCell* cell = m_grid.Table().Cell(index.column(), index.row());
        // The view opens an editor only on an item with this flag, so a read-only cell is closed
        // to it here as well as in StartEdit.
        if (cell && !cell->readOnly) flags |= Qt::ItemIsEditable;
        return flags;
    }

    // Shows the table as it is now.
    void Refresh() {
        // A changed size needs a full reset, since the view keeps its own layout of rows and
        // columns. The reset also makes the view forget its current index, which RedrawAll puts
        // back from the table afterwards.
        if (m_rows != m_grid.Table().Rows() || m_columns != m_grid.Table().Columns()) {
            beginResetModel();
            m_rows = m_grid.Table().Rows();
            m_columns = m_grid.Table().Columns();
            endResetModel();
            return;
        }
        // With the size unchanged, one signal covers all cells. The guards keep an empty table
        // from producing invalid indexes.
        if (m_rows > 0 && m_columns > 0) emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
        if (m_columns > 0) emit headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
        if (m_rows > 0) emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
    }

private:
    CDataGrid& m_grid;
    // The size last announced to the view, not the table's present size; Refresh compares the two.
    int m_rows = 0, m_columns = 0;
};

// --- Drawing and in-place editing --------------------------------------------------------

class CGridDelegate : public QStyledItemDelegate {
public:
    CGridDelegate(CDataGrid& grid, QObject* parent) : QStyledItemDelegate(parent), m_grid(grid) {}

    // A cell with a registered type gets its background painted first and then a chance to draw
    // itself. When Draw returns false, or the type is built in and has no object, the standard
    // drawing does the work from the model's data.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const SGridCell* cell = m_grid.Table().Cell(index.column(), index.row());
        if (cell) {
            if (CGridCellType* type = m_grid.CellType(cell->cellType)) {
                painter->fillRect(option.rect, ToColor(cell->background));
                if (type->Draw(*painter, option.rect, *cell)) return;
            }
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* editor = new QLineEdit(parent);
        editor->setObjectName("CDataGridEdit");
        editor->setFrame(false);
        // The editor and its cell are noted so that the key filter knows which cell's rules apply
        // and EndEdit can find the open editor.
        m_grid.m_editor = editor;
        m_grid.m_editColumn = index.column();
        m_grid.m_editRow = index.row();
        // createEditor is const, while a filter is registered through a non-const pointer, hence
        // the cast.
        editor->installEventFilter(const_cast<CGridDelegate*>(this));
        return editor;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        // Cleared only when the editor going away is the one noted, so that a late removal of an
        // old editor does not hide a newer one from IsEditing.
        if (m_grid.m_editor == editor) m_grid.m_editor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // A first typed key replaces the text; otherwise the edit starts from it.
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && line->text().isEmpty())
            line->setText(QString::fromStdString(m_grid.Table().Text(index.column(), index.row())));
    }

    // The text goes to CommitEdit instead of the model's setData, so that OnEditFinish has its say
    // before the table changes.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            m_grid.CommitEdit(index.column(), index.row(), line->text().toStdString());
    }

protected:
    // The editing rules see every typed character before the editor does.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Keys without text, such as the arrows, give code 0 and pass unasked. Keys with text,
        // control characters included, are put to OnEditVerify, and returning true swallows a
        // refused one before the editor sees it.
        if (event->type() == QEvent::KeyPress && watched == m_grid.m_editor) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            const int code = text.isEmpty() ? 0 : text.at(0).unicode();
            if (code > 0 && !m_grid.OnEditVerify(m_grid.m_editColumn, m_grid.m_editRow, code)) return true;
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }

private:
    CDataGrid& m_grid;
};

// --- The grid ----------------------------------------------------------------------------

CDataGrid::CDataGrid(QWidget* parent)
    : QTableView(parent), m_model(new CGridItemModel(*this)), m_sortArrow(std::make_unique<CSortArrowCellType>()) {
    setObjectName("CDataGrid");
    setModel(m_model);
    setItemDelegate(new CGridDelegate(*this, this));
    // The current row is shown through the cells' backgrounds, so Qt's own selection is turned
    // off.
    setSelectionMode(QAbstractItemView::NoSelection);
    // All triggers may reach edit(), which turns them down unless StartEdit has opened the way.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionsClickable(true);
    verticalHeader()->setSectionsClickable(true);
    // Sorting happens on the press. The click that follows calls the same handler with buttonDown
    // false, on which it returns at once.
    connect(horizontalHeader(), &QHeaderView::sectionPressed, this,
            [this](int column) { OnTopHeadingClick(column, -1, true); });
    // The header flips its own arrow on a click; the table says where it belongs.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        OnTopHeadingClick(column, -1, false);
        ShowSortArrow();
    });
    connect(verticalHeader(), &QHeaderView::sectionPressed, this,
            [this](int row) { OnSideHeadingClick(-1, row); });
    // A width the user drags stays, also through later redraws.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // ApplyWidths raises this signal too; without the flag its fitted widths would be recorded
        // as drags and the columns would stop fitting their text.
        if (m_applyingWidths || column < 0 || column >= static_cast<int>(m_widths.size())) return;
        m_widths[static_cast<size_t>(column)] = width;
        m_userSized[static_cast<size_t>(column)] = true;
    });
}

CDataGrid::~CDataGrid() = default;

// Returns the grid to an empty state and registers its own cell type and fonts. A derived setup
// calls this first and then adds its columns, since whatever was added earlier is dropped here.
void CDataGrid::OnSetup() {
    m_table.Clear();
    m_cellTypes.clear();
    m_fonts.clear();
    m_widths.clear();
    m_userSized.clear();
    RedrawAll();
    // The list of types has just been emptied, so the sort arrow gets index 3, the first one after
    // the built-in types. The table needs the index to mark the heading of the sorted column.
    m_sortArrowIndex = AddCellType(m_sortArrow.get());
    m_table.SetSortArrowType(m_sortArrowIndex);
    // Rows follow the thumb while it is dragged; one height for all rows.
    verticalScrollBar()->setTracking(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    const std::string face = GetRegistryString("GridFont", "MS Sans Serif", "");
    const int size = GetRegistryNumber("GridFontSize", 8, "");
    m_defaultFont = AddFont(QString::fromStdString(face), size, 2);
    SetDefFont(m_defaultFont);
    m_headingFont = AddFont("Arial", 11, 12);
    // Column -1 is the strip of row headings, where OnRowChange writes its marker.
    SetColWidth(-1, 10);
    m_table.HeadingDefault().alignment = 1;
    m_table.HeadingDefault().dataType = kGridText;

    // Comes after the table calls above, so that the setup does not leave the table marked as
    // modified.
    m_table.SetModified(false);
    m_print = SGridPrintOptions();
    m_print.right = -500;
}

// Moves the ">" marker and the current row's tint from the old row to the new one; a row without a
// side cell skips its half. The cells of the row being left are set to white, so a background
// given to a single cell does not outlast a visit to its row.
void CDataGrid::OnRowChange(int oldRow, int newRow) {
    // Painting waits until both rows are recoloured, so that no state with two tinted rows, or
    // none, is shown.
    setUpdatesEnabled(false);
    if (SGridCell* side = m_table.Cell(-1, oldRow)) {
        side->text.clear();
        for (int c = 0; c < m_table.Columns(); ++c) m_table.Cell(c, oldRow)->background = kGridWhite;
    }
    if (SGridCell* side = m_table.Cell(-1, newRow)) {
        side->text = ">";
        for (int c = 0; c < m_table.Columns(); ++c) m_table.Cell(c, newRow)->background = m_table.CurrentRowColor();
    }
    m_model->Refresh();
    setUpdatesEnabled(true);
    viewport()->update();
}

void CDataGrid::OnDoubleClick(int, int, bool handled) {
    if (!handled) StartEdit();
}

void CDataGrid::OnTopHeadingClick(int column, int, bool buttonDown) {
    if (!buttonDown) return;
    m_table.SortByHeading(column);
    // Sorting moves rows about, so the highlight is placed anew before the redraw.
    UpdateRowHighlight();
    RedrawAll();
}

// Goes through the view's current index, so that currentChanged updates the table and moves the
// marker as it does for a click in a cell.
void CDataGrid::OnSideHeadingClick(int, int row) { GotoRow(row); }

void CDataGrid::OnCharDown(int, bool handled) {
    // During a key press m_typedKey holds the key that opens the edit; at other times it is null
    // and the edit starts from the cell's text.
    if (!handled) StartEdit(m_typedKey);
}

// Stores a change made through a check box or a drop list. The parameter is the new state, 0 or 1,
// for a box and the index of the choice for a list. Both go through OnEditFinish as typed text
// does, and a false result leaves the cell's text as it was.
bool CDataGrid::OnCellTypeNotify(int cellType, int column, int row, int message, long parameter) {
    const SGridCell* cell = m_table.Cell(column, row);
    if (!cell) return true;
    if (cellType == kCheckBoxCellType) {
        m_table.SetModified(true);
        const std::string text = std::to_string(parameter);
        if (OnEditFinish(column, row, text, false)) m_table.SetText(column, row, text);
        RedrawAll();
        return true;
    }
    if (cellType == kDropListCellType && message == kDropListSelected) {
        // An index outside the choices is dropped. With three choices, 0 to 2 are accepted.
        if (parameter < 0 || parameter >= static_cast<long>(cell->choices.size())) return true;
        // A copy, so that the text does not depend on the cell while OnEditFinish runs.
        const std::string text = cell->choices[static_cast<size_t>(parameter)];
        viewport()->update();
        m_table.SetModified(true);
        if (OnEditFinish(column, row, text, false)) m_table.SetText(column, row, text);
        RedrawAll();
    }
    return true;
}

bool CDataGrid::OnEditStart(int column, int row) { return m_table.EditStart(column, row); }

bool CDataGrid::OnEditVerify(int column, int, int key) { return m_table.EditVerify(column, key); }

// Accepts every text. CommitEdit and OnCellTypeNotify store a text only when this returns true.
bool CDataGrid::OnEditFinish(int, int, const std::string&, bool) { return true; }

void CDataGrid::DeleteCurrentRow() {
    m_table.DeleteCurrentRow();
    RedrawAll();
}

void CDataGrid::AddRow(bool append) {
    m_table.AddRow(append);
    // The new row starts at its first editable column, not in the column the last edit
    // left current, so what the user types next goes where a row begins.
    const int row = m_table.CurrentRow();
    for (int c = 0; c < m_table.Columns(); ++c) {
        const SGridCell* cell = m_table.Cell(c, row);
        // A column of width 0 cannot be seen, so it is passed over like a read-only one. If no
        // column qualifies, the current cell stays where the table put it.
        if (cell && !cell->readOnly && GetColWidth(c) > 0) {
            // Sets the table's current cell directly; the redraw below then moves the view to it.
            m_table.SetCurrent(c, row);
            break;
        }
    }
    RedrawAll();
}

void CDataGrid::UpdateRowHighlight() { m_table.UpdateRowHighlight(); }

void CDataGrid::MoveRowUp() {
    m_table.MoveRowUp();
    RedrawAll();
}

void CDataGrid::MoveRowDown() {
    m_table.MoveRowDown();
    RedrawAll();
}

bool CDataGrid::SetRowData(int row, uint8_t slot, int32_t value) { return m_table.SetRowData(row, slot, value); }

bool CDataGrid::GetRowData(int row, uint8_t slot, uint32_t& value) { return m_table.GetRowData(row, slot, value); }

// Adds up the widths as set or dragged. A column that ApplyWidths has widened to fit its text
// still counts with the smaller set width, and the strip of row headings is left out.
int CDataGrid::GetTotalColWidth() const {
    int total = 0;
    for (int c = 0; c < m_table.Columns(); ++c) total += GetColWidth(c);
    return total;
}

void CDataGrid::SetCellTextFromResource(int column, int row, int id) {
    m_table.SetText(column, row, LoadStringResource(id));
    m_model->Refresh();
}

void CDataGrid::SetCellLabelFromResource(int column, int row, int id) {
    m_table.SetText(column, row, LoadStringResource(id) + ":");
    m_model->Refresh();
}

void CDataGrid::SetNumberCols(int columns) {
    m_table.SetColumnCount(columns);
    // The widths and the drag marks are indexed by column and must stay as long as the table is
    // wide. Columns already there keep their width; new ones start at the header's default. The
    // redraw reads both lists, so it comes last.
    m_widths.resize(static_cast<size_t>(m_table.Columns()), horizontalHeader()->defaultSectionSize());
    m_userSized.resize(m_widths.size(), false);
    RedrawAll();
}

void CDataGrid::SetNumberRows(int rows) {
    m_table.SetRowCount(rows);
    RedrawAll();
}

void CDataGrid::SetColWidth(int column, int width) {
    if (column == -1) {
        verticalHeader()->setFixedWidth(width);
        return;
    }
    // The check is against the table's columns, so those must have been made with SetNumberCols,
    // which sizes the width lists to match.
    if (column < 0 || column >= m_table.Columns()) return;
    m_widths[static_cast<size_t>(column)] = width;
    // A width set by code cancels an earlier drag, and the column may again be widened to fit its
    // text.
    m_userSized[static_cast<size_t>(column)] = false;
    ApplyWidths();
}

int CDataGrid::GetColWidth(int column) const {
    if (column == -1) return verticalHeader()->width();
    // An unknown column has width 0, the same answer as for a hidden one.
    return column >= 0 && column < static_cast<int>(m_widths.size()) ? m_widths[static_cast<size_t>(column)] : 0;
}

void CDataGrid::GotoRow(int row) { GotoCell(m_table.CurrentColumn(), row); }

void CDataGrid::GotoCell(int column, int row) {
    // A row outside the table is ignored, while a column outside it falls back to the current one.
    // Moving the view's index brings the table along through currentChanged.
    if (row < 0 || row >= m_table.Rows()) return;
    if (column < 0 || column >= m_table.Columns()) column = m_table.CurrentColumn();
    setCurrentIndex(m_model->index(row, column));
}

void CDataGrid::StartEdit(const QKeyEvent* firstKey) {
    const int column = m_table.CurrentColumn(), row = m_table.CurrentRow();
    const SGridCell* cell = m_table.Cell(column, row);
    // A missing or read-only cell, or a refusal from OnEditStart, leaves the grid as it is with no
    // editor opened.
    if (!cell || cell->readOnly || !OnEditStart(column, row)) return;
    // True just for the length of this call. The view's own attempts to edit, on a click or a key,
    // find it false and are refused in edit().
    m_editAllowed = true;
    if (firstKey) {
        // edit() wants a non-const event, so a copy is passed. Qt hands it on to the editor it
        // opens, and the first typed character is not lost.
        QKeyEvent copy(firstKey->type(), firstKey->key(), firstKey->modifiers(), firstKey->text());
        QTableView::edit(m_model->index(row, column), AnyKeyPressed, &copy);
    } else {
        QTableView::edit(m_model->index(row, column), EditKeyPressed, nullptr);
    }
    m_editAllowed = false;
}

// Ends an edit with the given text instead of what was typed. With an editor open, the text is put
// into it and committed through the delegate; without one it goes straight to the current cell.
// Either way it passes CommitEdit.
void CDataGrid::FinishInPlaceEdit(const std::string& text) {
    if (!m_editor) {
        CommitEdit(m_table.CurrentColumn(), m_table.CurrentRow(), text);
        return;
    }
    // Held in a local because closing the editor leads to destroyEditor, which sets m_editor to
    // null.
    QWidget* editor = m_editor;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(QString::fromStdString(text));
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool CDataGrid::IsEditing() const { return m_editor != nullptr; }

// Commits what the editor holds before closing it, since closing alone would drop the text. With
// no open editor nothing happens.
void CDataGrid::EndEdit() {
    if (QWidget* editor = m_editor) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void CDataGrid::SortBy(int column, int direction) {
    m_table.SortBy(column, direction);
    RedrawAll();
}

// Returns the index that a cell stores as its cellType: the first type added gets 3, the next 4.
// The grid keeps the bare pointer and does not delete it, so the type has to live as long as the
// grid may draw with it.
int CDataGrid::AddCellType(CGridCellType* type) {
    // Indexes below 3 are the built-in types.
    if (m_cellTypes.empty()) m_cellTypes.assign(3, nullptr);
    m_cellTypes.push_back(type);
    return static_cast<int>(m_cellTypes.size()) - 1;
}

// Null for the built-in types as well as for an index out of range; callers then use the standard
// behaviour.
CGridCellType* CDataGrid::CellType(int index) const {
    return index >= 0 && index < static_cast<int>(m_cellTypes.size()) ? m_cellTypes[static_cast<size_t>(index)]
                                                                      : nullptr;
}

int CDataGrid::AddFont(const QString& face, int height, int weight) {
    QFont font(face);
    // Qt refuses a point size of 0 or less, so a bad stored size ends up as 1.
    font.setPointSize(std::max(height, 1));
    // The grid's small weights mean the face's regular weight.
    font.setWeight(weight >= 600 ? QFont::Bold : QFont::Normal);
    m_fonts.push_back(font);
    return static_cast<int>(m_fonts.size()) - 1;
}

void CDataGrid::SetDefFont(int index) {
    if (const QFont* font = Font(index)) {
        setFont(*font);
        // The row height follows the font, with 4 pixels to spare: a font 13 pixels high gives
        // rows of 17.
        verticalHeader()->setDefaultSectionSize(QFontMetrics(*font).height() + 4);
    }
}

// The pointer leads into the font list and holds only until the next AddFont, which may move the
// list.
const QFont* CDataGrid::Font(int index) const {
    return index >= 0 && index < static_cast<int>(m_fonts.size()) ? &m_fonts[static_cast<size_t>(index)] : nullptr;
}

// Brings the view in line with the table after a change. The model comes first, because widths,
// arrow and current index all need its new size. While m_syncing is set, currentChanged does not
// write the view's passing index back to the table, which would lose the current cell the table
// holds.
void CDataGrid::RedrawAll() {
    m_syncing = true;
    m_model->Refresh();
    ApplyWidths();
    ShowSortArrow();
    SyncCurrent();
    m_syncing = false;
    viewport()->update();
}

void CDataGrid::ShowSortArrow() {
    // The arrow shows on the heading whose cell has the sort-arrow type.
    QHeaderView* header = horizontalHeader();
    // Hidden first, so that a table with no sorted column ends up showing no arrow.
    header->setSortIndicatorShown(false);
    for (int c = 0; c < m_table.Columns(); ++c) {
        const SGridCell* heading = m_table.Cell(c, -1);
        if (m_sortArrowIndex >= 0 && heading->cellType == m_sortArrowIndex) {
            header->setSortIndicator(c, heading->cellTypeEx == kSortArrowDescending ? Qt::DescendingOrder
                                                                                    : Qt::AscendingOrder);
            header->setSortIndicatorShown(true);
        }
    }
    // The frozen copy mirrors the arrow, so it has to follow each change.
    UpdateFrozenColumn();
}

// Puts the grid where a dialog's placeholder widget stands, taking over parent, place, name and
// number, and then runs the setup. Since the setup empties the grid, columns and rows are to be
// filled in after this call. A null placeholder gives false.
bool CDataGrid::AttachGrid(QWidget* placeholder) {
    if (!placeholder) return false;
    setParent(placeholder->parentWidget());
    setGeometry(placeholder->geometry());
    // The grid takes the placeholder's name and control number.
    const QString name = placeholder->objectName();
    // Renamed so that a search by name finds the grid. It also matters for the number: ControlIdOf
    // falls back to a numeric name, and "1005Placeholder" does not convert where "1005" would.
    placeholder->setObjectName(name + "Placeholder");
    setObjectName(name);
    setProperty(kControlIdProperty, placeholder->property(kControlIdProperty));
    // An invalid value removes the property, so FindControl no longer finds the hidden placeholder
    // under this number.
    placeholder->setProperty(kControlIdProperty, QVariant());

    // replaceWidget hands back the layout item of the replaced widget, which the caller has to
    // delete; the result is null if the placeholder was not in the layout, and deleting null does
    // nothing.
    if (QWidget* parent = placeholder->parentWidget(); parent && parent->layout())
        delete parent->layout()->replaceWidget(placeholder, this);
    placeholder->hide();
    show();
    OnSetup();
    return true;
}

void CDataGrid::CommitEdit(int column, int row, const std::string& text) {
    // The cell may have gone while its editor was open, and then the text is dropped.
    if (!m_table.Cell(column, row)) return;
    if (OnEditFinish(column, row, text, false)) m_table.SetText(column, row, text);
    m_model->Refresh();
}

void CDataGrid::OpenDropList(int column, int row) {
    const SGridCell* cell = m_table.Cell(column, row);
    if (!cell || cell->cellType != kDropListCellType) return;
    auto* list = new QListWidget(this);
    list->setWindowFlags(Qt::Popup);
    list->setObjectName("CDataGridList");
    // The list deletes itself once closed, whether by a choice or by a click elsewhere.
    list->setAttribute(Qt::WA_DeleteOnClose);
    for (const std::string& choice : cell->choices) list->addItem(QString::fromStdString(choice));
    const QRect rect = visualRect(m_model->index(row, column));
    list->move(viewport()->mapToGlobal(rect.bottomLeft()));
    // As wide as the cell but at least 80 pixels, so that choices stay readable in a narrow
    // column.
    list->resize(std::max(rect.width(), 80), 120);
    // Column and row are captured by value and the cell is looked up again on the click, because
    // the cell pointer above may no longer hold by then.
    connect(list, &QListWidget::itemClicked, this, [this, list, column, row](QListWidgetItem* item) {
        // Read before the list closes, since closing sets off its deletion.
        const int index = list->row(item);
        list->close();
        OnCellTypeNotify(kDropListCellType, column, row, kDropListSelected, index);
    });
    list->show();
}

// Asks the model for the state, so that the toggle agrees with what is drawn: a cell holding
// "True" shows ticked and becomes "0", and one holding "0" becomes "1".
void CDataGrid::ToggleCheckBox(int column, int row) {
    const QVariant state = m_model->data(m_model->index(row, column), Qt::CheckStateRole);
    OnCellTypeNotify(kCheckBoxCellType, column, row, 0, state.toInt() == Qt::Checked ? 0 : 1);
}

bool CDataGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Edits start only through StartEdit, which asks OnEditStart first.
    if (!m_editAllowed) return false;
    return QTableView::edit(index, trigger, event);
}

void CDataGrid::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Typed means a character from the space (32) upwards without Ctrl or Alt. Arrows, Enter and
    // Tab do not qualify and go to the view, which moves the current cell.
    const bool typed = !text.isEmpty() && text.at(0).unicode() >= 32 &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const int column = m_table.CurrentColumn(), row = m_table.CurrentRow();
    const SGridCell* cell = m_table.Cell(column, row);
    if (!typed || !cell) return QTableView::keyPressEvent(event);
    // The space bar works a check box as a click does; other characters take the usual path.
    if (cell->cellType == kCheckBoxCellType && text == " ") return ToggleCheckBox(column, row);
    bool handled = false;
    if (CGridCellType* type = CellType(cell->cellType)) handled = type->OnCharDown(*this, column, row, text.at(0).unicode());
    // Lent to OnCharDown for this one call and cleared afterwards, because the event does not
    // outlive the handler.
    m_typedKey = event;
    OnCharDown(text.at(0).unicode(), handled);
    m_typedKey = nullptr;
}

void CDataGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // The view's own handling cannot open an editor, as edit() refuses it. The edit that follows
    // below works on the table's current cell, which the preceding press has set, not on the
    // position passed to OnDoubleClick.
    QTableView::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    bool handled = false;
    const SGridCell* cell = m_table.Cell(index.column(), index.row());
    if (CGridCellType* type = cell ? CellType(cell->cellType) : nullptr)
        handled = type->OnDoubleClick(*this, index.column(), index.row());
    OnDoubleClick(index.column(), index.row(), handled);
}

void CDataGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    const SGridCell* cell = m_table.Cell(index.column(), index.row());
    // An invalid index reads as column -1, row -1, numbers that the table uses for headings, so
    // finding a cell is not proof enough of a hit.
    if (!index.isValid() || !cell) return;
    // Check boxes and drop lists change through their own control, not an edit.
    if (cell->cellType == kCheckBoxCellType) ToggleCheckBox(index.column(), index.row());
    else if (cell->cellType == kDropListCellType) OpenDropList(index.column(), index.row());
}

// Carries the view's move over to the table. The old row is read before SetCurrent overwrites it,
// and OnRowChange runs just when the row differs, so moving along a row repaints no marker.
void CDataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // During a redraw the table leads and the view follows, so the move must not be written back.
    if (m_syncing) return;
    const int oldRow = m_table.CurrentRow();
    m_table.SetCurrent(current.column(), current.isValid() ? current.row() : -1);
    if (m_table.CurrentRow() != oldRow) OnRowChange(oldRow, m_table.CurrentRow());
}

// Moves the view to the table's current cell, or to none when the row is negative. NoUpdate leaves
// the selection alone, and the comparison spares a signal when nothing changes.
void CDataGrid::SyncCurrent() {
    const int row = m_table.CurrentRow();
    const QModelIndex wanted = row >= 0 ? m_model->index(row, m_table.CurrentColumn()) : QModelIndex();
    if (currentIndex() != wanted) selectionModel()->setCurrentIndex(wanted, QItemSelectionModel::NoUpdate);
}

int CDataGrid::FittedWidth(int column) const {
    // The heading's text and the cells in view, in the fonts they are drawn with, and a
    // little air so that nothing is elided.
    constexpr int kAir = 6;
    const int heading = horizontalHeader()->sectionSizeHint(column);
    const int cells = sizeHintForColumn(column);
    // A heading of 60 pixels over cells of 72 gives 78.
    return std::max(heading, cells) + kAir;
}

// Treats the set width as a minimum: 75 with text needing 90 becomes 90, and 120 stays 120. A
// dragged width is kept even if it cuts the text, and 0 stays 0, so a hidden column does not
// reappear.
void CDataGrid::ApplyWidths() {
    m_applyingWidths = true;
    for (int c = 0; c < static_cast<int>(m_widths.size()) && c < m_table.Columns(); ++c) {
        int width = m_widths[static_cast<size_t>(c)];
        if (width > 0 && !m_userSized[static_cast<size_t>(c)]) width = std::max(width, FittedWidth(c));
        if (columnWidth(c) != width) setColumnWidth(c, width);
    }
    m_applyingWidths = false;
    UpdateFrozenColumn();
}

// --- The frozen first column -------------------------------------------------------------

void CDataGrid::SetFirstColumnFrozen(bool frozen) {
    // Some handlers connected below belong to the grid and outlast the copy; once the pointer is
    // null, UpdateFrozenColumn returns at once for them.
    if (!frozen) {
        delete m_frozen;
        m_frozen = nullptr;
        return;
    }
    if (m_frozen) return;
    // The copy shows the same model through a delegate of the same kind, so cell types,
    // colours and the current row's tint look alike; it takes no focus and edits nothing
    // itself. The delegate is its own: a view takes every commit and close its delegate
    // announces, and the grid's editors are not the copy's.
    m_frozen = new QTableView(this);
    m_frozen->setObjectName("CDataGridFrozen");
    m_frozen->setModel(model());
    m_frozen->setItemDelegate(new CGridDelegate(*this, m_frozen));
    // Shared so that both views have one current cell. It must follow setModel, which gives the
    // view a fresh selection model of its own.
    m_frozen->setSelectionModel(selectionModel());
    m_frozen->setSelectionMode(QAbstractItemView::NoSelection);
    m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->verticalHeader()->hide();
    m_frozen->horizontalHeader()->setHighlightSections(false);
    m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->horizontalHeader()->setDefaultAlignment(horizontalHeader()->defaultAlignment());
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setFrameShape(QFrame::NoFrame);
    // Mouse events over the copy arrive in eventFilter, which passes them to the grid.
    m_frozen->viewport()->installEventFilter(this);
    connect(m_frozen->horizontalHeader(), &QHeaderView::sectionPressed, this,
            [this](int column) { OnTopHeadingClick(column, -1, true); });
    connect(m_frozen->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        OnTopHeadingClick(column, -1, false);
        ShowSortArrow();
    });
    // Rows move together both ways (the wheel over the copy scrolls the copy).
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(), &QScrollBar::setValue);
    // The two-way link does not run in circles, because a scroll bar signals only when its value
    // really changes.
    connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateFrozenColumn(); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { UpdateFrozenColumn(); });
    // A reset can bring new columns, which would show in the copy until they are hidden again.
    connect(model(), &QAbstractItemModel::modelReset, this, [this] { UpdateFrozenColumn(); });
    UpdateFrozenColumn();
}

void CDataGrid::UpdateFrozenColumn() {
    if (!m_frozen) return;
    const int columns = model()->columnCount();
    // The copy has the whole model behind it, so everything but column 0 is hidden each time.
    for (int c = 0; c < columns; ++c) m_frozen->setColumnHidden(c, c != 0);
    // Shown only while the first column is scrolled out: with it in view, the grid's own
    // column is there to edit.
    const bool show = columns > 0 && !isColumnHidden(0) && horizontalScrollBar()->value() > 0;
    if (!show) {
        m_frozen->hide();
        return;
    }
    m_frozen->setFont(font());
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    m_frozen->setColumnWidth(0, columnWidth(0));
    QHeaderView* header = horizontalHeader();
    m_frozen->horizontalHeader()->setSortIndicatorShown(header->isSortIndicatorShown() &&
                                                        header->sortIndicatorSection() == 0);
    m_frozen->horizontalHeader()->setSortIndicator(header->sortIndicatorSection(), header->sortIndicatorOrder());
    // Starts to the right of the row headings: with a frame of 1 and headings of 10 pixels the
    // copy sits at x = 11. Its height takes in the heading as well as the rows, so its own heading
    // covers the grid's and its rows line up.
    const int left = frameWidth() + (verticalHeader()->isVisible() ? verticalHeader()->width() : 0);
    m_frozen->setGeometry(left, frameWidth(), columnWidth(0), viewport()->height() + horizontalHeader()->height());
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_frozen->show();
    m_frozen->raise();
}

void CDataGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // The copy's height comes from the viewport, so it is placed anew after the base has laid out
    // the grid.
    UpdateFrozenColumn();
}

// Passes presses, releases, double clicks and moves over the frozen copy to the grid, as though
// they fell on its own first column. Other events, such as the wheel, stay with the copy.
bool CDataGrid::eventFilter(QObject* watched, QEvent* event) {
    if (!m_frozen || watched != m_frozen->viewport()) return QTableView::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove)
        return QTableView::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The copy takes no focus, so the grid is given it here and keys typed after the click arrive
    // there.
    setFocus(Qt::MouseFocusReason);
    // An edit shows the first column itself, so a double click scrolls back to it first.
    if (type == QEvent::MouseButtonDblClick) horizontalScrollBar()->setValue(0);
    // The same row, at the first column's place in the grid (left of the view while it is
    // scrolled out); the grid must not scroll back to it on a mere click.
    const QPointF local = mouse->position();
    // Scrolled 120 pixels to the right, the first column begins at -120, so a click at 15 in the
    // copy becomes -105 in the grid, still inside column 0. The height needs no change, as the
    // rows scroll together.
    const QPointF at(columnViewportPosition(0) + local.x(), local.y());
    QMouseEvent forwarded(type, at, viewport()->mapToGlobal(at), mouse->button(), mouse->buttons(),
                          mouse->modifiers());
    const bool scrolling = hasAutoScroll();
    setAutoScroll(false);
    QCoreApplication::sendEvent(viewport(), &forwarded);
    setAutoScroll(scrolling);
    // Consumes the event, or the copy would act on the same click as well.
    return true;
}

// --- Colour cells ------------------------------------------------------------------------

bool CColorCellType::Draw(QPainter& painter, const QRect& rect, const SGridCell& cell) {
    // One pixel is left free on each side, where the background painted by the delegate shows, the
    // current row's tint included.
    painter.fillRect(rect.adjusted(1, 1, -1, -1), ToColor(static_cast<uint32_t>(TextToInt(cell.text))));
    // Tells the delegate to stop here, or the number would be drawn over the colour.
    return true;
}

bool CColorCellType::OnDoubleClick(CDataGrid& grid, int column, int row) {
    SGridCell* cell = grid.Table().Cell(column, row);
    // True even without a cell, so that the grid does not go on to a text edit.
    if (!cell) return true;
    QColorDialog dialog(ToColor(static_cast<uint32_t>(TextToInt(cell->text))));
    dialog.setObjectName("CColorCellType");
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // The chosen colour goes into the table directly, without asking OnEditFinish. It is stored as
    // a decimal number with red lowest: pure red becomes "255" and pure blue "16711680".
    if (dialog.exec() == QDialog::Accepted) {
        // The cell may be gone once the dialog's loop has run.
        grid.Table().SetText(column, row, std::to_string(static_cast<int32_t>(CColorButton::FromQColor(dialog.currentColor()))));
        grid.RedrawAll();
    }
    return true;
}

// Whatever character is typed opens the dialog, and the character itself is dropped. The true
// result keeps the grid from opening a text editor on the number.
bool CColorCellType::OnCharDown(CDataGrid& grid, int column, int row, int) { return OnDoubleClick(grid, column, row); }
