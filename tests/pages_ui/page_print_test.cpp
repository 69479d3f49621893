// Printing the shown pages: the zoom that fits them to the paper, what reaches a PDF
// printer, the direct print's job file, and the scripts that ask for printing.
#include "pages/ui/control_view_print.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/main_thread_calls.h"
#include "pages/component.h"
#include "pages/kv_dc.h"
#include "pages/page.h"
#include "pages/ui/control_view.h"
#include "scripting/print_requests.h"
#include "shell/control_app.h"
#include "shell/print_commands.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/script_text.h"

namespace {

// These tests print a document's shown pages to PDF files and judge the outcome by pixels, by
// which files exist and by which commands arrive. The pixel test places filled boxes, prints them
// on a 4 by 3 inch page and turns the PDF back into an image with pdftoppm, which must be
// installed. The application's printer and the stored job file setting outlive a single test, so
// the fixture clears the printer's file name before each test and the setting after it. The script
// test puts in its own command handler and runs the queued main thread calls to see what was
// requested.
constexpr COLORREF kFill = 0x00204080;

// Fills its rectangle, at the context's zoom, in the foreground pass.
class CZoomedBox : public CComponent {
public:
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t*) override {
        // Both background passes are skipped, so any fill in the printed picture proves that the
        // foreground pass was printed.
        if (fullBackground || background) return;
        const double zoom = CkvDC::ScaleOf(&dc);
        const auto at = [zoom](int32_t v) { return static_cast<int32_t>(v * zoom); };
        // The width is the difference of the two scaled edges, not the scaled width, so
        // neighbouring boxes meet without a gap. At zoom 9.5 a box from 1 to 2 covers 9 to 19, and
        // one starting at 2 begins at 19.
        dc.FillSolidRect(at(m_rect.left), at(m_rect.top), at(m_rect.right) - at(m_rect.left),
                         at(m_rect.bottom) - at(m_rect.top), kFill);
    }
};

TEST(PagePrintZoom, FitsTheExtentWithAFivePercentMargin) {
    struct SCase {
        CRect extent;
        int width, height;
        // The smaller of the two ratios decides, less five percent: 4000 / 400 and 6000 / 300 give
        // 10 and 20, so the zoom is 10 * 0.95 = 9.5. An extent without width or height gives 0
        // instead of a division by zero.
        double zoom;
    } cases[] = {
        {{0, 0, 400, 300}, 4000, 3000, 9.5},   {{0, 0, 400, 300}, 4000, 6000, 9.5},
        {{0, 0, 400, 300}, 8000, 3000, 9.5},   {{0, 0, 400, 0}, 4000, 3000, 0},
        {{0, 0, 0, 0}, 4000, 3000, 0},
    };
    for (const SCase& c : cases)
        EXPECT_DOUBLE_EQ(PagePrintZoom(c.extent, c.width, c.height), c.zoom) << c.width << "x" << c.height;
}

class PagePrintTest : public testing::Test {
protected:
    PagePrintTest() { TestApplication(); }
    void SetUp() override {
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_doc.SetCurrentPages("Page_0");
        m_page = m_doc.GetShownPages().at(0);
        ApplicationPrinter().setOutputFileName({});
    }
    void TearDown() override {
        // The setting is stored outside the document, and the script test expects no job file
        // until it names one, so a name left by another test would break it.
        CSettingsStore::User().Write(PdfJobControlKey(), PdfJobControlValueName(), SSettingValue::Text({}));
        // Runs whatever is still queued while the document and its page exist, and leaves an empty
        // queue to the next test.
        RunMainThreadCalls();
    }
    void Place(CRect rect) {
        auto box = std::make_shared<CZoomedBox>();
        box->m_rect = rect;
        m_page->AddComponent(std::move(box));
    }
    // A PDF printer whose drawing rectangle is 4000 x 3000 pixels: 4 by 3 inches at 1000
    // dots per inch, without margins.
    static void MakeFourByThree(QPrinter& printer, const std::string& file) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(file));
        printer.setResolution(1000);
        printer.setPageLayout(QPageLayout(QPageSize(QSizeF(4, 3), QPageSize::Inch), QPageLayout::Portrait,
                                          QMarginsF(0, 0, 0, 0)));
    }
    // The first page of the PDF at 100 dots per inch.
    QImage Rasterise(const std::string& pdf) {
        const std::string base = m_dir.Path() + "/raster";
        // With -singlefile the output is named exactly base.png, without a page number, which is
        // the name loaded below.
        const std::string command = "pdftoppm -r 100 -f 1 -l 1 -singlefile -png " + pdf + " " + base;
        // A failed conversion gives a null image, which the caller's check of the picture size
        // then reports.
        if (std::system(command.c_str()) != 0) return {};
        return QImage(QString::fromStdString(base + ".png"));
    }
    static bool Filled(const QImage& image, int x, int y) {
        const QRgb rgb = image.pixel(x, y);
        return KvRgb(qRed(rgb), qGreen(rgb), qBlue(rgb)) == kFill;
    }

    CTempDir m_dir;
    CObjectRegistry m_registry;
    CControlDoc m_doc;
    CPage* m_page = nullptr;
};

