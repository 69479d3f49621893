// The print job's results and what print units put on a PDF printer's pages: text runs with
// their alignment marks and dot leaders, headings cut to their cells and printed only where
// asked, and a wrapped cell that goes on in its column on the next page.
#include "pages/ui/print_job.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A job whose body is the test's, on a PDF printer of 4 by 3 inches at 100 pixels per
// inch without margins (400 x 300 pixels), whose print dialog is accepted unless shown.
class CTestJob : public GPrintJob {
public:
    explicit CTestJob(const std::string& file) {
        m_pdf.setOutputFormat(QPrinter::PdfFormat);
        m_pdf.setOutputFileName(QString::fromStdString(file));
        m_pdf.setResolution(100);
        m_pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(4, 3), QPageSize::Inch), QPageLayout::Portrait,
                                        QMarginsF(0, 0, 0, 0)));
        SetPrinter(&m_pdf);
    }
    bool DoPrintDialog() override { return m_showDialog ? GPrintJob::DoPrintDialog() : true; }
    void PrintBody() override {
        if (m_body) m_body();
    }

    QPrinter m_pdf{QPrinter::HighResolution};
    bool m_showDialog = false;
    std::function<void()> m_body;
};

// Rejects the modal dialog as soon as the event loop of its run turns, noting its name.
void RejectNextDialog(std::string& name) {
    QTimer::singleShot(0, [&name] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            name = dialog->objectName().toStdString();
            QMetaObject::invokeMethod(dialog, "reject");
        }
    });
}

