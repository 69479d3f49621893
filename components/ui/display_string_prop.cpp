/*
 * Moves the settings of a descriptive text between the page's public fields and its controls:
 * LoadControls fills the controls, SaveControls reads them back. The value texts exist twice, in
 * the page's m_strings and in the grid, and are cloned across so that each side owns its own
 * objects. A quick set-up runs through the same pair: it saves, lets ApplyQuickSetup rewrite the
 * fields of this page and of the colour and action pages, then loads the controls again.
 */
#include "components/ui/display_string_prop.h"

#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "components/ui/page_controls.h"
#include "document/document_access.h"
#include "pages/ui/display_action_page.h"
#include "pages/ui/display_color_page.h"
#include "pages/ui/display_pages.h"
#include "pages/ui/select_picker_dlg.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/strings_grid.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

// Builds and lays out the controls but leaves them without the field values, which arrive with
// LoadControls.
CDisplayStringProp::CDisplayStringProp(CDisplayPropSheet& sheet)
    : CDisplayPage(sheet, kPage, "Main"), m_caption(new QLineEdit(this)),
      m_expression(Named(MakeExpressionBox(""), kExpression, "expression")), m_grid(new CStringsGrid(this)),
      m_font(new QFontComboBox(this)),
      m_fontSize(Named(MakeIntegerBox(this, "", false), kFontSize, "fontSize")),
      m_speedKey(new QLineEdit(this)) {
    Named(this, kPage, "textsPage");
    Named(m_caption, kCaption, "caption");
    Named(m_grid, kGrid, "grid");
    m_grid->OnSetup();
    Named(m_font, kFont, "font");
    Named(m_speedKey, kSpeedKey, "speedKey");

    auto* texts = new QGroupBox(ResourceText(kPage, "Text:"), this);
    auto* add = IdButton(texts, "&Add", kAdd, "add");
    auto* remove = IdButton(texts, "&Delete", kRemove, "remove");
    connect(add, &QPushButton::clicked, this, [this] { m_grid->AddRow(true); });
    connect(remove, &QPushButton::clicked, this, [this] { m_grid->DeleteCurrentRow(); });
    m_grid->setParent(texts);
    auto* textsLayout = new QGridLayout(texts);
    textsLayout->addWidget(m_grid, 0, 0, 1, 3);
    textsLayout->addWidget(add, 1, 1);
    textsLayout->addWidget(remove, 1, 2);
    textsLayout->setColumnStretch(0, 1);

    auto* quick = new QGroupBox(ResourceText(kPage, "Quick:"), this);
    quick->setObjectName("quick");
    // Row and column place the buttons in a two by two block: "Digital In" at 0, 0 has "Digital
    // Out" below it at 1, 0, and the two triggers fill column 1.
    const struct {
        const char* text;
        EControl id;
        const char* name;
        EQuickSetup setup;
        int row, column;
    } setups[] = {
        {"Digital &In", kQuickDigitalIn, "quickDigitalIn", EQuickSetup::kDigitalIn, 0, 0},
        {"Digital &Out", kQuickDigitalOut, "quickDigitalOut", EQuickSetup::kDigitalOut, 1, 0},
        {"Sequence &Trig", kQuickSequenceTrig, "quickSequenceTrig", EQuickSetup::kSequenceTrig, 0, 1},
        {"PID Loop Trig", kQuickPidLoopTrig, "quickPidLoopTrig", EQuickSetup::kPidLoopTrig, 1, 1}};
    auto* quickLayout = new QGridLayout(quick);
    for (const auto& s : setups) {
        auto* button = IdButton(quick, s.text, s.id, s.name);
        quickLayout->addWidget(button, s.row, s.column);
        // The click handler runs long after this local table is gone, so it captures a copy of the
        // value and not the loop's reference.
        const EQuickSetup setup = s.setup;
        connect(button, &QPushButton::clicked, this, [this, setup] { OnQuickSetup(setup); });
    }

    auto* right = new QGridLayout;
    right->addWidget(BuddyLabel(this, ResourceText(kPage, "&Font:"), m_font), 0, 0);
    right->addWidget(m_font, 0, 1, 1, 2);
    right->addWidget(BuddyLabel(this, ResourceText(kPage, "Font Si&ze:"), m_fontSize), 1, 0);
    right->addWidget(m_fontSize, 1, 1);
    right->addWidget(new QLabel(ResourceText(kPage, "points"), this), 1, 2);
    right->addWidget(BuddyLabel(this, ResourceText(kPage, "&Speed Key:"), m_speedKey), 2, 0);
    right->addWidget(m_speedKey, 2, 1);
    // The empty row 3 takes the spare height, which keeps the quick box in row 4 at the bottom.
    right->setRowStretch(3, 1);
    right->addWidget(quick, 4, 0, 1, 3);

    auto* grid = new QGridLayout(this);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Caption:"), m_caption), 0, 0);
    grid->addWidget(m_caption, 0, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kPage, "&Expression:"), m_expression), 1, 0);
    grid->addWidget(m_expression, 1, 1, 1, 2);
    grid->addWidget(texts, 2, 0, 1, 2);
    grid->addLayout(right, 2, 2);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
}

