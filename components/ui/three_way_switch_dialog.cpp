#include "components/ui/three_way_switch_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "components/ui/page_controls.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/dialog_button.h"

namespace {

QLineEdit* Box(QWidget* parent, int id) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::number(id));
    return box;
}

QCheckBox* Check(QWidget* parent, const QString& text, int id) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::number(id));
    return box;
}

} // namespace

CThreeWaySwitchDialog::CThreeWaySwitchDialog(QWidget* parent)
    : CHelpDialog(parent, "ThreeWayComponent"), m_formater(std::make_unique<CExpressionFormater>()),
      m_setChannel(new CExpressionEdit(this)), m_interval(Box(this, 1025)), m_repeatDelay(Box(this, 1027)),
      m_repeatRate(Box(this, 1028)), m_enabled(Check(this, "Enabled?", 1059)),
      m_transparent(Check(this, "&Transparent?", 1229)), m_background(new CColorButton(this)),
      m_speedKey(Box(this, 1024)) {
    setObjectName("28179");
    setWindowTitle("Three-Way Switch Component");
    m_formater->LoadKeywords();
    m_setChannel->setObjectName("1639");
    m_setChannel->m_bSingleLine = true;
    m_setChannel->Initialize(false);
    m_setChannel->SetFormater(m_formater.get());
    m_setChannel->setFixedHeight(22);
    m_background->setObjectName("1042");

    auto* grid = new QGridLayout;
    grid->addWidget(BuddyLabel(this, "Set Channel:", m_setChannel), 0, 0);
    grid->addWidget(m_setChannel, 0, 1, 1, 2);
    grid->addWidget(BuddyLabel(this, "Interval:", m_interval), 1, 0);
    grid->addWidget(m_interval, 1, 1);
    grid->addWidget(BuddyLabel(this, "Repeat Delay:", m_repeatDelay), 2, 0);
    grid->addWidget(m_repeatDelay, 2, 1);
    grid->addWidget(BuddyLabel(this, "Repeat Rate:", m_repeatRate), 3, 0);
    grid->addWidget(m_repeatRate, 3, 1);
    grid->addWidget(m_enabled, 4, 1);
    grid->addWidget(m_transparent, 5, 1);
    grid->addWidget(BuddyLabel(this, "&Background:", m_background), 6, 0);
    grid->addWidget(m_background, 6, 1);
    grid->addWidget(BuddyLabel(this, "&Speed Key:", m_speedKey), 7, 0);
    grid->addWidget(m_speedKey, 7, 1);
    grid->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(AddOkCancelRow(*this));
}

CThreeWaySwitchDialog::~CThreeWaySwitchDialog() = default;

int CThreeWaySwitchDialog::exec() {
    FillControls();
    return CHelpDialog::exec();
}

void CThreeWaySwitchDialog::accept() {
    if (ReadControls()) CHelpDialog::accept();
}

void CThreeWaySwitchDialog::FillControls() {
    m_setChannel->m_replacements = m_replacements;
    m_setChannel->m_placeholders = m_placeholders;
    m_setChannel->SetText(m_strSetChannel.c_str());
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
    bool ok = false;
    const double interval = m_interval->text().trimmed().toDouble(&ok);
    if (!ok) {
        Refuse(m_interval, "Please enter a number.");
        return false;
    }
    int32_t whole[2] = {0, 0};
    QLineEdit* boxes[2] = {m_repeatDelay, m_repeatRate};
    for (int i = 0; i < 2; ++i) {
        whole[i] = boxes[i]->text().trimmed().toInt(&ok);
        if (!ok) {
            Refuse(boxes[i], "Please enter an integer.");
            return false;
        }
    }
    m_strSetChannel = m_setChannel->GetText();
    m_dInterval = interval;
    m_nRepeatDelay = whole[0];
    m_nRepeatRate = whole[1];
    m_bEnabled = m_enabled->isChecked() ? 1 : 0;
    m_bTransparent = m_transparent->isChecked() ? 1 : 0;
    m_nBackColor = m_background->GetColor();
    m_strSpeedKey = m_speedKey->text().toStdString();
    return true;
}

void CThreeWaySwitchDialog::Refuse(QLineEdit* box, const QString& text) {
    QMessageBox message(QMessageBox::Warning, "Kelvara", text, QMessageBox::Ok, this);
    message.setObjectName("NumberMessage");
    message.exec();
    box->setFocus();
    box->selectAll();
}
