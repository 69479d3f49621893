/*
 * Builds and runs the modal property dialogs of four kinds of control from a single dialog class.
 * The constructor calls the builder for the data's kind, which creates that kind's widgets and
 * leaves the other widget pointers null; Load and Save then test those pointers to decide which
 * fields to exchange. Run gives the dialog a copy of the caller's data, and the copy is assigned
 * back only after OK. The radio kind also keeps its choices in a grid, which has to close its open
 * edit before its rows are read.
 */
#include "components/ui/control_dialogs_ui.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "components/ui/page_controls.h"
#include "core/resource_text.h"
#include "pages/ui/display_pages.h"
#include "shell/control_id.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/controls/grid_table.h"

namespace {
constexpr int kPromptColumn = 0;
constexpr int kValueColumn = 1;
constexpr int kOrderColumn = 2;

QLineEdit* NamedLine(QWidget* parent, int id, const char* name) {
    return Named(new QLineEdit(parent), id, name);
}

CColorButton* NamedColor(QWidget* parent, int id, const char* name) {
    auto* button = Named(new CColorButton(parent), id, name);
    button->m_bMultiColor = 0;
    return button;
}

// A label and its control on a row of the grid; both hidden when asked.
void Row(QGridLayout* grid, int row, QWidget* parent, const QString& label, QWidget* control, bool shown = true) {
    // Hiding affects the label and the control alike, but both still exist in the grid. A hidden
    // control therefore still takes part in Load and Save, and its value comes back with the rest.
    QLabel* caption = BuddyLabel(parent, label, control);
    grid->addWidget(caption, row, 0);
    grid->addWidget(control, row, 1);
    caption->setVisible(shown);
    control->setVisible(shown);
}
} // namespace

// --- Choices grid --------------------------------------------------------------------------

CRadioChoicesGrid::CRadioChoicesGrid(QWidget* parent) : CDataGrid(parent) {}

// Data rows count from 0, so the headings go into row -1. The sort on the order column is set
// here, before any rows exist, and SaveRows sets it again before it reads.
void CRadioChoicesGrid::OnSetup() {
    CDataGrid::OnSetup();
    SetNumberCols(3);
    SetColWidth(kPromptColumn, 240);
    SetColWidth(kValueColumn, 120);
    SetColWidth(kOrderColumn, 50);
    SetCellTextFromResource(kPromptColumn, -1, 8059);
    SetCellTextFromResource(kValueColumn, -1, 8060);
    SetCellTextFromResource(kOrderColumn, -1, 60665);
    Table().SetSort(kOrderColumn, true);
    UpdateRowHighlight();
    RedrawAll();
}

void CRadioChoicesGrid::LoadRows() {
    SetNumberRows(static_cast<int>(m_choices.size()));
    for (size_t i = 0; i < m_choices.size(); ++i) {
        const int row = static_cast<int>(i);
        Table().SetText(kPromptColumn, row, m_choices[i].first);
        Table().SetText(kValueColumn, row, m_choices[i].second);
        // The letter comes from the position: choice 0 gets 'A' and choice 2 gets 'C'. Past 'Z' it
        // simply runs on through the character set, so a 27th choice (i = 26) gets '['.
        Table().SetText(kOrderColumn, row, std::string(1, static_cast<char>('A' + i)));
    }
    RedrawAll();
}

// The order letters themselves are not stored, only the sequence they produce. If rows A, B, C are
// relettered A, C, B, the choices are saved as first, third, second, and the next LoadRows letters
// them A, B, C again.
void CRadioChoicesGrid::SaveRows() {
    // Taking the focus away ends an open edit and stores it.
    if (QWidget* parent = parentWidget()) parent->setFocus();
    EndEdit();
    // Sorting has to wait until the edit is closed, because that edit may have changed an order
    // cell. Sorting first would read the rows in the old sequence.
    Table().SetSort(kOrderColumn, true);
    m_choices.clear();
    for (int row = 0; row < GetNumberRows(); ++row) {
        const std::string value = Table().Text(kValueColumn, row);
        // The value alone decides: a row with a prompt but no value is dropped, while a row with a
        // value and an empty prompt is kept.
        if (value.empty()) continue;
        m_choices.emplace_back(Table().Text(kPromptColumn, row), value);
    }
    RedrawAll();
}

