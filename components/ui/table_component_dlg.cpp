/*
 * Edits a table's columns in a grid with the table-wide settings below it, and a tree list's name
 * and double click script in a second, smaller dialog. Columns go into the grid as cell text
 * through Fill and are parsed back by Read. Both dialogs load their controls in the constructor
 * and write to the caller's data in accept, so cancelling changes nothing there.
 * InstallTableDialogs registers two static objects whose Run methods open the dialogs.
 */
#include "components/ui/table_component_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "components/ui/page_controls.h"
#include "core/exposer.h"
#include "core/number_format.h"
#include "sequences/ui/sequence_formater.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "core/resource_text.h"

namespace {
constexpr int kExpressionLabel = 8020;
constexpr int kFirstColumnLabel = 60666; // "Title", then "Width", "Prec", "Align", "F Color", "B Color"
// One entry per column in column order, starting with the expression at 250. A column added
// without an entry would get width 0.
constexpr int kWidths[CTableColumnsGrid::kColumnCount] = {250, 100, 75, 75, 60, 60, 60};

// The alignment word the grid shows for an alignment code, in the language pack's words: looked
// up as a grid is built, once the pack has loaded. The grid holds the word the user reads.
const char* AlignWord(uint16_t code) {
    // Indexed directly by the alignment code, so the words must stay in the order of the codes.
    static constexpr const char* kEnglish[] = {"Left", "Center", "Right"};
    // A code beyond kRight is capped to it, so a stray 7 shows the word for right instead of
    // indexing past the array.
    return ResourceText(0, kEnglish[std::min<uint16_t>(code, STableColumns::kRight)]);
}

QSpinBox* WholeNumberBox(QWidget* parent, int id, const char* name, int maximum) {
    auto* box = Named(new QSpinBox(parent), id, name);
    box->setRange(0, maximum);
    return box;
}

// Parsing stops at the first character that is not a digit: "12x" gives 12, and an empty cell
// gives 0.
uint32_t ColorOfText(const std::string& text) {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// The final cast keeps the low 16 bits and does not clamp, so 70000 becomes 4464.
uint16_t Sixteen(const std::string& text) {
    return static_cast<uint16_t>(TruncateTo32(TextToNumber(text)));
}

// Opens the table dialog behind the CTableDialog interface. Each Run builds a new dialog on the
// stack and hands it the caller's sheet by reference, so the returned bool tells whether the sheet
// was written.
class CTableDialogUi : public CTableDialog {
public:
    bool Run(STableSheet& sheet) override {
        CTableComponentDlg dialog(sheet, m_owner.data());
        return dialog.exec() == QDialog::Accepted;
    }
    // QPointer turns null when the widget is destroyed, so a later Run opens a dialog without a
    // parent instead of using a dangling pointer.
    QPointer<QWidget> m_owner;
};

// The same arrangement for the tree list; both strings are edited in place and change only when
// Run returns true.
class CTreeListDialogUi : public CTreeListDialog {
public:
    bool Run(std::string& name, std::string& clickScript) override {
        CTreeListPropertiesDlg dialog(name, clickScript, m_owner.data());
        return dialog.exec() == QDialog::Accepted;
    }
    QPointer<QWidget> m_owner;
};
} // namespace

// --- The columns grid -------------------------------------------------------------------------

CTableColumnsGrid::CTableColumnsGrid(QWidget* parent) : CExpressionCellGrid(kExpression, parent) {}

// The dialog calls this after handing over the cell editor and before Fill, which writes into the
// columns set up here.
void CTableColumnsGrid::OnSetup() {
    CDataGrid::OnSetup();
    SetNumberCols(kColumnCount);
    // The returned number identifies m_colorCells as a cell type; the two colour columns refer to
    // it at the end of this method.
    const int colorCells = AddCellType(&m_colorCells);
    for (int column = 0; column < kColumnCount; ++column)
        SetColWidth(column, kWidths[column]);
    // Row -1 is the heading row. The expression heading has an id apart from the consecutive run
    // used for the others.
    SetCellTextFromResource(kExpression, -1, kExpressionLabel);
    // The ids follow the column order: Title takes 60666, Width 60667, and so on up to the
    // background colour at 60671. Reordering the columns would put headings over the wrong ones.
    for (int column = kTitle; column < kColumnCount; ++column)
        SetCellTextFromResource(column, -1, kFirstColumnLabel + column - kTitle);
    // What a new row starts with.
    const struct {
        int column;
        const char* text;
        int dataType;
    } defaults[] = {{kWidth, "100", kGridNumber},
                    {kPrecision, "2", kGridNumber},
                    {kAlign, AlignWord(STableColumns::kLeft), kGridText},
                    {kTextColor, "0", kGridNumber},
                    {kBackColor, "16777215", kGridNumber}};
    for (const auto& d : defaults) {
        SGridCell* cell = Table().ColumnDefault(d.column);
        cell->text = d.text;
        cell->dataType = d.dataType;
    }
    // The list offers the same AlignWord texts that Fill writes and Read compares with, so a
    // chosen word can be turned back into its code.
    SGridCell* align = Table().ColumnDefault(kAlign);
    align->cellType = kDropListCellType;
    // Emptied first so that running the set-up again would not list the words twice.
    align->choices.clear();
    for (uint16_t code = STableColumns::kLeft; code <= STableColumns::kRight; ++code) align->choices.emplace_back(AlignWord(code));
    Table().ColumnDefault(kTextColor)->cellType = colorCells;
    Table().ColumnDefault(kBackColor)->cellType = colorCells;
}

// The column data is a set of parallel arrays: index i in each of them describes grid row i.
void CTableColumnsGrid::Fill(const STableColumns& columns) {
    SetNumberRows(static_cast<int>(columns.Count()));
    for (size_t i = 0; i < columns.Count(); ++i) {
        const int row = static_cast<int>(i);
        Table().SetText(kExpression, row, columns.expressions[i]);
        Table().SetText(kTitle, row, columns.titles[i]);
        Table().SetText(kWidth, row, std::to_string(columns.widths[i]));
        Table().SetText(kPrecision, row, std::to_string(columns.precisions[i]));
        Table().SetText(kAlign, row, AlignWord(columns.alignments[i]));
        Table().SetText(kTextColor, row, std::to_string(columns.textColors[i]));
        Table().SetText(kBackColor, row, std::to_string(columns.backColors[i]));
    }
    // An empty table has no row 0 to go to.
    if (columns.Count() > 0) GotoRow(0);
    // The writes above load data rather than edit it, so the modified mark is cleared after them.
    SetModified(false);
    RedrawAll();
}

STableColumns CTableColumnsGrid::Read() {
    // Open edits are ended first, so that text still being typed is in its cell before the rows
    // are read.
    CommitCellEditor();
    EndEdit();
    STableColumns columns;
    for (int row = 0; row < GetNumberRows(); ++row) {
        const std::string expression = Table().Text(kExpression, row);
        // A row without an expression is dropped along with its other cells. Three rows with a
        // blank expression in the middle one yield two columns, and the third row becomes index 1.
        if (expression.empty()) continue;
        const std::string align = Table().Text(kAlign, row);
        // The cell holds a word in the user's language, so it is compared with the translated
        // words, not the English ones. Text that matches neither right nor center, an empty cell
        // included, counts as left.
        const uint16_t alignment = align == AlignWord(STableColumns::kRight)    ? STableColumns::kRight
                                   : align == AlignWord(STableColumns::kCenter) ? STableColumns::kCenter
                                                                                : STableColumns::kLeft;
        columns.Append(expression, Table().Text(kTitle, row), Sixteen(Table().Text(kWidth, row)),
                       Sixteen(Table().Text(kPrecision, row)), alignment,
                       ColorOfText(Table().Text(kTextColor, row)),
                       ColorOfText(Table().Text(kBackColor, row)));
    }
    return columns;
}

// --- "Table Component" ------------------------------------------------------------------------

CTableComponentDlg::CTableComponentDlg(STableSheet& sheet, QWidget* parent)
    : CHelpDialog(parent, "Table_Component_Properties"), m_sheet(sheet),
      m_formater(std::make_unique<CExpressionFormater>()),
      m_grid(Named(new CTableColumnsGrid(this), kColumns, "columns")),
      m_cellEditor(Named(new CExpressionEdit(this), kCellEditor, "cellEditor")),
      m_rowHeight(WholeNumberBox(this, kRowHeight, "rowHeight", 1000)),
      m_showGrid(Named(new QCheckBox(ResourceText(0, "Show Grid?"), this), kShowGrid, "showGrid")),
      m_gridColor(Named(new CColorButton(this), kGridColor, "gridColor")),
      m_font(Named(new QFontComboBox(this), kFont, "font")),
      m_fontSize(WholeNumberBox(this, kFontSize, "fontSize", 1000)),
      m_ellipsis(Named(new QCheckBox(ResourceText(0, "Ellipsis?"), this), kEllipsis, "ellipsis")),
      m_titles(Named(new QCheckBox(ResourceText(0, "Display Titles?"), this), kTitles, "titles")),
      m_titleFore(Named(new CColorButton(this), kTitleFore, "titleFore")),
      m_titleBack(Named(new CColorButton(this), kTitleBack, "titleBack")),
      m_speedKey(Named(new QLineEdit(this), kSpeedKey, "speedKey")) {
    setWindowTitle(ResourceText(0, "Table Component"));
    m_formater->LoadKeywords();
    m_cellEditor->m_bSingleLine = true;
    // The macro lists feed the expression editor only; accept does not write them back.
    m_cellEditor->m_placeholders = sheet.macroNames;
    m_cellEditor->m_replacements = sheet.macroTexts;
    m_cellEditor->Initialize(false);
    m_cellEditor->SetFormater(m_formater.get());
    // The editor is in no layout. It starts hidden and is handed to the grid as the editor for its
    // expression cells.
    m_cellEditor->hide();
    m_grid->SetCellEditor(m_cellEditor);
    m_grid->OnSetup();
    m_grid->Fill(sheet.columns);

    auto* buttons = new QHBoxLayout;
    // A null operation means Add: AddRow takes an argument and so does not fit the member pointer
    // type that the other three share.
    const struct {
        const char* label;
        EControl id;
        const char* name;
        void (CTableColumnsGrid::*operation)();
    } rowButtons[] = {{"&Add", kAdd, "add", nullptr},
                      {"D&elete", kRemove, "remove", &CTableColumnsGrid::DeleteCurrentRow},
                      {"Move &Up", kMoveUp, "moveUp", &CTableColumnsGrid::MoveRowUp},
                      {"Move &Down", kMoveDown, "moveDown", &CTableColumnsGrid::MoveRowDown}};
    for (const auto& b : rowButtons) {
        auto* button = Named(new QPushButton(b.label, this), b.id, b.name);
        // Push buttons in a dialog are auto-default in Qt, so without this Enter could trigger a
        // row operation instead of OK.
        button->setAutoDefault(false);
        // Copied into a local for the lambda to capture by value, because the array is gone by the
        // time a button is clicked.
        const auto operation = b.operation;
        connect(button, &QPushButton::clicked, this, [this, operation] {
            // The open editor is committed before rows are added, moved or deleted, so its text
            // lands in the row it was typed for.
            m_grid->CommitCellEditor();
            if (operation)
                (m_grid->*operation)();
            else
                m_grid->AddRow(true);
        });
        buttons->addWidget(button);
    }
    buttons->addStretch(1);

    // Three pairs of label and control columns. A check box carries its own text and so spans both
    // columns of its pair.
    auto* settings = new QGridLayout;
    settings->addWidget(BuddyLabel(this, ResourceText(0, "Row Height;"), m_rowHeight), 0, 0);
    settings->addWidget(m_rowHeight, 0, 1);
    settings->addWidget(m_showGrid, 1, 0, 1, 2);
    settings->addWidget(BuddyLabel(this, ResourceText(0, "Grid Color:"), m_gridColor), 2, 0);
    settings->addWidget(m_gridColor, 2, 1);
    settings->addWidget(BuddyLabel(this, ResourceText(0, "Font:"), m_font), 0, 2);
    settings->addWidget(m_font, 0, 3);
    settings->addWidget(BuddyLabel(this, ResourceText(0, "Font Size:"), m_fontSize), 1, 2);
    settings->addWidget(m_fontSize, 1, 3);
    settings->addWidget(m_ellipsis, 2, 2, 1, 2);
    settings->addWidget(m_titles, 0, 4, 1, 2);
    settings->addWidget(BuddyLabel(this, ResourceText(0, "Title Fore Color:"), m_titleFore), 1, 4);
    settings->addWidget(m_titleFore, 1, 5);
    settings->addWidget(BuddyLabel(this, ResourceText(0, "Title Back Color:"), m_titleBack), 2, 4);
    settings->addWidget(m_titleBack, 2, 5);
    settings->addWidget(BuddyLabel(this, ResourceText(0, "&Speed Key:"), m_speedKey), 3, 0);
    settings->addWidget(m_speedKey, 3, 1);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    NameOkCancel(box);
    connect(box, &QDialogButtonBox::accepted, this, &CTableComponentDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CTableComponentDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    // The stretch gives the grid the extra height when the dialog grows.
    layout->addWidget(m_grid, 1);
    layout->addLayout(settings);
    layout->addWidget(box);
    resize(720, 420);

    // Capped while still unsigned: casting first would turn 4294967295 into -1, which the box
    // would show as 0 instead of 1000.
    m_rowHeight->setValue(static_cast<int>(std::min<uint32_t>(sheet.rowHeight, 1000)));
    m_showGrid->setChecked(sheet.showGrid != 0);
    m_gridColor->SetColor(sheet.gridLinesColor);
    // Set as edit text rather than picked from the list, so a font name that is not installed here
    // is still shown and is returned by currentText in accept.
    m_font->setEditText(ToQString(sheet.fontName));
    // The font size is signed, so it is limited at both ends: -5 shows as 0 and 2000 as 1000.
    m_fontSize->setValue(std::clamp(sheet.fontSize, 0, 1000));
    m_ellipsis->setChecked(sheet.displayEllipsis != 0);
    m_titles->setChecked(sheet.displayTitles != 0);
    m_titleFore->SetColor(sheet.titleForeColor);
    m_titleBack->SetColor(sheet.titleBackColor);
    m_speedKey->setText(ToQString(sheet.speedKey));
}

CTableComponentDlg::~CTableComponentDlg() = default;

// m_sheet is a reference to the caller's sheet, which must outlive the dialog. Read comes first
// and also ends any edit still open in the grid.
void CTableComponentDlg::accept() {
    m_sheet.columns = m_grid->Read();
    m_sheet.rowHeight = static_cast<uint32_t>(m_rowHeight->value());
    m_sheet.showGrid = m_showGrid->isChecked() ? 1 : 0;
    m_sheet.gridLinesColor = m_gridColor->GetColor();
    m_sheet.fontName = m_font->currentText().toStdString();
    m_sheet.fontSize = m_fontSize->value();
    m_sheet.displayEllipsis = m_ellipsis->isChecked() ? 1 : 0;
    m_sheet.displayTitles = m_titles->isChecked() ? 1 : 0;
    m_sheet.titleForeColor = m_titleFore->GetColor();
    m_sheet.titleBackColor = m_titleBack->GetColor();
    m_sheet.speedKey = m_speedKey->text().toStdString();
    CHelpDialog::accept();
}

// --- "TreeList Properties" --------------------------------------------------------------------

CTreeListPropertiesDlg::CTreeListPropertiesDlg(std::string& name, std::string& script, QWidget* parent)
    : CHelpDialog(parent), m_name(name), m_script(script), m_formater(std::make_unique<CSequenceFormater>()),
      m_nameEdit(Named(new QLineEdit(this), kName, "name")),
      m_scriptEdit(Named(new CExpressionEdit(this), kScript, "script")) {
    setWindowTitle(ResourceText(0, "TreeList Properties"));
    // Unlike the single-line cell editor of the table dialog, this box takes Enter and Tab as
    // text, so a script can span several lines.
    m_scriptEdit->m_bEnterIsText = true;
    m_scriptEdit->m_bTabIsText = true;
    m_scriptEdit->Initialize(false);
    m_scriptEdit->SetFormater(m_formater.get());
    m_nameEdit->setText(ToQString(name));
    m_scriptEdit->SetText(script.c_str());

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    NameOkCancel(box);
    connect(box, &QDialogButtonBox::accepted, this, &CTreeListPropertiesDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CTreeListPropertiesDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuddyLabel(this, ResourceText(0, "Component Name:"), m_nameEdit));
    layout->addWidget(m_nameEdit);
    layout->addWidget(BuddyLabel(this, ResourceText(0, "Double Click Event:"), m_scriptEdit));
    layout->addWidget(m_scriptEdit, 1);
    layout->addWidget(box);
    resize(420, 320);
}

CTreeListPropertiesDlg::~CTreeListPropertiesDlg() = default;

// The one place where the caller's name and script are written; both are references, so the
// strings must outlive the dialog.
void CTreeListPropertiesDlg::accept() {
    m_name = m_nameEdit->text().toStdString();
    m_script = m_scriptEdit->GetText();
    CHelpDialog::accept();
}

// The objects are static because their addresses stay registered after this function returns. A
// second call registers the same two objects again and just replaces their owner.
void InstallTableDialogs(QWidget* owner) {
    static CTableDialogUi table;
    static CTreeListDialogUi treeList;
    table.m_owner = owner;
    treeList.m_owner = owner;
    SetTableDialog(&table);
    SetTreeListDialog(&treeList);
}