class PrintUnitTest : public testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        m_font.CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Liberation Sans");
    }
    // Prints the body with the unit on its first page (body lines of 20 pixels) and keeps
    // the pages as pictures.
    void Run(const std::string& name, const std::function<void(GPrintUnit&)>& body) {
        m_pdf = m_dir.Path() + "/" + name + ".pdf";
        CTestJob job(m_pdf);
        GPrintUnit unit(&job);
        job.m_body = [&] {
            job.DC().SelectObject(&m_font);
            unit.m_bodyLineHeight = unit.m_headingLineHeight = 20;
            unit.SetupPrintArea();
            unit.StartPage();
            body(unit);
            unit.EndPage();
        };
        ASSERT_EQ(job.Print(), kPrintJobPrinted);
        m_pages.clear();
        for (int page = 1;; ++page) {
            const std::string base = m_dir.Path() + "/" + name + "-" + std::to_string(page);
            const std::string command = "pdftoppm -r 100 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                        " -singlefile -png " + m_pdf + " " + base + " 2>/dev/null";
            if (std::system(command.c_str()) != 0) break;
            m_pages.emplace_back(QString::fromStdString(base + ".png"));
            std::filesystem::copy_file(base + ".png", ScreenshotFolder() + "/print_unit_" + name + "-" +
                                                          std::to_string(page) + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    // The dark pixels of a page within the rectangle.
    int Ink(size_t page, const CRect& r) const {
        if (page >= m_pages.size()) return -1;
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (qGray(m_pages[page].pixel(x, y)) < 128) ++count;
        return count;
    }

    CTempDir m_dir;
    CFont m_font;
    std::string m_pdf;
    std::vector<QImage> m_pages;
};

TEST(PrintJob, CancelledDialogsAnswerOneAndThreeAndPrintNothing) {
    TestApplication();
    CTempDir dir;
    const std::string pdf = dir.Path() + "/cancelled.pdf";
    std::string shown;
    {
        CTestJob job(pdf);
        job.m_showDialog = true;
        RejectNextDialog(shown);
        EXPECT_EQ(job.Print(), kPrintJobCancelled);
        EXPECT_EQ(shown, "PrintDialog");
    }
    {
        // A printer to a file that has no name asks for one.
        CTestJob job("");
        RejectNextDialog(shown);
        EXPECT_EQ(job.Print(), kPrintJobFileCancelled);
        EXPECT_EQ(shown, "PrintToFileDialog");
    }
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST(PrintJob, APrintedDocumentCarriesTheReportName) {
    TestApplication();
    CTempDir dir;
    const std::string pdf = dir.Path() + "/named.pdf";
    CTestJob job(pdf);
    EXPECT_EQ(job.Print(), kPrintJobPrinted);
    EXPECT_EQ(job.m_outputFile, pdf);
    std::string info;
    if (FILE* pipe = popen(("pdfinfo " + pdf).c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) info += buffer;
        pclose(pipe);
    }
    EXPECT_NE(info.find("Kelvara Report"), std::string::npos) << info;
}

TEST_F(PrintUnitTest, AlignmentMarksPlaceTheSegmentsAndALeaderFillsTheGapWithDots) {
    // Name at the left, 12 at the right edge; dots between them only with the leader mark.
    const struct {
        const char* name;
        std::string text;
        bool dots, right;
    } cases[] = {
        {"leader", std::string("Name") + kRunLeader + kRunRight + "12", true, true},
        {"right", std::string("Name") + kRunRight + "12", false, true},
        {"doubled", std::string("Name") + kRunRight + kRunRight + "12", false, false},
    };
    for (const auto& c : cases) {
        Run(c.name, [&](GPrintUnit& unit) {
            SPrintTextRun run;
            run.text = c.text;
            run.rect = CRect(20, 20, 380, 40);
            unit.PrintText(run);
        });
        ASSERT_EQ(m_pages.size(), 1u) << c.name;
        EXPECT_GT(Ink(0, {20, 20, 60, 40}), 0) << c.name;                // "Name"
        EXPECT_EQ(Ink(0, {360, 20, 380, 40}) > 0, c.right) << c.name;    // "12" at the right edge
        EXPECT_EQ(Ink(0, {150, 20, 250, 40}) > 0, c.dots) << c.name;     // the leader
        EXPECT_EQ(Ink(0, {0, 40, 400, 300}), 0) << c.name;
    }
}

TEST_F(PrintUnitTest, AHeadingIsCutToItsCellAndNeverWraps) {
    Run("heading", [](GPrintUnit& unit) {
        unit.InsertColumn(0, "A heading far wider than one inch of paper", 1.0, 0);
        unit.InsertColumn(1, "", 1.0, 0);
        unit.DefineColumns();
        unit.PrintColumnHeadings(DT_LEFT, 0);
        EXPECT_EQ(unit.Job()->m_pos.y, 20);
    });
    // The first cell spans 0 to 100, pulled in to 99.
    EXPECT_GT(Ink(0, {0, 0, 99, 20}), 0);
    EXPECT_EQ(Ink(0, {99, 0, 400, 300}), 0);
    EXPECT_EQ(Ink(0, {0, 20, 400, 300}), 0);
}

TEST_F(PrintUnitTest, AWrappedCellGoesOnInItsColumnOnTheNextPageAlone) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "word ";
    Run("wrap", [&](GPrintUnit& unit) {
        unit.InsertColumn(0, "", 1.5, 0);
        unit.InsertColumn(1, "", 1.0, 0);
        unit.DefineColumns();
        unit.Job()->m_pos.y = 240; // three body lines above the bottom
        unit.PrintColumn(0, text, kPrintCellWrap);
        unit.PrintColumn(1, "Other", DT_LEFT);
        EXPECT_TRUE(unit.EndRow(true));
        EXPECT_EQ(unit.Job()->m_nPageNumber, 2);
    });
    ASSERT_EQ(m_pages.size(), 2u);
    EXPECT_GT(Ink(0, {0, 240, 148, 300}), 0);
    EXPECT_GT(Ink(0, {150, 240, 250, 260}), 0);
    EXPECT_EQ(Ink(0, {0, 0, 400, 240}), 0);
    // The rest, at the top of the next page, in the first column only.
    EXPECT_GT(Ink(1, {0, 0, 148, 20}), 0);
    EXPECT_EQ(Ink(1, {150, 0, 400, 300}), 0);
}

TEST_F(PrintUnitTest, HeadingsPrintOnlyWhereAskedForAndAPageBreakDoesNotRepeatThem) {
    Run("headings", [](GPrintUnit& unit) {
        unit.InsertColumn(0, "", 1.0, 0);
        unit.InsertColumn(1, "Heading", 1.0, 0);
        unit.DefineColumns();
        unit.PrintColumnHeadings(DT_LEFT, 0);
        for (int row = 0; row < 20; ++row) {
            unit.NeedsNewPage(-2);
            unit.PrintColumn(0, "Row " + std::to_string(row), DT_LEFT);
            unit.EndRow(true);
        }
    });
    ASSERT_EQ(m_pages.size(), 2u);
    EXPECT_GT(Ink(0, {100, 0, 200, 20}), 0);
    EXPECT_GT(Ink(1, {0, 0, 100, 20}), 0); // a row at the top of the second page
    EXPECT_EQ(Ink(1, {100, 0, 400, 300}), 0);
}

TEST_F(PrintUnitTest, TreesIndentByLevelWithNumbersAfterLeaders) {
    Run("tree", [](GPrintUnit& unit) {
        SPrintTreeItem root{"Root", kTreeItemNumber | kTreeItemLeader, {}, 7};
        root.children.push_back({"Child", 0, {}, 0});
        unit.PrintTree({root}, 0);
        EXPECT_GT(unit.Job()->m_pos.y, 20);
    });
    EXPECT_GT(Ink(0, {0, 0, 30, 18}), 0);      // Root
    EXPECT_GT(Ink(0, {380, 0, 400, 18}), 0);   // 7 at the right
    EXPECT_GT(Ink(0, {150, 0, 250, 18}), 0);   // dots
    EXPECT_EQ(Ink(0, {0, 18, 100, 40}), 0);    // the child is indented by 100
    EXPECT_GT(Ink(0, {100, 18, 140, 40}), 0);
}

} // namespace
