#pragma once
// Bitmaps and cursors by resource id: the language pack's where it has one
// (core/resource_image.h), else the program's own. GUI thread.
#include <QCursor>
#include <QPixmap>
#include <functional>
#include <optional>

// The program's own bitmap of an id, made when first asked for.
using BitmapMaker = std::function<QPixmap()>;
void RegisterProgramBitmap(int id, BitmapMaker make);

// The pack's bitmap of the id, else the program's; a null pixmap when neither has one.
QPixmap LoadBitmapResource(int id);
// The pack's cursor of the id, or nothing (the caller's own cursor then stands).
std::optional<QCursor> PackCursor(int id);
