#pragma once
// The bitmaps and cursors a language pack replaces, by resource id: the bytes of an image
// file each (PNG or BMP), which the windows decode. What the pack lacks, the program's own
// pictures give.
#include <cstdint>
#include <vector>

enum class EResourceImageKind { Cursor = 1, Bitmap = 2 };

struct SResourceImage {
    int id = 0;
    EResourceImageKind kind = EResourceImageKind::Bitmap;
    std::vector<uint8_t> bytes;
    int hotX = 0, hotY = 0; // a cursor's hot spot
};

// Makes `images` the pack's pictures (empty: the program's own only). At start-up, as the
// language pack loads, before windows are made (GUI thread).
void SetResourceImages(std::vector<SResourceImage> images);
// The pack's picture of that id and kind, or null. Read-only once start-up has set it.
const SResourceImage* FindResourceImage(int id, EResourceImageKind kind);
