#pragma once
// ResourceText (core/resource_text.h) for texts a window already holds as a QString.
#include <QString>

#include "core/resource_text.h"

inline QString ResourceText(int id, const QString& english) {
    if (english.isEmpty()) return english;
    return QString::fromUtf8(ResourceText(id, english.toUtf8().constData()));
}

// The resource id of a menu: its own object name when that is a number, else the nearest
// enclosing menu's; 0 when none has one.
inline int MenuResourceId(const QObject* menu) {
    for (; menu; menu = menu->parent()) {
        bool isNumber = false;
        const int id = menu->objectName().toInt(&isNumber);
        if (isNumber) return id;
        if (!menu->inherits("QMenu")) break;
    }
    return 0;
}
