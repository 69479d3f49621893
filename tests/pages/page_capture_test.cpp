// Pictures of named pages: the region, the page list, and what is written when nothing can
// be drawn. The JPEG images are decoded and probed.
#include "pages/page_capture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "core/registry_settings.h"
#include "core/string_table.h"
#include "document/control_doc.h"
#include "pages/component.h"
#include "pages/kv_dc.h"
#include "pages/page.h"
#include "tests/pages/draw_support.h"
#include "tests/support/script_text.h"
#include "tests/support/temp_dir.h"

namespace {

// Captures pages made of plain coloured boxes into a JPEG and checks the size and a few pixels of
// the decoded picture. SetUp puts one box on each of two pages; Capture then runs a request into a
// file of the temporary directory and hands back the answer with the bytes, which Decode and At
// turn into colours. The last test goes through the script function and reads the same path back.
// Colours are COLORREF values with blue in the high byte, so 0x000000FF is red.
constexpr COLORREF kRed = 0x000000FF, kBlue = 0x00FF0000, kGrey = 0x00808080;

// A box filled in the background pass, and a small square at its corner in the foreground.
class CCaptureBox : public CComponent {
public:
    explicit CCaptureBox(COLORREF colour) : m_colour(colour) {}
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t*) override {
        if (fullBackground) return;
        if (background)
            dc.FillSolidRect(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), m_colour);
        else
            dc.FillSolidRect(m_rect.left, m_rect.top, 20, 20, kGrey);
    }

private:
    COLORREF m_colour;
};

// JPEG changes colours slightly, so each channel may be off by up to 24: for kGrey, 0x80 is 128
// and anything from 104 to 152 passes.
bool Near(COLORREF a, COLORREF b) {
    const auto channel = [](COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    for (int shift : {0, 8, 16})
        if (std::abs(channel(a, shift) - channel(b, shift)) > 24) return false;
    return true;
}

class PageCaptureTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApplication();
        // Every capture of this program uses a 500-pixel surface.
        SetRegistryNumber(500, "ScreenRes", "");
        // This has to come before the boxes: Box looks its page up in the document and creates
        // none.
        ASSERT_TRUE(m_doc.OnNewDocument());
        // The two boxes share the columns 50 to 99, so the order in which the pages are painted
        // shows there.
        Box("Page_0", {0, 0, 100, 100}, kRed);
        Box("Page_1", {50, 0, 150, 100}, kBlue);
    }
    void TearDown() override { DrainAlertQueue(); }
    void Box(const std::string& pageName, CRect rect, COLORREF colour) {
        CPage* page = nullptr;
        int index = -1;
        ASSERT_TRUE(m_doc.FindPage(pageName, page, index));
        auto box = std::make_shared<CCaptureBox>(colour);
        box->m_rect = rect;
        page->AddComponent(std::move(box));
    }
    // The capture's answer, and the file's bytes.
    int Capture(const std::string& request, int width, int height, std::string& bytes) {
        // Opening with "w+b" empties the file, so a request that writes nothing reads back as no
        // bytes even after an earlier capture to the same path.
        std::FILE* file = std::fopen(m_path.c_str(), "w+b");
        const int answer = RenderToBitmap(m_doc, request, file, width, height);
        // The file is back at its start.
        bytes.clear();
        char buffer[4096];
        // There is no rewind here on purpose: a capture that left the position at its end would
        // give no bytes, and decoding would fail.
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, read);
        std::fclose(file);
        return answer;
    }
    static QImage Decode(const std::string& bytes) {
        return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "JPEG");
    }
    // QRgb keeps red in the high byte and COLORREF in the low one, so the channels are repacked
    // before comparing.
    static COLORREF At(const QImage& image, int x, int y) {
        const QRgb rgb = image.pixel(x, y);
        return KvRgb(qRed(rgb), qGreen(rgb), qBlue(rgb));
    }

    CTempDir m_dir;
    // Built from m_dir, so it must stay declared after it.
    std::string m_path = m_dir.Path() + "/capture.jpg";
    CObjectRegistry m_registry;
    CControlDoc m_doc;
};

