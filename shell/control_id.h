#pragma once
#include <QString>
#include <QWidget>

// Controls carry their ids as object names, so that the windows and their tests find
// them by id. Returns the widget for use in an initialiser.
template <typename W>
W* Named(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}
