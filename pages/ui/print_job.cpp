/*
 * Runs a print job from the dialog to the end of the document and lays out columns, text runs and
 * trees on its pages. Print on the job goes through its hooks in a fixed order, and an override of
 * PrintBody supplies the content, typically through a unit that holds a pointer to the job. The
 * unit keeps its state in the job: the print area, the position m_pos and the page numbers.
 * SetupPrintArea has to run before DefineColumns, which has to run before cells are printed, as
 * each takes its coordinates from the one before. Content grows downward until NeedsNewPage or a
 * wrapped cell's leftover makes NewPage close one page and open the next.
 */
#include "pages/ui/print_job.h"

#include <QAbstractTextDocumentLayout>
#include <QFileDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "pages/dc_qt.h"
#include "shell/control_app.h"

namespace {

// Coordinates add with saturation: widths and margins come from scripts.
int AddClamped(int a, int64_t b) {
    // The sum is formed in 64 bits, so it can pass the int range before it is cut back: 2147483600
    // + 100 gives 2147483647 and not a negative coordinate.
    const int64_t sum = int64_t{a} + b;
    return static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The cell's right edge pulled in by 1.5 % of its width (truncated).
void PullIn(CRect& cell, const SPrintColumn& column) {
    // Only the right edge moves and column.x is untouched, so the gap falls between neighbours: a
    // 300 pixel cell loses 4 pixels (4.5 truncated).
    if (column.flags & kPrintColumnPullIn)
        cell.right -= static_cast<int>(static_cast<double>(cell.Width()) * 0.015);
}

// The byte length of the first `characters` UTF-16 units of a text, in UTF-8.
size_t Utf8Prefix(const QString& text, int characters) {
    // Qt counts positions in UTF-16 units while the cell texts are byte strings, so a position
    // must be converted before it can index one: 1 character of "éa" is 2 bytes.
    return static_cast<size_t>(text.left(characters).toUtf8().size());
}

} // namespace

// --- The job -------------------------------------------------------------------------------

GPrintJob::GPrintJob() = default;

// The job never owns the printer, so it only lets go of it here, which also covers a job destroyed
// while its document is still running.
GPrintJob::~GPrintJob() { m_dc.Detach(); }

// The application's printer is looked up on first use and then kept, so a printer given through
// SetPrinter before that takes precedence.
QPrinter& GPrintJob::Printer() {
    if (!m_printer) m_printer = &ApplicationPrinter();
    return *m_printer;
}

// The early returns happen before OnBeginPrinting, so a cancelled job sees neither OnEndPrinting
// nor EndDoc. Once OnBeginPrinting has run, OnEndPrinting follows on both paths, with false when
// the document did not start.
int GPrintJob::Print() {
    m_nCurrentPage = 1;
    m_nPageNumber = 1;
    if (!DoPrintDialog()) return kPrintJobCancelled;
    if (!GetOutputFile()) return kPrintJobFileCancelled;
    if (!CreatePrinterDC()) return kPrintJobNoPrinter;
    PrepareDC();
    // The rectangles are taken only now because the dialog can change the paper, orientation or
    // resolution, and with them the printer's width and height.
    SetupPageRects();
    // The name has to be on the printer before StartDoc, since a running document no longer takes
    // it.
    FillDocInfo();
    OnBeginPrinting();
    if (!StartDoc()) {
        OnEndPrinting(false);
        EndDoc(true);
        return kPrintJobNoPrinter;
    }
    PrintBody();
    EndDoc(false);
    OnEndPrinting(true);
    return kPrintJobPrinted;
}

bool GPrintJob::DoPrintDialog() {
    // The dialog works directly on the job's printer, so what the user picks there is what later
    // steps read back. Selection and page range are switched off because PrintBody has no notion
    // of either.
    QPrintDialog dialog(&Printer());
    dialog.setObjectName("PrintDialog");
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    return dialog.exec() == QDialog::Accepted;
}

bool GPrintJob::GetOutputFile() {
    QPrinter& printer = Printer();
    if (printer.outputFormat() != QPrinter::PdfFormat) return true;
    // A name the printer already has is used without asking. The question comes only for PDF
    // output without one, and cancelling it ends the job before anything is drawn.
    if (printer.outputFileName().isEmpty()) {
        QFileDialog dialog(nullptr, "Print to File", {}, "PDF Files (*.pdf);;All Files (*)");
        dialog.setObjectName("PrintToFileDialog");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix("pdf");
        dialog.selectFile("Output.pdf");
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        printer.setOutputFileName(dialog.selectedFiles().first());
    }
    m_outputFile = printer.outputFileName().toStdString();
    return true;
}

// No context is made here: this only checks that the printer is usable and its page has an area,
// and StartDoc attaches m_dc later.
bool GPrintJob::CreatePrinterDC() {
    QPrinter& printer = Printer();
    return printer.isValid() && printer.width() > 0 && printer.height() > 0;
}

void GPrintJob::SetupPageRects() {
    QPrinter& printer = Printer();
    m_drawRect = CRect(0, 0, printer.width(), printer.height());
    m_pageRect = m_drawRect;
    CRect margins;
    if (GetMargins(margins)) {
        // Margins are distances from the edges and not coordinates: on a page 5000 wide, left and
        // right margins of 100 give a rectangle from 100 to 4900. m_pageRect keeps the full page.
        m_drawRect = CRect(m_drawRect.left + margins.left, m_drawRect.top + margins.top,
                           m_drawRect.right - margins.right, m_drawRect.bottom - margins.bottom);
        m_drawRect.NormalizeRect();
    }
    // Until a unit calls SetupPrintArea, the print area equals the drawing rectangle, so a job
    // without header or footer can print straight away.
    m_printArea = m_drawRect;
}

bool GPrintJob::GetMargins(CRect&) { return false; }

void GPrintJob::FillDocInfo() { Printer().setDocName(kDocumentName); }

bool GPrintJob::StartDoc() {
    // The count restarts with each document, because OpenDevicePage relies on 0 to recognise the
    // sheet that the start of the document provides.
    m_devicePages = 0;
    if (!m_dc.Attach(&Printer())) return false;
    m_pageOpen = false;
    return true;
}

// Three calls after StartDoc ask for two new sheets, which makes three pages in total.
void GPrintJob::OpenDevicePage() {
    // The document's start has opened the first sheet already.
    if (m_devicePages++ > 0) Printer().newPage();
}

void GPrintJob::EndDoc(bool abort) {
    // The context is asked for output before it is detached, and the printer is told to abort only
    // if there was some.
    if (abort && m_dc.HasOutput()) Printer().abort();
    m_dc.Detach();
}

void GPrintJob::OnEndPrinting(bool completed) {
    // The printer can outlive the job, so the number of copies chosen for this print would
    // otherwise carry over to the next one.
    if (completed) Printer().setCopyCount(1);
}

// --- The unit ------------------------------------------------------------------------------

GPrintUnit::GPrintUnit(GPrintJob* job) : m_job(job) {}

GPrintUnit::~GPrintUnit() = default;

std::vector<SPrintColumn>& GPrintUnit::CurrentSet() {
    // A missing set yields this shared empty list. It is cleared on each call, so columns a caller
    // added to it do not show up later.
    static std::vector<SPrintColumn> none;
    none.clear();
    const int set = m_currentSet < 0 ? 0 : m_currentSet;
    if (set >= static_cast<int>(m_headingSets.size())) return none;
    return m_headingSets[static_cast<size_t>(set)];
}

// The column gets its width here but no position: x stays 0 until DefineColumns runs. A set number
// past the end creates the sets in between as empty ones, and a negative one is ignored.
void GPrintUnit::InsertColumn(int position, const std::string& heading, double inches, int set) {
    if (set < 0) return;
    if (static_cast<size_t>(set) >= m_headingSets.size()) m_headingSets.resize(static_cast<size_t>(set) + 1);
    std::vector<SPrintColumn>& columns = m_headingSets[static_cast<size_t>(set)];
    SPrintColumn column;
    column.heading = heading;
    column.inches = inches;
    const double pixels = inches * m_job->DpiX();
    // The comparison with itself catches NaN, which becomes width 0, and other values are clamped
    // because converting an out-of-range double to int is undefined. At 600 pixels per inch, 1.5
    // inches give 900.
    column.width = pixels != pixels ? 0
                   : static_cast<int>(std::clamp(pixels, double(std::numeric_limits<int>::min()),
                                                 double(std::numeric_limits<int>::max())));
    column.flags = kPrintColumnPullIn;
    // A negative position inserts at the front and one past the end appends.
    const size_t at = std::clamp<size_t>(position < 0 ? 0 : static_cast<size_t>(position), 0, columns.size());
    columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(at), column);
}

