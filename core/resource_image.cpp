#include "core/resource_image.h"

namespace {
std::vector<SResourceImage>& Images() {
    static std::vector<SResourceImage> images;
    return images;
}
} // namespace

void SetResourceImages(std::vector<SResourceImage> images) {
    Images() = std::move(images);
}

const SResourceImage* FindResourceImage(int id, EResourceImageKind kind) {
    for (const SResourceImage& image : Images())
        if (image.id == id && image.kind == kind) return &image;
    return nullptr;
}