// --- Dialogs -------------------------------------------------------------------------------

CControlDialog::CControlDialog(SControlDialog& data, QWidget* parent)
    : CHelpDialog(parent, QString::fromStdString(data.helpKey)), m_data(data),
      m_formater(std::make_unique<CExpressionFormater>()) {
    // The formater is already made in the initializer list, because the builders pass it to the
    // expression box. Each builder must also put a layout on the dialog, since the buttons are
    // added through layout() below. A new kind needs a case here whose builder does the same.
    switch (data.kind) {
    case SControlDialog::kCheckBox: BuildCheckBox(); break;
    case SControlDialog::kRadio: BuildRadio(); break;
    case SControlDialog::kSpinButton: BuildSpin(false); break;
    case SControlDialog::kScrollBar: BuildSpin(true); break;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CControlDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CControlDialog::reject);
    layout()->addWidget(buttons);
    // Load comes last because it looks at the widget pointers that the builder has set; called
    // earlier, it would find them all null and fill nothing.
    Load();
}

// Defined here rather than in the header, where CExpressionFormater is only declared: the
// unique_ptr needs the complete type to delete it.
CControlDialog::~CControlDialog() = default;

// The box gets a plain pointer to the formater, which stays owned by the dialog and serves only
// while the dialog lives. The macro texts and names are taken from the data at this point, so the
// caller must have filled them in before the dialog is constructed.
CExpressionEdit* CControlDialog::MakeExpressionBox() {
    auto* box = new CExpressionEdit(this);
    Named(box, kTarget, "target");
    box->m_bSingleLine = true;
    box->Initialize(false);
    box->SetFormater(m_formater.get());
    box->setFixedHeight(22);
    box->m_replacements = m_data.macroTexts;
    box->m_placeholders = m_data.macroNames;
    return box;
}

// The order in which the widgets are created, not their place in the grid, gives Qt's default tab
// order. Moving a creation line therefore changes how Tab walks through the dialog.
void CControlDialog::BuildCheckBox() {
    Named<QWidget>(this, kCheckBoxDialog, "checkBoxDialog");
    setWindowTitle(ResourceText(kCheckBoxDialog, "Check Box Properties"));
    auto* grid = new QGridLayout;
    m_caption = NamedLine(this, kCaption, "caption");
    m_target = MakeExpressionBox();
    m_array = new QCheckBox(ResourceText(kCheckBoxDialog, "Array?"), this);
    Named(m_array, kArray, "array");
    m_columns = Named(MakeIntegerBox(this, "", true), kColumns, "columns");
    m_rows = Named(MakeIntegerBox(this, "", true), kRows, "rows");
    m_margin = Named(MakeIntegerBox(this, "", true), kMargin, "margin");
    m_textColor = NamedColor(this, kTextColor, "textColor");
    m_font = new QFontComboBox(this);
    Named(m_font, kFont, "font");
    m_fontSize = Named(MakeIntegerBox(this, "", true), kFontSize, "fontSize");
    m_speedKey = NamedLine(this, kSpeedKey, "speedKey");
    Row(grid, 0, this, ResourceText(kCheckBoxDialog, "Caption:"), m_caption);
    // The target is kept and exchanged but not shown, as the dialog always had it.
    Row(grid, 1, this, ResourceText(kCheckBoxDialog, "Set Channel:"), m_target, false);
    grid->addWidget(m_array, 2, 1);
    auto* size = new QHBoxLayout;
    size->addWidget(m_columns);
    size->addWidget(new QLabel(ResourceText(kCheckBoxDialog, "by"), this));
    size->addWidget(m_rows);
    size->addWidget(new QLabel(ResourceText(kCheckBoxDialog, "W by V"), this));
    grid->addWidget(BuddyLabel(this, ResourceText(kCheckBoxDialog, "Array Size:"), m_columns), 3, 0);
    grid->addLayout(size, 3, 1);
    Row(grid, 4, this, ResourceText(kCheckBoxDialog, "Array Margin:"), m_margin);
    Row(grid, 5, this, ResourceText(kCheckBoxDialog, "Text &Color:"), m_textColor);
    Row(grid, 6, this, ResourceText(kCheckBoxDialog, "&Font:"), m_font);
    Row(grid, 7, this, ResourceText(kCheckBoxDialog, "Font Si&ze:"), m_fontSize);
    grid->addWidget(new QLabel(ResourceText(kCheckBoxDialog, "points"), this), 7, 2);
    Row(grid, 8, this, ResourceText(kCheckBoxDialog, "&Speed Key:"), m_speedKey);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    // The clicked signal comes from the user's action and not from setChecked, so this connection
    // does not cover the state set by Load, which calls EnableArray itself.
    connect(m_array, &QCheckBox::clicked, this, [this] { EnableArray(); });
}