void GPrintUnit::DefineColumns() {
    if (m_currentSet < 0 && !m_headingSets.empty()) m_currentSet = 0;
    for (std::vector<SPrintColumn>& columns : m_headingSets) {
        // Each set starts again at the left edge, as sets are alternatives and not neighbours.
        // With the edge at 100, widths of 300 and 200 put the columns at 100 and 400.
        int x = m_job->m_printArea.left;
        for (SPrintColumn& column : columns) {
            column.x = x;
            x = AddClamped(x, column.width);
        }
    }
}

void GPrintUnit::StartPage() {
    m_job->m_pageOpen = true;
    // The position is reset before PrintHeader, so a header that moves it also moves where the
    // content of the page begins.
    m_job->m_pos = CPoint(m_job->m_printArea.left, m_job->m_printArea.top);
    m_job->OpenDevicePage();
    PrintHeader();
}

void GPrintUnit::EndPage() {
    m_job->m_pageOpen = false;
    // The footer is printed before the numbers go up, so it still reads the number of the page it
    // belongs to.
    PrintFooter();
    ++m_job->m_nCurrentPage;
    ++m_job->m_nPageNumber;
}

void GPrintUnit::EjectPage(bool count) {
    // Neither header nor footer is printed and m_pos stays as it was, which is why this does not
    // go through NewPage.
    m_job->OpenDevicePage();
    if (count) {
        ++m_job->m_nCurrentPage;
        ++m_job->m_nPageNumber;
    }
}

