// The webcam through the acquisition object's "WebCam" members, fed by a synthetic frame
// source: the start-up on the first read, the image layout and colours, dropped frames,
// the settings' ranges and the frozen background; and a real device where one exists.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/debug_trace.h"
#include "devices/avicap_wnd.h"
#include "devices/data_acquire.h"
#include "devices/v4l2_frame_source.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "tests/support/temp_dir.h"

namespace {

// Joined by the compiler, so KV_FIXTURE_DIR has to be a string literal that ends in a slash.
const std::string kFixtures = KV_FIXTURE_DIR "devices/";

// A frame source that records the calls it gets and delivers the frames a test hands it
// on a thread of its own, as a capture thread would.
class CSyntheticSource : public CFrameSource {
public:
    // Kept outside the source because the window owns the source and may destroy it at any time;
    // the test reads the log and reaches the live source through it. The pointer is null while no
    // source exists.
    struct SLog {
        std::vector<std::string> calls;
        SVideoFormat asked;
        SCaptureSetup setup;
        CSyntheticSource* source = nullptr;
    };
    CSyntheticSource(SLog& log, int bitCount) : m_log(log), m_bitCount(bitCount) { m_log.source = this; }
    // Clears the pointer in the log, so a test cannot go on delivering to a source that is gone.
    ~CSyntheticSource() override {
        Stop();
        m_log.source = nullptr;
    }

    // The call is recorded even when it fails. Only a source made with 24 bits connects; one made
    // with 16 stays unconnected, and its later SetFormat and Start calls are logged and refused.
    bool Connect(int index) override {
        m_log.calls.push_back("connect " + std::to_string(index));
        return m_connected = m_bitCount == 24;
    }
    bool GetFormat(SVideoFormat& format) override {
        if (!m_connected) return false;
        format = m_format;
        return true;
    }
    bool SetFormat(const SVideoFormat& format) override {
        m_log.calls.push_back("format");
        m_log.asked = format;
        if (!m_connected) return false;
        m_format = format;
        return true;
    }
    void SetCallback(FrameCallback callback) override {
        m_log.calls.push_back("callback");
        m_callback = std::move(callback);
    }
    bool GetSetup(SCaptureSetup& setup) override {
        // Values that the window does not want, so the 1 and the zeros checked after start-up must
        // have been written by the window and cannot be left over from here.
        setup = {7, 7, 7, 7};
        return true;
    }
    bool SetSetup(const SCaptureSetup& setup) override {
        m_log.calls.push_back("setup");
        m_log.setup = setup;
        return true;
    }
    bool Start() override {
        m_log.calls.push_back("start");
        // A second start while streaming is refused, but it is already in the log by then.
        if (!m_connected || m_streaming) return false;
        return m_streaming = true;
    }
    void Stop() override { m_streaming = false; }

