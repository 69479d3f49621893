#pragma once
// ResourceText (core/resource_text.h) for texts a window already holds as a QString.
#include <QComboBox>
#include <QString>
#include <QStringList>

#include "core/resource_text.h"
#include "shell/control_id.h"

inline QString ResourceText(int id, const QString& english) {
    if (english.isEmpty()) return english;
    return QString::fromUtf8(ResourceText(id, english.toUtf8().constData()));
}

// Adds each English text to `combo` as resource `id`'s text in the pack, with the English
// as the item's data: what the program matches and stores stays English whatever the user
// reads.
inline void AddResourceItems(QComboBox* combo, int id, const QStringList& english) {
    for (const QString& item : english) combo->addItem(ResourceText(id, item), item);
}

// The resource id of a menu: its own number when it has one, else the nearest enclosing
// menu's; 0 when none has one.
inline int MenuResourceId(const QObject* menu) {
    for (; menu; menu = menu->parent()) {
        const int id = ControlIdOf(menu);
        if (id >= 0) return id;
        if (!menu->inherits("QMenu")) break;
    }
    return 0;
}
