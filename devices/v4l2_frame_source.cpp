/*
 * Opens a capture node, agrees on a 24-bit format with the driver and streams frames from
 * memory-mapped buffers to a callback. Connect has to succeed before the format can be read or a
 * stream started. Start maps and queues the buffers, turns the stream on and starts the thread in
 * Run; Stop wakes that thread through an eventfd, joins it and then takes the buffers down. The
 * thread reads the size, stride, buffers and callback without a lock, so these stay fixed while
 * m_streaming is set.
 */
#include "devices/v4l2_frame_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr uint32_t kBufferCount = 4;

// An ioctl through libv4l2, taken again when a signal interrupts it.
int Control(int fd, unsigned long request, void* argument) {
    int result;
    do
        result = v4l2_ioctl(fd, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}

} // namespace

CV4L2FrameSource::~CV4L2FrameSource() {
    // The capture thread polls m_fd, so it has to end before the descriptor is closed.
    Stop();
    if (m_fd >= 0) v4l2_close(m_fd);
}

bool CV4L2FrameSource::Connect(int index) {
    if (m_fd >= 0 || index < 0) return false;
    const std::string path = "/dev/video" + std::to_string(index);
    const int fd = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Set before the checks because RequestFormat works on the member; a failed check therefore
    // has to put -1 back, or a later Connect would be refused.
    m_fd = fd;
    v4l2_capability capability{};
    v4l2_format current{};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Control(m_fd, VIDIOC_QUERYCAP, &capability) != 0 ||
        !(capability.capabilities & V4L2_CAP_VIDEO_CAPTURE) || !(capability.capabilities & V4L2_CAP_STREAMING) ||
        Control(m_fd, VIDIOC_G_FMT, &current) != 0 ||
        !RequestFormat(static_cast<int>(current.fmt.pix.width), static_cast<int>(current.fmt.pix.height))) {
        v4l2_close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

bool CV4L2FrameSource::RequestFormat(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(width);
    format.fmt.pix.height = static_cast<uint32_t>(height);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    // The driver may accept the call and still substitute another pixel format, so the returned
    // one is compared too. The size may be adjusted as well, hence the members take the answer and
    // not the arguments.
    if (Control(m_fd, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24) return false;
    m_width = static_cast<int>(format.fmt.pix.width);
    m_height = static_cast<int>(format.fmt.pix.height);
    // Rows may be padded: at width 640 a reported 2048 is kept, while a reported 0 becomes 640 * 3
    // = 1920.
    m_stride = std::max<size_t>(format.fmt.pix.bytesperline, size_t(m_width) * 3);
    return m_width > 0 && m_height > 0;
}

bool CV4L2FrameSource::GetFormat(SVideoFormat& format) {
    if (m_fd < 0) return false;
    format = {m_width, m_height, 24};
    return true;
}

bool CV4L2FrameSource::SetFormat(const SVideoFormat& format) {
    // The mapped buffers and m_frame are sized for the current format, so it cannot change under a
    // running stream.
    if (m_fd < 0 || m_streaming || format.bitCount != 24) return false;
    return RequestFormat(format.width, format.height);
}

void CV4L2FrameSource::SetCallback(FrameCallback callback) {
    if (!m_streaming) m_callback = std::move(callback);
}

bool CV4L2FrameSource::GetSetup(SCaptureSetup& setup) {
    setup = m_setup;
    return m_fd >= 0;
}

bool CV4L2FrameSource::SetSetup(const SCaptureSetup& setup) {
    if (m_fd < 0) return false;
    m_setup = setup;
    return true;
}

bool CV4L2FrameSource::MapBuffers() {
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Control(m_fd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0) return false;
    // The driver may grant a different number than kBufferCount, so the loop follows the count it
    // returned.
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (Control(m_fd, VIDIOC_QUERYBUF, &buffer) != 0) return false;
        void* start = v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buffer.m.offset);
        if (start == MAP_FAILED) return false;
        // Recorded before the buffer is queued, so that UnmapBuffers also finds it when queuing
        // fails.
        m_buffers.push_back({start, buffer.length});
        if (Control(m_fd, VIDIOC_QBUF, &buffer) != 0) return false;
    }
    return true;
}

void CV4L2FrameSource::UnmapBuffers() {
    for (const SBuffer& buffer : m_buffers)
        v4l2_munmap(buffer.start, buffer.length);
    m_buffers.clear();
    // A request with count 0 frees the driver's buffers; the mappings go first because a driver
    // can refuse while they exist.
    v4l2_requestbuffers release{};
    release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    release.memory = V4L2_MEMORY_MMAP;
    Control(m_fd, VIDIOC_REQBUFS, &release);
}

bool CV4L2FrameSource::Start() {
    if (m_fd < 0 || m_streaming) return false;
    m_wake = eventfd(0, EFD_CLOEXEC);
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_wake < 0 || !MapBuffers() || Control(m_fd, VIDIOC_STREAMON, &type) != 0) {
        // Copes with a partly filled or empty list, so one cleanup serves a failure at whichever
        // step.
        UnmapBuffers();
        if (m_wake >= 0) close(m_wake);
        m_wake = -1;
        return false;
    }
    m_frame.assign(size_t(m_width) * size_t(m_height) * 3, 0);
    m_streaming = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CV4L2FrameSource::Stop() {
    // m_streaming stays set when Run ends by itself on an error, so Stop still joins the thread
    // and cleans up. It must not be called from the callback, which runs on the thread joined
    // here.
    if (!m_streaming) return;
    const uint64_t one = 1;
    if (write(m_wake, &one, sizeof one) < 0) {
        // The counter cannot overflow from one write; nothing else can fail here.
    }
    m_thread.join();
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Control(m_fd, VIDIOC_STREAMOFF, &type);
    UnmapBuffers();
    close(m_wake);
    m_wake = -1;
    m_streaming = false;
}

void CV4L2FrameSource::Run() {
    const size_t row = size_t(m_width) * 3;
    for (;;) {
        pollfd ready[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the frame, so a stop request wins over a frame that is ready at the same
        // time.
        if (ready[1].revents) return;
        if (ready[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return; // the device went away
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (Control(m_fd, VIDIOC_DQBUF, &buffer) != 0) {
            if (errno == EAGAIN) continue;
            return;
        }
        // Top-down rows become bottom-up ones; only whole rows that the device filled.
        const auto* data = static_cast<const uint8_t*>(m_buffers[buffer.index].start);
        const size_t filled = std::min<size_t>(buffer.bytesused, m_buffers[buffer.index].length);
        size_t rows = 0;
        for (int y = 0; y < m_height; ++y) {
            const size_t from = size_t(y) * m_stride;
            // For 640 by 480 with stride 1920, row 479 starts at 919680 and ends at 921600; with
            // one byte less filled the loop breaks there, rows is 479 and the frame is dropped.
            if (from + row > filled) break;
            std::memcpy(m_frame.data() + size_t(m_height - 1 - y) * row, data + from, row);
            ++rows;
        }
        // The callback gets m_frame's address, and the next frame overwrites that memory. The
        // device's buffer is queued again after the callback returns.
        if (m_callback && rows == size_t(m_height)) m_callback({m_frame.data(), m_frame.size()});
        if (Control(m_fd, VIDIOC_QBUF, &buffer) != 0) return;
    }
}
