#pragma once
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "devices/frame_source.h"

// Frames from a Video4Linux2 device through libv4l2, which converts the device's own
// pixel format to 24-bit blue-green-red. Driver index N is "/dev/videoN". Frames are
// streamed from memory-mapped buffers on a capture thread, which reverses the rows into
// the bottom-up layout of SVideoFrame before handing each frame on.
class CV4L2FrameSource : public CFrameSource {
public:
    CV4L2FrameSource() = default;
    ~CV4L2FrameSource() override;
    CV4L2FrameSource(const CV4L2FrameSource&) = delete;
    CV4L2FrameSource& operator=(const CV4L2FrameSource&) = delete;

    bool Connect(int index) override;
    bool GetFormat(SVideoFormat& format) override;
    bool SetFormat(const SVideoFormat& format) override;
    void SetCallback(FrameCallback callback) override;
    bool GetSetup(SCaptureSetup& setup) override;
    bool SetSetup(const SCaptureSetup& setup) override;
    bool Start() override;
    void Stop() override;

private:
    struct SBuffer {
        void* start = nullptr;
        size_t length = 0;
    };

    // Asks the device for 24-bit frames of that size; false when it keeps another pixel
    // format. The size it settles on is kept.
    bool RequestFormat(int width, int height);
    bool MapBuffers();
    void UnmapBuffers();
    void Run();

    int m_fd = -1;
    int m_wake = -1; // an eventfd that ends the capture thread's wait
    int m_width = 0, m_height = 0;
    size_t m_stride = 0; // bytes per row as the device fills them
    SCaptureSetup m_setup;
    FrameCallback m_callback;
    std::vector<SBuffer> m_buffers;
    std::vector<uint8_t> m_frame; // the bottom-up copy handed on
    std::thread m_thread;
    bool m_streaming = false;
};