    // Hands the frame over on another thread and waits until the window has taken it.
    void Deliver(const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(m_streaming && m_callback);
        // The join makes delivery synchronous: when Deliver returns, the callback has finished and
        // the image can be read without waiting. It is also what lets the thread use the caller's
        // bytes by reference.
        std::thread([&] { m_callback({bytes.data(), bytes.size()}); }).join();
    }

private:
    SLog& m_log;
    int m_bitCount;
    bool m_connected = false, m_streaming = false;
    // Differs from the 320 x 240 that the window asks for, so that size is reported only after
    // SetFormat has stored it.
    SVideoFormat m_format{640, 480, 24};
    FrameCallback m_callback;
};

// A bottom-up 24-bit frame of W x H whose pixel (x, stored row y) has the bytes given.
std::vector<uint8_t> Frame(int w, int h, const std::function<std::array<uint8_t, 3>(int x, int y)>& pixel) {
    // Widened before multiplying, so the product is not computed in int. A 320 x 240 frame takes
    // 230400 bytes, with no padding between rows.
    std::vector<uint8_t> bytes(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto p = pixel(x, y);
            // Pixels lie row after row, three bytes each, in the order blue, green, red. The last
            // pixel of a 320 x 240 frame, (319, 239), starts at (239 * 320 + 319) * 3 = 230397.
            std::copy(p.begin(), p.end(), bytes.begin() + (size_t(y) * w + x) * 3);
        }
    return bytes;
}

class WebCamTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(kFixtures + "plugins.dds", m_dir.Path() + "plugins.dds");
        // Has to be in place before anything is read through the acquisition object, since the
        // first read creates the window and its source.
        UseSource(24);
        SetDebugTraceSink([this](std::string_view text) {
            // Traces are written while a frame is handled, which happens on the delivering thread,
            // so the list needs the lock.
            std::lock_guard guard(m_traceLock);
            m_trace.emplace_back(text);
        });
        m_acquire = std::make_unique<CDataAcquire>(m_dir.Path());
    }
    void TearDown() override {
        // Goes first: it still holds the window and the source, which write to m_log and to the
        // trace sink. Both the sink and the maker refer to this fixture, so they are removed
        // before it is destroyed.
        m_acquire.reset();
        SetDebugTraceSink(nullptr);
        CAVICapWnd::SetSourceMakerForTesting(nullptr);
    }
    void UseSource(int bitCount) {
        // The maker is kept and called later, so bitCount is captured by value.
        CAVICapWnd::SetSourceMakerForTesting(
            [this, bitCount] { return std::make_unique<CSyntheticSource>(m_log, bitCount); });
    }

    // Gives back GetMember's result, 1 for a value and 0 for failure; the error text is dropped.
    int Get(const std::string& member, CValue& value) {
        CChannelSpecifier spec;
        spec.SetText("WebCam." + member);
        std::string error;
        return m_acquire->GetMember(spec, value, error);
    }
    double Number(const std::string& member) {
        CValue value;
        // A failed read is reported here with the member's name, and the test goes on with the
        // number of an untouched value.
        EXPECT_EQ(Get(member, value), 1) << member;
        return value.GetNumber();
    }
    int Set(const std::string& member, double number) {
        CChannelSpecifier spec;
        spec.SetText("WebCam." + member);
        CValue value;
        value.SetNumber(number);
        std::string error;
        return m_acquire->SetMember(spec, value, error);
    }
    double Element(const CValue& image, uint32_t column, uint32_t depth) {
        // No colour is negative, so a -1 in a failure message means that the element could not be
        // read.
        double out = -1;
        EXPECT_TRUE(image.GetNumberAt(out, 0, column, depth));
        return out;
    }
    std::vector<std::string> Trace() {
        std::lock_guard guard(m_traceLock);
        return m_trace;
    }

    CTempDir m_dir;
    CSyntheticSource::SLog m_log;
    std::mutex m_traceLock;
    std::vector<std::string> m_trace;
    // Declared last, so that it would be destroyed before the folder, the log and the lock it
    // depends on, even without TearDown.
    std::unique_ptr<CDataAcquire> m_acquire;
};

TEST_F(WebCamTest, TheFirstReadStartsTheCaptureAndAnAssignmentDoesNot) {
    EXPECT_EQ(Set("SumMode", 0), 1);
    EXPECT_TRUE(m_log.calls.empty()) << "an assignment starts nothing";
    EXPECT_EQ(Number("SumMode"), 0);
    // The start-up asks for the stream twice; the source refuses the second start, and the read
    // succeeds regardless.
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"connect 0", "format", "callback", "setup", "start", "start"}));
    EXPECT_EQ(m_log.asked.width, 320);
    EXPECT_EQ(m_log.asked.height, 240);
    EXPECT_EQ(m_log.asked.bitCount, 24);
    EXPECT_EQ(m_log.setup.yield, 1);
    EXPECT_EQ(m_log.setup.captureAudio + m_log.setup.abortLeftMouse + m_log.setup.abortRightMouse, 0);
    EXPECT_EQ(Number("SumThresh"), 180);
    EXPECT_EQ(m_log.calls.size(), 6u) << "once only";
    // A new document's window starts it again.
    m_log.calls.clear();
    m_acquire->CreateCaptureWindow();
    EXPECT_EQ(Number("SumColor"), 0);
    EXPECT_TRUE(m_log.calls.empty()) << "the window is still there, and capture with it";
}

TEST_F(WebCamTest, AFrameBecomesAnImageOfOneRowWidthColumnsAndHeightDepth) {
    CValue image;
    // This read is what starts the capture; before it there is no source to deliver to.
    ASSERT_EQ(Number("SumMode"), 0);
    EXPECT_EQ(Get("Capture", image), 0) << "no frame yet";
    // Stored row 0 is the bottom of the picture: pure red there, pure blue on the top row,
    // and a marker at the top-right.
    const auto frame = Frame(320, 240, [](int x, int y) -> std::array<uint8_t, 3> {
        if (y == 0 && x == 0) return {0, 0, 255};
        if (y == 239 && x == 0) return {255, 0, 0};
        if (y == 239 && x == 319) return {1, 2, 3};
        return {0, 0, 0};
    });
    m_log.source->Deliver(frame);
    ASSERT_EQ(Get("Capture", image), 1);
    EXPECT_EQ(image.GetRows(), 1u);
    EXPECT_EQ(image.GetNumCols(), 320u);
    EXPECT_EQ(image.GetDepth(), 240u);
    // The image is turned over: depth 0 is the last stored row, 239. An element is first byte *
    // 65536 + second * 256 + third, so blue, stored first, gives 255 * 65536 = 16711680.
    EXPECT_EQ(Element(image, 0, 0), 16711680) << "top-left: the blue pixel";
    EXPECT_EQ(Element(image, 0, 239), 255) << "bottom-left: the red pixel";
    // The marker's bytes 1, 2, 3 are all different, so a swapped order would show; they give 65536
    // + 512 + 3 = 66051.
    EXPECT_EQ(Element(image, 319, 0), 65536 + 2 * 256 + 3);
    const std::vector<std::string> trace = Trace();
    // One line for the one frame that was accepted.
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].rfind("sum:", 0), 0u);
    EXPECT_EQ(trace[0].back(), '\n');

    // One byte short: dropped, the image stays.
    auto shortFrame = Frame(320, 240, [](int, int) -> std::array<uint8_t, 3> { return {9, 9, 9}; });
    // Leaves 230399 of the 230400 bytes that the format calls for.
    shortFrame.pop_back();
    m_log.source->Deliver(shortFrame);
    ASSERT_EQ(Get("Capture", image), 1);
    EXPECT_EQ(Element(image, 0, 0), 16711680);
    EXPECT_EQ(Trace().size(), 1u) << "nothing written for a dropped frame";
}

