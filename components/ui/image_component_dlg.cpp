/*
 * Edits an image component's expressions, colour table and flags in a modal dialog. The first show
 * copies the public fields into the controls, and OK copies them back before the dialog closes;
 * Cancel leaves the fields as they were. The five expression boxes are handled by index, so the
 * box table and the field lists in LoadControls and SaveControls must keep the same order. Colours
 * are cloned in both directions, so the dialog and its grid own separate objects.
 */
#include "components/ui/image_component_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "components/ui/page_controls.h"
#include "shell/controls/colors_grid.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

namespace {

// The expression boxes: number, object name, label, and the field each edits.
constexpr struct {
    // The position in this table is also the index into m_boxes and into the field lists: entry 2,
    // "yScale", belongs to m_strYScale. Moving an entry here alone would tie a box to the wrong
    // field.
    CImageComponentDlg::EControl id;
    const char* name;
    const char* label;
} kBoxes[] = {{CImageComponentDlg::kExpression, "expression", "&Expression:"},
              {CImageComponentDlg::kXScale, "xScale", "X Sca&ling:"},
              {CImageComponentDlg::kYScale, "yScale", "Y S&caling:"},
              {CImageComponentDlg::kXOffset, "xOffset", "&X Offset:"},
              {CImageComponentDlg::kYOffset, "yOffset", "&Y Offset:"}};

} // namespace

