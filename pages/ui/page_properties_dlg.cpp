/*
 * Edits a page's properties through public fields that the owner fills and reads back. The
 * constructor builds the controls, exec copies the fields into them, and accept checks the input
 * and copies it back. Cancel bypasses accept, so the fields then keep the values the owner gave.
 * The refresh rate changes unit on the way, from milliseconds in the field to seconds on screen
 * and back.
 */
#include "pages/ui/page_properties_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/resource_text.h"
#include "core/string_ops.h"
#include "document/control_doc.h"
#include "shell/control_id.h"
#include "shell/controls/color_button.h"
#include "shell/dialog_button.h"

QString InvalidPageNameMessage(const std::string& name) {
    return QString::fromStdString(CControlDoc::InvalidPageNameMessage(name));
}

CPagePropertiesDlg::CPagePropertiesDlg(QWidget* parent)
    : CHelpDialog(parent, kHelpTopic), m_name(new QLineEdit(this)), m_color(new CColorButton(this)), m_speedKey(new QLineEdit(this)),
      m_interval(new QLineEdit(this)), m_initial(new QCheckBox(ResourceText(0, "Initial Page?"), this)),
      m_nubrava(new QCheckBox(ResourceText(0, "Nubrava Page?"), this)) {
    setObjectName("CPagePropertiesDlg");
    setWindowTitle(ResourceText(0, "Page Properties"));
    Named(m_name, kName, "name");
    Named(m_color, kColor, "color");
    Named(m_speedKey, kSpeedKey, "speedKey");
    Named(m_interval, kInterval, "interval");
    Named(m_initial, kInitial, "initialPage");
    Named(m_nubrava, kNubrava, "nubravaPage");
    // Hidden but still loaded by exec and read by accept, so the flag survives an edit; a nonzero
    // value comes back as 1.
    m_nubrava->hide();
    auto* form = new QFormLayout;
    auto addRow = [&](const QString& text, QWidget* field) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        form->addRow(label, field);
    };
    addRow(ResourceText(0, "&Page Name:"), m_name);
    addRow(ResourceText(0, "&Background Color:"), m_color);
    addRow(ResourceText(0, "&Speed Key:"), m_speedKey);
    auto* rate = new QWidget(this);
    auto* rateLayout = new QHBoxLayout(rate);
    rateLayout->setContentsMargins(0, 0, 0, 0);
    rateLayout->addWidget(m_interval);
    rateLayout->addWidget(new QLabel(ResourceText(0, "secs"), rate));
    addRow(ResourceText(0, "&Refresh Rate:"), rate);
    form->addRow(m_initial);
    form->addRow(m_nubrava);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    NameOkCancel(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

int CPagePropertiesDlg::exec() {
    m_name->setText(QString::fromStdString(m_strName));
    m_color->SetColor(m_nBackColor);
    m_speedKey->setText(QString::fromStdString(m_strSpeedKey));
    // Fifteen significant digits round away the binary noise of the product: 1500 shows as 1.5.
    m_interval->setText(QString::number(m_nInterval * 0.001, 'g', 15));
    m_initial->setChecked(m_bInitialPage != 0);
    m_nubrava->setChecked(m_bNubravaPage != 0);
    return CHelpDialog::exec();
}

// Both checks come before the first assignment, so a refused OK leaves the fields untouched and
// the focus on the input to correct. The name is stored trimmed, the speed key as typed.
void CPagePropertiesDlg::accept() {
    const std::string name = TrimWhiteSpace(m_name->text().toStdString());
    if (!IsValidName(name)) {
        QMessageBox::warning(this, windowTitle(), InvalidPageNameMessage(name));
        m_name->setFocus();
        return;
    }
    bool isNumber = false;
    const double seconds = m_interval->text().trimmed().toDouble(&isNumber);
    if (!isNumber || !std::isfinite(seconds) || seconds < 0 || seconds * 1000 > 4294967295.0) {
        QMessageBox::warning(this, windowTitle(), ResourceText(0, "Please enter a number."));
        m_interval->setFocus();
        return;
    }
    m_strName = name;
    m_strSpeedKey = m_speedKey->text().toStdString();
    // The cast drops any part of a millisecond: 0.25 gives 250, 1.0005 gives 1000.
    m_nInterval = static_cast<uint32_t>(seconds * 1000);
    m_nBackColor = m_color->GetColor();
    m_bInitialPage = m_initial->isChecked() ? 1 : 0;
    m_bNubravaPage = m_nubrava->isChecked() ? 1 : 0;
    CHelpDialog::accept();
}