void CControlDialog::BuildRadio() {
    Named<QWidget>(this, kRadioDialog, "radioDialog");
    setWindowTitle(ResourceText(kRadioDialog, "Radio Button Properties"));
    // Zero in showFont hides the color, font and size rows, yet their widgets are still made,
    // loaded and saved, so those settings go through the exchange like the visible ones.
    const bool font = m_data.showFont != 0;
    m_grid = Named(new CRadioChoicesGrid(this), kChoices, "choices");
    // Called by hand so that the three columns are in place before Load fills in the rows.
    m_grid->OnSetup();
    auto* add = new QPushButton(ResourceText(kRadioDialog, "&Add"), this);
    Named(add, kAdd, "add");
    auto* remove = new QPushButton(ResourceText(kRadioDialog, "&Delete"), this);
    Named(remove, kRemove, "remove");
    // A row that is added and then left without a value disappears on OK, because SaveRows skips
    // it.
    connect(add, &QPushButton::clicked, this, [this] { m_grid->AddRow(true); });
    connect(remove, &QPushButton::clicked, this, [this] { m_grid->DeleteCurrentRow(); });
    m_target = MakeExpressionBox();
    m_textColor = NamedColor(this, kTextColor, "textColor");
    m_font = new QFontComboBox(this);
    Named(m_font, kFont, "font");
    m_fontSize = Named(MakeIntegerBox(this, "", true), kFontSize, "fontSize");
    m_speedKey = NamedLine(this, kSpeedKey, "speedKey");

    auto* grid = new QGridLayout;
    grid->addWidget(BuddyLabel(this, ResourceText(kRadioDialog, "Buttons:"), m_grid), 0, 0);
    grid->addWidget(m_grid, 1, 0, 1, 3);
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addStretch(1);
    grid->addLayout(rowButtons, 2, 0, 1, 3);
    Row(grid, 3, this, ResourceText(kRadioDialog, "Set Channel:"), m_target, false);
    Row(grid, 4, this, ResourceText(kRadioDialog, "Text &Color:"), m_textColor, font);
    Row(grid, 5, this, ResourceText(kRadioDialog, "&Font:"), m_font, font);
    Row(grid, 6, this, ResourceText(kRadioDialog, "Font Si&ze:"), m_fontSize, font);
    auto* points = new QLabel(ResourceText(kRadioDialog, "points"), this);
    // This label is placed outside Row, so it has to be hidden separately or it would stay behind
    // alone next to the hidden size box.
    points->setVisible(font);
    grid->addWidget(points, 6, 2);
    Row(grid, 7, this, ResourceText(kRadioDialog, "&Speed Key:"), m_speedKey);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
}