bool GPrintUnit::NeedsNewPage(int height) {
    if (height == -1)
        height = m_headingLineHeight;
    else if (height == -2)
        height = m_bodyLineHeight;
    else if (height <= 0)
        return false;
    // Content that ends exactly on the bottom edge still fits: with the bottom at 1000, a height
    // of 100 fits from 900 but not from 901.
    if (int64_t{m_job->m_pos.y} + height <= m_job->m_printArea.bottom) return false;
    NewPage();
    return true;
}

void GPrintUnit::NewPage() {
    EndPage();
    StartPage();
}

bool GPrintUnit::EndRow(bool continueLeftovers) {
    bool printed = false;
    const auto anyLeftover = [this] {
        const std::vector<SPrintColumn>& columns = CurrentSet();
        return std::any_of(columns.begin(), columns.end(), [](const SPrintColumn& c) { return !c.leftover.empty(); });
    };
    // A column's leftover can fill again while it is printed, so the check is repeated for each
    // page. It comes to an end because FormatRange places at least one line per call or drops the
    // rest.
    while (continueLeftovers && anyLeftover()) {
        NewPage();
        // The columns are fetched again after NewPage, since the header and footer hooks it runs
        // may change the heading sets.
        std::vector<SPrintColumn>& columns = CurrentSet();
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].leftover.empty()) continue;
            const std::string text = std::move(columns[i].leftover);
            // A moved-from string has no guaranteed content, and a rest that now fits on one line
            // never touches leftover in DrawCell. Without the clear the loop might print it again.
            columns[i].leftover.clear();
            PrintColumn(static_cast<int>(i), text, kPrintCellWrap);
        }
        printed = true;
    }
    m_job->m_pos.y = AddClamped(m_job->m_pos.y, m_rowHeight);
    m_job->m_pos.x = m_job->m_printArea.left;
    m_rowHeight = 0;
    return printed;
}

// The cell is placed by column.x and not by m_pos.x, so cells may be printed in any order or
// skipped. The row becomes as tall as its tallest cell, and y stays put until EndRow.
void GPrintUnit::PrintColumn(int index, const std::string& text, unsigned format) {
    std::vector<SPrintColumn>& columns = CurrentSet();
    if (text.empty() || index < 0 || static_cast<size_t>(index) >= columns.size()) return;
    SPrintColumn& column = columns[static_cast<size_t>(index)];
    CRect cell(column.x, m_job->m_pos.y, AddClamped(column.x, column.width), AddClamped(m_job->m_pos.y, m_bodyLineHeight));
    PullIn(cell, column);
    const int height = DrawCell(column, cell, text, format);
    m_rowHeight = std::max(m_rowHeight, height);
    m_job->m_pos.x = AddClamped(m_job->m_pos.x, column.width);
}

