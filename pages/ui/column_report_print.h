#pragma once
// Printing a script's column report: a print unit that sets the report's fonts, page
// layout and columns up on the printer, prints the title in the header area of every page,
// the headings once and then the rows; and the job that runs it. The window library
// installs PrintColumnReport as the reports' printer. GUI thread.
#include <memory>

#include "pages/column_report.h"
#include "pages/ui/print_job.h"

class CColumnReportUnit : public GPrintUnit, private IColumnReportOutput {
public:
    explicit CColumnReportUnit(const SColumnReportData& report) : m_report(report) {}
    ~CColumnReportUnit() override;

    bool Print() override;
    void DefineColumns() override;
    void CreateFonts() override;
    void MeasureMetrics() override;
    void PrintHeader() override;

private:
    void NeedBodyLine() override { NeedsNewPage(-2); }
    void Cell(int column, const std::string& text, unsigned format) override { PrintColumn(column, text, format); }
    void EndRow() override { GPrintUnit::EndRow(true); }
    void Line(const std::string& text) override { PrintLine(text, 0, 0); }

    const SColumnReportData& m_report;
    std::unique_ptr<CFont> m_bodyFont, m_headerFont, m_footerFont;
};

class CColumnReportJob : public GPrintJob {
public:
    explicit CColumnReportJob(CColumnReportUnit& unit) : m_unit(unit) {}
    void PrintBody() override;

private:
    CColumnReportUnit& m_unit;
};

// Prints the report on a printer the user picks; an EPrintJobResult.
int PrintColumnReport(const SColumnReportData& report);
