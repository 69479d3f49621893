// The web server and its page images, from curl on loopback: images of pages drawn in two
// passes, files with their types, the folder's edges, authentication, conditional
// requests, a taken port and a burst of parallel image requests.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <thread>

#include "core/alert_queue.h"
#include "pages/page_image.h"
#include "tests/document/web_test_support.h"

namespace {

using PageImageTest = WebFixture;

QImage Render(const std::string& spec) {
    std::vector<uint8_t> jpeg;
    if (!RenderPageImage(spec, jpeg)) return {};
    return QImage::fromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPG");
}

TEST_F(PageImageTest, PagesAreDrawnOverEachOtherBackgroundsFirst) {
    const QImage image = Render("Page_0+Page_1");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(400, 300)) << "the whole surface";
    EXPECT_TRUE(NearColour(image, 5, 5, kRed));
    EXPECT_TRUE(NearColour(image, 30, 30, kBlue));
    EXPECT_TRUE(NearColour(image, 145, 145, kGreen));
    EXPECT_TRUE(NearColour(image, 100, 100, kYellow));
    // Inside Page_0's blue square and Page_1's green background only: every full
    // background comes before any foreground, so the blue stays on top.
    EXPECT_TRUE(NearColour(image, 55, 55, kBlue));
    EXPECT_TRUE(NearColour(image, 300, 250, 0xFFFFFF)) << "white where no page draws";

    // A later request starts from white again: Page_1 alone leaves no red behind.
    const QImage alone = Render("Page_1");
    EXPECT_TRUE(NearColour(alone, 5, 5, 0xFFFFFF));
    EXPECT_TRUE(NearColour(alone, 100, 100, kYellow));
}

TEST_F(PageImageTest, NamesAndRectangles) {
    struct SCase {
        const char* spec;
        QSize size; // empty: no image
    } cases[] = {
        {"Page_0-0,0,100,50", {100, 50}},
        {"page_0-10,20,30,60", {20, 40}},         // names of any case
        {"Page_0--10,-10,20,20", {20, 20}},        // clipped at the top-left corner
        {"Page_0-350,250,500,400", {50, 50}},      // clipped at the bottom-right corner
        {"Page_0-", {400, 300}},                   // an empty rectangle text is the whole surface
        {"Page_0-50,50,40,80", {}},                // x1 >= x2
        {"Page_0-0,50,40,50", {}},                 // y1 >= y2
        {"Page_0-500,400,600,500", {}},            // nothing of it on the surface
        {"Nowhere+Page_0", {}},                    // the first name is no page
        {"", {}},
        {"+Page_0", {}},                           // an empty first name ends the list
    };
    for (const SCase& c : cases) {
        const QImage image = Render(c.spec);
        if (c.size.isEmpty())
            EXPECT_TRUE(image.isNull()) << c.spec;
        else
            EXPECT_EQ(image.size(), c.size) << c.spec;
    }
    // The list stops at the first name that is no page: Page_1 is not drawn.
    const QImage stopped = Render("Page_0+Nowhere+Page_1");
    ASSERT_FALSE(stopped.isNull());
    EXPECT_TRUE(NearColour(stopped, 30, 30, kBlue));
    EXPECT_TRUE(NearColour(stopped, 145, 145, 0xFFFFFF));
}

TEST_F(PageImageTest, SurfaceKeepsItsFirstSizeAndQualityFollowsTheDocument) {
    ASSERT_FALSE(Render("Page_0").isNull());
    m_doc.m_nWebMaxImageWidth = 1000;
    EXPECT_EQ(Render("Page_0").size(), QSize(400, 300)) << "fixed at the first image of the process";
    int width = 0, height = 0;
    GetPageImageSurfaceSize(width, height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);

    std::vector<uint8_t> low, high;
    m_doc.m_nJpegQuality = 10;
    ASSERT_TRUE(RenderPageImage("Page_0+Page_1", low));
    m_doc.m_nJpegQuality = 95;
    ASSERT_TRUE(RenderPageImage("Page_0+Page_1", high));
    EXPECT_LT(low.size(), high.size());
}