int GPrintUnit::DrawCell(SPrintColumn& column, CRect cell, const std::string& text, unsigned format) {
    CDC& dc = DC();
    const CSize extent = dc.GetTextExtent(text);
    // A text exactly as wide as the cell already takes the wrapping path. The wrap bit is stripped
    // here because it is meant for this method and not for drawing.
    if (!(format & kPrintCellWrap) || extent.cx < cell.Width()) {
        dc.DrawText(text, cell, format & ~kPrintCellWrap);
        return extent.cy;
    }
    // A wrapped cell may use the rest of the page, not just the one body line it was given. The
    // rectangle is a copy, so the caller's stays as it was.
    cell.bottom = m_job->m_printArea.bottom;
    return FormatRange(cell, text, column.leftover);
}

int GPrintUnit::FormatRange(const CRect& cell, const std::string& text, std::string& rest) {
    CDC& dc = DC();
    QPainter* painter = dc.GetPainter();
    if (!painter || cell.Width() <= 0) {
        // Dropping the rest matters as much as returning 0: text left over from a cell that can
        // never show it would keep EndRow starting pages.
        rest.clear();
        return 0;
    }
    const CFont* font = m_richFont ? m_richFont : dc.GetCurrentFont();
    QTextDocument document;
    // The layout must measure with the printer's resolution, or font sizes and line breaks would
    // be worked out for the screen.
    document.documentLayout()->setPaintDevice(painter->device());
    document.setDocumentMargin(0);
    document.setDefaultFont(KvToQFont(font->GetLogFont()));
    const QString all = KvToQString(text);
    document.setPlainText(all);
    document.setTextWidth(cell.Width());

    // The lines that fit from the top of the cell; the first line always goes.
    const int available = std::max(cell.Height(), 0);
    // With 100 pixels available and lines of 40, the bottoms are 40, 80 and 120. The third line
    // overflows, so fitted becomes the position where it starts and used stays 80. Letting the
    // first line through even when it is too tall guarantees progress from page to page.
    qreal used = 0;
    int fitted = all.size();
    bool first = true;
    for (QTextBlock block = document.begin(); block.isValid() && fitted == all.size(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const qreal top = layout->position().y();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal bottom = top + line.y() + line.height();
            if (bottom > available && !first) {
                fitted = block.position() + line.textStart();
                break;
            }
            used = bottom;
            first = false;
        }
    }
    rest = fitted < all.size() ? text.substr(Utf8Prefix(all, fitted)) : std::string();
    // The document is cut to the fitted part before drawing, so the lines that go to the next page
    // are not painted here as well.
    if (fitted < all.size()) document.setPlainText(all.left(fitted));

    painter->save();
    painter->translate(cell.left, cell.top);
    painter->setClipRect(QRectF(0, 0, cell.Width(), used), Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, KvToQColor(dc.GetTextColor()));
    document.documentLayout()->draw(painter, context);
    painter->restore();
    // Rounds up, so a fractional height such as 80.2 counts as 81 and the next row does not touch
    // the last line.
    return static_cast<int>(used + 0.999);
}

void GPrintUnit::PrintColumnHeadings(unsigned format, int decoration) {
    // NeedsNewPage can start a page whose PrintHeader prints the headings itself. The flag makes
    // that inner call return at once instead of recursing.
    if (m_inHeadings) return;
    m_inHeadings = true;
    NeedsNewPage(-1);
    for (SPrintColumn& column : CurrentSet()) {
        CRect cell(column.x, m_job->m_pos.y, AddClamped(column.x, column.width),
                   AddClamped(m_job->m_pos.y, m_headingLineHeight));
        PullIn(cell, column);
        // An even decoration other than 0 is drawn under the heading text, an odd one over it, and
        // 0 means none.
        const bool before = decoration != 0 && decoration % 2 == 0;
        if (before) DecorateHeading(cell, decoration);
        DrawHeading(cell, column.heading, format);
        if (decoration % 2 != 0) DecorateHeading(cell, decoration);
    }
    m_rowHeight = m_headingLineHeight;
    EndRow(false);
    m_inHeadings = false;
}

