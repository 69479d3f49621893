// Printing the editor's text page by page, and the page setup's margins.
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>

#include "tests/editor/edit_wnd_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// These tests print the editor's text into in-memory pictures and a PDF, and run the page setup
// against the margins that controls share. A job runs from BeginPrinting through PreparePrinting
// and PrintPage for each page to EndPrinting, with one SPrintInfo carrying the page number and the
// continue flag between the calls. Because a test may change the shared margins, the fixture keeps
// them from its construction and puts them back when it is destroyed.
class EditPrint : public EditWndTestBase<CQREditWnd> {
public:
    EditPrint() : m_savedMargins(SharedPrintMargins()) {}
    ~EditPrint() override { SharedPrintMargins() = m_savedMargins; }

    static std::string Lines(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + " of the printed text\r\n";
        return text;
    }
    // A letter-size page at 96 dots per inch.
    static QImage Page() {
        QImage image(816, 1056, QImage::Format_RGB32);
        // 3780 dots per metre times 0.0254 is 96 dots per inch, so 816 by 1056 pixels make 8.5 by
        // 11 inches.
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        // A new QImage has undefined pixels, and the tests compare whole pictures, so the page has
        // to start from a known white.
        image.fill(Qt::white);
        return image;
    }
    // Prints the page of an open job into a fresh picture.
    QImage PrintInto(int page, SPrintInfo& info) {
        QImage image = Page();
        QPainter painter(&image);
        info.m_nCurPage = page;
        m_edit->PreparePrinting(painter, info);
        // PreparePrinting decides whether the page exists; for a page past the end the picture
        // stays white.
        if (info.m_bContinuePrinting) m_edit->PrintPage(painter, info);
        return image;
    }

    SPrintMargins m_savedMargins;
};

} // namespace

TEST_F(EditPrint, PageThreeOfAFreshJobMeasuresTheFirstTwoWithoutDrawingThem) {
    SetText(Lines(200).c_str());
    QImage scratch = Page();
    QPainter scratchPainter(&scratch);
    SPrintInfo info;
    m_edit->BeginPrinting(scratchPainter, info);
    const QImage fresh = PrintInto(3, info);
    ASSERT_TRUE(info.m_bContinuePrinting);
    EXPECT_EQ(m_edit->GetPageStarts().size(), 4u); // pages 1 to 3 measured, and page 4's start
    // Copied by value, because EndPrinting empties the list.
    const std::vector<int> starts = m_edit->GetPageStarts();
    m_edit->EndPrinting(scratchPainter, info);
    EXPECT_TRUE(m_edit->GetPageStarts().empty());

    // The same page printed in order, after pages 1 and 2 were drawn elsewhere.
    SPrintInfo ordered;
    // The second job has its own SPrintInfo and starts with no measured pages, so it shares
    // nothing with the first but the text.
    m_edit->BeginPrinting(scratchPainter, ordered);
    PrintInto(1, ordered);
    PrintInto(2, ordered);
    const QImage third = PrintInto(3, ordered);
    EXPECT_EQ(m_edit->GetPageStarts(), starts);
    EXPECT_TRUE(fresh == third);
    // Guards the comparison above, which two blank pages would also pass.
    EXPECT_FALSE(fresh == Page());
    // Page 3 starts with the line after page 2's last one.
    const int lineOfPage3 = m_edit->GetRichText().LineFromChar(starts[2]);
    // The round trip through the line number gives back the same offset only if that offset is the
    // first of its line.
    EXPECT_EQ(m_edit->GetRichText().LineIndex(lineOfPage3), starts[2]);
    EXPECT_GT(lineOfPage3, 2 * 20);
    m_edit->EndPrinting(scratchPainter, ordered);
}

TEST_F(EditPrint, AOnePageTextSetsTheMaximumPageToOne) {
    SetText(Lines(5).c_str());
    QImage scratch = Page();
    QPainter painter(&scratch);
    SPrintInfo info;
    m_edit->BeginPrinting(painter, info);
    PrintInto(1, info);
    // The first page already reaches the end of the text, so the maximum is known before page 2 is
    // asked for and refused.
    EXPECT_EQ(info.m_nMaxPage, 1);
    PrintInto(2, info);
    EXPECT_FALSE(info.m_bContinuePrinting);
    m_edit->EndPrinting(painter, info);
}

TEST_F(EditPrint, PrintsEveryPageToAPdfPrinter) {
    CTempDir dir;
    SetText(Lines(130).c_str());
    for (const auto& [text, pages] : {std::pair{Lines(130), 3}, std::pair{Lines(3), 1}}) {
        SetText(text.c_str());
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString path = QString::fromStdString(dir.Path()) + QStringLiteral("out.pdf");
        printer.setOutputFileName(path);
        ASSERT_TRUE(m_edit->Print(printer));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        // The character after "/Page" is part of each pattern so that the page tree's "/Type
        // /Pages" is not counted as a page.
        EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), pages)
            << pages;
    }
}

TEST(PageSetupRules, MarginsInThousandthsOfAnInch) {
    struct SCase {
        int value, nearest;
    };
    // Halves round away from zero on both sides: 15 gives 20 and -15 gives -20.
    for (const SCase& c : {SCase{15, 20}, SCase{-15, -20}, SCase{694, 690}, SCase{4, 0}, SCase{-4, 0}})
        EXPECT_EQ(NearestTen(c.value), c.nearest) << c.value;
    // With 1440 twips to the inch, 1000 twips are 694.4 thousandths, rounded to 690; 690 goes back
    // as 993.6, rounded to 994. The round trip is therefore not exact, while 720 and 500 convert
    // into each other.
    EXPECT_EQ(TwipsToThousandths(1000), 690);
    EXPECT_EQ(ThousandthsToTwips(690), 994);
    EXPECT_EQ(TwipsToThousandths(720), 500);
    EXPECT_EQ(ThousandthsToTwips(500), 720);
}

TEST_F(EditPrint, PageSetupShowsAndStoresMarginsThatLaterControlsTake) {
    m_edit->SetPrintMargins({1000, 720, 720, 720});
    int shownLeft = 0;
    // The driver has to be waiting before the command runs, since the modal dialog holds
    // RunCommand until it is closed.
    auto driver = WhenModal(QStringLiteral("pageSetup"), [&](QWidget* dialog) {
        shownLeft = dialog->findChild<QSpinBox*>(QStringLiteral("left"))->value();
        dialog->findChild<QSpinBox*>(QStringLiteral("top"))->setValue(1000);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
    });
    EXPECT_TRUE(m_edit->RunCommand(CQREditWnd::kPageSetup));
    EXPECT_TRUE(driver->done);
    EXPECT_EQ(shownLeft, 690);
    // Only the top was edited, 1000 thousandths being 1440 twips. The left margin still changes
    // from 1000 to 994, because OK stores the rounded value the dialog shows.
    const SPrintMargins expected{994, 1440, 720, 720};
    EXPECT_EQ(m_edit->GetPrintMargins(), expected);
    CQREditWnd later;
    EXPECT_EQ(later.GetPrintMargins(), expected);
}