// A box whose first full-background draw tells that it began, then waits to be let on
// (bounded, so that a deletion that waits for the drawing cannot hang the test).
class CHeldBox : public CPaintedBox {
public:
    using CPaintedBox::CPaintedBox;
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override {
        if (fullBackground && !m_held.exchange(true)) {
            began.set_value();
            m_resume.wait_for(std::chrono::seconds(5));
        }
        CPaintedBox::Draw(dc, fullBackground, background, cancel);
    }
    std::promise<void> began, resume;

private:
    std::atomic<bool> m_held{false};
    std::future<void> m_resume = resume.get_future();
};

TEST_F(PageImageTest, APageDeletedWhileItIsDrawnGoesAfterTheDrawing) {
    CPage* page = nullptr;
    int index = -1;
    ASSERT_TRUE(m_doc.FindPage("Page_0", page, index));
    auto box = std::make_shared<CHeldBox>(kRed, kBlue);
    box->m_rect = {0, 0, 100, 100};
    std::future<void> began = box->began.get_future();
    page->AddComponent(box);

    std::vector<uint8_t> jpeg;
    bool drawn = false;
    std::thread request([&] { drawn = RenderPageImage("Page_0-0,0,100,100", jpeg); });
    const bool drawing = began.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (drawing) {
        EXPECT_EQ(m_doc.DeletePage("Page_0"), 1);
    }
    box->resume.set_value();
    request.join();
    ASSERT_TRUE(drawing);
    EXPECT_FALSE(m_doc.FindPage("Page_0", page, index));
    ASSERT_TRUE(drawn) << "the page is drawn whole";
    const QImage image = QImage::fromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPG");
    EXPECT_TRUE(NearColour(image, 30, 30, kBlue));
}

using WebServerTest = WebFixture;

TEST_F(WebServerTest, FilesAndPageImages) {
    const std::string url = Serve(Settings());
    ASSERT_TRUE(m_doc.IsWebServerRunning());
    ASSERT_NE(m_doc.GetWebServerPort(), 0);

    struct SCase {
        const char* path;
        int status;
        const char* type; // null: not checked
        const char* body; // null: not checked
    } cases[] = {
        {"/", 200, "text/html", "<html><body>home</body></html>"},
        {"/index.html", 200, "text/html", "<html><body>home</body></html>"},
        {"/notes.txt", 200, "text/plain", "plain notes"},
        {"/NOTES.txt", 404, nullptr, nullptr},
        {"/data.bin", 200, "application/octet-stream", nullptr},
        {"/sub/", 200, "text/html", "sub home"},
        {"/sub", 200, "text/html", "sub home"},
        {"/inner.txt", 200, "text/plain", "plain notes"}, // a link that stays inside
        {"/missing.html", 404, nullptr, nullptr},
        {"/leak.txt", 404, nullptr, nullptr},         // a link to a file outside
        {"/up/outside.txt", 404, nullptr, nullptr},   // a folder link leading out
        {"/../outside.txt", 404, nullptr, nullptr},
        {"/sub/../../outside.txt", 404, nullptr, nullptr},
        {"/%2e%2e/outside.txt", 404, nullptr, nullptr},
        {"/Page_0-0,0,100,50", 200, "image/jpeg", nullptr},
        {"/Page_0+Page_1", 200, "image/jpeg", nullptr},
        {"/sub/Page_1", 200, "image/jpeg", nullptr}, // beyond a folder that exists
        {"/Page_0-50,50,40,80", 404, nullptr, nullptr},
        {"/Nowhere", 404, nullptr, nullptr},
    };
    for (const SCase& c : cases) {
        const SHttpReply reply = Curl("--path-as-is '" + url + c.path + "'");
        EXPECT_EQ(reply.status, c.status) << c.path;
        if (c.type) {
            EXPECT_EQ(reply.Header("content-type"), c.type) << c.path;
        }
        if (c.body) {
            EXPECT_EQ(reply.body, c.body) << c.path;
        }
        EXPECT_EQ(reply.Header("server"), "Kelvara") << c.path;
    }

    const SHttpReply image = Curl("'" + url + "/Page_0+Page_1-40,40,160,160'");
    ASSERT_EQ(image.status, 200);
    EXPECT_EQ(image.Header("allow"), "GET, POST, HEAD");
    EXPECT_FALSE(image.Header("expires").empty());
    EXPECT_FALSE(image.Header("date").empty());
    EXPECT_EQ(image.Header("content-length"), std::to_string(image.body.size()));
    const QImage decoded = DecodeJpeg(image.body);
    ASSERT_EQ(decoded.size(), QSize(120, 120));
    EXPECT_TRUE(NearColour(decoded, 100 - 40, 100 - 40, kYellow));

    // HEAD: the length of the image, no body.
    const SHttpReply head = Curl("-I '" + url + "/Page_0+Page_1-40,40,160,160'");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("content-type"), "image/jpeg");
    EXPECT_EQ(head.Header("content-length"), std::to_string(image.body.size()));
    EXPECT_TRUE(head.body.empty());

    // A POST is answered like a GET; its body goes nowhere. Other methods are refused.
    EXPECT_EQ(Curl("--data 'x=1' '" + url + "/notes.txt'").body, "plain notes");
    EXPECT_EQ(Curl("-X PUT --data 'x' '" + url + "/new.txt'").status, 405);
    EXPECT_EQ(Curl("-X DELETE '" + url + "/notes.txt'").status, 405);
    EXPECT_EQ(Curl("'" + url + "/notes.txt'").body, "plain notes") << "nothing was changed";
}