// The spin button and the scroll bar share this builder. One interval field serves both, labelled
// as a step size for the scroll bar and as an interval for the spin button; the range and track
// widgets are made for the scroll bar alone.
void CControlDialog::BuildSpin(bool scrollBar) {
    if (scrollBar)
        Named<QWidget>(this, kScrollBarDialog, "scrollBarDialog");
    else
        Named<QWidget>(this, kSpinButtonDialog, "spinButtonDialog");
    setWindowTitle(scrollBar ? ResourceText(kRadioDialog, "ScrollBar Properties")
                             : ResourceText(kRadioDialog, "Spin Button Properties"));
    m_target = MakeExpressionBox();
    m_interval = NamedLine(this, kInterval, "interval");
    m_vertical = new QCheckBox(ResourceText(kRadioDialog, "Vertical?"), this);
    Named(m_vertical, kVertical, "vertical");
    m_textColor = NamedColor(this, kTextColor, "textColor");
    m_backColor = NamedColor(this, kBackColor, "backColor");
    m_speedKey = NamedLine(this, kSpeedKey, "speedKey");
    m_caption = NamedLine(this, kCaption, "caption");
    m_font = new QFontComboBox(this);
    Named(m_font, kFont, "font");
    m_fontSize = Named(MakeIntegerBox(this, "", true), kFontSize, "fontSize");

    auto* grid = new QGridLayout;
    Row(grid, 0, this, ResourceText(kRadioDialog, "Action &Channel:"), m_target);
    Row(grid, 1, this,
        scrollBar ? ResourceText(kRadioDialog, "&Step Size:") : ResourceText(kRadioDialog, "&Interval:"),
        m_interval);
    grid->addWidget(m_vertical, 2, 1);
    // Hidden for the scroll bar but still loaded and saved, so OK writes the flag back, as 0 or 1,
    // without the user seeing it.
    m_vertical->setVisible(!scrollBar);
    Row(grid, 3, this, ResourceText(kRadioDialog, "Arrow &Color:"), m_textColor);
    Row(grid, 4, this,
        scrollBar ? ResourceText(kRadioDialog, "&Button Color")
                  : ResourceText(kRadioDialog, "&Button Color:"),
        m_backColor);
    // Rows 0 to 4 are fixed and the rest are counted. For a scroll bar the range takes row 5 and
    // the two track colors rows 6 and 7, so the speed key lands on row 8; for a spin button it
    // lands on row 5.
    int row = 5;
    if (scrollBar) {
        m_rangeMin = NamedLine(this, kRangeMin, "rangeMin");
        m_rangeMax = NamedLine(this, kRangeMax, "rangeMax");
        m_trackColor = NamedColor(this, kTrackColor, "trackColor");
        m_trackerColor = NamedColor(this, kTrackerColor, "trackerColor");
        auto* range = new QHBoxLayout;
        range->addWidget(m_rangeMin);
        range->addWidget(BuddyLabel(this, ResourceText(kRadioDialog, "an&d"), m_rangeMax));
        range->addWidget(m_rangeMax);
        grid->addWidget(BuddyLabel(this, ResourceText(kRadioDialog, "&Range:"), m_rangeMin), row, 0);
        // The counter moves on here and not at the label above, so that the label and the two
        // range fields share a row.
        grid->addLayout(range, row++, 1);
        Row(grid, row++, this, ResourceText(kRadioDialog, "&Track Color"), m_trackColor);
        Row(grid, row++, this, ResourceText(kRadioDialog, "Trac&ker Color:"), m_trackerColor);
    }
    Row(grid, row++, this, ResourceText(kRadioDialog, "&Speed Key:"), m_speedKey);
    // Kept and exchanged, not shown: the spin button draws no caption.
    Row(grid, row++, this, ResourceText(kRadioDialog, "&Text:"), m_caption, false);
    Row(grid, row++, this, ResourceText(kRadioDialog, "&Font:"), m_font, false);
    Row(grid, row++, this, ResourceText(kRadioDialog, "Font Si&ze:"), m_fontSize, false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
}

// Disabling only blocks input. The numbers stay in the boxes and Save still stores them, so
// turning the array off does not lose its size.
void CControlDialog::EnableArray() {
    const bool on = m_array->isChecked();
    m_columns->setEnabled(on);
    m_rows->setEnabled(on);
    m_margin->setEnabled(on);
}

// Two of the tests stand for a whole group: m_array covers the columns, rows and margin boxes, and
// m_rangeMin covers the upper limit and both track colors. A builder that makes the first of a
// group must make all of it.
void CControlDialog::Load() {
    if (m_caption) m_caption->setText(ToQString(m_data.caption));
    if (m_target) m_target->SetText(m_data.target.c_str());
    // Setting the edit text keeps the stored name as it is, even if no such font is installed;
    // Save reads the same text back.
    if (m_font) m_font->setEditText(ToQString(m_data.fontName));
    // A spin box limits what it is given to its own range, so a stored size outside that range is
    // shown, and saved on OK, as the nearest limit.
    if (m_fontSize) m_fontSize->setValue(static_cast<int>(m_data.fontSize));
    if (m_speedKey) m_speedKey->setText(ToQString(m_data.speedKey));
    if (m_textColor) m_textColor->SetColor(m_data.textColor);
    if (m_backColor) m_backColor->SetColor(m_data.backColor);
    if (m_array) {
        m_array->setChecked(m_data.array != 0);
        m_columns->setValue(static_cast<int>(m_data.columns));
        m_rows->setValue(static_cast<int>(m_data.rows));
        m_margin->setValue(static_cast<int>(m_data.margin));
        EnableArray();
    }
    if (m_grid) {
        m_grid->m_choices = m_data.choices;
        m_grid->LoadRows();
    }
    if (m_interval) ShowNumber(*m_interval, m_data.interval);
    if (m_vertical) m_vertical->setChecked(m_data.vertical != 0);
    if (m_rangeMin) {
        ShowNumber(*m_rangeMin, m_data.rangeMin);
        ShowNumber(*m_rangeMax, m_data.rangeMax);
        m_trackColor->SetColor(m_data.trackColor);
        m_trackerColor->SetColor(m_data.trackerColor);
    }
}

// Fields without a widget in this kind of dialog are left as they were in the data.
void CControlDialog::Save() {
    if (m_caption) m_data.caption = m_caption->text().toStdString();
    if (m_target) m_data.target = m_target->GetText();
    if (m_font) m_data.fontName = m_font->currentText().toStdString();
    if (m_fontSize) m_data.fontSize = static_cast<uint32_t>(m_fontSize->value());
    if (m_speedKey) m_data.speedKey = m_speedKey->text().toStdString();
    if (m_textColor) m_data.textColor = m_textColor->GetColor();
    if (m_backColor) m_data.backColor = m_backColor->GetColor();
    if (m_array) {
        m_data.array = m_array->isChecked() ? 1 : 0;
        m_data.columns = static_cast<uint32_t>(m_columns->value());
        m_data.rows = static_cast<uint32_t>(m_rows->value());
        m_data.margin = static_cast<uint32_t>(m_margin->value());
    }
    if (m_grid) {
        // SaveRows rebuilds m_choices from the cells. Without it, the next line would copy back
        // the list that Load put there and the user's edits would be lost.
        m_grid->SaveRows();
        m_data.choices = m_grid->m_choices;
    }
    if (m_interval) m_data.interval = ReadNumber(*m_interval, m_data.interval);
    if (m_vertical) m_data.vertical = m_vertical->isChecked() ? 1 : 0;
    if (m_rangeMin) {
        m_data.rangeMin = ReadNumber(*m_rangeMin, m_data.rangeMin);
        m_data.rangeMax = ReadNumber(*m_rangeMax, m_data.rangeMax);
        m_data.trackColor = m_trackColor->GetColor();
        m_data.trackerColor = m_trackerColor->GetColor();
    }
}

// The fields are saved before the base class closes the dialog with an accepted result. Cancel
// goes to reject instead, which does not save.
void CControlDialog::accept() {
    Save();
    CHelpDialog::accept();
}

// The dialog keeps a reference to the copy, so the copy is declared first and outlives it. On
// Cancel the result is false and the caller's data is untouched. If the owner window has been
// destroyed, the QPointer yields null and the dialog opens without a parent.
bool CControlDialogsUi::Run(SControlDialog& data) {
    SControlDialog edited = data;
    CControlDialog dialog(edited, m_owner.data());
    if (dialog.exec() != QDialog::Accepted) return false;
    data = edited;
    return true;
}

void InstallControlDialogs(QWidget* owner) {
    // The static object lasts until the program ends, so the pointer registered below stays valid
    // after this function returns. A further call reuses the same object and only changes its
    // owner window.
    static CControlDialogsUi dialogs;
    dialogs.SetOwner(owner);
    SetControlDialogs(&dialogs);
}
