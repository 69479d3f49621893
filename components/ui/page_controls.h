#pragma once
// Small helpers the component pages share.
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <string>

#include "shell/control_id.h"
#include "shell/dialog_button.h"

inline QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// A label whose mnemonic reaches the control.
inline QLabel* BuddyLabel(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// A push button with its readable name and its control number.
inline CDialogButton* IdButton(QWidget* parent, const QString& text, int id, const char* name) {
    return Named(new CDialogButton(parent, text), id, name);
}
