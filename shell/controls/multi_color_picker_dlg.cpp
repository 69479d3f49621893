/*
 * Builds a dialog around an expression box and a colour grid and moves a colour table through
 * them. The first show copies m_colors into the controls, and OK copies the controls back before
 * the dialog closes. Both directions clone the entries, so the grid and the table hold separate
 * objects.
 */
#include "shell/controls/multi_color_picker_dlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "shell/control_id.h"
#include "shell/controls/colors_grid.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

namespace {

// A deep copy between the table's list of entries and the grid's list of objects; only
// entries of the destination's kind are kept.
template <class From, class To> void CloneEntries(const std::vector<From*>& source, std::vector<To*>& destination) {
    // The old objects of the destination go first, so source and destination must be different
    // lists.
    DeleteAllObjects(destination);
    for (const From* element : source) {
        CObject* made = nullptr;
        if (!CloneObject(static_cast<const CObject*>(element), made)) return;
        // Holds the clone until its kind is known. A clone of another kind is deleted at the end
        // of the pass; one that fits is let go only after push_back has stored it.
        std::unique_ptr<CObject> copy(made);
        if (auto* typed = dynamic_cast<To*>(made)) {
            destination.push_back(typed);
            copy.release();
        }
    }
}

} // namespace

CMultiColorPickerDlg::CMultiColorPickerDlg(QWidget* parent)
    : CHelpDialog(parent, "MultiColor"), m_formater(std::make_unique<CExpressionFormater>()),
      m_expression(new CExpressionEdit(this)), m_grid(new CColorsGrid(this)) {
    Named(this, kDialogId, "multiColorPicker");
    setWindowTitle(ResourceText(26052, "MultiColor Picker:"));
    auto* basedOn = new QLabel(ResourceText(26052, "Color &based on:"), this);
    Named(basedOn, kBasedOn, "basedOn");
    basedOn->setBuddy(m_expression);
    Named(m_expression, kExpression, "expression");
    m_expression->m_bSingleLine = true;
    m_expression->Initialize(false);
    m_formater->LoadKeywords();
    m_expression->SetFormater(m_formater.get());
    m_expression->setFixedHeight(22);
    auto* colorsLabel = new QLabel(ResourceText(26052, "&Colors:"), this);
    colorsLabel->setBuddy(m_grid);
    auto* add = new CDialogButton(this, ResourceText(26052, "&Add"));
    Named(add, kAdd, "add");
    auto* remove = new CDialogButton(this, ResourceText(26052, "D&elete"));
    Named(remove, kDelete, "remove");
    connect(add, &QPushButton::clicked, this, [this] { m_grid->AddRow(true); });
    connect(remove, &QPushButton::clicked, this, [this] { m_grid->DeleteCurrentRow(); });
    // The grid takes the place of the frame that stands for it.
    auto* frame = new QWidget(this);
    Named(frame, kColors, "colors");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(basedOn);
    layout->addWidget(m_expression);
    auto* row = new QGridLayout;
    row->addWidget(colorsLabel, 0, 0);
    row->addWidget(add, 0, 1);
    row->addWidget(remove, 0, 2);
    row->setColumnStretch(3, 1);
    layout->addLayout(row);
    layout->addWidget(frame, 1);
    layout->addLayout(AddOkCancelRow(*this));
    m_grid->AttachGrid(frame);
    resize(300, 320);
}

// The box is deleted by hand because the base class deletes child widgets only after the members,
// m_formater among them, are gone.
CMultiColorPickerDlg::~CMultiColorPickerDlg() {
    // The box uses the formatter.
    delete m_expression;
}

void CMultiColorPickerDlg::showEvent(QShowEvent* event) {
    // A dialog that is hidden and shown again gets another show event, and loading again would
    // overwrite the user's edits.
    if (!m_bLoaded) {
        m_bLoaded = true;
        LoadControls();
    }
    CHelpDialog::showEvent(event);
}

void CMultiColorPickerDlg::accept() {
    // Comes before the base call, so m_colors is complete when the dialog reports OK.
    SaveControls();
    CHelpDialog::accept();
}

void CMultiColorPickerDlg::LoadControls() {
    m_expression->SetText(m_colors.m_strExpression.c_str());
    CloneEntries(m_colors.m_colors, m_grid->m_colors);
    m_grid->LoadColors();
}

void CMultiColorPickerDlg::SaveControls() {
    m_colors.m_strExpression = m_expression->GetText();
    // SaveColors comes first because the clone below reads the grid's list, not its cells.
    m_grid->SaveColors();
    CloneEntries(m_grid->m_colors, m_colors.m_colors);
}
