#pragma once
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>

// A dialog's control has a readable object name, which its tests and the code that looks
// for it use, and keeps its number (the id its dialog's code, the help and the keyboard
// map know it by) as the "controlId" property.
inline constexpr char kControlIdProperty[] = "controlId";

template <typename W>
W* Named(W* widget, int id, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setProperty(kControlIdProperty, id);
    return widget;
}

// Controls not yet given a readable name carry their number as their object name.
template <typename W>
W* Named(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// The control's number, or -1 when it has none.
inline int ControlIdOf(const QObject* object) {
    const QVariant id = object->property(kControlIdProperty);
    if (id.isValid()) return id.toInt();
    bool number = false;
    const int fromName = object->objectName().toInt(&number);
    return number ? fromName : -1;
}

// The first child (at any depth) of that type whose number is id, or null.
template <typename W = QWidget>
W* FindControl(const QObject* parent, int id) {
    for (W* child : parent->findChildren<W*>())
        if (ControlIdOf(child) == id) return child;
    return nullptr;
}
