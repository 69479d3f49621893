#include "pages/ui/resource_pictures.h"

#include <map>

#include "core/resource_image.h"

namespace {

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

QPixmap LoadBitmapResource(int id) {
    if (const SResourceImage* image = FindResourceImage(id, EResourceImageKind::Bitmap)) {
        QPixmap picture = Decode(*image);
        if (!picture.isNull()) return picture;
    }
    const auto own = ProgramBitmaps().find(id);
    return own == ProgramBitmaps().end() ? QPixmap() : own->second();
}

std::optional<QCursor> PackCursor(int id) {
    const SResourceImage* image = FindResourceImage(id, EResourceImageKind::Cursor);
    if (!image) return std::nullopt;
    const QPixmap picture = Decode(*image);
    if (picture.isNull()) return std::nullopt;
    return QCursor(picture, image->hotX, image->hotY);
}
