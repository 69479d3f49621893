/*
 * Finds pictures by id, trying FindResourceImage first and then the makers registered in one map
 * shared by this code. Bitmaps, and the strips cut from them, fall back on that map; cursors do
 * not. A program bitmap must therefore be registered before it is asked for.
 */
#include "pages/ui/resource_pictures.h"

#include <QImage>
#include <QPainter>
#include <map>

#include "core/resource_image.h"

namespace {

// A static inside the function exists from the first call on, so registering works even during
// static initialisation.
std::map<int, BitmapMaker>& ProgramBitmaps() {
    static std::map<int, BitmapMaker> bitmaps;
    return bitmaps;
}

QPixmap Decode(const SResourceImage& image) {
    QPixmap picture;
    picture.loadFromData(image.bytes.data(), static_cast<unsigned>(image.bytes.size()));
    return picture;
}

} // namespace

void RegisterProgramBitmap(int id, BitmapMaker make) {
    ProgramBitmaps()[id] = std::move(make);
}

QPixmap JoinImages(int count, const std::function<QPixmap(int)>& image) {
    if (count <= 0) return {};
    // The first image sets the size of every slot and is kept, so each image is made once.
    const QPixmap first = image(0);
    QPixmap strip(first.width() * count, first.height());
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.drawPixmap(0, 0, first);
    for (int i = 1; i < count; ++i) painter.drawPixmap(i * first.width(), 0, image(i));
    return strip;
}

QPixmap LoadBitmapResource(int id) {
    if (const SResourceImage* image = FindResourceImage(id, EResourceImageKind::Bitmap)) {
        // Data that cannot be decoded counts as absent and leads to the program's own bitmap.
        QPixmap picture = Decode(*image);
        if (!picture.isNull()) return picture;
    }
    const auto own = ProgramBitmaps().find(id);
    // The maker runs on every such call; its result is not kept here.
    return own == ProgramBitmaps().end() ? QPixmap() : own->second();
}

std::vector<QPixmap> LoadImageStrip(int id, int width, QColor mask) {
    std::vector<QPixmap> images;
    const QPixmap strip = LoadBitmapResource(id);
    if (strip.isNull() || width <= 0) return images;
    QImage picture = strip.toImage().convertToFormat(QImage::Format_ARGB32);
    // Only opaque pixels of exactly the mask colour go.
    const QRgb key = mask.rgb();
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (row[x] == key) row[x] = qRgba(0, 0, 0, 0);
    }
    // A strip 40 pixels wide with width 16 gives images at 0 and 16; 32 + 16 exceeds 40.
    for (int x = 0; x + width <= picture.width(); x += width)
        images.push_back(QPixmap::fromImage(picture.copy(x, 0, width, picture.height())));
    return images;
}

std::optional<QCursor> PackCursor(int id) {
    const SResourceImage* image = FindResourceImage(id, EResourceImageKind::Cursor);
    if (!image) return std::nullopt;
    const QPixmap picture = Decode(*image);
    if (picture.isNull()) return std::nullopt;
    return QCursor(picture, image->hotX, image->hotY);
}
