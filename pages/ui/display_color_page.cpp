/*
 * Edits two lists of colours, each in its own grid. A grid works on clones: LoadControls copies
 * the page's lists into the grids and SaveControls copies them back, so rows added or deleted by
 * the buttons reach the page's lists only on a save. The quick colour buttons replace one whole
 * list with a single entry and reload both grids. The owner of the page sets the flags and the
 * title that choose its labels and the outline box.
 */
#include "pages/ui/display_color_page.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "components/colors.h"
#include "core/resource_text.h"
#include "core/string_table.h"
#include "shell/control_id.h"
#include "shell/controls/color_button.h"
#include "shell/controls/colors_grid.h"

namespace {

QString Text(int id) { return QString::fromStdString(LoadStringResource(id)); }

} // namespace

CDisplayColorProp::CDisplayColorProp(CDisplayPropSheet& sheet)
    : CDisplayPage(sheet, kPageId, "Color"), m_grids{new CColorsGrid(this), new CColorsGrid(this)},
      m_leftLabel(new QLabel(this)), m_outline(new QCheckBox(ResourceText(kPageId, "OutLine"), this)) {
    Named(this, kPageId, "colorPage");
    Named(m_grids[0], kLeftColors, "leftColors");
    Named(m_grids[1], kRightColors, "rightColors");
    for (CColorsGrid* colors : m_grids) colors->OnSetup();
    m_leftLabel->setObjectName("leftLabel");
    m_outline->setObjectName("outline");
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_leftLabel, 0, 0, 1, 3);
    grid->addWidget(new QLabel(ResourceText(kPageId, "Background Color:"), this), 0, 3, 1, 3);
    grid->addWidget(m_grids[0], 1, 0, 1, 3);
    grid->addWidget(m_grids[1], 1, 3, 1, 3);
    // One row per button, with side choosing both the grid and the block of columns. The mnemonics
    // are A, E, Q, D, L and C, all different, so each key reaches one button.
    const struct {
        const char* text;
        const char* name;
        int side;
        int kind; // 0 add, 1 delete, 2 quick colour
    } buttons[] = {{"&Add", "addLeft", 0, 0},          {"D&elete", "deleteLeft", 0, 1},
                   {"&Quick Color", "quickLeft", 0, 2}, {"A&dd", "addRight", 1, 0},
                   {"De&lete", "deleteRight", 1, 1},    {"Quick &Color", "quickRight", 1, 2}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.text, this);
        button->setObjectName(b.name);
        // Each side takes three columns: the right "De&lete" has side 1 and kind 1, so it lands in
        // column 4.
        grid->addWidget(button, 2, b.side * 3 + b.kind);
        CColorsGrid* target = m_grids[b.side];
        const int kind = b.kind;
        const bool foreground = b.side == 0;
        // Captured by value, since the click comes long after these loop variables are gone.
        connect(button, &QPushButton::clicked, this, [this, target, kind, foreground] {
            if (kind == 0)
                target->AddRow(true);
            else if (kind == 1)
                target->DeleteCurrentRow();
            else
                OnQuickColor(foreground);
        });
    }
    grid->addWidget(m_outline, 3, 0, 1, 3);
    grid->setRowStretch(1, 1);
}

CDisplayColorProp::~CDisplayColorProp() {
    DeleteAllObjects(m_foreColors);
    DeleteAllObjects(m_backColors);
}

// A title set by the owner wins; an empty one falls back to the caption of the base page.
QString CDisplayColorProp::Caption() const { return m_strPageTitle.isEmpty() ? CDisplayPage::Caption() : m_strPageTitle; }

void CDisplayColorProp::LoadControls() {
    // The source comes first and the destination second; SaveControls makes the same calls the
    // other way round.
    CloneObjectArray(m_foreColors, m_grids[0]->m_colors);
    CloneObjectArray(m_backColors, m_grids[1]->m_colors);
    m_grids[0]->LoadColors();
    m_grids[1]->LoadColors();
    m_outline->setChecked(m_bOutline != 0);
}

void CDisplayColorProp::SaveControls() {
    // The grids have to store their edits in m_colors before the cloning below, or the page would
    // receive the colours from before the edits.
    m_grids[0]->SaveColors();
    m_grids[1]->SaveColors();
    CloneObjectArray(m_grids[0]->m_colors, m_foreColors);
    CloneObjectArray(m_grids[1]->m_colors, m_backColors);
    m_bOutline = m_outline->isChecked() ? 1 : 0;
}

void CDisplayColorProp::OnSetActive() {
    // A hidden outline box keeps its check mark, and SaveControls still reads it, so m_bOutline
    // survives when the box is not offered.
    m_outline->setVisible(m_bShowOutlineBox != 0 && m_bOutlineMode == 0);
    m_strLeftLabel = Text(m_bOutlineMode ? 60636 : 60637);
    m_leftLabel->setText(m_strLeftLabel);
}

void CDisplayColorProp::OnQuickColor(bool foreground) {
    CObArray& list = foreground ? m_foreColors : m_backColors;
    uint32_t start = foreground ? 0x000000 : 0xFFFFFF;
    if (!list.empty())
        if (auto* first = dynamic_cast<CColors*>(list.front())) start = first->m_nColor;
    QColorDialog dialog(CColorButton::ToQColor(start), this);
    dialog.setObjectName("CColorDialog");
    // Cancelling returns before anything is saved or replaced.
    if (dialog.exec() != QDialog::Accepted) return;
    // What the other list holds in its grid is kept through the reload.
    SaveControls();
    // This has to follow the save: SaveControls overwrites both lists from the grids and would
    // bring the old entries back.
    DeleteAllObjects(list);
    list.push_back(new CColors(CColorButton::FromQColor(dialog.selectedColor()), 0));
    LoadControls();
}
