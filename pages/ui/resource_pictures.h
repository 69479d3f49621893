#pragma once
// Bitmaps and cursors by resource id: the language pack's where it has one
// (core/resource_image.h), else the program's own. GUI thread.
#include <QColor>
#include <QCursor>
#include <QPixmap>
#include <functional>
#include <optional>
#include <vector>

// The program's own bitmap of an id, made when first asked for.
using BitmapMaker = std::function<QPixmap()>;
void RegisterProgramBitmap(int id, BitmapMaker make);

// The program's own bitmap of `count` images side by side, image i made by `image(i)`;
// all are as large as the first.
QPixmap JoinImages(int count, const std::function<QPixmap(int)>& image);

// The pack's bitmap of the id, else the program's; a null pixmap when neither has one.
QPixmap LoadBitmapResource(int id);
// The images of a bitmap that holds them side by side, `width` pixels each (the pack's
// bitmap of the id, else the program's), with the pixels of the mask colour see-through.
// A part narrower than `width` at the right end is no image. Empty when neither has it.
std::vector<QPixmap> LoadImageStrip(int id, int width, QColor mask);
// The pack's cursor of the id, or nothing (the caller's own cursor then stands).
std::optional<QCursor> PackCursor(int id);
