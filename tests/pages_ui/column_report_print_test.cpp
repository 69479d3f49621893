// A script's column report printed through the print dialog's file option: the title
// heads every page, the headings print once, the rows run on over the pages; and the
// answers of "Print" for a cancelled dialog.
#include "pages/ui/column_report_print.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPrinter>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/object_registry.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "scripting/class_table.h"
#include "shell/control_app.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Accepts or rejects the modal dialog as soon as the event loop of its run turns.
void AnswerNextDialog(bool accept) {
    // Queued before the dialog exists, so it has to be called ahead of the blocking print call;
    // the timer then fires inside the dialog's nested event loop.
    QTimer::singleShot(0, [accept] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            QMetaObject::invokeMethod(dialog, accept ? "accept" : "reject");
    });
}

// Extracts one page through the pdftotext tool, with -layout keeping the columns of a row on one
// line. The result is empty when the tool cannot be run or the page does not exist, and the page
// loop below uses that as its end.
std::string PageText(const std::string& pdf, int page) {
    std::string text;
    const std::string command =
        "pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + pdf + " - 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    return text;
}

int Count(const std::string& text, const std::string& word) {
    int count = 0;
    // Also counts matches inside longer words, so "Reading" is found in "Readings" too.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

// Builds a two-column report of 120 rows out of script objects and points the application's shared
// printer at a PDF in a temporary folder. Make() owns the objects through m_keep and hands out
// bare ids, which SetText() and Column() use to set properties by name; CallPrint() then starts
// the printing.
class ColumnReportPrintTest : public testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        // The classes must be registered before Make() can create objects of them by name.
        RegisterSystemClasses();
        m_report = Make("CColumnReport");
        SetText(m_report, "Title", "Quarterly Readings");
        std::vector<std::string> stations, readings;
        // Row n reads "Station<n>" and 3n, so the last row is Station119 with 357. The rows are
        // numerous enough to need a second page.
        for (int row = 0; row < 120; ++row) {
            stations.push_back("Station" + std::to_string(row));
            readings.push_back(std::to_string(row * 3));
        }
        const uint64_t first = Column("Where", 2.0, stations), second = Column("Reading", 1.5, readings);
        CValue columns;
        for (uint64_t id : {first, second}) {
            CValue handle;
            handle.SetObjectHandle(id);
            columns.AppendAlong(handle, 0);
        }
        ASSERT_TRUE(CObjectRegistry::SetValueByName(m_report, "Cols", columns));
        QPrinter& printer = ApplicationPrinter();
        // The printer outlives this test, so its format and file name are saved here for
        // TearDown() to put back.
        m_format = printer.outputFormat();
        m_file = printer.outputFileName();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(m_pdf));
    }
    void TearDown() override {
        // Setting the file name can make QPrinter switch its output format, so the saved format
        // goes back last.
        ApplicationPrinter().setOutputFileName(m_file);
        ApplicationPrinter().setOutputFormat(m_format);
        // Releases the objects while their classes are still registered.
        m_keep.clear();
        RemoveAllClasses();
    }
    uint64_t Make(const char* className) {
        auto handle = std::make_unique<CValue>();
        EXPECT_TRUE(NewObjectHandleOfClass(className, *handle));
        // The CValue is kept for the whole test, because the caller receives just a number that
        // does not hold the object.
        m_keep.push_back(std::move(handle));
        return m_keep.back()->GetFirstHandle();
    }
    static void SetText(uint64_t id, const char* name, const std::string& text) {
        CValue value;
        value.SetString(text);
        ASSERT_TRUE(CObjectRegistry::SetValueByName(id, name, value));
    }
    uint64_t Column(const std::string& heading, double inches, const std::vector<std::string>& data) {
        const uint64_t id = Make("CColumnReportCol");
        SetText(id, "Header", heading);
        CValue width, cells;
        width.SetNumber(inches);
        // One cell per row: the data becomes a single column as long as the vector.
        cells.SetFromStringArray(data, static_cast<uint32_t>(data.size()), 1, 1);
        EXPECT_TRUE(CObjectRegistry::SetValueByName(id, "Width", width));
        EXPECT_TRUE(CObjectRegistry::SetValueByName(id, "Data", cells));
        return id;
    }
    bool CallPrint(std::string& error) {
        CChannelSpecifier spec;
        spec.SetText("Print");
        CValue value;
        // "Print" is run by reading it like a property; the value it yields is ignored and the
        // return value tells success.
        return CObjectRegistry::GetValue(m_report, spec, value, error) != 0;
    }

    CTempDir m_dir;
    const std::string m_pdf = m_dir.Path() + "/report.pdf";
    CObjectRegistry m_registry;
    std::vector<std::unique_ptr<CValue>> m_keep;
    uint64_t m_report = 0;
    QPrinter::OutputFormat m_format = QPrinter::NativeFormat;
    QString m_file;
};

TEST_F(ColumnReportPrintTest, TheTitleHeadsEveryPageAndTheHeadingsPrintOnce) {
    std::string error;
    AnswerNextDialog(true);
    ASSERT_TRUE(CallPrint(error)) << error;
    ASSERT_TRUE(std::filesystem::exists(m_pdf));
    // Keeps a copy for viewing, outside the test's temporary folder.
    std::filesystem::copy_file(m_pdf, ScreenshotFolder() + "/column_report.pdf",
                               std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> pages;
    for (int page = 1;; ++page) {
        std::string text = PageText(m_pdf, page);
        // Every printed page should carry station rows, so the first page without any marks the
        // end.
        if (text.find("Station") == std::string::npos) break;
        pages.push_back(std::move(text));
    }
    ASSERT_GE(pages.size(), 2u);
    for (size_t page = 0; page < pages.size(); ++page) {
        EXPECT_EQ(Count(pages[page], "Quarterly Readings"), 1) << "page " << page + 1;
        // The title contains "Reading" as well, so its matches are subtracted to leave the column
        // heading: 2 - 1 = 1 on the first page, 1 - 1 = 0 on later ones.
        EXPECT_EQ(Count(pages[page], "Reading") - Count(pages[page], "Readings"), page == 0 ? 1 : 0)
            << "page " << page + 1;
        EXPECT_EQ(Count(pages[page], "Where"), page == 0 ? 1 : 0) << "page " << page + 1;
    }
    EXPECT_NE(pages.front().find("Station0 "), std::string::npos);
    EXPECT_NE(pages.back().find("Station119"), std::string::npos);
    int rows = 0;
    // "Station" appears once in a row and in neither the title nor the headings, so the sum over
    // the pages is the number of rows printed; 120 means that page breaks neither drop nor repeat
    // one.
    for (const std::string& page : pages) rows += Count(page, "Station");
    EXPECT_EQ(rows, 120);
}

TEST_F(ColumnReportPrintTest, ACancelledPrintDialogStillSucceeds) {
    std::string error;
    AnswerNextDialog(false);
    // Cancelling counts as a successful call for the script; the absent file is what shows that
    // nothing was printed.
    EXPECT_TRUE(CallPrint(error)) << error;
    EXPECT_FALSE(std::filesystem::exists(m_pdf));
}

} // namespace
