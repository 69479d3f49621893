// Pictures of the frame on the example document, as a reviewer looks at them: written as
// PNG files into the build's "screenshots" folder and checked at known pixels.
#include <QDir>
#include <QMenuBar>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/command_line.h"
#include "pages/component.h"
#include "pages/page.h"
#include "pages/ui/control_view.h"
#include "tests/shell/shell_fixture.h"

namespace {

std::string BuildFolder() {
    if (const char* dir = std::getenv("KV_TEST_BINARY_DIR")) return dir;
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
}

TEST_F(ShellTest, TheExampleDocumentInBothLayouts) {
    const std::string demo = m_dir.Path() + "demo.ctl";
    ASSERT_EQ(std::system((BuildFolder() + "/make_demo " + demo + " >/dev/null").c_str()), 0);
    ASSERT_TRUE(m_frame->FileOpen(QString::fromStdString(demo)));
    const QString folder = QString::fromStdString(BuildFolder()) + "/screenshots";
    QDir().mkpath(folder);
    m_frame->setGeometry(0, 0, 1100, 760);
    m_frame->show();
    m_frame->Tick(CMainFrame::kTitleTimer);
    QImage development = m_frame->grab().toImage();
    ASSERT_TRUE(development.save(folder + "/development.png"));
    // The start page shows: four values, the gauge and the graph on Page_0's white.
    ASSERT_EQ(m_document.GetShownPages().size(), 1u);
    EXPECT_EQ(m_document.GetShownPages().front()->GetName(), "Page_0");
    EXPECT_EQ(m_document.GetShownPages().front()->GetComponentCount(), 6u);
    CControlView* view = m_frame->findChild<CControlView*>();
    const QColor page = development.pixelColor(view->mapTo(m_frame.get(), QPoint(240, 10)));
    EXPECT_GE(page.red(), 250);
    EXPECT_GE(page.green(), 250);
    EXPECT_GE(page.blue(), 250);
    EXPECT_EQ(m_frame->windowTitle(), "Kelvara - demo.ctl");

    m_frame->SwitchToRuntime();
    m_frame->Tick(CMainFrame::kTitleTimer);
    // The page view takes the whole window once the hidden bars' space is given up.
    EXPECT_TRUE(WaitUntil([&] { return view->geometry() == m_frame->rect(); }));
    QImage runtime = m_frame->grab().toImage();
    ASSERT_TRUE(runtime.save(folder + "/runtime.png"));
    EXPECT_EQ(m_frame->windowTitle(), "Kelvara Runtime");
    // No bars: the page reaches the window's top left corner.
    const QColor corner = runtime.pixelColor(2, 2);
    EXPECT_GE(corner.red(), 250);
    EXPECT_GE(corner.blue(), 250);
}

TEST_F(ShellTest, TheExampleStartPageFitsTheFirstWindowLessItsPanes) {
    const std::string demo = m_dir.Path() + "demo.ctl";
    ASSERT_EQ(std::system((BuildFolder() + "/make_demo " + demo + " >/dev/null").c_str()), 0);
    ASSERT_TRUE(m_frame->FileOpen(QString::fromStdString(demo)));
    // The size the window first opens at, with its panes as they first are.
    m_frame->setGeometry(0, 0, 1280, 800);
    m_frame->show();
    CControlView* view = m_frame->findChild<CControlView*>();
    ASSERT_NE(view, nullptr);
    const QSize seen = view->viewport()->size();
    ASSERT_EQ(m_document.GetShownPages().size(), 1u);
    for (const auto& component : m_document.GetShownPages().front()->GetComponents()) {
        const CRect r = component->m_rect;
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= seen.width() && r.bottom <= seen.height())
            << r.left << "," << r.top << "," << r.right << "," << r.bottom << " in " << seen.width() << "x"
            << seen.height();
    }
    m_frame->grab().save(QString::fromStdString(BuildFolder()) + "/screenshots/start_page_1280x800.png");
}

TEST_F(ShellTest, TheExampleWriterSaysHowToCallItInsteadOfWritingAnOption) {
    const std::string output = m_dir.Path() + "usage.txt";
    const std::string call = "cd " + m_dir.Path() + " && " + BuildFolder() + "/make_demo --help >" + output;
    ASSERT_EQ(std::system(call.c_str()), 0);
    std::ifstream usage(output);
    std::string line;
    std::getline(usage, line);
    EXPECT_EQ(line.rfind("usage: make_demo", 0), 0u) << line;
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "--help"));
}

} // namespace
