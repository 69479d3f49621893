#pragma once
// What the web server's tests share: a document whose pages hold painted boxes, a web
// folder with a few files, a server started through the settings dialog's road, and curl
// on loopback as the client.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QImage>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/main_thread_calls.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "document/web_settings.h"
#include "pages/component.h"
#include "pages/kv_dc.h"
#include "pages/page.h"
#include "tests/pages/draw_support.h"
#include "tests/support/temp_dir.h"

// A box that fills its rectangle with one colour in the full-background pass and a square
// 10 pixels inside it with another in the foreground pass.
class CPaintedBox : public CComponent {
public:
    CPaintedBox(COLORREF back, COLORREF front) : m_back(back), m_front(front) {}
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t*) override {
        if (fullBackground)
            dc.FillSolidRect(m_rect, m_back);
        else if (!background)
            dc.FillSolidRect(CRect(m_rect.left + 10, m_rect.top + 10, m_rect.right - 10, m_rect.bottom - 10), m_front);
    }

private:
    COLORREF m_back, m_front;
};

struct SHttpReply {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    // The header's value, empty when the reply has none.
    std::string Header(const std::string& lowerCaseName) const {
        const auto it = headers.find(lowerCaseName);
        return it == headers.end() ? std::string() : it->second;
    }
};

// Runs curl with the arguments (already quoted for the shell) and reads its "-i" output.
inline SHttpReply Curl(const std::string& arguments) {
    SHttpReply reply;
    const std::string command = "curl -s -i --max-time 20 " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return reply;
    std::string out;
    char buffer[65536];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    const size_t end = out.find("\r\n\r\n");
    if (end == std::string::npos) return reply;
    reply.body = out.substr(end + 4);
    size_t line = 0;
    while (line < end) {
        const size_t next = out.find("\r\n", line);
        const std::string text = out.substr(line, std::min(next, end) - line);
        if (line == 0) {
            const size_t space = text.find(' ');
            if (space != std::string::npos) reply.status = std::atoi(text.c_str() + space + 1);
        } else if (const size_t colon = text.find(':'); colon != std::string::npos) {
            std::string name = text.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            reply.headers[name] = text.substr(std::min(text.size(), colon + 2));
        }
        line = next + 2;
    }
    return reply;
}

inline QImage DecodeJpeg(const std::string& bytes) {
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "JPG");
}

inline void WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Red box on Page_0 at (0,0)-(100,100) with a blue inside; green box on Page_1 at
// (50,50)-(150,150) with a yellow inside. The web folder holds index.html, notes.txt,
// data.bin, sub/index.html, with "outside.txt" beside the folder and links to it.
class WebFixture : public testing::Test {
protected:
    static constexpr COLORREF kRed = KvRgb(255, 0, 0), kBlue = KvRgb(0, 0, 255);
    static constexpr COLORREF kGreen = KvRgb(0, 255, 0), kYellow = KvRgb(255, 255, 0);

    static void SetUpTestSuite() { EnsureGuiApplication(); }

    void SetUp() override {
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_doc.m_nWebMaxImageWidth = 400;
        m_doc.m_nWebMaxImageHeight = 300;
        Box("Page_0", {0, 0, 100, 100}, kRed, kBlue);
        Box("Page_1", {50, 50, 150, 150}, kGreen, kYellow);
        m_web = m_dir.Path() + "web";
        mkdir(m_web.c_str(), 0755);
        mkdir((m_web + "/sub").c_str(), 0755);
        WriteTextFile(m_web + "/index.html", "<html><body>home</body></html>");
        WriteTextFile(m_web + "/notes.txt", "plain notes");
        WriteTextFile(m_web + "/data.bin", std::string("\0\1\2", 3));
        WriteTextFile(m_web + "/sub/index.html", "sub home");
        WriteTextFile(m_dir.Path() + "outside.txt", "secret");
        symlink((m_dir.Path() + "outside.txt").c_str(), (m_web + "/leak.txt").c_str());
        symlink(m_dir.Path().c_str(), (m_web + "/up").c_str());
        symlink((m_web + "/notes.txt").c_str(), (m_web + "/inner.txt").c_str());
    }
    void TearDown() override {
        SetWebSettingsDialogRunner({});
        RunMainThreadCalls();
    }

    void Box(const std::string& pageName, CRect rect, COLORREF back, COLORREF front) {
        CPage* page = nullptr;
        int index = -1;
        ASSERT_TRUE(m_doc.FindPage(pageName, page, index));
        auto box = std::make_shared<CPaintedBox>(back, front);
        box->m_rect = rect;
        page->AddComponent(std::move(box));
    }

    // The settings as the dialog's OK would leave them: active on a port the system
    // chooses, serving the web folder.
    SWebSettings Settings(const std::string& user = {}, const std::string& password = {}) const {
        SWebSettings settings;
        settings.active = true;
        settings.path = m_web;
        settings.defaultFile = "index.html";
        settings.port = 0;
        settings.user = user;
        settings.password = password;
        settings.maxImageWidth = 400;
        settings.maxImageHeight = 300;
        settings.maxConnections = 4;
        settings.jpegQuality = 90;
        return settings;
    }
    // Starts the server with the settings through the dialog's OK; answers its base URL.
    std::string Serve(const SWebSettings& settings) {
        SetWebSettingsDialogRunner([settings](SWebSettings& edited) {
            edited = settings;
            return true;
        });
        m_doc.EditWebSettings();
        SetWebSettingsDialogRunner({});
        return Url();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_doc.GetWebServerPort()); }

    CTempDir m_dir;
    std::string m_web;
    CObjectRegistry m_registry; // components archive their functions through it
    CControlDoc m_doc;
};

// The colour of a decoded pixel as a Windows colour, for comparing with a tolerance.
inline bool NearColour(const QImage& image, int x, int y, COLORREF want, int tolerance = 40) {
    const QRgb got = image.pixel(x, y);
    return std::abs(qRed(got) - static_cast<int>(want & 0xFF)) <= tolerance &&
           std::abs(qGreen(got) - static_cast<int>((want >> 8) & 0xFF)) <= tolerance &&
           std::abs(qBlue(got) - static_cast<int>((want >> 16) & 0xFF)) <= tolerance;
}
