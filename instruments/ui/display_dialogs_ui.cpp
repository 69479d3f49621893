/*
 * Builds and runs the modal settings dialogs of the compass, dual compass, pie chart and spectrum
 * instruments. The two compass dialogs are described by calls on CFieldDialog, where each call
 * makes a control and records how its value is written back. The pie chart and spectrum dialogs
 * are laid out by hand around a grid of expression cells, and the spectrum dialog keeps a working
 * copy that its mode switch, count box and OK button all save into. Numbers are read and checked
 * before anything is stored, and the caller's data changes only after OK.
 * InstallDisplayInstrumentDialogs makes the four dialogs available to the instruments.
 */
#include "instruments/ui/display_dialogs_ui.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "components/ui/page_controls.h"
#include "core/exposer.h"
#include "core/number_format.h"
#include "core/string_table.h"
#include "instruments/ui/instrument_fields.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/ui_text.h"

namespace {

constexpr int kExpressionHeading = 8020; // "Expression", then "Text" and "Color"
constexpr int kBarWidthLabel = 60729;
constexpr int kStartDegreesLabel = 60730;

// The background and speed key every field dialog ends with.
enum ECommonControl : int { kCommonSpeedKey = 1024, kCommonBackground = 1042 };

QLineEdit* NumberEdit(QWidget* parent, int id, const char* name, double value) {
    auto* edit = Named(new QLineEdit(parent), id, name);
    InstrumentFields::Show(edit, value);
    return edit;
}

// Makes an expression box that knows the dialog's macros. The formater is passed as a bare pointer
// and stays owned by the dialog. The single-line form, used for cell editors and one-row fields,
// is held to a height of 24; the other form takes what its layout gives it.
CExpressionEdit* ExpressionBox(QWidget* parent, int id, const char* name, const SInstrumentDialogCommon& data,
                               CExpressionFormater* formater, bool singleLine) {
    auto* box = Named(new CExpressionEdit(parent), id, name);
    box->m_bSingleLine = singleLine;
    box->m_placeholders = data.macroNames;
    box->m_replacements = data.macroTexts;
    box->Initialize(false);
    box->SetFormater(formater);
    if (singleLine) box->setFixedHeight(24);
    return box;
}

// Both signals go to virtual functions of QDialog, so OK runs the accept of the concrete dialog,
// with its checks, and not just the base version.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    NameOkCancel(box);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// --- A dialog laid out from a table of fields ------------------------------------------------

// One field: which group it sits in, its label, its control's number and name, and how it
// reads and writes its target.
class CFieldDialog : public CHelpDialog {
public:
    // The common data is kept by reference, and each field method also keeps a reference to its
    // target until accept. The data given to the dialog therefore has to outlive it; RunOnCopy
    // sees to that.
    CFieldDialog(const QString& caption, const QString& helpKey, const SInstrumentDialogCommon& common,
                 QWidget* parent)
        : CHelpDialog(parent, helpKey), m_common(common), m_formater(std::make_unique<CExpressionFormater>()) {
        setWindowTitle(ResourceText(0, caption));
        // Done before any field is added, so each expression box gets a formater that already has
        // its keywords.
        m_formater->LoadKeywords();
        m_layout = new QVBoxLayout(this);
        m_groups = new QGridLayout;
        m_layout->addLayout(m_groups);
    }