TEST_F(WebCamTest, TheSettingsKeepOnlyValuesInTheirRanges) {
    struct SCase {
        const char* member;
        double assigned;
        double after;
    };
    // The order matters, because all cases run on one object and a rejected value leaves the
    // previous one: 3 and -1 both leave SumColor at the 2 set first. Fractions are cut off, 12.9
    // giving 12, and SumMode takes even a negative value.
    const SCase cases[] = {
        {"SumColor", 2, 2}, {"SumColor", 3, 2}, {"SumColor", -1, 2},       {"SumThresh", 255, 255},
        {"SumThresh", 256, 255}, {"SumThresh", 0, 0}, {"SumThresh", 12.9, 12}, {"SumMode", -4, -4},
    };
    for (const SCase& c : cases) {
        // An assignment out of range still returns 1; only reading the member back shows that it
        // was ignored.
        EXPECT_EQ(Set(c.member, c.assigned), 1);
        EXPECT_EQ(Number(c.member), c.after) << c.member << " = " << c.assigned;
    }
}

TEST_F(WebCamTest, SumModeFreezesTheBackgroundUntilItIsTakenAgain) {
    // With blue and green at zero, an element equals the red value, so the number read names the
    // frame it came from.
    const auto solid = [](uint8_t red) {
        return Frame(320, 240, [red](int, int) -> std::array<uint8_t, 3> { return {0, 0, red}; });
    };
    ASSERT_EQ(Number("SumMode"), 0);
    m_log.source->Deliver(solid(10));
    ASSERT_EQ(Set("SumMode", 1), 1);
    m_log.source->Deliver(solid(20));
    m_log.source->Deliver(solid(30));
    CValue image;
    ASSERT_EQ(Get("Capture", image), 1);
    EXPECT_EQ(Element(image, 5, 5), 10) << "the frame of the moment SumMode was set";
    // Reading this member is an action: it makes the latest frame, 30, the new background while
    // SumMode stays on.
    ASSERT_EQ(Get("SetBackground", image), 1);
    ASSERT_EQ(Get("Capture", image), 1);
    EXPECT_EQ(Element(image, 5, 5), 30);
    // Back at 0, Capture follows the incoming frames again.
    ASSERT_EQ(Set("SumMode", 0), 1);
    m_log.source->Deliver(solid(40));
    ASSERT_EQ(Get("Capture", image), 1);
    EXPECT_EQ(Element(image, 5, 5), 40);
}

TEST_F(WebCamTest, WithSumModeSetBeforeAnyFrameCaptureFails) {
    // Set before the capture starts, the mode is reset by the window's creation.
    ASSERT_EQ(Set("SumMode", 1), 1);
    // This read creates the window, and with it the mode goes back to 0, so it has to be set once
    // more below.
    EXPECT_EQ(Number("SumMode"), 0);
    ASSERT_EQ(Set("SumMode", 1), 1);
    CValue image;
    EXPECT_EQ(Get("Capture", image), 0);
    // A frame that arrives after the mode was set does not fill the background; that happens when
    // SumMode is assigned or SetBackground is read.
    m_log.source->Deliver(Frame(320, 240, [](int, int) -> std::array<uint8_t, 3> { return {1, 1, 1}; }));
    EXPECT_EQ(Get("Capture", image), 0) << "the background was never taken";
}

