#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

// The format a frame source delivers: pixels across and down, and bits per pixel.
struct SVideoFormat {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 0;
};

// The capture parameters the webcam's start-up sets; a source keeps them and may ignore
// those that mean nothing to it.
struct SCaptureSetup {
    int32_t yield = 0;
    int32_t captureAudio = 0;
    int32_t abortLeftMouse = 0;
    int32_t abortRightMouse = 0;
};

// One delivered frame: the bytes of a bottom-up 24-bit picture (rows from the bottom,
// each pixel blue, green, red) and how many of them the source filled. The bytes belong to
// the source and are valid only during the call.
struct SVideoFrame {
    const uint8_t* data = nullptr;
    size_t bytesUsed = 0;
};

// Where the webcam gets its frames: a capture device, or a synthetic source in tests.
// Connect, the format calls, Start and Stop come from one thread at a time; frames arrive
// on the source's own streaming thread until Stop returns. Every call answers false when
// the source cannot do it.
class CFrameSource {
public:
    using FrameCallback = std::function<void(const SVideoFrame&)>;

    virtual ~CFrameSource() = default;

    // Opens capture driver `index`; false when there is none or it cannot give 24-bit
    // frames.
    virtual bool Connect(int index) = 0;
    // The current format; false before a connection.
    virtual bool GetFormat(SVideoFormat& format) = 0;
    // Asks for the format; the format the source then has is read with GetFormat.
    virtual bool SetFormat(const SVideoFormat& format) = 0;
    virtual void SetCallback(FrameCallback callback) = 0;
    virtual bool GetSetup(SCaptureSetup& setup) = 0;
    virtual bool SetSetup(const SCaptureSetup& setup) = 0;
    // Starts streaming frames to the callback; a source already streaming answers false.
    virtual bool Start() = 0;
    // Stops streaming; no callback runs once it returns.
    virtual void Stop() = 0;
};