    // The pattern the other field methods follow: make the control, show the target's value, place
    // it in its group, and queue a writer. Text is taken as typed, so there is no check to queue.
    void Expression(const char* group, const char* label, int id, const char* name, std::string& target,
                    bool singleLine) {
        auto* box = ExpressionBox(this, id, name, m_common, m_formater.get(), singleLine);
        box->SetText(target.c_str());
        Place(group, label, box);
        m_writers.push_back([box, &target] { target = box->GetText(); });
    }
    void Text(const char* group, const char* label, int id, const char* name, std::string& target) {
        auto* edit = Named(new QLineEdit(ToQString(target), this), id, name);
        Place(group, label, edit);
        m_writers.push_back([edit, &target] { target = edit->text().toStdString(); });
    }
    // Lets targets of different integer types share one path. The value is shown through a double,
    // which holds every 32-bit integer exactly, and comes back through int32_t before the cast to
    // the target's type.
    template <class T>
    void Integer(const char* group, const char* label, int id, const char* name, T& target) {
        auto* edit = NumberEdit(this, id, name, static_cast<double>(target));
        Place(group, label, edit);
        // The check reads into a variable that is thrown away. It only says whether the box can be
        // read, so the target stays untouched while other boxes may still fail.
        m_checks.push_back([edit] {
            int32_t n = 0;
            return InstrumentFields::Read(edit, n);
        });
        // Reads the box a second time. accept runs the writers only after every check has passed,
        // so the result is not tested again.
        m_writers.push_back([edit, &target] {
            int32_t n = 0;
            InstrumentFields::Read(edit, n);
            target = static_cast<T>(n);
        });
    }
    void Number(const char* group, const char* label, int id, const char* name, double& target) {
        auto* edit = NumberEdit(this, id, name, target);
        Place(group, label, edit);
        m_checks.push_back([edit] {
            double n = 0;
            return InstrumentFields::Read(edit, n);
        });
        m_writers.push_back([edit, &target] { InstrumentFields::Read(edit, target); });
    }
    void Color(const char* group, const char* label, int id, const char* name, uint32_t& target) {
        auto* button = Named(new CColorButton(this), id, name);
        button->SetColor(target);
        Place(group, label, button);
        m_writers.push_back([button, &target] { target = button->GetColor(); });
    }
    void Check(const char* group, const char* label, int id, const char* name, int32_t& target) {
        auto* box = Named(new QCheckBox(ResourceText(0, label), this), id, name);
        box->setChecked(target != 0);
        // The caption belongs to the check box itself, so no separate label is given and the box
        // spans both columns.
        Place(group, nullptr, box);
        // Any value other than 0 shows as checked and comes back as 1, so a target holding 5
        // becomes 1 after OK.
        m_writers.push_back([box, &target] { target = box->isChecked() ? 1 : 0; });
    }
    // Radios for the values 0, 1, 2 ... in order; a value without a radio checks none and
    // stays as it is unless one is clicked.
    struct SRadio {
        const char* label;
        int id;
        const char* name;
    };
    void Radios(const char* group, std::initializer_list<SRadio> radios, uint32_t& target) {
        auto* buttons = new QButtonGroup(this);
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        int value = 0;
        for (const auto& [label, id, name] : radios) {
            auto* radio = Named(new QRadioButton(ResourceText(0, label), row), id, name);
            // The position in the list is given as the button's id, so that checkedId can be
            // stored as the value. Ids that Qt assigns by itself are negative and would not serve
            // for this.
            buttons->addButton(radio, value);
            radio->setChecked(target == static_cast<uint32_t>(value));
            layout->addWidget(radio);
            ++value;
        }
        Place(group, nullptr, row);
        m_writers.push_back([buttons, &target] {
            // checkedId is -1 while no radio is checked. With three radios and a target of 7 none
            // is checked, and the 7 survives OK.
            if (buttons->checkedId() >= 0) target = static_cast<uint32_t>(buttons->checkedId());
        });
    }
    // Transparent, background and speed key, in the group given.
    void Common(const char* group, int transparentId, SInstrumentDialogCommon& common) {
        Check(group, "&Transparent?", transparentId, "transparent", common.transparent);
        Color(group, "&Background:", kCommonBackground, "background", common.backColor);
        Text(group, "&Speed Key:", kCommonSpeedKey, "speedKey", common.speedKey);
    }
    // Puts the buttons below the groups. The grid of groups got its place in the constructor, so
    // the buttons stay under it however many groups there are.
    void Finish() {
        m_layout->addWidget(OkCancel(this));
    }

    void accept() override {
        // A box that does not read is named in a message and keeps the dialog open.
        for (const auto& check : m_checks)
            if (!check()) return;
        // Reached only when every number has been read, so a bad entry in the last box also keeps
        // the first field from being written.
        for (const auto& write : m_writers) write();
        CHelpDialog::accept();
    }

private:
    // Puts a control into the group of that name, creating the group box at its first use. Groups
    // are matched by their text, so two fields share a box only if the spelling is the same,
    // including a trailing colon.
    void Place(const char* group, const char* label, QWidget* control) {
        auto it = m_groupLayouts.find(group);
        if (it == m_groupLayouts.end()) {
            auto* box = new QGroupBox(ResourceText(0, group), this);
            auto* grid = new QGridLayout(box);
            // The count before insertion is the new group's index, which fills a grid of two
            // columns row by row: the first group goes to row 0, column 0, the second to row 0,
            // column 1, the third to row 1, column 0.
            const int index = static_cast<int>(m_groupLayouts.size());
            m_groups->addWidget(box, index / 2, index % 2);
            it = m_groupLayouts.emplace(group, grid).first;
        }
        QGridLayout* grid = it->second;
        // The next free row, so controls stand in the order in which they were added. An empty
        // grid already reports one row, so the first control goes to row 1.
        const int row = grid->rowCount();
        if (label) {
            grid->addWidget(BuddyLabel(this, ResourceText(0, label), control), row, 0);
            grid->addWidget(control, row, 1);
        } else {
            grid->addWidget(control, row, 0, 1, 2);
        }
    }

    const SInstrumentDialogCommon& m_common;
    std::unique_ptr<CExpressionFormater> m_formater;
    QVBoxLayout* m_layout;
    QGridLayout* m_groups;
    std::map<std::string, QGridLayout*> m_groupLayouts;
    // Checks and writers are kept apart so that accept can finish all of the former before it
    // starts the latter.
    std::vector<std::function<bool()>> m_checks;
    std::vector<std::function<void()>> m_writers;
};


} // namespace

// --- Compass dialogs ----------------------------------------------------------------------------

namespace {
namespace Compass {
// The numbers sit in a namespace because both compass dialogs use names such as kDialog and
// kScaleBkColor for different values.
enum EControl : int {
    kDialog = 26103,
    kExpression = 1032,
    kPointerSize = 1227,
    kPointerMargin = 1228,
    kPointerColor = 1251,
    kPointerTriangle = 1253,
    kPointerCircle = 1470,
    kPointerLine = 1252,
    kTickMargin = 1471,
    kTickLength = 1472,
    kTickColor = 1473,
    kTickWidth = 1239,
    kShowDirection = 1478,
    kDirectionPrecision = 1477,
    kDirectionColor = 1254,
    kLabelInnerMargin = 1474,
    kLabelOuterMargin = 1475,
    kLabelColor = 1476,
    kTransparent = 1226,
    kScaleBkColor = 1043
};
} // namespace Compass

namespace DualCompass {
// The pie chart dialog also uses this kDialog when it looks up the captions of its check boxes.
enum EControl : int {
    kDialog = 26104,
    kDisplayExpression = 1485,
    kDisplayColor = 1486,
    kDisplayPrecision = 1479,
    kDisplayHeight = 1480,
    kDisplayWidth = 1481,
    kDisplayBkColor = 1045,
    kPointer1Expression = 1034,
    kPointer1Color = 1046,
    kPointer1Width = 1482,
    kPointer2Expression = 1035,
    kPointer2Height = 1483,
    kPointer2Width = 1484,
    kScaleMargin = 1487,
    kScaleBkColor = 1049,
    kScaleFontColor = 1050,
    kTopLabel = 1229,
    kTopLabelColor = 1047,
    kBottomLabel = 1230,
    kBottomLabelColor = 1048,
    kBorderNone = 1488,
    kBorderRaised = 1489,
    kBorderLowered = 1490,
    kTransparent = 1226,
    kInnerColor = 1491
};
} // namespace DualCompass
} // namespace

