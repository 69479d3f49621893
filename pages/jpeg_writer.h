#pragma once
// Compresses pixel buffers to JPEG with libjpeg: page images for the web server, screen
// captures and bitmaps written by scripts. No Qt here, so headless code can write images
// too; a QImage of Format_RGB32 or Format_ARGB32 is a BGRA buffer on this platform.
//
// Failures are answered as false (nothing is thrown): a bad source, a quality libjpeg
// rejects or a file that cannot be written.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SJpegWriterState;

// The longest side a JPEG image may have.
inline constexpr int kJpegMaxSide = 65500;

enum class EJpegPixels {
    Bgra, // four bytes a pixel, blue first; the fourth byte is ignored
    Rgb,  // three bytes a pixel, red first
};

// Pixels of width x height, rows stride bytes apart (at least width times the pixel size).
struct SJpegSource {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0;
    EJpegPixels layout = EJpegPixels::Bgra;
};

// One encoder, reused from image to image: its libjpeg state and the output's capacity stay
// between calls, so a warm writer only allocates what libjpeg allocates per image. One
// thread at a time.
class CJpegWriter {
public:
    CJpegWriter();
    ~CJpegWriter();
    CJpegWriter(const CJpegWriter&) = delete;
    CJpegWriter& operator=(const CJpegWriter&) = delete;

    // Replaces output with the JPEG bytes of the source at the quality (clamped to 1 ... 100),
    // with libjpeg's fast integer DCT when fastDct is set. On failure output is empty.
    bool Write(const SJpegSource& source, int quality, bool fastDct, std::vector<uint8_t>& output);

private:
    std::unique_ptr<SJpegWriterState> m_state;
};

// One image with a writer of its own.
bool WriteJpeg(const SJpegSource& source, int quality, bool fastDct, std::vector<uint8_t>& output);
// The same into a file, replaced when it exists; false (no file left behind) when the
// image cannot be made or written.
bool WriteJpegFile(const SJpegSource& source, int quality, bool fastDct, const std::string& path);
