// A real browser on the web server: headless Chromium opens a served page with the
// credentials, the page shows a page image, and its screenshot shows the pages' colours
// where the image stands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "tests/document/web_test_support.h"

namespace {

std::string FindChromium() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(path, X_OK) == 0) return path;
    return {};
}

using WebBrowserTest = WebFixture;

TEST_F(WebBrowserTest, ChromiumShowsThePageImageOfAServedPage) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps installs it)";
    WriteTextFile(m_web + "/view.html",
                  "<html><body style=\"margin:0;background:#808080\">"
                  "<img src=\"Page_0+Page_1-0,0,200,200\" style=\"display:block\"></body></html>");
    const std::string url = Serve(Settings("viewer", "s3cret"));
    const std::string shot = ScreenshotFolder() + "/web_page_in_browser.png";
    std::remove(shot.c_str());
    const std::string address = "http://viewer:s3cret@127.0.0.1:" + std::to_string(m_doc.GetWebServerPort()) + "/view.html";
    const std::string command = "timeout 90 '" + chromium +
                                "' --headless=new --no-sandbox --disable-gpu --no-first-run --disable-extensions"
                                " --disable-background-networking --disable-component-update --hide-scrollbars"
                                " --user-data-dir='" + m_dir.Path() + "profile' --window-size=400,300"
                                " --screenshot='" + shot + "' '" + address + "' > '" + m_dir.Path() +
                                "chromium.log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "see the log beside the screenshot's command";
    QImage screen(QString::fromStdString(shot));
    ASSERT_FALSE(screen.isNull()) << shot;
    // The image's pixels at its place in the window; grey beside it.
    EXPECT_TRUE(NearColour(screen, 5, 5, kRed));
    EXPECT_TRUE(NearColour(screen, 30, 30, kBlue));
    EXPECT_TRUE(NearColour(screen, 100, 100, kYellow));
    EXPECT_TRUE(NearColour(screen, 145, 145, kGreen));
    EXPECT_TRUE(NearColour(screen, 190, 20, 0xFFFFFF));
    EXPECT_TRUE(NearColour(screen, 300, 150, KvRgb(128, 128, 128)));
}

} // namespace