// The order of the calls is the layout: groups take their places in the order they are first
// named, so General, the sixth, lands in the third row on the right. The dialog keeps references
// into the data, which must outlive it.
std::unique_ptr<CHelpDialog> MakeCompassDialog(SCompassDialog& d, QWidget* parent) {
    auto dialog = std::make_unique<CFieldDialog>("Compass Component Settings", "CompassComponent", d, parent);
    using namespace Compass;
    Named<QWidget>(dialog.get(), kDialog, "compassDialog");
    SCompassFields& f = d.fields;
    CFieldDialog& g = *dialog;
    g.Expression("Expression", "&Expression:", kExpression, "expression", d.expression, false);
    g.Integer("Pointer", "Si&ze:", kPointerSize, "pointerSize", f.PointerSize);
    g.Integer("Pointer", "&Margin:", kPointerMargin, "pointerMargin", f.PointerMargin);
    g.Color("Pointer", "&Color:", kPointerColor, "pointerColor", f.PointerColor);
    g.Radios("Pointer",
             {{"Triangle", kPointerTriangle, "pointerTriangle"},
              {"Circle", kPointerCircle, "pointerCircle"},
              {"Line", kPointerLine, "pointerLine"}},
             f.PointerType);
    g.Integer("Ticks", "Margin", kTickMargin, "tickMargin", f.TickMargin);
    g.Integer("Ticks", "&Length:", kTickLength, "tickLength", f.TickLength);
    g.Color("Ticks", "Colo&r:", kTickColor, "tickColor", f.TickColor);
    g.Integer("Ticks", "&Width", kTickWidth, "tickWidth", f.TickWidth);
    g.Check("Direction Display", "&Show?", kShowDirection, "showDirection", f.ShowDirection);
    g.Integer("Direction Display", "&Precision:", kDirectionPrecision, "directionPrecision",
              f.DirectionPrecision);
    g.Color("Direction Display", "&Color", kDirectionColor, "directionColor", f.DirectionColor);
    g.Integer("Labels", "Inner Margin:", kLabelInnerMargin, "labelInnerMargin", f.LabelInnerMargin);
    g.Integer("Labels", "&Outer Margin:", kLabelOuterMargin, "labelOuterMargin", f.LabelOuterMargin);
    g.Color("Labels", "Colo&r:", kLabelColor, "labelColor", f.LabelColor);
    g.Common("General", kTransparent, d);
    // Uses the group name that Common was given, so this button appears in the same box, below the
    // speed key.
    g.Color("General", "Scale Background:", kScaleBkColor, "scaleBkColor", f.ScaleBkColor);
    g.Finish();
    return dialog;
}

// Built in the same way as the compass dialog, with the same demand on the lifetime of the data.
// Its three expressions use the single-line box, because each shares a group with other fields.
std::unique_ptr<CHelpDialog> MakeDualCompassDialog(SDualCompassDialog& d, QWidget* parent) {
    auto dialog =
        std::make_unique<CFieldDialog>("Dual Compass Component Settings", "DualCompassComponent", d, parent);
    using namespace DualCompass;
    Named<QWidget>(dialog.get(), kDialog, "dualCompassDialog");
    SDualCompassFields& f = d.fields;
    CFieldDialog& g = *dialog;
    g.Expression("Center Display", "Expression:", kDisplayExpression, "displayExpression",
                 d.displayExpression, true);
    g.Color("Center Display", "Color:", kDisplayColor, "displayColor", f.DisplayColor);
    g.Integer("Center Display", "&Precision:", kDisplayPrecision, "displayPrecision", f.DisplayPrecision);
    // The sizes in this dialog are doubles and go through Number, which keeps fractions; the
    // precision above is a whole number and goes through Integer.
    g.Number("Center Display", "Height:", kDisplayHeight, "displayHeight", f.DisplayHeight);
    g.Number("Center Display", "Width:", kDisplayWidth, "displayWidth", f.DisplayWidth);
    g.Color("Center Display", "Bkgnd:", kDisplayBkColor, "displayBkColor", f.DisplayBkColor);
    g.Expression("Pointer 1:", "Expression:", kPointer1Expression, "pointer1Expression", d.pointer1Expression,
                 true);
    g.Color("Pointer 1:", "Color:", kPointer1Color, "pointer1Color", f.Pointer1Color);
    g.Number("Pointer 1:", "Width", kPointer1Width, "pointer1Width", f.Pointer1Width);
    g.Expression("Pointer 2:", "Expression:", kPointer2Expression, "pointer2Expression", d.pointer2Expression,
                 true);
    g.Number("Pointer 2:", "Height:", kPointer2Height, "pointer2Height", f.Pointer2Height);
    g.Number("Pointer 2:", "Width:", kPointer2Width, "pointer2Width", f.Pointer2Width);
    g.Number("Scale:", "Margin:", kScaleMargin, "scaleMargin", f.ScaleMargin);
    g.Color("Scale:", "Bkgnd:", kScaleBkColor, "scaleBkColor", f.ScaleBkColor);
    g.Color("Scale:", "Font Color:", kScaleFontColor, "scaleFontColor", f.ScaleFontColor);
    g.Text("Labels:", "Top Label:", kTopLabel, "topLabel", d.topLabel);
    g.Color("Labels:", "Top Color:", kTopLabelColor, "topLabelColor", f.TopLabelColor);
    g.Text("Labels:", "Bottom Label:", kBottomLabel, "bottomLabel", d.bottomLabel);
    g.Color("Labels:", "Bottom Color:", kBottomLabelColor, "bottomLabelColor", f.BottomLabelColor);
    // BorderType holds 0 for None, 1 for Raised and 2 for Lowered, following the order of this
    // list.
    g.Radios("Border Style:",
             {{"None", kBorderNone, "borderNone"},
              {"Raised", kBorderRaised, "borderRaised"},
              {"Lowered", kBorderLowered, "borderLowered"}},
             f.BorderType);
    g.Common("General", kTransparent, d);
    g.Color("General", "Inner Color:", kInnerColor, "innerColor", f.InnerColor);
    g.Finish();
    return dialog;
}

