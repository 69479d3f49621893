#include "shell/new_value_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/number_format.h"
#include "document/global_accessors.h"

CNewValueDlg::CNewValueDlg(const QString& caption, const QString& prompt, const QString& value, bool password,
                           QWidget* parent)
    : CHelpDialog(parent), m_prompt(new QLabel(prompt, this)), m_edit(new QLineEdit(value, this)) {
    setObjectName("CNewValueDlg");
    setWindowTitle(caption);
    m_prompt->setObjectName("prompt");
    m_edit->setObjectName("value");
    if (password) m_edit->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
}

QString CNewValueDlg::Value() const {
    return m_edit->text();
}

void CNewValueDlg::SetRange(const QString& minimum, const QString& maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
}

void CNewValueDlg::accept() {
    const double value = TextToNumber(m_edit->text().toStdString());
    if (!m_minimum.isEmpty() && value < TextToNumber(m_minimum.toStdString())) {
        AlertMessageBox("Value must be greater than " + m_minimum.toStdString(), "", 0);
        return;
    }
    if (!m_maximum.isEmpty() && value > TextToNumber(m_maximum.toStdString())) {
        AlertMessageBox("Value must be less than " + m_maximum.toStdString(), "", 0);
        return;
    }
    QDialog::accept();
}

bool PasswordMatches(const std::string& typed, const std::string& stored) {
    // Every byte of the longer text is looked at, whatever matched before.
    const size_t length = std::max(typed.size(), stored.size());
    unsigned char difference = typed.size() == stored.size() ? 0 : 1;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char a = i < typed.size() ? static_cast<unsigned char>(typed[i]) : 0;
        const unsigned char b = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0;
        difference |= static_cast<unsigned char>(a ^ b);
    }
    return difference == 0;
}
