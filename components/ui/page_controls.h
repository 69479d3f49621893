#pragma once
// Small helpers the component pages share.
#include <QLabel>
#include <QString>
#include <string>

#include "shell/dialog_button.h"

inline QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// A label whose mnemonic reaches the control.
inline QLabel* BuddyLabel(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// A push button named after its control id.
inline CDialogButton* IdButton(QWidget* parent, const QString& text, const char* id) {
    auto* button = new CDialogButton(parent, text);
    button->setObjectName(id);
    return button;
}