// --- Grids with expression cells ----------------------------------------------------------------

CPieChartSectionsGrid::CPieChartSectionsGrid(QWidget* parent) : CExpressionCellGrid(kExpression, parent) {}

// The base setup runs first; the columns, headings and cell types are then laid over it.
void CPieChartSectionsGrid::OnSetup() {
    CDataGrid::OnSetup();
    SetNumberCols(kColumnCount);
    const int widths[kColumnCount] = {220, 150, 100};
    for (int column = 0; column < kColumnCount; ++column) {
        SetColWidth(column, widths[column]);
        // Row -1 is the heading row. The three headings have consecutive resource numbers, 8020 to
        // 8022, so the order of the columns has to match the order of the strings.
        SetCellTextFromResource(column, -1, kExpressionHeading + column);
    }
    // Set on the column's default cell and not on single rows, so that rows added later also get a
    // colour cell, with 0 as its text.
    SGridCell* color = Table().ColumnDefault(kColor);
    color->cellType = AddCellType(&m_colorCells);
    color->dataType = kGridNumber;
    color->text = "0";
}

// Replaces the rows by the given sections. The row count is set first so that each cell exists
// before its text is written.
void CPieChartSectionsGrid::Load(const std::vector<SPieSectionRow>& sections) {
    SetNumberRows(static_cast<int>(sections.size()));
    for (size_t i = 0; i < sections.size(); ++i) {
        const int row = static_cast<int>(i);
        Table().SetText(kExpression, row, sections[i].expression);
        Table().SetText(kText, row, sections[i].label);
        // The colour is kept in its cell as decimal text, so 0xFF00 is stored as 65280; Save turns
        // it back into a number.
        Table().SetText(kColor, row, std::to_string(sections[i].color));
    }
    if (!sections.empty()) GotoRow(0);
    // Cleared after the cells are filled, so a grid that has only been loaded does not count as
    // edited.
    SetModified(false);
    RedrawAll();
}

// Collects the sections from the table. An open cell editor is committed first, as its text would
// otherwise be missing from the cells read below.
std::vector<SPieSectionRow> CPieChartSectionsGrid::Save() {
    CommitCellEditor();
    EndEdit();
    std::vector<SPieSectionRow> sections;
    for (int row = 0; row < GetNumberRows(); ++row) {
        SPieSectionRow section{Table().Text(kExpression, row), Table().Text(kText, row), 0};
        // A row without an expression or without a label is left out. Of three rows whose second
        // has no label, the first and third are returned, and the third becomes section 1,
        // counting from 0.
        if (section.expression.empty() || section.label.empty()) continue;
        section.color = TruncateTo32(TextToNumber(Table().Text(kColor, row)));
        sections.push_back(std::move(section));
    }
    return sections;
}

CSpectrumBarGrid::CSpectrumBarGrid(QWidget* parent) : CExpressionCellGrid(0, parent) {}

void CSpectrumBarGrid::OnSetup() {
    CDataGrid::OnSetup();
    SetNumberCols(1);
    SetColWidth(0, 500);
    // Column -1 holds the row headings, which are narrow because they show just a row number.
    SetColWidth(-1, 20);
    SetCellTextFromResource(0, -1, kExpressionHeading);
}

// Makes the table show n rows, filled from m_expressions and not from the cells. A caller that
// wants to keep typed text has to call Save first, as BarCountLeft does through SaveData. A
// negative count gives an empty grid.
void CSpectrumBarGrid::SetRowCount(int n) {
    CommitCellEditor();
    EndEdit();
    const auto rows = static_cast<size_t>(std::max(n, 0));
    // Shrinking drops the expressions at the end for good: going from 8 to 4 and back to 8 leaves
    // the last four rows blank.
    m_expressions.resize(rows);
    SetNumberRows(static_cast<int>(rows));
    char heading[16];
    for (size_t i = 0; i < rows; ++i) {
        const int row = static_cast<int>(i);
        std::snprintf(heading, sizeof heading, "%d", row);
        Table().SetText(-1, row, heading);
        Table().SetText(0, row, m_expressions[i]);
    }
    RedrawAll();
}

