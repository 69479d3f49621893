#pragma once
// Small helpers the operator instruments' dialogs and pages share: named controls, and the number exchange
// that refuses a box which does not read (it names the box at fault in a message and gives it the focus).
#include <QString>
#include <cstdint>
#include <string>

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QRadioButton;
class QWidget;
class CColorButton;
class CExpressionEdit;
class CExpressionFormater;

namespace InstrumentFields {

// Each control gets its readable object name and keeps its number (see shell/control_id.h).
QLineEdit* Edit(QWidget* parent, int id, const char* name);
QCheckBox* Check(QWidget* parent, const QString& text, int id, const char* name);
QRadioButton* Radio(QWidget* parent, const QString& text, int id, const char* name);
CColorButton* ColorButton(QWidget* parent, int id, const char* name);
// A one-line expression box for a set target, coloured by the formatter, with the
// component's name lists for completion.
CExpressionEdit* TargetBox(QWidget* parent, int id, const char* name, CExpressionFormater* formater);
// A label with the text before the field in the grid's row, the field after it.
void Row(QGridLayout* grid, int row, const QString& text, QWidget* field, int column = 0);

void Show(QLineEdit* box, int32_t value);
void Show(QLineEdit* box, double value);
// The box's whole number or number; false after the message.
bool Read(QLineEdit* box, int32_t& value);
bool Read(QLineEdit* box, double& value);
bool Read(QLineEdit* box, float& value);

} // namespace InstrumentFields