// Characters are dropped from the end and the text is measured again each time, down to an empty
// string if nothing fits. Stepping back over continuation bytes keeps the UTF-8 valid: a two-byte
// "é" goes as a whole.
void GPrintUnit::DrawHeading(const CRect& cell, const std::string& heading, unsigned format) {
    CDC& dc = DC();
    std::string text = heading;
    while (!text.empty() && dc.GetTextExtent(text).cx > cell.Width()) {
        // Whole characters go: the continuation bytes of one with it.
        size_t end = text.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text.erase(end);
    }
    dc.DrawText(text, cell, format | DT_SINGLELINE);
}

void GPrintUnit::SetupPrintArea() {
    // Starting from the drawing rectangle and not from the current print area makes repeated calls
    // give the same result. A rectangle from 0 to 800 with a header of 50 and a footer of 40
    // leaves 50 to 760.
    CRect area = m_job->m_drawRect;
    area.top = AddClamped(area.top, m_headerAreaHeight);
    area.bottom = AddClamped(area.bottom, -int64_t{m_footerAreaHeight});
    area.left = AddClamped(area.left, m_leftInset);
    area.right = AddClamped(area.right, -int64_t{m_rightInset});
    area.NormalizeRect();
    m_job->m_printArea = area;
}

namespace {

// A stretch of a run with one alignment on one line. The leader flag refers to the space in front
// of the segment, not behind it.
struct SRunSegment {
    std::string text;
    int line = 0;
    unsigned align = 0; // DT_CENTER or DT_RIGHT, else left
    bool leader = false;
};

// Splits a run at line feeds and the alignment marks.
std::vector<SRunSegment> ScanRun(const std::string& text, bool& hasLeader) {
    std::vector<SRunSegment> segments;
    SRunSegment current;
    bool leaderNext = false;
    hasLeader = false;
    // Closes the current segment and opens the next, passing on a pending leader. "Total", 28, 30,
    // "5" becomes "Total" at the left, then "5" at the right with the leader set.
    const auto end = [&](unsigned nextAlign, int nextLine) {
        segments.push_back(current);
        current = SRunSegment{};
        current.align = nextAlign;
        current.line = nextLine;
        current.leader = leaderNext;
        leaderNext = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool mark = c == kRunLeader || c == kRunRight || c == kRunCentre;
        // Doubled marks are tested first, so the pair adds one literal character and neither half
        // acts as a mark.
        if (mark && i + 1 < text.size() && text[i + 1] == c) {
            current.text += c;
            ++i;
        } else if (c == '\n') {
            end(0, current.line + 1);
        } else if (c == kRunRight) {
            end(DT_RIGHT, current.line);
        } else if (c == kRunCentre) {
            end(DT_CENTER, current.line);
        } else if (c == kRunLeader) {
            leaderNext = true;
            hasLeader = true;
        } else {
            current.text += c;
        }
    }
    segments.push_back(current);
    return segments;
}

} // namespace

void GPrintUnit::PrintText(const SPrintTextRun& run) {
    CDC& dc = DC();
    const int lineHeight = run.lineHeight == 0 ? m_bodyLineHeight : run.lineHeight;
    // An empty text still counts as one line, so printing it leaves a blank line.
    const int lines = 1 + static_cast<int>(std::count(run.text.begin(), run.text.end(), '\n'));
    CRect rect = run.rect;
    if ((run.options & kRunNewPageFirst) && NeedsNewPage(static_cast<int>(std::min<int64_t>(
                                                int64_t{lines} * lineHeight, std::numeric_limits<int>::max())))) {
        // The run moves to the new position with its height kept, and bottom goes first because it
        // needs the old top. From 950 to 990 with the new position at 100, it becomes 100 to 140.
        rect.bottom = AddClamped(rect.bottom, int64_t{m_job->m_pos.y} - rect.top);
        rect.top = m_job->m_pos.y;
    }
    bool hasLeader = false;
    const std::vector<SRunSegment> segments = ScanRun(run.text, hasLeader);
    int previousEnd = rect.left;
    int previousLine = -1;
    for (const SRunSegment& segment : segments) {
        const int top = AddClamped(rect.top, int64_t{segment.line} * lineHeight);
        const CRect line(rect.left, top, rect.right, AddClamped(top, lineHeight));
        if (segment.line != previousLine) previousEnd = rect.left;
        previousLine = segment.line;
        dc.DrawText(segment.text, line, run.format | segment.align);
        // The positions below serve only to place dots, so runs without a leader skip the
        // measuring.
        if (!hasLeader) continue;
        const int width = std::min(dc.GetTextExtent(segment.text).cx, line.Width());
        int start = line.left;
        if (segment.align == DT_CENTER)
            start = std::max(line.left, line.left + (line.Width() - width) / 2);
        else if (segment.align == DT_RIGHT)
            start = line.right - width;
        // Dots fill the gap between the previous segment on the line and this one. If that one
        // ended at 200, this one starts at 900 and a dot is 8 wide, 87 dots are drawn.
        if (segment.leader && start > previousEnd) {
            const int dot = dc.GetTextExtent(".").cx;
            if (dot > 0) {
                const std::string dots(static_cast<size_t>((start - previousEnd) / dot), '.');
                dc.DrawText(dots, CRect(previousEnd, line.top, start, line.bottom), DT_LEFT | DT_SINGLELINE | DT_NOCLIP);
            }
        }
        previousEnd = start + width;
    }
    // The height covers the whole run, so a following EndRow moves below its last line: three
    // lines of 40 give 120.
    m_rowHeight = static_cast<int>(std::clamp<int64_t>(int64_t{lines} * lineHeight, 0, std::numeric_limits<int>::max()));
    if (run.options & kRunEndRow) EndRow(false);
}