// Copies the cells back into m_expressions without changing its length; only SetRowCount does
// that.
void CSpectrumBarGrid::Save() {
    CommitCellEditor();
    EndEdit();
    // The smaller of the two counts is used, so neither the list nor the table is read past its
    // end if they differ.
    const size_t rows = std::min(m_expressions.size(), static_cast<size_t>(std::max(GetNumberRows(), 0)));
    for (size_t i = 0; i < rows; ++i) m_expressions[i] = Table().Text(0, static_cast<int>(i));
}

// --- "Pie Chart Component" ----------------------------------------------------------------------

CPieChartDialog::CPieChartDialog(SPieChartDialog& d, QWidget* parent)
    : CHelpDialog(parent, d.percentBar ? "PercentBarComponent" : "PieChartComponent"), m_data(d),
      m_formater(std::make_unique<CExpressionFormater>()),
      m_grid(Named(new CPieChartSectionsGrid(this), kGrid, "grid")), m_cellEditor(nullptr),
      m_spareEditor(nullptr),
      m_caption(Named(new QLineEdit(ToQString(d.caption), this), kCaption, "caption")),
      m_titleMargin(NumberEdit(this, kTitleMargin, "titleMargin", d.titleMargin)),
      m_outerMargin(NumberEdit(this, kOuterMargin, "outerMargin", d.outerMargin)),
      m_startOrWidth(NumberEdit(this, kStartOrWidth, "startOrWidth", d.startOrBarWidth)),
      m_legendMargin(NumberEdit(this, kLegendMargin, "legendMargin", d.legendMargin)),
      m_showPercent(Named(new QCheckBox(ResourceText(DualCompass::kDialog, "Show Percent?"), this),
                          kShowPercent, "showPercent")),
      m_percentPrecision(NumberEdit(this, kPercentPrecision, "percentPrecision", d.percentPrecision)),
      m_showValue(Named(new QCheckBox(ResourceText(DualCompass::kDialog, "Show Value?"), this), kShowValue,
                        "showValue")),
      m_valuePrecision(NumberEdit(this, kValuePrecision, "valuePrecision", d.valuePrecision)),
      m_transparent(Named(new QCheckBox(ResourceText(DualCompass::kDialog, "&Transparent?"), this),
                          kTransparent, "transparent")),
      m_background(Named(new CColorButton(this), kBackground, "background")),
      m_speedKey(Named(new QLineEdit(ToQString(d.speedKey), this), kSpeedKey, "speedKey")) {
    Named<QWidget>(this, kDialog, "pieChartDialog");
    setWindowTitle(ResourceText(kDialog, "Pie Chart Component"));
    m_formater->LoadKeywords();
    // The editors are made here and not in the initializer list, because the formater they receive
    // must have its keywords loaded first.
    m_cellEditor = ExpressionBox(this, kCellEditor, "cellEditor", d, m_formater.get(), true);
    m_spareEditor = ExpressionBox(this, kSpareEditor, "spareEditor", d, m_formater.get(), true);
    m_cellEditor->hide();
    m_spareEditor->hide();
    // The grid is given the hidden box as its cell editor, so the box is not added to any layout
    // of the dialog.
    m_grid->SetCellEditor(m_cellEditor);
    m_grid->OnSetup();
    m_grid->Load(d.sections);
    m_showPercent->setChecked(d.showPercent != 0);
    m_showValue->setChecked(d.showValue != 0);
    m_transparent->setChecked(d.transparent != 0);
    m_background->SetColor(d.backColor);

    auto* add = Named(new QPushButton(ResourceText(kDialog, "&Add"), this), kAdd, "add");
    auto* remove = Named(new QPushButton(ResourceText(kDialog, "D&elete"), this), kRemove, "remove");
    // Push buttons in a dialog are automatic defaults unless told otherwise; without this, Enter
    // could add or delete a row.
    for (QPushButton* button : {add, remove}) button->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this] {
        // Commits the open editor before the rows change, so the text lands in the row where it
        // was typed.
        m_grid->CommitCellEditor();
        m_grid->AddRow(true);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // The editor is closed before its row can disappear.
        m_grid->CommitCellEditor();
        m_grid->DeleteCurrentRow();
    });
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(new QLabel(ResourceText(kDialog, "Items:"), this));
    rowButtons->addStretch(1);
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);

    auto* settings = new QGridLayout;
    InstrumentFields::Row(settings, 0, ResourceText(kDialog, "Title:"), m_caption, 0);
    InstrumentFields::Row(settings, 1, ResourceText(kDialog, "Title Margin:"), m_titleMargin, 0);
    InstrumentFields::Row(settings, 2, ResourceText(kDialog, "Outer Margin:"), m_outerMargin, 0);
    // One number serves both instruments that use this dialog: the bar width for a percent bar and
    // the start angle for a pie chart. The label is chosen to match, and the help key is chosen by
    // the same flag.
    auto* startLabel = Named(
        BuddyLabel(this, ToQString(LoadStringResource(d.percentBar ? kBarWidthLabel : kStartDegreesLabel)),
                   m_startOrWidth),
        kStartLabel, "startLabel");
    settings->addWidget(startLabel, 3, 0);
    settings->addWidget(m_startOrWidth, 3, 1);
    auto* legend = new QGroupBox(ResourceText(kDialog, "Legend:"), this);
    auto* legendLayout = new QGridLayout(legend);
    legendLayout->addWidget(BuddyLabel(legend, ResourceText(kDialog, "Margin:"), m_legendMargin), 0, 0);
    legendLayout->addWidget(m_legendMargin, 0, 1);
    legendLayout->addWidget(m_showPercent, 1, 0);
    legendLayout->addWidget(BuddyLabel(legend, ResourceText(kDialog, "Precision:"), m_percentPrecision), 1,
                            1);
    legendLayout->addWidget(m_percentPrecision, 1, 2);
    legendLayout->addWidget(m_showValue, 2, 0);
    legendLayout->addWidget(BuddyLabel(legend, ResourceText(kDialog, "Precision:"), m_valuePrecision), 2, 1);
    legendLayout->addWidget(m_valuePrecision, 2, 2);
    // The legend box stands beside the first four setting rows, in columns 2 to 4, which is why
    // the next settings begin at row 4.
    settings->addWidget(legend, 0, 2, 4, 3);
    settings->addWidget(m_transparent, 4, 0);
    InstrumentFields::Row(settings, 4, ResourceText(kDialog, "&Background:"), m_background, 2);
    InstrumentFields::Row(settings, 5, ResourceText(kDialog, "&Speed Key:"), m_speedKey, 0);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rowButtons);
    layout->addWidget(m_grid, 1);
    layout->addLayout(settings);
    layout->addWidget(OkCancel(this));
    resize(560, 440);
}