TEST_F(WebServerTest, NotModifiedAfterIfModifiedSince) {
    const std::string url = Serve(Settings());
    const SHttpReply first = Curl("'" + url + "/notes.txt'");
    ASSERT_EQ(first.status, 200);
    const std::string modified = first.Header("last-modified");
    ASSERT_FALSE(modified.empty());

    const SHttpReply same = Curl("-H 'If-Modified-Since: " + modified + "' '" + url + "/notes.txt'");
    EXPECT_EQ(same.status, 304);
    EXPECT_TRUE(same.body.empty());
    const std::string length = same.Header("content-length");
    EXPECT_TRUE(length.empty() || length == "11") << "a 304 gives no length but the file's: " << length;
    const SHttpReply older = Curl("-H 'If-Modified-Since: Mon, 01 Jan 2001 00:00:00 GMT' '" + url + "/notes.txt'");
    EXPECT_EQ(older.status, 200);
    EXPECT_EQ(older.body, "plain notes");
    const SHttpReply garbled = Curl("-H 'If-Modified-Since: yesterday' '" + url + "/notes.txt'");
    EXPECT_EQ(garbled.status, 200);
}

TEST_F(WebServerTest, CredentialsAreRequiredForEverything) {
    const std::string url = Serve(Settings("viewer", "s3cret"));
    struct SCase {
        const char* credentials; // curl's -u, or none
        int status;
    } cases[] = {
        {nullptr, 401},
        {"viewer:s3cret", 200},
        {"viewer:s3cre", 401},
        {"viewer:s3cret!", 401},
        {"Viewer:s3cret", 401},
        {"viewer:", 401},
        {":s3cret", 401},
    };
    for (const char* path : {"/notes.txt", "/Page_0"}) {
        for (const SCase& c : cases) {
            const std::string user = c.credentials ? std::string("-u '") + c.credentials + "' " : "";
            const SHttpReply reply = Curl(user + "'" + url + path + "'");
            EXPECT_EQ(reply.status, c.status) << path << " " << (c.credentials ? c.credentials : "(none)");
            if (c.status == 401) {
                EXPECT_EQ(reply.Header("www-authenticate"), "Basic realm=\"Kelvara\"") << path;
                EXPECT_EQ(reply.body.find("secret"), std::string::npos);
            }
        }
    }
}

