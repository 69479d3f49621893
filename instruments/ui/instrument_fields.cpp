/*
 * Creates named, numbered controls and moves numbers between a line edit and a caller's variable.
 * Show writes a value as text; Read trims the text, parses it and assigns the variable only on
 * success. A failed Read goes through Refuse, which blocks on a message, so callers can chain Read
 * calls with || and stop at the first box that does not parse.
 */
#include "instruments/ui/instrument_fields.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>

#include "core/resource_text.h"
#include "shell/control_id.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"

namespace InstrumentFields {

namespace {
void Refuse(QLineEdit* box, const QString& text) {
    QMessageBox message(QMessageBox::Warning, "Kelvara", text, QMessageBox::Ok, box->window());
    message.setObjectName("NumberMessage");
    message.exec();
    // exec returns once the message is dismissed, so the focus and selection come after it and new
    // typing replaces the refused text.
    box->setFocus();
    box->selectAll();
}
} // namespace

QLineEdit* Edit(QWidget* parent, int id, const char* name) {
    return Named(new QLineEdit(parent), id, name);
}

QCheckBox* Check(QWidget* parent, const QString& text, int id, const char* name) {
    return Named(new QCheckBox(text, parent), id, name);
}

QRadioButton* Radio(QWidget* parent, const QString& text, int id, const char* name) {
    auto* radio = Named(new QRadioButton(text, parent), id, name);
    // Radios under one parent exclude each other by default, which would tie separate groups on a
    // page together and keep a checked radio from being unchecked by code. Callers set the checks
    // themselves.
    radio->setAutoExclusive(false);
    return radio;
}

CColorButton* ColorButton(QWidget* parent, int id, const char* name) {
    return Named(new CColorButton(parent), id, name);
}

CExpressionEdit* TargetBox(QWidget* parent, int id, const char* name, CExpressionFormater* formater) {
    auto* box = Named(new CExpressionEdit(parent), id, name);
    box->m_bSingleLine = true;
    box->Initialize(false);
    box->SetFormater(formater);
    box->setFixedHeight(22);
    return box;
}

void Row(QGridLayout* grid, int row, const QString& text, QWidget* field, int column) {
    // The label starts beside the field; adding both to the grid moves them under the widget that
    // owns the grid, such as a group box.
    auto* label = new QLabel(text, field->parentWidget());
    label->setBuddy(field);
    grid->addWidget(label, row, column);
    grid->addWidget(field, row, column + 1);
}

void Show(QLineEdit* box, int32_t value) { box->setText(QString::number(value)); }
// Up to 15 significant digits, so 0.1 is shown as 0.1 and not as its longer binary expansion.
void Show(QLineEdit* box, double value) { box->setText(QString::number(value, 'g', 15)); }

bool Read(QLineEdit* box, int32_t& value) {
    bool ok = false;
    // Empty text, 3.5 and values beyond the int range all fail here.
    const int32_t number = box->text().trimmed().toInt(&ok);
    if (!ok) {
        Refuse(box, ResourceText(0, "Please enter an integer."));
        return false;
    }
    value = number;
    return true;
}

bool Read(QLineEdit* box, double& value) {
    bool ok = false;
    const double number = box->text().trimmed().toDouble(&ok);
    if (!ok) {
        Refuse(box, ResourceText(0, "Please enter a number."));
        return false;
    }
    value = number;
    return true;
}

bool Read(QLineEdit* box, float& value) {
    double number = 0;
    // The double overload has already shown the message when it fails.
    if (!Read(box, number)) return false;
    value = static_cast<float>(number);
    return true;
}

} // namespace InstrumentFields