// Makes the controls, still without values. One formater, owned by the dialog, serves the five
// expression boxes. The doubled ampersand in the packed data label shows as a single one instead
// of marking a shortcut key.
CImageComponentDlg::CImageComponentDlg(QWidget* parent)
    : CHelpDialog(parent, "ImageComponent"), m_formater(std::make_unique<CExpressionFormater>()),
      m_grid(new CColorsGrid(this)), m_shaded(new QCheckBox(ResourceText(0, "Shade between colors:"), this)),
      m_rgb(new QCheckBox(ResourceText(0, "Data is RGB:"), this)), m_bw(new QCheckBox(ResourceText(0, "Data is B && W (32 bit packed):"), this)),
      m_speedKey(new QLineEdit(this)) {
    setObjectName("CImageComponentDlg");
    setWindowTitle(ResourceText(0, "Image Component"));
    auto* layout = new QGridLayout(this);
    for (int i = 0; i < 5; ++i) {
        auto* box = Named(new CExpressionEdit(this), kBoxes[i].id, kBoxes[i].name);
        box->m_bSingleLine = true;
        box->Initialize(false);
        box->SetFormater(m_formater.get());
        box->setFixedHeight(22);
        m_boxes[i] = box;
    }
    Named(m_grid, kGrid, "grid");
    m_grid->OnSetup();
    Named(m_shaded, kShaded, "shaded");
    Named(m_rgb, kRgb, "rgb");
    Named(m_bw, kBw, "bw");
    Named(m_speedKey, kSpeedKey, "speedKey");
    auto* add = new CDialogButton(this, ResourceText(0, "&Add"));
    Named(add, kAdd, "add");
    auto* remove = new CDialogButton(this, ResourceText(0, "D&elete"));
    Named(remove, kRemove, "remove");
    connect(add, &QPushButton::clicked, this, [this] { m_grid->AddRow(true); });
    connect(remove, &QPushButton::clicked, this, [this] { m_grid->DeleteCurrentRow(); });
    // The clicked signal comes from the user's clicks and not from setChecked, which is why
    // LoadControls has to call UpdateDataBoxes itself.
    connect(m_rgb, &QCheckBox::clicked, this, [this] { UpdateDataBoxes(); });
    connect(m_bw, &QCheckBox::clicked, this, [this] { UpdateDataBoxes(); });

    auto* colors = new QLabel(ResourceText(0, "Colors:"), this);
    Named(colors, kColors, "colors");
    layout->addWidget(BuddyLabel(this, kBoxes[0].label, m_boxes[0]), 0, 0);
    layout->addWidget(m_boxes[0], 0, 1, 1, 3);
    layout->addWidget(colors, 1, 0);
    layout->addWidget(m_grid, 2, 0, 4, 2);
    layout->addWidget(add, 6, 0);
    layout->addWidget(remove, 6, 1);
    layout->addWidget(m_shaded, 2, 2, 1, 2);
    layout->addWidget(m_rgb, 3, 2, 1, 2);
    layout->addWidget(m_bw, 4, 2, 1, 2);
    // Box 0 already sits in the top row. Boxes 1 to 4 go to rows 7 to 10, between the grid's
    // buttons in row 6 and the speed key in row 11.
    for (int i = 1; i < 5; ++i) {
        layout->addWidget(BuddyLabel(this, kBoxes[i].label, m_boxes[i]), 6 + i, 0);
        layout->addWidget(m_boxes[i], 6 + i, 1, 1, 3);
    }
    layout->addWidget(BuddyLabel(this, ResourceText(0, "&Speed Key:"), m_speedKey), 11, 0);
    layout->addWidget(m_speedKey, 11, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(ResourceText(0, "&OK"));
    NameOkCancel(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CImageComponentDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CImageComponentDlg::reject);
    layout->addWidget(buttons, 12, 0, 1, 4);
}

CImageComponentDlg::~CImageComponentDlg() {
    DeleteAllObjects(m_colors);
}

// Loads once only, so hiding and showing the dialog again keeps what the user has typed. Fields
// changed after the first show need an explicit LoadControls to appear.
void CImageComponentDlg::showEvent(QShowEvent* event) {
    if (!m_bLoaded) {
        m_bLoaded = true;
        LoadControls();
    }
    CHelpDialog::showEvent(event);
}

void CImageComponentDlg::LoadControls() {
    const std::string* texts[5] = {&m_strExpression, &m_strXScale, &m_strYScale, &m_strXOffset, &m_strYOffset};
    for (int i = 0; i < 5; ++i) {
        // The macro lists are handed over before SetText, so they are in place when the box
        // receives its expression.
        m_boxes[i]->m_replacements = m_macroTexts;
        m_boxes[i]->m_placeholders = m_macroNames;
        m_boxes[i]->SetText(texts[i]->c_str());
    }
    CloneObjectArray(m_colors, m_grid->m_colors);
    m_grid->LoadColors();
    m_shaded->setChecked(m_bShaded != 0);
    m_rgb->setChecked(m_bRGBColor != 0);
    m_bw->setChecked(m_bBW != 0);
    m_speedKey->setText(ToQString(m_strSpeedKey));
    UpdateDataBoxes();
}

void CImageComponentDlg::SaveControls() {
    // Edits still in the grid's rows must reach its colour array before that array is cloned into
    // the dialog's.
    m_grid->SaveColors();
    CloneObjectArray(m_grid->m_colors, m_colors);
    std::string* texts[5] = {&m_strExpression, &m_strXScale, &m_strYScale, &m_strXOffset, &m_strYOffset};
    for (int i = 0; i < 5; ++i) *texts[i] = m_boxes[i]->GetText();
    m_bShaded = m_shaded->isChecked() ? 1 : 0;
    m_bRGBColor = m_rgb->isChecked() ? 1 : 0;
    m_bBW = m_bw->isChecked() ? 1 : 0;
    m_strSpeedKey = m_speedKey->text().toStdString();
}

// With RGB checked the packed box is disabled until RGB is cleared, and the other way round; with
// neither checked both can be chosen.
void CImageComponentDlg::UpdateDataBoxes() {
    m_rgb->setEnabled(!m_bw->isChecked());
    m_bw->setEnabled(!m_rgb->isChecked());
}

void CImageComponentDlg::accept() {
    // If the dialog is accepted without ever being shown, the controls are still empty. Loading
    // them first keeps SaveControls from wiping the caller's fields.
    if (!m_bLoaded) LoadControls();
    m_bLoaded = true;
    SaveControls();
    CHelpDialog::accept();
}