// The formater is a member and is destroyed before the base class deletes the child widgets.
// Detaching it here keeps the boxes from pointing at a formater that no longer exists while they
// are destroyed.
CPieChartDialog::~CPieChartDialog() {
    m_cellEditor->SetFormater(nullptr);
    m_spareEditor->SetFormater(nullptr);
}

// All six numbers are read into local variables first. The first one that fails ends the call,
// with the dialog still open and m_data unchanged; the rest is then stored in one go.
void CPieChartDialog::accept() {
    int32_t titleMargin = 0, outerMargin = 0, startOrWidth = 0, legendMargin = 0, percentPrecision = 0,
            valuePrecision = 0;
    const std::pair<QLineEdit*, int32_t*> numbers[] = {
        {m_titleMargin, &titleMargin},   {m_outerMargin, &outerMargin},         {m_startOrWidth, &startOrWidth},
        {m_legendMargin, &legendMargin}, {m_percentPrecision, &percentPrecision}, {m_valuePrecision, &valuePrecision}};
    for (const auto& [edit, target] : numbers)
        if (!InstrumentFields::Read(edit, *target)) return;
    // Placed after the number checks, so a failed check does not replace the sections.
    m_data.sections = m_grid->Save();
    m_data.caption = m_caption->text().toStdString();
    m_data.titleMargin = titleMargin;
    m_data.outerMargin = outerMargin;
    m_data.startOrBarWidth = startOrWidth;
    m_data.legendMargin = legendMargin;
    m_data.showPercent = m_showPercent->isChecked() ? 1 : 0;
    m_data.percentPrecision = static_cast<uint32_t>(percentPrecision);
    m_data.showValue = m_showValue->isChecked() ? 1 : 0;
    m_data.valuePrecision = static_cast<uint32_t>(valuePrecision);
    m_data.transparent = m_transparent->isChecked() ? 1 : 0;
    m_data.backColor = m_background->GetColor();
    m_data.speedKey = m_speedKey->text().toStdString();
    CHelpDialog::accept();
}

// --- "Spectrum Component" -----------------------------------------------------------------------

