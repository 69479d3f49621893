// Printing the editor's text page by page, and the page setup of its margins.
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>

#include "shell/control_id.h"
#include "shell/editor/edit_wnd.h"

namespace {

// Null until SetApplicationPrinterAccess hands over a function. Until then GetApplicationPrinter
// answers null, and the page setup dialog leaves out its printer row.
QPrinter* (*g_printerAccess)() = nullptr;

// a * b / c rounded, halves away from zero.
int MulDiv(int a, int b, int c) {
    // The product is formed in double, so a * b cannot overflow an int. c must not be 0.
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

// The lowest byte is red and the third is blue: 0x00FF0000 gives (0, 0, 255).
QColor ToColor(uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Four margins in thousandths of an inch.
class CPageSetupDlg : public QDialog {
public:
    // The values run left, top, right, bottom, and Value uses the same indices, so OnFilePageSetup
    // has to keep that order both when it fills the dialog and when it reads it.
    CPageSetupDlg(QWidget* parent, const int (&values)[4], QPrinter* printer) : QDialog(parent) {
        setObjectName(QStringLiteral("pageSetup"));
        setWindowTitle(QStringLiteral("Page Setup"));
        auto* form = new QFormLayout(this);
        if (printer)
            form->addRow(QStringLiteral("Printer:"), new QLabel(printer->printerName().isEmpty()
                                                                    ? QStringLiteral("(default)")
                                                                    : printer->printerName(),
                                                                this));
        static constexpr const char* kNames[4] = {"left", "top", "right", "bottom"};
        static constexpr const char* kLabels[4] = {"&Left:", "&Top:", "&Right:", "&Bottom:"};
        for (int i = 0; i < 4; ++i) {
            m_boxes[i] = new QSpinBox(this);
            m_boxes[i]->setObjectName(QString::fromLatin1(kNames[i]));
            // Set before the value, because a new spin box ends at 99 and would cut a margin of
            // 1000 down to that.
            m_boxes[i]->setRange(0, 100000);
            m_boxes[i]->setSingleStep(10);
            m_boxes[i]->setSuffix(QStringLiteral(" /1000 in"));
            m_boxes[i]->setValue(values[i]);
            form->addRow(QString::fromLatin1(kLabels[i]), m_boxes[i]);
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        Named(buttons->button(QDialogButtonBox::Ok), kOkButton, "ok");
        Named(buttons->button(QDialogButtonBox::Cancel), kCancelButton, "cancel");
        form->addRow(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    int Value(int i) const { return m_boxes[i]->value(); }

private:
    QSpinBox* m_boxes[4] = {};
};

} // namespace

// A new editor window copies these margins when it is constructed, and an accepted page setup
// writes them back. Windows already open keep their own copy.
SPrintMargins& SharedPrintMargins() {
    static SPrintMargins margins;
    return margins;
}

void SetApplicationPrinterAccess(QPrinter* (*access)()) {
    g_printerAccess = access;
}

QPrinter* GetApplicationPrinter() {
    return g_printerAccess ? g_printerAccess() : nullptr;
}

// Integer division cuts towards zero, so 5 is first added or subtracted: 1235 becomes 1240 / 10 =
// 124 and then 1240, and -15 becomes -20.
int NearestTen(int value) {
    return (value >= 0 ? (value + 5) / 10 : (value - 5) / 10) * 10;
}

// An inch is 1440 twips, so 1800 twips give 1250 thousandths; 100 twips give 69, shown as 70.
int TwipsToThousandths(int twips) {
    return NearestTen(MulDiv(twips, 1000, 1440));
}

// The rounding to tens comes first, so a typed 1254 counts as 1250 and gives 1800 twips.
int ThousandthsToTwips(int thousandths) {
    return MulDiv(NearestTen(thousandths), 1440, 1000);
}

void CQREditWnd::OnFilePageSetup() {
    const int values[4] = {TwipsToThousandths(m_margins.left), TwipsToThousandths(m_margins.top),
                           TwipsToThousandths(m_margins.right), TwipsToThousandths(m_margins.bottom)};
    CPageSetupDlg dialog(this, values, GetApplicationPrinter());
    if (dialog.exec() != QDialog::Accepted) return;
    m_margins = {ThousandthsToTwips(dialog.Value(0)), ThousandthsToTwips(dialog.Value(1)),
                 ThousandthsToTwips(dialog.Value(2)), ThousandthsToTwips(dialog.Value(3))};
    // The next editor window starts from these margins too. A cancelled dialog returns before
    // either copy is touched.
    SharedPrintMargins() = m_margins;
}

// --- Printing -------------------------------------------------------------------------------------------

void CQREditWnd::BeginPrinting(QPainter&, SPrintInfo&) {
    // Entry n - 1 of m_pageStarts is the text offset where page n begins. The list must be empty
    // here, or page 2 would seem to start at 0; EndPrinting empties it after each run.
    m_pageStarts.push_back(0);
}

void CQREditWnd::EndPrinting(QPainter&, SPrintInfo&) {
    m_pageStarts.clear();
}

void CQREditWnd::PreparePrinting(QPainter& painter, SPrintInfo& info) {
    if (m_pageStarts.empty()) m_pageStarts.push_back(0);
    // The start of this page is not known yet, so the pages before it are measured first.
    if (static_cast<int>(m_pageStarts.size()) < info.m_nCurPage) {
        if (!PaginateTo(painter, info)) info.m_bContinuePrinting = false;
    } else {
        // A page that would start at the end of the text stops the printing. An empty text has
        // start 0 and length 0, so it stops at page 1.
        info.m_bContinuePrinting = m_pageStarts[static_cast<size_t>(info.m_nCurPage - 1)] < GetRichText().GetTextLength();
    }
}

// Finds missing page starts by running PrintPage without drawing, from the last known page up to
// the one before the requested page. True when the requested page's start is then known.
bool CQREditWnd::PaginateTo(QPainter& painter, SPrintInfo& info) {
    const int requested = info.m_nCurPage;
    const QRect rect = info.m_rectDraw;
    painter.save();
    // FormatPage takes an enabled but empty clip as the sign to measure only. The save and restore
    // around the loop give the caller its own clip back.
    painter.setClipRect(QRect()); // measure only: nothing is drawn
    info.m_rectDraw = QRect(0, 0, painter.device()->width(), painter.device()->height());
    const int length = GetRichText().GetTextLength();
    // Each pass adds one start: with only page 1 known and page 3 requested, pass 1 finds page 2
    // and pass 2 finds page 3.
    for (int page = static_cast<int>(m_pageStarts.size()); page < requested; ++page) {
        info.m_nCurPage = page;
        if (m_pageStarts[static_cast<size_t>(page - 1)] >= length) break;
        PrintPage(painter, info);
        if (static_cast<int>(m_pageStarts.size()) == page) break; // the text ended on this page
    }
    painter.restore();
    info.m_nCurPage = requested;
    info.m_rectDraw = rect;
    return static_cast<int>(m_pageStarts.size()) >= requested;
}

void CQREditWnd::PrintPage(QPainter& painter, SPrintInfo& info) {
    const int page = info.m_nCurPage;
    if (page < 1 || page > static_cast<int>(m_pageStarts.size())) return;
    const int next = FormatPage(painter, m_pageStarts[static_cast<size_t>(page - 1)], -1);
    const int length = GetRichText().GetTextLength();
    // Print compares its page number with m_nMaxPage, so this ends the run after the page that
    // holds the end of the text.
    if (next >= length) info.m_nMaxPage = page;
    // Only the last known page adds a start, so printing an earlier page again leaves no duplicate
    // in the list.
    if (page == static_cast<int>(m_pageStarts.size()) && next < length) m_pageStarts.push_back(next);
}

// Lays out one page from offset first and returns the offset where the next page begins. A
// negative last means the end of the text. Measuring and drawing share this code, so page breaks
// fall at the same offsets in both.
int CQREditWnd::FormatPage(QPainter& painter, int first, int last) {
    CQRRichText& text = GetRichText();
    const std::string& bytes = text.GetText();
    const int length = text.GetTextLength();
    const int end = last < 0 ? length : std::min(last, length);
    QPaintDevice* device = painter.device();
    const double sx = device->logicalDpiX() / 1440.0;
    const double sy = device->logicalDpiY() / 1440.0;
    // The margins go from twips to device pixels: at 600 dpi a margin of 1440 twips is 600 pixels.
    const QRect area(static_cast<int>(std::lround(m_margins.left * sx)), static_cast<int>(std::lround(m_margins.top * sy)),
                     static_cast<int>(std::lround((m_nPageWidth - m_margins.left - m_margins.right) * sx)),
                     static_cast<int>(std::lround((m_nPageHeight - m_margins.top - m_margins.bottom) * sy)));
    const bool draw = !(painter.hasClipping() && painter.clipRegion().isEmpty());

    // The editor font at the device's resolution: its character height in twips.
    const int heightTwips = MulDiv(std::abs(GetFont().height), 1440, std::max(1, logicalDpiY()));
    std::array<QFont, 4> fonts = m_fonts;
    std::array<std::array<int, 128>, 4> ascii{};
    for (size_t look = 0; look < 4; ++look) {
        // A 13 pixel font on a 96 dpi screen is 195 twips high, which at 600 dpi makes 81 pixels.
        fonts[look].setPixelSize(std::max(1, static_cast<int>(std::lround(heightTwips * sy))));
        const QFontMetrics metrics(fonts[look], device);
        // Codes below 32 keep the width 0 from the initialisation; advance handles the tab before
        // it reads this table.
        for (int c = 32; c < 128; ++c) ascii[look][static_cast<size_t>(c)] = metrics.horizontalAdvance(QChar(c));
    }
    const QFontMetrics metrics(fonts[0], device);
    const int lineHeight = std::max(1, metrics.height());
    const int tab = std::max(1, (GetTabSize() > 0 ? GetTabSize() : 4) * metrics.averageCharWidth());
    const auto look = [](const SCharFormat& f) { return static_cast<size_t>((f.bold ? 1 : 0) | (f.italic ? 2 : 0)); };
    const auto advance = [&](int i, int x) {
        const unsigned char c = static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
        // A tab reaches the next stop, and one standing on a stop takes a full width: with stops
        // every 192, x = 250 gives 384 - 250 = 134.
        if (c == '\t') return (x / tab + 1) * tab - x;
        const size_t l = look(text.GetCharFormat(i));
        if (c < 128) return ascii[l][c];
        return QFontMetrics(fonts[l], device)
            .horizontalAdvance(QString::fromUtf8(bytes.data() + i, text.NextChar(i) - i));
    };

    int pos = first;
    int y = area.top();
    while (pos < end) {
        // bottom() is the last pixel row inside the area, hence the + 1. The first row is placed
        // even when it does not fit, so each page moves on through the text.
        if (y + lineHeight > area.bottom() + 1 && pos != first) break;
        const int lineStart = text.LineIndex(text.LineFromChar(pos));
        const int lineEnd = std::min(lineStart + text.LineLength(lineStart), end);
        // One row: up to the line's end or the rectangle's width, broken after a space.
        int x = 0;
        int i = pos;
        int lastBreak = -1;
        while (i < lineEnd) {
            const int w = advance(i, x);
            // The first character of a row is taken even when it is too wide; otherwise pos would
            // stand still and the loop would not end.
            if (x + w > area.width() && i > pos) break;
            x += w;
            i = text.NextChar(i);
            if (bytes[static_cast<size_t>(i - 1)] == ' ') lastBreak = i;
        }
        // With room for 8 characters, "hello world" breaks after its space at 6. A word without a
        // space before the edge is cut at the edge.
        const int rowEnd = (i < lineEnd && lastBreak > pos) ? lastBreak : i;
        if (draw) {
            int runX = 0;
            int cx = 0;
            QString run;
            SCharFormat runFormat;
            const auto flush = [&] {
                if (run.isEmpty()) return;
                painter.setFont(fonts[look(runFormat)]);
                painter.setPen(ToColor(runFormat.color));
                painter.drawText(area.left() + runX, y + metrics.ascent(), run);
                run.clear();
            };
            for (int k = pos; k < rowEnd;) {
                const int next = text.NextChar(k);
                const int w = advance(k, cx);
                const SCharFormat format = text.GetCharFormat(k);
                const bool isTab = bytes[static_cast<size_t>(k)] == '\t';
                if (isTab || format != runFormat) {
                    flush();
                    // A tab draws nothing itself; the next run starts behind it.
                    runX = isTab ? cx + w : cx;
                    runFormat = format;
                }
                if (!isTab) run += QString::fromUtf8(bytes.data() + k, next - k);
                cx += w;
                k = next;
            }
            flush();
        }
        y += lineHeight;
        pos = rowEnd;
        // A blank line comes here with pos already at its end, after taking up one row's height.
        if (pos >= lineEnd) {
            if (lineEnd >= length || lineEnd >= end) {
                pos = lineEnd;
                break;
            }
            pos = text.NextChar(lineEnd); // over the line break
        }
    }
    return pos;
}

bool CQREditWnd::Print(QPrinter& printer, int fromPage, int toPage) {
    // Puts the origin at the corner of the paper, since FormatPage measures the margins from the
    // paper's edge.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    SPrintInfo info;
    BeginPrinting(painter, info);
    bool firstPage = true;
    // toPage 0 means up to the end of the text, and a fromPage below 1 counts as 1.
    for (int page = std::max(1, fromPage); toPage == 0 || page <= toPage; ++page) {
        info.m_nCurPage = page;
        info.m_rectDraw = QRect(0, 0, printer.width(), printer.height());
        // Asked before newPage, so no empty sheet follows the last page.
        PreparePrinting(painter, info);
        if (!info.m_bContinuePrinting || page > info.m_nMaxPage) break;
        if (!firstPage) printer.newPage();
        firstPage = false;
        PrintPage(painter, info);
    }
    EndPrinting(painter, info);
    painter.end();
    return true;
}
