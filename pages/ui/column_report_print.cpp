/*
 * Prints a column report through a print job and registers that entry point as the report printer
 * during static initialization. PrintColumnReport builds a unit over the report and a job over the
 * unit; the job's PrintBody hands itself to the unit and runs its Print. The unit then makes its
 * fonts, measures lines and margins with them, defines the columns and prints one run of headings
 * and rows.
 */
#include "pages/ui/column_report_print.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "expr/function_families.h"

namespace {

// The window library prints the reports.
const bool g_printerSet = [] {
    SetColumnReportPrinter(&PrintColumnReport);
    return true;
}();

std::unique_ptr<CFont> MakeFont(const SColumnReportFont& font, CDC& dc) {
    auto made = std::make_unique<CFont>();
    made->CreatePointFont(font.tenthsOfPoint, font.name, &dc);
    return made;
}

int LineHeight(CDC& dc, CFont* font) {
    CFont* previous = dc.SelectObject(font);
    STextMetric metrics;
    dc.GetTextMetrics(&metrics);
    if (previous) dc.SelectObject(previous);
    return metrics.tmHeight;
}

// Moves an edge by a distance in inches, inwards or outwards by sign: edge 5000, 0.5 inches at 600
// dpi and sign -1 give 4700. The sum is made in 64 bits and clamped, so an extreme margin cannot
// overflow int.
int Offset(int edge, double inches, int dpi, int sign) {
    const int64_t moved = int64_t{edge} + int64_t{sign} * TruncateToInt32(inches * dpi);
    return static_cast<int>(std::clamp<int64_t>(moved, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

CColumnReportUnit::~CColumnReportUnit() = default;

void CColumnReportUnit::CreateFonts() {
    SColumnReportFont body, header, footer;
    ResolveColumnReportFonts(m_report, body, header, footer);
    m_bodyFont = MakeFont(body, DC());
    m_headerFont = MakeFont(header, DC());
    m_footerFont = MakeFont(footer, DC());
}

void CColumnReportUnit::MeasureMetrics() {
    CDC& dc = DC();
    m_headerLineHeight = LineHeight(dc, m_headerFont.get());
    m_headerAreaHeight = 2 * m_headerLineHeight;
    m_footerLineHeight = LineHeight(dc, m_footerFont.get());
    m_footerAreaHeight = 2 * m_footerLineHeight;
    m_bodyLineHeight = LineHeight(dc, m_bodyFont.get());
    m_headingLineHeight = m_bodyLineHeight;
    SetupPrintArea();
    // Every side in the horizontal resolution.
    const int dpi = m_job->DpiX();
    const SColumnReportData::SMargins& margins = m_report.margins;
    CRect& area = m_job->m_printArea;
    // Margins are indexed top, left, right, bottom. Each one given moves the edge SetupPrintArea
    // left, so it adds to that area and must be applied after it.
    if (margins.has[0]) area.top = Offset(area.top, margins.inches[0], dpi, 1);
    if (margins.has[1]) area.left = Offset(area.left, margins.inches[1], dpi, 1);
    if (margins.has[2]) area.right = Offset(area.right, margins.inches[2], dpi, -1);
    if (margins.has[3]) area.bottom = Offset(area.bottom, margins.inches[3], dpi, -1);
}

void CColumnReportUnit::DefineColumns() {
    for (size_t i = 0; i < m_report.columns.size(); ++i)
        InsertColumn(static_cast<int>(i), m_report.columns[i].heading, m_report.columns[i].width, 0);
    GPrintUnit::DefineColumns();
}

void CColumnReportUnit::PrintHeader() {
    CDC& dc = DC();
    CFont* previous = dc.SelectObject(m_headerFont.get());
    PrintHeaderText(m_report.title);
    if (previous) dc.SelectObject(previous);
}

bool CColumnReportUnit::Print() {
    CDC& dc = DC();
    // The order matters: measuring selects the fonts made here.
    CreateFonts();
    MeasureMetrics();
    DefineColumns();
    CFont* previous = dc.GetCurrentFont();
    StartPage();
    dc.SelectObject(m_bodyFont.get());
    m_richFont = m_bodyFont.get();
    PrintColumnHeadings(DT_LEFT, 0);
    PrintColumnReportRows(m_report, *this);
    EndPage();
    // The unit owns the body font, so the context gets its earlier font back before that one can
    // be destroyed.
    dc.SelectObject(previous);
    m_richFont = nullptr;
    return true;
}

void CColumnReportJob::PrintBody() {
    m_unit.SetJob(this);
    m_unit.Print();
}

int PrintColumnReport(const SColumnReportData& report) {
    CColumnReportUnit unit(report);
    CColumnReportJob job(unit);
    return job.Print();
}