CSpectrumDialog::CSpectrumDialog(SSpectrumDialog& d, QWidget* parent)
    : CHelpDialog(parent, "SpectrumComponent"), m_data(d),
      m_formater(std::make_unique<CExpressionFormater>()), m_mode(new QButtonGroup(this)), m_array(nullptr),
      m_barCount(NumberEdit(this, kBarCount, "barCount", 0)),
      m_grid(Named(new CSpectrumBarGrid(this), kGrid, "grid")), m_cellEditor(nullptr), m_spareEditor(nullptr),
      m_barWidth(NumberEdit(this, kBarWidth, "barWidth", 0)),
      m_spacing(NumberEdit(this, kSpacing, "spacing", 0)),
      m_barColor(Named(new CColorButton(this), kBarColor, "barColor")),
      m_min(NumberEdit(this, kMin, "min", 0)), m_max(NumberEdit(this, kMax, "max", 0)),
      m_showPeak(Named(new QCheckBox(ResourceText(CPieChartDialog::kDialog, "Show Peaks?"), this), kShowPeak,
                       "showPeak")),
      m_peakColor(Named(new CColorButton(this), kPeakColor, "peakColor")),
      m_transparent(Named(new QCheckBox(ResourceText(CPieChartDialog::kDialog, "&Transparent?"), this),
                          kTransparent, "transparent")),
      m_background(Named(new CColorButton(this), kBackground, "background")),
      m_speedKey(Named(new QLineEdit(this), kSpeedKey, "speedKey")) {
    Named<QWidget>(this, kDialog, "spectrumDialog");
    setWindowTitle(ResourceText(kDialog, "Spectrum Component"));
    // The number boxes were created with 0 as a stand-by value; the real values are shown by
    // FillData at the end of this constructor.
    m_formater->LoadKeywords();
    m_work.macroNames = d.macroNames;
    m_work.macroTexts = d.macroTexts;
    m_array = ExpressionBox(this, kArray, "array", d, m_formater.get(), true);
    m_cellEditor = ExpressionBox(this, kCellEditor, "cellEditor", d, m_formater.get(), true);
    m_spareEditor = ExpressionBox(this, kSpareEditor, "spareEditor", d, m_formater.get(), true);
    m_cellEditor->hide();
    m_spareEditor->hide();
    m_grid->SetCellEditor(m_cellEditor);
    m_grid->OnSetup();

    auto* arrayRadio = Named(new QRadioButton(ResourceText(kDialog, "Array"), this), kModeArray, "modeArray");
    auto* listRadio =
        Named(new QRadioButton(ResourceText(kDialog, "Individual Expressions"), this), kModeList, "modeList");
    // The button ids are the mode values themselves, 1 for the array and 0 for the list, so a
    // clicked id can be stored as the mode.
    m_mode->addButton(arrayRadio, 1);
    m_mode->addButton(listRadio, 0);
    // This signal comes from clicks and not from setChecked, so FillData can set a radio without
    // starting this again.
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int mode) {
        // By now the clicked radio is already checked, so a successful save takes the new mode. If
        // a number does not read, m_work keeps the old mode, and FillData sets the radio and the
        // other boxes back to the last saved values.
        if (SaveData()) m_work.mode = mode;
        FillData();
    });
    // The signal comes when the box loses focus or Enter is pressed, so the grid is not resized at
    // every digit.
    connect(m_barCount, &QLineEdit::editingFinished, this, &CSpectrumDialog::BarCountLeft);

    auto* layout = new QVBoxLayout(this);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(ResourceText(kDialog, "Mode:"), this));
    modeRow->addWidget(arrayRadio);
    modeRow->addWidget(listRadio);
    modeRow->addStretch(1);
    layout->addLayout(modeRow);
    auto* arrayRow = new QHBoxLayout;
    arrayRow->addWidget(BuddyLabel(this, ResourceText(kDialog, "Array:"), m_array));
    arrayRow->addWidget(m_array, 1);
    layout->addLayout(arrayRow);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(ResourceText(kDialog, "Individual Expression:"), this));
    countRow->addStretch(1);
    countRow->addWidget(BuddyLabel(this, ResourceText(kDialog, "Bar Count:"), m_barCount));
    countRow->addWidget(m_barCount);
    layout->addLayout(countRow);
    layout->addWidget(m_grid, 1);
    auto* settings = new QGridLayout;
    InstrumentFields::Row(settings, 0, ResourceText(kDialog, "Bar Width:"), m_barWidth, 0);
    InstrumentFields::Row(settings, 0, ResourceText(kDialog, "Spacing:"), m_spacing, 2);
    InstrumentFields::Row(settings, 0, ResourceText(kDialog, "Color:"), m_barColor, 4);
    InstrumentFields::Row(settings, 1, ResourceText(kDialog, "&Range:"), m_min, 0);
    InstrumentFields::Row(settings, 1, ResourceText(kDialog, "&to"), m_max, 2);
    settings->addWidget(m_showPeak, 2, 0, 1, 2);
    InstrumentFields::Row(settings, 2, ResourceText(kDialog, "Color:"), m_peakColor, 2);
    settings->addWidget(m_transparent, 3, 0, 1, 2);
    InstrumentFields::Row(settings, 3, ResourceText(kDialog, "&Background:"), m_background, 2);
    InstrumentFields::Row(settings, 4, ResourceText(kDialog, "&Speed Key:"), m_speedKey, 0);
    layout->addLayout(settings);
    layout->addWidget(OkCancel(this));
    resize(600, 480);

    // The dialog's own copy of the fields, shown.
    static_cast<SInstrumentDialogCommon&>(m_work) = d;
    m_work.mode = d.mode;
    m_work.arrayExpression = d.arrayExpression;
    m_work.barCount = d.barCount;
    m_work.barWidth = d.barWidth;
    m_work.spacing = d.spacing;
    m_work.barColor = d.barColor;
    m_work.showPeak = d.showPeak;
    m_work.peakColor = d.peakColor;
    m_work.max = d.max;
    m_work.min = d.min;
    // The expressions are handed over before the count is set, because SetRowCount cuts or extends
    // this list and fills the cells from it. Three expressions with a count of 5 give three filled
    // rows and two blank ones.
    m_grid->m_expressions = d.barExpressions;
    m_grid->SetRowCount(d.barCount);
    FillData();
}

CSpectrumDialog::~CSpectrumDialog() {
    for (CExpressionEdit* box : {m_array, m_cellEditor, m_spareEditor}) box->SetFormater(nullptr);
}

// Shows m_work in the controls and enables those that belong to its mode. The grid's cells are not
// refilled, so they keep what was typed.
void CSpectrumDialog::FillData() {
    // Any mode other than 0 counts as the array mode; SaveData later stores it as 1.
    const bool arrayMode = m_work.mode != 0;
    if (QAbstractButton* radio = m_mode->button(arrayMode ? 1 : 0)) radio->setChecked(true);
    m_array->SetText(m_work.arrayExpression.c_str());
    m_barCount->setText(QString::number(m_work.barCount));
    m_barWidth->setText(QString::number(m_work.barWidth));
    m_spacing->setText(QString::number(m_work.spacing));
    m_barColor->SetColor(m_work.barColor);
    // Fifteen digits hide the rounding of the binary value: 0.1 appears as 0.1, where seventeen
    // would give 0.10000000000000001.
    m_min->setText(QString::number(m_work.min, 'g', 15));
    m_max->setText(QString::number(m_work.max, 'g', 15));
    m_showPeak->setChecked(m_work.showPeak != 0);
    m_peakColor->SetColor(m_work.peakColor);
    m_transparent->setChecked(m_work.transparent != 0);
    m_background->SetColor(m_work.backColor);
    m_speedKey->setText(ToQString(m_work.speedKey));
    // The array box and the pair of count and grid exclude each other. The disabled side keeps its
    // contents, so switching back shows them again.
    m_array->setEnabled(arrayMode);
    m_barCount->setEnabled(!arrayMode);
    m_grid->setEnabled(!arrayMode);
}