// Frees the page's copies only; the clones in the grid are separate objects. The widgets go with
// their Qt parents.
CDisplayStringProp::~CDisplayStringProp() {
    DeleteAllObjects(m_strings);
}

void CDisplayStringProp::LoadControls() {
    m_caption->setText(ToQString(m_strCaption));
    m_speedKey->setText(ToQString(m_strSpeedKey));
    // Sets the edit text instead of selecting a list entry, so a font name that is not installed
    // here is still shown and saved back unchanged.
    m_font->setEditText(ToQString(m_strFontName));
    m_fontSize->setValue(m_nFontSize);
    m_expression->SetText(m_strExpression.c_str());
    // The source comes first and the target second. LoadRows must follow, as it works from the
    // grid's own array.
    CloneObjectArray(m_strings, m_grid->m_strings);
    m_grid->LoadRows();
}

void CDisplayStringProp::SaveControls() {
    // The rows have to be stored in the grid's array before it is cloned; in the other order the
    // page would get the texts from before the edits.
    m_grid->SaveRows();
    CloneObjectArray(m_grid->m_strings, m_strings);
    m_strExpression = m_expression->GetText();
    m_strCaption = m_caption->text().toStdString();
    m_strSpeedKey = m_speedKey->text().toStdString();
    m_strFontName = m_font->currentText().toStdString();
    m_nFontSize = m_fontSize->value();
    Sheet().m_sizePage->m_nXFrom = m_nFontSize;
}

// Saving comes before the picker, so what was typed is already in the fields when the reload at
// the end overwrites the controls. Cancelling the picker therefore still leaves the fields updated
// from the controls.
void CDisplayStringProp::OnQuickSetup(EQuickSetup setup) {
    CControlDoc* document = nullptr;
    if (!GetDocument(document)) return;
    SaveControls();
    const SQuickSetupPrompt prompt = QuickSetupPrompt(setup);
    CSelectPickerDlg picker(this);
    picker.m_strLabel = ToQString(prompt.prompt);
    picker.m_nCompletionMode = prompt.completionMode;
    picker.m_arCompletions = QuickSetupNames(setup);
    if (picker.exec() != QDialog::Accepted) return;
    CDisplayColorProp& colors = *Sheet().m_colorPage;
    CDisplayOnClickProp& actions = *Sheet().m_actionPage;
    if (ApplyQuickSetup(setup, picker.m_strResult, m_strCaption, m_strExpression, m_strings, colors.m_foreColors,
                        actions.m_actions)) {
        // The action list has just been rewritten, so the selection returns to the first entry
        // instead of keeping an index into the old list.
        actions.m_nCurrent = 0;
        if (actions.Loaded()) actions.LoadControls();
    }
    // A page already shown keeps its controls until it is loaded again.
    if (colors.Loaded()) colors.LoadControls();
    // Shows the rewritten fields; without it the next SaveControls would write the old control
    // contents over the set-up.
    LoadControls();
    update();
}