TEST_F(PagePrintTest, AnExtentOf400By300FillsA4000By3000PageAtZoom9Point5) {
    Place({0, 0, 400, 300});
    // This box lies inside the first one, so it must not change the extent or the zoom.
    Place({100, 100, 200, 200});
    const std::string pdf = m_dir.Path() + "/pages.pdf";
    QPrinter printer(QPrinter::HighResolution);
    MakeFourByThree(printer, pdf);
    // Checks the set-up itself: 4 by 3 inches at 1000 dots per inch without margins, the paper
    // size the zoom of 9.5 is based on.
    ASSERT_EQ(printer.pageLayout().paintRectPixels(printer.resolution()).size(), QSize(4000, 3000));
    ASSERT_TRUE(PrintShownPages(m_doc, printer));
    const QImage page = Rasterise(pdf);
    ASSERT_EQ(page.size(), QSize(400, 300));
    // At 100 dots per inch the extent covers 380 x 285 pixels: zoom 9.5, not 10.
    EXPECT_TRUE(Filled(page, 378, 283));
    EXPECT_FALSE(Filled(page, 382, 150));
    EXPECT_FALSE(Filled(page, 200, 287));
}

TEST_F(PagePrintTest, PagesWithoutComponentsPrintNothing) {
    const std::string pdf = m_dir.Path() + "/none.pdf";
    QPrinter printer(QPrinter::HighResolution);
    MakeFourByThree(printer, pdf);
    EXPECT_FALSE(PrintShownPages(m_doc, printer));
    // The file must not even be created, so a printer is not started for empty pages.
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(PagePrintTest, TheDirectPrintGoesToTheJobFileAsPdfWhenOneIsNamed) {
    Place({0, 0, 40, 30});
    QPrinter& printer = ApplicationPrinter();
    const std::string own = m_dir.Path() + "/own.pdf", job = m_dir.Path() + "/job.pdf";
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(own));
    ASSERT_TRUE(RunPagePrintCommand(m_doc, kPrintDirectCommand, nullptr));
    EXPECT_TRUE(std::filesystem::exists(own));
    EXPECT_FALSE(std::filesystem::exists(job));
    // Removing the first output lets its absence after the second print prove that the job file
    // took its place.
    std::filesystem::remove(own);
    SetPdfJobFile(job);
    ASSERT_TRUE(RunPagePrintCommand(m_doc, kPrintDirectCommand, nullptr));
    EXPECT_TRUE(std::filesystem::exists(job));
    EXPECT_FALSE(std::filesystem::exists(own));
    // The printer's own settings stay.
    EXPECT_EQ(printer.outputFileName().toStdString(), own);
    EXPECT_FALSE(RunPagePrintCommand(m_doc, 57610, nullptr));
}

TEST_F(PagePrintTest, ScriptsShowThePageAndQueueTheCommandForThePageView) {
    std::vector<int> commands;
    // The handler refers to the local vector, so it has to be replaced before the test ends, as is
    // done after the block.
    SetPrintCommandHandler([&](int id) { commands.push_back(id); });
    // Counted first because the queue may already hold calls that have nothing to do with
    // printing.
    const size_t before = GetMainThreadCallCount();
    // Without a page view nothing is queued; the call still succeeds.
    EXPECT_EQ(RunScriptText("Page.PrintPage(\"Page_1\")"), "ok");
    EXPECT_EQ(GetMainThreadCallCount(), before);
    {
        CControlView view(m_doc);
        EXPECT_EQ(RunScriptText("Page.PrintPageDirect(\"Page_2\")"), "ok");
        // The page is switched during the script call itself; only the print command waits in the
        // queue.
        EXPECT_EQ(m_doc.GetPageNameList(), "Page_2");
        EXPECT_FALSE(GetPdfJobFile()); // no file named: the setting is left alone
        const std::string job = m_dir.Path() + "/job.pdf";
        EXPECT_EQ(RunScriptText("Page.PrintPageDirect(\"Page_1\", \"" + job + "\")"), "ok");
        EXPECT_EQ(GetPdfJobFile(), job);
        EXPECT_EQ(RunScriptText("Page.PrintPreview(\"Page_0\")"), "ok");
        EXPECT_EQ(RunScriptText("Page.PrintPage(\"Page_0\")"), "ok");
        // Leaving out the page name is an error, and it must add no command to the list checked at
        // the end.
        EXPECT_NE(RunScriptText("Page.PrintPage()"), "ok");
        // No main frame: the print set-up has nowhere to go.
        EXPECT_EQ(RunScriptText("Page.PrintSetup()"), "ok");
        // The queued commands are run inside the block, while the view they were meant for still
        // exists.
        RunMainThreadCalls();
    }
    SetPrintCommandHandler({});
    // Four commands arrive in the order of the scripts. The call made without a view, the one
    // without a name and the print set-up add none.
    EXPECT_EQ(commands, (std::vector<int>{kPrintDirectCommand, kPrintDirectCommand, kPrintPreviewCommand,
                                          kPrintCommand}));
}

} // namespace