// Moves the controls into m_work, all or nothing: the five numbers are read into local variables
// first, and false is returned before any field has changed. The mode switch, the count box and OK
// all depend on this.
bool CSpectrumDialog::SaveData() {
    int32_t barCount = 0, barWidth = 0, spacing = 0;
    double minimum = 0, maximum = 0;
    for (const auto& [edit, target] : {std::pair{m_barCount, &barCount}, std::pair{m_barWidth, &barWidth},
                                       std::pair{m_spacing, &spacing}})
        if (!InstrumentFields::Read(edit, *target)) return false;
    for (const auto& [edit, target] : {std::pair{m_min, &minimum}, std::pair{m_max, &maximum}})
        if (!InstrumentFields::Read(edit, *target)) return false;
    // The expressions go into the grid's own list and not into m_work; accept fetches them from
    // there.
    m_grid->Save();
    m_work.mode = m_mode->checkedId() == 0 ? 0 : 1;
    m_work.arrayExpression = m_array->GetText();
    m_work.barCount = barCount;
    m_work.barWidth = barWidth;
    m_work.spacing = spacing;
    m_work.barColor = m_barColor->GetColor();
    m_work.min = minimum;
    m_work.max = maximum;
    m_work.showPeak = m_showPeak->isChecked() ? 1 : 0;
    m_work.peakColor = m_peakColor->GetColor();
    m_work.transparent = m_transparent->isChecked() ? 1 : 0;
    m_work.backColor = m_background->GetColor();
    m_work.speedKey = m_speedKey->text().toStdString();
    return true;
}

// Resizes the grid after the count was edited. The save has to come first, since SetRowCount
// rewrites the cells from the saved list. Going from 3 to 5 keeps the three typed expressions and
// adds two blank rows. A count that does not read leaves the grid as it is.
void CSpectrumDialog::BarCountLeft() {
    if (!SaveData()) return;
    m_grid->SetRowCount(m_work.barCount);
}

// The only place where the caller's data is written. Mode switches and count changes made earlier
// touched just the working copy, so Cancel needs no undoing. The macro lists are not copied back,
// as the dialog does not edit them.
void CSpectrumDialog::accept() {
    if (!SaveData()) return;
    m_data.mode = m_work.mode;
    m_data.arrayExpression = m_work.arrayExpression;
    m_data.barCount = m_work.barCount;
    m_data.barWidth = m_work.barWidth;
    m_data.spacing = m_work.spacing;
    m_data.barColor = m_work.barColor;
    m_data.min = m_work.min;
    m_data.max = m_work.max;
    m_data.showPeak = m_work.showPeak;
    m_data.peakColor = m_work.peakColor;
    m_data.transparent = m_work.transparent;
    m_data.backColor = m_work.backColor;
    m_data.speedKey = m_work.speedKey;
    m_data.barExpressions = m_grid->m_expressions;
    CHelpDialog::accept();
}

// --- Installation -------------------------------------------------------------------------------

namespace {
// Runs a dialog made by `make` on a copy of the data; the data takes the copy after OK.
template <class Data>
bool RunOnCopy(Data& data, std::unique_ptr<CHelpDialog> (*make)(Data&, QWidget*), QWidget* owner) {
    // The dialog's writers hold references into this copy, so it is declared first and outlives
    // the dialog. The caller's data is replaced in one step, and a cancelled dialog leaves it
    // alone.
    Data work = data;
    const std::unique_ptr<CHelpDialog> dialog = make(work, owner);
    if (dialog->exec() != QDialog::Accepted) return false;
    data = std::move(work);
    return true;
}
} // namespace

bool CDisplayDialogsUi::RunCompass(SCompassDialog& data) { return RunOnCopy(data, &MakeCompassDialog, m_owner.data()); }

bool CDisplayDialogsUi::RunDualCompass(SDualCompassDialog& data) {
    return RunOnCopy(data, &MakeDualCompassDialog, m_owner.data());
}

// Works on the caller's data directly, because the dialog stores into it only in accept, after its
// numbers have been read.
bool CDisplayDialogsUi::RunPieChart(SPieChartDialog& data) {
    CPieChartDialog dialog(data, m_owner.data());
    return dialog.exec() == QDialog::Accepted;
}

// No copy is needed here either, as the dialog edits its own m_work until OK.
bool CDisplayDialogsUi::RunSpectrum(SSpectrumDialog& data) {
    CSpectrumDialog dialog(data, m_owner.data());
    return dialog.exec() == QDialog::Accepted;
}

// The object is static because its address stays registered after this call. A second call
// replaces the owner in the same object, and a null owner takes the registration away, after which
// no dialogs are offered.
void InstallDisplayInstrumentDialogs(QWidget* owner) {
    static CDisplayDialogsUi dialogs;
    dialogs = CDisplayDialogsUi(owner);
    SetDisplayInstrumentDialogs(owner ? &dialogs : nullptr);
}