TEST(WebCamSource, ASourceWithoutTwentyFourBitFramesStartsNothing) {
    CTempDir dir;
    std::filesystem::copy_file(kFixtures + "plugins.dds", dir.Path() + "plugins.dds");
    // Declared outside the block below, because the source still writes to the log when the
    // acquisition object destroys it.
    CSyntheticSource::SLog log;
    CAVICapWnd::SetSourceMakerForTesting([&] { return std::make_unique<CSyntheticSource>(log, 16); });
    {
        CDataAcquire acquire(dir.Path());
        CChannelSpecifier spec;
        spec.SetText("WebCam.Capture");
        CValue value;
        std::string error;
        EXPECT_EQ(acquire.GetMember(spec, value, error), 0);
        EXPECT_EQ(log.calls.front(), "connect 0");
        EXPECT_EQ(log.calls.back(), "start") << "the start-up goes on";
    }
    // Without any source the member is not resolved, and the next read tries again.
    int made = 0;
    CAVICapWnd::SetSourceMakerForTesting([&]() -> std::unique_ptr<CFrameSource> {
        ++made;
        return nullptr;
    });
    {
        CDataAcquire acquire(dir.Path());
        CChannelSpecifier spec;
        spec.SetText("WebCam.SumMode");
        CValue value;
        std::string error;
        EXPECT_EQ(acquire.GetMember(spec, value, error), 0);
        spec.SetText("WebCam.SumMode");
        EXPECT_EQ(acquire.GetMember(spec, value, error), 0);
        // One attempt for each of the two reads: a failed creation is not remembered.
        EXPECT_EQ(made, 2);
    }
    // The maker is shared by the whole process and refers to a local variable of this test, so it
    // must not outlive it.
    CAVICapWnd::SetSourceMakerForTesting(nullptr);
}

// The real device, where this machine has one: frames of the asked size arrive.
class CNotifyingSource : public CFrameSource {
public:
    CNotifyingSource(std::mutex& lock, std::condition_variable& arrived, int& frames)
        : m_lock(lock), m_arrived(arrived), m_frames(frames) {}
    bool Connect(int index) override { return m_device.Connect(index); }
    bool GetFormat(SVideoFormat& format) override { return m_device.GetFormat(format); }
    bool SetFormat(const SVideoFormat& format) override { return m_device.SetFormat(format); }
    void SetCallback(FrameCallback callback) override {
        // The window's callback runs first and the frame is counted afterwards, so a waiter that
        // sees a count above zero knows that the window has already handled a frame. The callback
        // is captured by value because the device keeps this lambda after SetCallback returns.
        m_device.SetCallback([this, callback](const SVideoFrame& frame) {
            callback(frame);
            std::lock_guard guard(m_lock);
            ++m_frames;
            m_arrived.notify_all();
        });
    }
    bool GetSetup(SCaptureSetup& setup) override { return m_device.GetSetup(setup); }
    bool SetSetup(const SCaptureSetup& setup) override { return m_device.SetSetup(setup); }
    bool Start() override { return m_device.Start(); }
    void Stop() override { m_device.Stop(); }

private:
    CV4L2FrameSource m_device;
    std::mutex& m_lock;
    std::condition_variable& m_arrived;
    int& m_frames;
};

TEST(WebCamDevice, VideoZeroDeliversFramesOfTheAskedSize) {
    if (!std::filesystem::exists("/dev/video0")) GTEST_SKIP() << "no /dev/video0 here";
    std::mutex lock;
    std::condition_variable arrived;
    // Shared with the capture thread and guarded by lock. It is declared before the window, so it
    // is still there while the window shuts down.
    int frames = 0;
    CAVICapWnd::SetSourceMakerForTesting([&] { return std::make_unique<CNotifyingSource>(lock, arrived, frames); });
    CAVICapWnd window;
    ASSERT_TRUE(window.Create());
    CAVICapWnd::SetSourceMakerForTesting(nullptr);
    // A device that cannot give the needed frames is a property of the machine, so the test is
    // skipped and not failed.
    if (!window.ConnectDriver(0)) GTEST_SKIP() << "/dev/video0 gives no 24-bit frames";
    SVideoFormat format{320, 240, 24};
    window.SetVideoFormat(format);
    window.SetStreamCallback();
    ASSERT_TRUE(window.StartStreamingNoFile());
    {
        std::unique_lock guard(lock);
        // The predicate covers a frame that came before the wait began as well as spurious
        // wake-ups. Waiting releases the lock, without which the capture thread could not count
        // its frame.
        ASSERT_TRUE(arrived.wait_for(guard, std::chrono::seconds(20), [&] { return frames > 0; }));
    }
    CValue image;
    ASSERT_TRUE(window.CopyImage(image));
    EXPECT_EQ(image.GetRows(), 1u);
    EXPECT_EQ(image.GetNumCols(), static_cast<uint32_t>(format.width));
    EXPECT_EQ(image.GetDepth(), static_cast<uint32_t>(format.height));
}

} // namespace