void GPrintUnit::PrintHeaderText(const std::string& text) {
    const CRect& area = m_job->m_printArea;
    SPrintTextRun run;
    run.text = text;
    // Going up from the print area by the header height undoes what SetupPrintArea took off. No
    // options are set, so this neither starts a page nor moves the position.
    const int top = AddClamped(area.top, -int64_t{m_headerAreaHeight});
    run.rect = CRect(area.left, top, area.right, AddClamped(top, m_headerLineHeight));
    run.lineHeight = m_headerLineHeight;
    PrintText(run);
}

void GPrintUnit::PrintLine(const std::string& text, unsigned format, int lineHeight) {
    const CRect& area = m_job->m_printArea;
    SPrintTextRun run;
    run.text = text;
    run.format = format;
    run.lineHeight = lineHeight;
    const int height = lineHeight == 0 ? m_bodyLineHeight : lineHeight;
    run.rect = CRect(area.left, m_job->m_pos.y, area.right, AddClamped(m_job->m_pos.y, height));
    run.options = kRunNewPageFirst | kRunEndRow;
    PrintText(run);
}

// Goes depth first, so an item is followed by its whole subtree before its next sibling.
void GPrintUnit::PrintTree(const std::vector<SPrintTreeItem>& items, int level) {
    for (const SPrintTreeItem& item : items) {
        PrintTreeItem(item, level);
        if (!item.children.empty()) PrintTree(item.children, level + 1);
    }
}

void GPrintUnit::PrintTreeItem(const SPrintTreeItem& item, int level) {
    std::string text = item.text;
    if (item.flags & kTreeItemNumber) {
        // The leader mark goes before the alignment mark because it applies to the segment opened
        // next: "Intro" with number 12 becomes "Intro", 28, 30, "12". Without the number flag, the
        // leader flag has no effect.
        if (item.flags & kTreeItemLeader) text += kRunLeader;
        text += kRunRight;
        text += std::to_string(item.number);
    }
    CFont* font = nullptr;
    int indent = 0, height = 0;
    GetTreeItemMetrics(item, level, font, indent, height);
    CDC& dc = DC();
    if (font) dc.SelectObject(font);
    // The font is selected before this, so the text is measured in the font it will be printed in.
    // If the height is still 0, PrintText uses the body line height.
    if (height == 0) height = dc.GetTextExtent(item.text).cy;
    const CRect& area = m_job->m_printArea;
    SPrintTextRun run;
    run.text = text;
    run.lineHeight = height;
    run.rect = CRect(AddClamped(area.left, indent), m_job->m_pos.y, area.right, AddClamped(m_job->m_pos.y, height));
    run.options = kRunNewPageFirst | kRunEndRow;
    PrintText(run);
}

void GPrintUnit::GetTreeItemMetrics(const SPrintTreeItem&, int level, CFont*& font, int& indent, int& height) {
    font = nullptr;
    // Each level indents by 100 device pixels, so level 2 starts 200 from the left edge, and a
    // negative level counts as 0.
    indent = static_cast<int>(std::clamp<int64_t>(int64_t{level} * 100, 0, std::numeric_limits<int>::max()));
    height = 0;
}
