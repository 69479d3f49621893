/*
 * Keeps the latest picture of a video source as an array of numbers and fills values from it.
 * Create must succeed first, since the other source calls fail or do nothing without a source.
 * ConnectDriver then learns the frame size, and SetStreamCallback routes frames to OnVideoFrame,
 * which decodes them into the current image. The size and both images are used under m_lock, so
 * frames may arrive while another thread reads.
 */
#include "devices/avicap_wnd.h"

#include <algorithm>
#include <cstdio>

#include "core/clock.h"
#include "core/debug_trace.h"
#include "devices/v4l2_frame_source.h"
#include "expr/value.h"

namespace {

std::mutex g_makerLock;
CAVICapWnd::SourceMaker g_maker; // under g_makerLock

} // namespace

CAVICapWnd::CAVICapWnd() = default;

CAVICapWnd::~CAVICapWnd() {
    // The stream and its callbacks end before the images and the lock go.
    if (m_source) m_source->Stop();
    m_source.reset();
}

void CAVICapWnd::SetSourceMakerForTesting(SourceMaker maker) {
    std::lock_guard guard(g_makerLock);
    g_maker = std::move(maker);
}

bool CAVICapWnd::Create() {
    if (m_source) return true;
    {
        std::lock_guard guard(g_makerLock);
        // The maker runs with g_makerLock held, so it must not call SetSourceMakerForTesting,
        // which locks the same mutex.
        m_source = g_maker ? g_maker() : std::make_unique<CV4L2FrameSource>();
    }
    if (!m_source) return false;
    m_sumMode.store(0, std::memory_order_relaxed);
    return true;
}

bool CAVICapWnd::ConnectDriver(int index) {
    if (!m_source || !m_source->Connect(index)) return false;
    SVideoFormat format;
    // An unreadable format still counts as connected; the size known before then stays.
    if (!m_source->GetFormat(format)) return true;
    std::lock_guard guard(m_lock);
    m_width = format.width;
    m_height = format.height;
    m_bitCount = format.bitCount;
    return true;
}

bool CAVICapWnd::GetVideoFormat(SVideoFormat& format) { return m_source && m_source->GetFormat(format); }

bool CAVICapWnd::SetVideoFormat(SVideoFormat& format) {
    if (!m_source) return false;
    const bool set = m_source->SetFormat(format);
    // Read back even after a refused SetFormat, so the caller's format and the decoding size
    // follow what the source reports.
    if (m_source->GetFormat(format)) {
        std::lock_guard guard(m_lock);
        m_width = format.width;
        m_height = format.height;
        m_bitCount = format.bitCount;
    }
    return set;
}

void CAVICapWnd::SetStreamCallback() {
    if (m_source) m_source->SetCallback([this](const SVideoFrame& frame) { OnVideoFrame(frame); });
}

bool CAVICapWnd::GetCaptureSetup(SCaptureSetup& setup) { return m_source && m_source->GetSetup(setup); }

bool CAVICapWnd::SetCaptureSetup(const SCaptureSetup& setup) { return m_source && m_source->SetSetup(setup); }

bool CAVICapWnd::StartStreamingNoFile() { return m_source && m_source->Start(); }

bool CAVICapWnd::StartStreaming() { return m_source && m_source->Start(); }

void CAVICapWnd::ResizeNumbers(std::vector<double>& numbers, size_t size) {
    if (size > numbers.capacity()) {
        // Growth is by at least an eighth of the size, within 4 to 1024: with size and capacity
        // 800, asking for 801 reserves 900.
        const size_t step = std::clamp<size_t>(numbers.size() / 8, 4, 1024);
        numbers.reserve(std::max(size, numbers.capacity() + step));
    }
    numbers.resize(size, 0.0);
}

void CAVICapWnd::CopyImageInto(const SImage& from, SImage& to) {
    to.numbers.assign(from.numbers.begin(), from.numbers.end());
    to.rows = from.rows;
    to.columns = from.columns;
    to.depth = from.depth;
}

int CAVICapWnd::OnVideoFrame(const SVideoFrame& frame) {
    if (!frame.data) return 1;
    std::lock_guard guard(m_lock);
    const double width = m_width, height = m_height, bits = m_bitCount;
    // A frame too short for the known size leaves the previous image in place: 640 x 480 at 24
    // bits needs 921600 bytes.
    if (width * height * bits * 0.125 > static_cast<double>(frame.bytesUsed)) return 1;
    const auto w = static_cast<size_t>(std::max(width, 0.0));
    const auto h = static_cast<size_t>(std::max(height, 0.0));
    const auto pixels = static_cast<size_t>(std::max(width * height, 0.0));
    ResizeNumbers(m_current.numbers, pixels);
    ResizeNumbers(m_background.numbers, pixels);

    const double now = GetClockTime();
    if (IsDebugTraceOn()) {
        char line[64];
        std::snprintf(line, sizeof line, "sum:%f\n", now - m_lastFrameTime);
        DebugTrace(line);
    }
    // Updated with tracing off too, so the first line traced later shows one frame interval.
    m_lastFrameTime = now;

    if (bits == 24) {
        double* image = m_current.numbers.data();
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x) {
                const size_t o = (y * w + x) * 3;
                if (o + 3 > frame.bytesUsed) break; // never past the frame's bytes
                const uint8_t* p = frame.data + o;
                // Pixels are stored column by column, with the frame's last row first: for w = 4,
                // h = 3, the pixel x = 1, y = 0 lands at 1 * 3 + 2 = 5. Bytes 1, 2, 3 become
                // 66051.
                image[x * h + (h - 1 - y)] = p[0] * 65536.0 + p[1] * 256.0 + p[2];
            }
    }
    m_current.rows = 1;
    m_current.columns = static_cast<uint32_t>(w);
    m_current.depth = static_cast<uint32_t>(h);
    return 1;
}

bool CAVICapWnd::CopyImage(CValue& target) {
    std::lock_guard guard(m_lock);
    const SImage& image = m_sumMode.load(std::memory_order_relaxed) ? m_background : m_current;
    // Without an image the target is left untouched.
    if (image.rows == 0) return false;
    target.SetFromDoubleArrays(image.numbers, image.rows, image.columns, image.depth);
    return target.GetRows() > 0;
}

void CAVICapWnd::SetSumMode(int32_t mode) {
    std::lock_guard guard(m_lock);
    m_sumMode.store(mode, std::memory_order_relaxed);
    // Copied under the same lock as the mode change, so CopyImage cannot see the new mode with the
    // old background. Setting a nonzero mode again takes a fresh copy.
    if (mode != 0) CopyImageInto(m_current, m_background);
}

void CAVICapWnd::SetSumColor(int32_t color) {
    std::lock_guard guard(m_lock);
    // The cast turns negative numbers into large ones, so one test keeps 0 to 2; anything else
    // leaves the old value.
    if (static_cast<uint32_t>(color) < 3) m_sumColor.store(static_cast<uint32_t>(color), std::memory_order_relaxed);
}

void CAVICapWnd::SetSumThreshold(int32_t threshold) {
    std::lock_guard guard(m_lock);
    if (static_cast<uint32_t>(threshold) < 256)
        m_sumThreshold.store(static_cast<uint32_t>(threshold), std::memory_order_relaxed);
}

// Leaves the mode alone: with a nonzero mode the next CopyImage shows the new background.
void CAVICapWnd::TakeBackground() {
    std::lock_guard guard(m_lock);
    CopyImageInto(m_current, m_background);
}