TEST_F(PageCaptureTest, TwoPagesInARegionMakeAnImageOfTheRegionWithTheSecondOnTop) {
    std::string bytes;
    // The request is page names joined by plus signs, then a dash and left, top, right, bottom. Of
    // the columns probed below, 30 lies in the red box only, 110 in the blue only and 175 in
    // neither, which leaves it white.
    ASSERT_EQ(Capture("Page_0+Page_1-0,0,200,100", 0, 0, bytes), 1);
    const QImage image = Decode(bytes);
    ASSERT_EQ(image.size(), QSize(200, 100));
    EXPECT_TRUE(Near(At(image, 30, 60), kRed));
    EXPECT_TRUE(Near(At(image, 110, 60), kBlue));
    EXPECT_TRUE(Near(At(image, 175, 60), 0xFFFFFF));
    // The foreground pass of both pages comes after both backgrounds.
    EXPECT_TRUE(Near(At(image, 8, 8), kGrey));
    EXPECT_TRUE(Near(At(image, 58, 8), kGrey));
    // A region reaching past the surface is clipped to it.
    ASSERT_EQ(Capture("Page_1-450,480,600,600", 0, 0, bytes), 1);
    // The surface ends at 500, so 450 to 600 leaves 50 columns and 480 to 600 leaves 20 rows.
    EXPECT_EQ(Decode(bytes).size(), QSize(50, 20));
}

TEST_F(PageCaptureTest, WithoutARegionTheSizeGivenOrTheWholeSurface) {
    std::string bytes;
    ASSERT_EQ(Capture("Page_0", 0, 0, bytes), 1);
    EXPECT_EQ(Decode(bytes).size(), QSize(500, 500));
    // A zero stands for the surface's own extent on that axis alone: the width is 120 and the
    // height stays 500.
    ASSERT_EQ(Capture("Page_0", 120, 0, bytes), 1);
    EXPECT_EQ(Decode(bytes).size(), QSize(120, 500));
}

TEST_F(PageCaptureTest, NothingIsWrittenWhenNothingCanBeDrawnOrTheRegionIsEmpty) {
    std::string bytes;
    // The first three have no page as their first name. The others have a good page but no area:
    // zero width, a left edge beyond the 500-pixel surface, and a right edge left of the left one.
    const char* cases[] = {"Nope+Page_0", "", "+Page_0", "Page_0-10,10,10,50", "Page_0-600,0,700,100",
                           "Page_0-50,50,20,80"};
    for (const char* request : cases) {
        EXPECT_EQ(Capture(request, 0, 0, bytes), 0) << request;
        EXPECT_TRUE(bytes.empty()) << request;
    }
    // Drawing stops at the first name that is no page.
    ASSERT_EQ(Capture("Page_0+Nope+Page_1-0,0,200,100", 0, 0, bytes), 1);
    // Page_1 comes after the bad name, so its blue box is missing here, while Page_0 alone is
    // enough for the answer 1.
    EXPECT_TRUE(Near(At(Decode(bytes), 110, 60), 0xFFFFFF));
}

TEST_F(PageCaptureTest, TheScriptFunctionAnswersTheCapturesSuccess) {
    EXPECT_EQ(EvalScriptText("Page.Capture(\"Page_0-0,0,40,30\", \"" + m_path + "\")"), "1");
    std::ifstream in(m_path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(Decode(bytes.str()).size(), QSize(40, 30));
    // The path is reused deliberately: it holds the picture from above, so a size of 0 shows that
    // the failed capture emptied the file.
    EXPECT_EQ(EvalScriptText("Page.Capture(\"Nope\", \"" + m_path + "\", 10, 10)"), "0");
    EXPECT_EQ(std::filesystem::file_size(m_path), 0u);
    // The directory does not exist, so the file cannot be created; that is answered with an error
    // text and not with 0.
    EXPECT_EQ(EvalScriptText("Page.Capture(\"Page_0\", \"" + m_dir.Path() + "/none/x.jpg\")"),
              "error: " + LoadStringResource(60972));
}

} // namespace
