/*
 * Shows the settings of one LED in a modal dialog and hands them back when the user confirms. The
 * dialog edits its own copy, m_data: exec fills the controls from it, a radio click writes its
 * number into it at once, and Save collects all the other controls. CLEDDialogsUi copies m_data to
 * the caller only after an accepted exec. InstallLEDDialogs registers that object and sets the
 * window the dialogs open over.
 */
#include "instruments/ui/led_component_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/resource_text.h"
#include "instruments/ui/instrument_fields.h"
#include "shell/control_id.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/dialog_button.h"

using namespace InstrumentFields;

// Builds the controls without values; exec fills them, so m_data may still be changed between
// construction and exec. The arrow flag picks the help key here and decides in Load whether the
// style group shows.
CLEDComponentDlg::CLEDComponentDlg(const SLEDDialog& data, QWidget* parent)
    : CHelpDialog(parent, data.arrow ? "LEDArrowComponent" : "LEDComponent"), m_data(data),
      m_formater(std::make_unique<CExpressionFormater>()) {
    Named<QWidget>(this, kDialog, "ledDialog");
    setWindowTitle(ResourceText(kDialog, "LED Component"));
    m_formater->LoadKeywords();
    m_expression = TargetBox(this, kExpression, "expression", m_formater.get());
    m_active = ColorButton(this, kActive, "active");
    m_inactive = ColorButton(this, kInactive, "inactive");
    m_transparent = Check(this, ResourceText(kDialog, "&Transparent?"), kTransparent, "transparent");
    m_background = ColorButton(this, kBackground, "background");
    m_speedKey = Edit(this, kSpeedKey, "speedKey");
    m_headSize = Edit(this, kHeadSize, "headSize");
    m_bodyLength = Edit(this, kBodyLength, "bodyLength");

    auto* grid = new QGridLayout;
    Row(grid, 0, ResourceText(kDialog, "Expression:"), m_expression);
    // Spans columns 1 to 3, as the rows below place a second pair from column 2 on.
    grid->addWidget(m_expression, 0, 1, 1, 3);
    Row(grid, 1, ResourceText(kDialog, "Active Color:"), m_active);
    Row(grid, 1, ResourceText(kDialog, "Inactive Color:"), m_inactive, 2);
    grid->addWidget(m_transparent, 2, 1);
    Row(grid, 2, ResourceText(kDialog, "&Background:"), m_background, 2);
    Row(grid, 3, ResourceText(kDialog, "&Speed Key:"), m_speedKey);
    // Kept from the stored record; not offered to the user.
    for (QLineEdit* hidden : {m_headSize, m_bodyLength}) {
        // Both boxes can share one cell because neither is visible. They must exist all the same:
        // Load writes the stored numbers into them and Save reads them back, which carries the
        // values through an edit.
        grid->addWidget(hidden, 4, 1);
        hidden->hide();
    }

    m_styleGroup = new QGroupBox(ResourceText(kDialog, "Style:"), this);
    Named(m_styleGroup, kStyleGroup, "styleGroup");
    auto* styleGrid = new QGridLayout(m_styleGroup);
    // The radios in the dialog's order with the style each stands for.
    const struct {
        const char* text;
        EControl id;
        const char* name;
        int style;
    } styles[] = {{"Left", kStyleLeft, "styleLeft", 1},
                  {"Right", kStyleRight, "styleRight", 0},
                  {"Up", kStyleUp, "styleUp", 2},
                  {"Down", kStyleDown, "styleDown", 3},
                  {"Left / Right", kStyleLeftRight, "styleLeftRight", 4},
                  {"Up / Down", kStyleUpDown, "styleUpDown", 5}};
    // Here i is only the place in the two-column grid, while the style number is the index into
    // m_styles. For i = 0, "Left" goes to row 0, column 0, but is kept as m_styles[1]; for i = 3,
    // "Down" goes to row 1, column 1, and is kept as m_styles[3].
    for (int i = 0; i < 6; ++i) {
        QRadioButton* radio = Radio(m_styleGroup, styles[i].text, styles[i].id, styles[i].name);
        styleGrid->addWidget(radio, i / 2, i % 2);
        const int style = styles[i].style;
        m_styles[static_cast<size_t>(style)] = radio;
        connect(radio, &QRadioButton::clicked, this, [this, style] {
            // The number is stored first because Save does not look at the radios and Load checks
            // them from m_data. When Save fails, Load is skipped, so the text in the boxes is not
            // overwritten.
            m_data.style = static_cast<uint32_t>(style);
            if (Save()) Load();
        });
    }
    auto* bevelGroup = new QGroupBox(ResourceText(kDialog, "Bevel:"), this);
    auto* bevelRow = new QHBoxLayout(bevelGroup);
    const char* bevels[] = {ResourceText(kDialog, "None"), ResourceText(kDialog, "Raised"),
                            ResourceText(kDialog, "Lowered")};
    static constexpr EControl kBevels[] = {kBevelNone, kBevelRaised, kBevelLowered};
    static const char* const kBevelNames[] = {"bevelNone", "bevelRaised", "bevelLowered"};
    // The bevel number is the index into all three tables and into m_bevels, so their order must
    // stay the same: 2 is "Lowered" in each.
    for (int bevel = 0; bevel < 3; ++bevel) {
        QRadioButton* radio = Radio(bevelGroup, bevels[bevel], kBevels[bevel], kBevelNames[bevel]);
        bevelRow->addWidget(radio);
        m_bevels[static_cast<size_t>(bevel)] = radio;
        connect(radio, &QRadioButton::clicked, this, [this, bevel] {
            m_data.bevel = static_cast<uint32_t>(bevel);
            if (Save()) Load();
        });
    }
    grid->addWidget(m_styleGroup, 5, 0, 1, 2);
    grid->addWidget(bevelGroup, 5, 2, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(AddOkCancelRow(*this));
}

// Defined here because unique_ptr needs the complete CExpressionFormater to delete it, and the
// header only declares that class.
CLEDComponentDlg::~CLEDComponentDlg() = default;

int CLEDComponentDlg::exec() {
    // The expression box gets the macro texts and names before Load gives it the expression.
    m_expression->m_replacements = m_data.macroTexts;
    m_expression->m_placeholders = m_data.macroNames;
    Load();
    return CHelpDialog::exec();
}

void CLEDComponentDlg::Load() {
    m_expression->SetText(m_data.expression.c_str());
    m_active->SetColor(m_data.activeColor);
    m_inactive->SetColor(m_data.inactiveColor);
    m_transparent->setChecked(m_data.transparent != 0);
    m_background->SetColor(m_data.backColor);
    m_speedKey->setText(QString::fromStdString(m_data.speedKey));
    Show(m_headSize, m_data.headSize);
    Show(m_bodyLength, m_data.bodyLength);
    m_styleGroup->setVisible(m_data.arrow);
    // The array index is the stored number: style 4 checks m_styles[4], "Left / Right".
    for (size_t i = 0; i < m_styles.size(); ++i) m_styles[i]->setChecked(m_data.style == i);
    for (size_t i = 0; i < m_bevels.size(); ++i) m_bevels[i]->setChecked(m_data.bevel == i);
}

// Reads the two numbers into locals first, so a box that does not read returns false before this
// method has changed m_data. Style and bevel are missing here because their clicks have already
// stored them.
bool CLEDComponentDlg::Save() {
    int32_t head = 0, body = 0;
    if (!Read(m_headSize, head) || !Read(m_bodyLength, body)) return false;
    m_data.headSize = head;
    m_data.bodyLength = body;
    m_data.expression = m_expression->GetText();
    m_data.activeColor = m_active->GetColor();
    m_data.inactiveColor = m_inactive->GetColor();
    m_data.transparent = m_transparent->isChecked() ? 1 : 0;
    m_data.backColor = m_background->GetColor();
    m_data.speedKey = m_speedKey->text().toStdString();
    return true;
}

void CLEDComponentDlg::accept() {
    // A failed Save leaves the dialog open with the user's entries in place.
    if (Save()) CHelpDialog::accept();
}

namespace {
class CLEDDialogsUi : public CLEDDialogs {
public:
    bool Run(SLEDDialog& data) override {
        CLEDComponentDlg dialog(data, m_owner.data());
        if (dialog.exec() != QDialog::Accepted) return false;
        // Style and bevel clicks change the dialog's record before OK, so it is copied out only
        // after acceptance; on Cancel those changes go away with the dialog.
        data = dialog.m_data;
        return true;
    }
    // Turns null when the window is destroyed; a dialog run after that simply has no parent.
    QPointer<QWidget> m_owner;
};
} // namespace

void InstallLEDDialogs(QWidget* owner) {
    // Static, so the pointer handed to SetLEDDialogs outlives this call. Calling again only
    // replaces the owner.
    static CLEDDialogsUi dialogs;
    dialogs.m_owner = owner;
    SetLEDDialogs(&dialogs);
}