TEST_F(WebServerTest, SettingsDialogRestartsOrStopsTheServerAndCancelChangesNothing) {
    const std::string first = Serve(Settings());
    ASSERT_EQ(Curl("'" + first + "/notes.txt'").status, 200);
    m_doc.SetModifiedFlag(0);

    // Cancel: the runner edits its copy and answers false.
    SetWebSettingsDialogRunner([](SWebSettings& edited) {
        EXPECT_TRUE(edited.active);
        EXPECT_EQ(edited.jpegQuality, 90u);
        edited.active = false;
        edited.port = 1;
        return false;
    });
    m_doc.EditWebSettings();
    EXPECT_FALSE(m_doc.IsModified());
    EXPECT_EQ(m_doc.m_nWebPort, 0);
    EXPECT_EQ(Url(), first) << "the same server still runs";
    EXPECT_EQ(Curl("'" + first + "/notes.txt'").status, 200);

    // OK with a new folder: the server restarts there.
    SWebSettings moved = Settings();
    moved.path = m_web + "/sub";
    moved.jpegQuality = 33;
    moved.fastJpeg = true;
    const std::string second = Serve(moved);
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_EQ(m_doc.m_strWebPath, m_web + "/sub");
    EXPECT_EQ(m_doc.m_nJpegQuality, 33u);
    EXPECT_EQ(m_doc.m_bFastJpeg, 1u);
    EXPECT_EQ(Curl("'" + second + "/'").body, "sub home");

    // OK with the server off: none runs.
    SWebSettings off = Settings();
    off.active = false;
    Serve(off);
    EXPECT_FALSE(m_doc.IsWebServerRunning());
    EXPECT_EQ(Curl("'" + second + "/'").status, 0) << "nothing listens any more";
}

TEST_F(WebServerTest, TakenPortFailsWithAMessageAndLeavesNoServer) {
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t length = sizeof address;
    getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);

    DrainAlertQueue();
    SWebSettings settings = Settings();
    settings.port = ntohs(address.sin_port);
    Serve(settings);
    close(taken);
    EXPECT_FALSE(m_doc.IsWebServerRunning());
    EXPECT_EQ(m_doc.m_nWebPort, settings.port) << "the settings stay as they are";
    RunMainThreadCalls();
    bool shown = false;
    for (const SAlertEntry& entry : DrainAlertQueue())
        shown = shown || entry.text.find("Failed to start up the web server") != std::string::npos;
    EXPECT_TRUE(shown);
}

TEST_F(WebServerTest, EmptyWebsitePathBecomesTheDefaultFolderAndIsKept) {
    SWebSettings settings = Settings();
    settings.path.clear();
    Serve(settings);
    EXPECT_EQ(m_doc.m_strWebPath, "Kelvaraweb");
    EXPECT_TRUE(m_doc.IsWebServerRunning());
}

TEST_F(WebServerTest, BurstOfParallelImageRequests) {
    // A document that allows more connections than curl opens at once.
    SWebSettings settings = Settings();
    settings.maxConnections = 16;
    const std::string url = Serve(settings);
    // One curl, 48 requests, 12 at a time, alternating two images and a file; every answer
    // holds its own bytes, whichever answers were sent at the same time.
    const char* const paths[] = {"/Page_0+Page_1", "/Page_1-0,0,200,100", "/notes.txt"};
    std::vector<std::uint8_t> want[3];
    ASSERT_TRUE(RenderPageImage(paths[0] + 1, want[0]));
    ASSERT_TRUE(RenderPageImage(paths[1] + 1, want[1]));
    want[2] = {'p', 'l', 'a', 'i', 'n', ' ', 'n', 'o', 't', 'e', 's'};
    std::string urls, outputs;
    for (int i = 0; i < 48; ++i) {
        urls += " '" + url + paths[i % 3] + "'";
        outputs += " -o '" + m_dir.Path() + "answer" + std::to_string(i) + "'";
    }
    const std::string command =
        "curl -s --no-progress-meter --max-time 60 --parallel --parallel-max 12 -w '%{http_code} %{content_type}\\n'" + outputs + urls;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    std::istringstream lines(out);
    std::string line;
    int images = 0, files = 0;
    while (std::getline(lines, line)) {
        if (line == "200 image/jpeg") ++images;
        else if (line == "200 text/plain") ++files;
        else ADD_FAILURE() << line;
    }
    EXPECT_EQ(images, 32);
    EXPECT_EQ(files, 16);
    for (int i = 0; i < 48; ++i) {
        std::ifstream in(m_dir.Path() + "answer" + std::to_string(i), std::ios::binary);
        const std::vector<std::uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(got == want[i % 3]) << paths[i % 3] << " answer " << i << ": " << got.size() << " bytes";
    }
}

} // namespace
