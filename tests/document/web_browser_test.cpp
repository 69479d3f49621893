// A real browser on the web server: headless Chromium opens a served page with the
// credentials, the page shows a page image, and its screenshot shows the pages' colours
// where the image stands; a page of more images than the server answers at once shows
// them all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/document/web_test_support.h"

namespace {

std::string FindChromium() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(path, X_OK) == 0) return path;
    return {};
}

// The command line of a headless Chromium with a profile of its own in the folder.
std::string HeadlessChromium(const std::string& chromium, const std::string& folder) {
    return "timeout 90 '" + chromium +
           "' --headless=new --no-sandbox --disable-gpu --no-first-run --disable-extensions"
           " --disable-background-networking --disable-component-update --hide-scrollbars"
           " --user-data-dir='" + folder + "profile'";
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
    const std::string command = HeadlessChromium(chromium, m_dir.Path()) + " --window-size=400,300 --screenshot='" +
                                shot + "' '" + address + "' > '" + m_dir.Path() + "chromium.log' 2>&1";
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

TEST_F(WebBrowserTest, ChromiumLoadsEveryImageOfAPageWithMoreImagesThanTheServerAnswersAtOnce) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps installs it)";
    // Twelve page images, each of its own size so that none is taken from another's answer,
    // against four answers at once; the page counts those that arrived whole.
    std::string page = "<html><head><script>window.addEventListener('load', () => {"
                       "document.title = 'loaded ' + [...document.images].filter("
                       "image => image.complete && image.naturalWidth > 0).length; });</script></head><body>";
    for (int i = 0; i < 12; ++i) page += "<img src=\"Page_0+Page_1-0,0,200," + std::to_string(150 + i) + "\">";
    WriteTextFile(m_web + "/images.html", page + "</body></html>");
    SWebSettings settings = Settings();
    ASSERT_EQ(settings.maxConnections, 4u);
    Serve(settings);
    const std::string dom = m_dir.Path() + "dom.html";
    const std::string command = HeadlessChromium(chromium, m_dir.Path()) + " --dump-dom '" + Url() +
                                "/images.html' > '" + dom + "' 2> '" + m_dir.Path() + "chromium.log'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "see chromium.log beside " << dom;
    std::string text;
    if (FILE* file = std::fopen(dom.c_str(), "rb")) {
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
        std::fclose(file);
    }
    const size_t title = text.find("<title>");
    ASSERT_NE(title, std::string::npos) << text;
    EXPECT_EQ(text.substr(title, text.find("</title>") - title), "<title>loaded 12");
}

} // namespace
