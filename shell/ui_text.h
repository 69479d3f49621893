#pragma once
// ResourceText (core/resource_text.h) for texts a window already holds as a QString.
#include <QString>

#include "core/resource_text.h"

inline QString ResourceText(int id, const QString& english) {
    if (english.isEmpty()) return english;
    return QString::fromUtf8(ResourceText(id, english.toUtf8().constData()));
}
