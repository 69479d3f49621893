#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "devices/frame_source.h"

class CValue;

// The webcam: streams frames from capture driver 0 and turns each 24-bit frame into an
// image value of 1 row, width columns and height depth values, where element (0, x, d)
// is the pixel at column x from the left and row d from the top as R + 256 G + 65536 B.
// It keeps a frozen background image beside the current one and the three settings that
// scripts reach under "Device.WebCam".
//
// Nothing is drawn: "the window" is the frame source, made by Create (no I/O) and opened
// by ConnectDriver. Frames arrive on the source's streaming thread; every operation that
// touches the images or settings takes m_lock for its whole work. The settings are also
// read without it (single words). Destruction stops the stream before the images and the
// lock go.
class CAVICapWnd {
public:
    using SourceMaker = std::function<std::unique_ptr<CFrameSource>()>;

    CAVICapWnd();
    ~CAVICapWnd();
    CAVICapWnd(const CAVICapWnd&) = delete;
    CAVICapWnd& operator=(const CAVICapWnd&) = delete;

    // Makes the frame source (Video4Linux2 unless a maker is set); false when none is
    // made. On success SumMode becomes 0.
    bool Create();
    bool HasWindow() const { return m_source != nullptr; }
    // Opens the driver; on success reads its format into width, height and bit count.
    bool ConnectDriver(int index);
    bool GetVideoFormat(SVideoFormat& format);
    // Asks for the format, then reads back and keeps the one the driver took.
    bool SetVideoFormat(SVideoFormat& format);
    void SetStreamCallback();
    bool GetCaptureSetup(SCaptureSetup& setup);
    bool SetCaptureSetup(const SCaptureSetup& setup);
    // Nothing is written to a file here, so both start the same stream; the second call
    // finds it running.
    bool StartStreamingNoFile();
    bool StartStreaming();

    // The background image when SumMode is set, else the current one; false when that
    // image has no rows.
    bool CopyImage(CValue& target);
    void SetSumMode(int32_t mode);
    // Kept when below 3 (taken as unsigned).
    void SetSumColor(int32_t color);
    // Kept when below 256 (taken as unsigned).
    void SetSumThreshold(int32_t threshold);
    void TakeBackground();
    int32_t GetSumMode() const { return m_sumMode.load(std::memory_order_relaxed); }
    uint32_t GetSumColor() const { return m_sumColor.load(std::memory_order_relaxed); }
    uint32_t GetSumThreshold() const { return m_sumThreshold.load(std::memory_order_relaxed); }

    // Decodes one frame into the current image (the streaming thread calls it); a frame
    // without data or shorter than width x height x bit count / 8 is dropped. Writes
    // "sum:<seconds since the previous frame>\n" to the debug trace. Returns 1.
    int OnVideoFrame(const SVideoFrame& frame);

    // Makes the frame sources of later Create calls (tests); an empty function restores
    // the Video4Linux2 source.
    static void SetSourceMakerForTesting(SourceMaker maker);

private:
    // An image: its numbers and its dimensions (rows, columns, depth).
    struct SImage {
        std::vector<double> numbers;
        uint32_t rows = 0, columns = 1, depth = 1;
    };
    // The number array takes `size` elements; growing adds zeros and reserves at least an
    // eighth more (4 to 1024 elements), so a stream of one size never allocates again.
    static void ResizeNumbers(std::vector<double>& numbers, size_t size);
    static void CopyImageInto(const SImage& from, SImage& to);

    std::mutex m_lock;
    SImage m_current;    // under m_lock
    SImage m_background; // under m_lock
    std::atomic<int32_t> m_sumMode{0};
    std::atomic<uint32_t> m_sumColor{0};
    std::atomic<uint32_t> m_sumThreshold{180};
    double m_width = 0, m_height = 0, m_bitCount = 0; // under m_lock once streaming
    double m_lastFrameTime = 0;                       // the streaming thread's
    std::unique_ptr<CFrameSource> m_source;           // stopped and destroyed first
};
