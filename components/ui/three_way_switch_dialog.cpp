/*
 * Runs the settings dialog of a three-way switch on a set of public fields. The owner fills the
 * fields and calls exec, which copies them into the controls before the modal loop starts. OK goes
 * through accept to ReadControls, which parses the numbers into locals first and writes the fields
 * only after all three have been read. The expression box relies on the formater held by the
 * dialog.
 */
#include "components/ui/three_way_switch_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "components/ui/page_controls.h"
#include "instruments/ui/instrument_fields.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

using namespace InstrumentFields;

// Members are initialised in the order the class declares them, so m_formater exists before
// TargetBox is handed its raw pointer. Moving its declaration below m_setChannel would pass a
// pointer not yet set.
CThreeWaySwitchDialog::CThreeWaySwitchDialog(QWidget* parent)
    : CHelpDialog(parent, "ThreeWayComponent"), m_formater(std::make_unique<CExpressionFormater>()),
      m_setChannel(TargetBox(this, kSetChannel, "setChannel", m_formater.get())),
      m_interval(Edit(this, kInterval, "interval")), m_repeatDelay(Edit(this, kRepeatDelay, "repeatDelay")),
      m_repeatRate(Edit(this, kRepeatRate, "repeatRate")),
      m_enabled(Check(this, ResourceText(0, "Enabled?"), kEnabled, "enabled")),
      m_transparent(Check(this, ResourceText(0, "&Transparent?"), kTransparent, "transparent")),
      m_background(ColorButton(this, kBackground, "background")),
      m_speedKey(Edit(this, kSpeedKey, "speedKey")) {
    Named<QWidget>(this, kDialog, "threeWaySwitchDialog");
    setWindowTitle(ResourceText(kDialog, "Three-Way Switch Component"));
    m_formater->LoadKeywords();

    auto* grid = new QGridLayout;
    grid->addWidget(BuddyLabel(this, ResourceText(kDialog, "Set Channel:"), m_setChannel), 0, 0);
    grid->addWidget(m_setChannel, 0, 1, 1, 2);
    grid->addWidget(BuddyLabel(this, ResourceText(kDialog, "Interval:"), m_interval), 1, 0);
    grid->addWidget(m_interval, 1, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kDialog, "Repeat Delay:"), m_repeatDelay), 2, 0);
    grid->addWidget(m_repeatDelay, 2, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kDialog, "Repeat Rate:"), m_repeatRate), 3, 0);
    grid->addWidget(m_repeatRate, 3, 1);
    grid->addWidget(m_enabled, 4, 1);
    grid->addWidget(m_transparent, 5, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kDialog, "&Background:"), m_background), 6, 0);
    grid->addWidget(m_background, 6, 1);
    grid->addWidget(BuddyLabel(this, ResourceText(kDialog, "&Speed Key:"), m_speedKey), 7, 0);
    grid->addWidget(m_speedKey, 7, 1);
    grid->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(AddOkCancelRow(*this));
}

// Defined here rather than in the header because unique_ptr needs the complete CExpressionFormater
// to delete it, and the header only declares that class.
CThreeWaySwitchDialog::~CThreeWaySwitchDialog() = default;

int CThreeWaySwitchDialog::exec() {
    // The fill happens only on this path, so fields set after the constructor but before exec are
    // shown, and a second run starts from the fields again rather than from what was left in the
    // boxes.
    FillControls();
    return CHelpDialog::exec();
}

void CThreeWaySwitchDialog::accept() {
    // When a box cannot be read the base accept is not called, so the dialog stays open with the
    // user's entries.
    if (ReadControls()) CHelpDialog::accept();
}

void CThreeWaySwitchDialog::FillControls() {
    m_setChannel->m_replacements = m_replacements;
    m_setChannel->m_placeholders = m_placeholders;
    m_setChannel->SetText(m_strSetChannel.c_str());
    // Fifteen significant digits show 0.1 as "0.1"; seventeen would show 0.10000000000000001.
    m_interval->setText(QString::number(m_dInterval, 'g', 15));
    m_repeatDelay->setText(QString::number(m_nRepeatDelay));
    m_repeatRate->setText(QString::number(m_nRepeatRate));
    m_enabled->setChecked(m_bEnabled != 0);
    m_transparent->setChecked(m_bTransparent != 0);
    m_background->SetColor(m_nBackColor);
    m_speedKey->setText(ToQString(m_strSpeedKey));
}

// The fields change only when every box reads.
bool CThreeWaySwitchDialog::ReadControls() {
    double interval = 0;
    int32_t delay = 0, rate = 0;
    // The test stops at the first box that fails, so one box is dealt with per press of OK. With
    // interval 2 and an unreadable repeat delay, interval holds 2 but m_dInterval keeps its old
    // value.
    if (!Read(m_interval, interval) || !Read(m_repeatDelay, delay) || !Read(m_repeatRate, rate)) return false;
    m_strSetChannel = m_setChannel->GetText();
    m_dInterval = interval;
    m_nRepeatDelay = delay;
    m_nRepeatRate = rate;
    m_bEnabled = m_enabled->isChecked() ? 1 : 0;
    m_bTransparent = m_transparent->isChecked() ? 1 : 0;
    m_nBackColor = m_background->GetColor();
    m_strSpeedKey = m_speedKey->text().toStdString();
    return true;
}
