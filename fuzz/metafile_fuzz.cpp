// libFuzzer harness for pictures of symbols: the bytes are a 16-bit metafile, drawn by a
// picture state through every pass (turned, flipped, measured, fitted, played, split in
// two colours) onto a small image. The first byte picks the turn (its value modulo 4
// times 90 degrees), the flips (bits 2 and 3) and the split (bit 4, horizontal with bit 5);
// the rest is the metafile. Nothing may crash, leak or read outside the bytes.
//
// Build and run: README.md (Fuzzing); for example
//   metafile_fuzz -max_len=8192 corpus/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QImage>

#include "fuzz/fuzz_gui.h"
#include "fuzz/fuzz_run.h"
#include "pages/image_states.h"
#include "pages/kv_dc.h"

namespace {

constexpr size_t kMaxInput = 16384;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartFuzzRun();
    StartFuzzGui("metafile_fuzz");
    if (size < 1 || size > kMaxInput) return 0;
    const uint8_t choice = data[0];
    CImageStates state;
    state.SetMetafileBits(std::vector<uint8_t>(data + 1, data + size));
    state.m_bFlipHorizontal = (choice >> 2) & 1;
    state.m_bFlipVertical = (choice >> 3) & 1;
    QImage image(48, 48, QImage::Format_RGB32);
    CkvDC dc(&image);
    state.Draw(dc, CRect(2, 2, 46, 46), static_cast<float>(choice % 4) * 90.0f, false, (choice >> 4) & 1, 0.5,
               (choice >> 5) & 1, false, 0x0000FF, 0xFF0000);
    return 0;
}
