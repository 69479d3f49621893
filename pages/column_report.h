#pragma once
// Tabular reports of scripts: a "CColumnReport" object holds a title, fonts, margins,
// subtotal settings and its columns, each a "CColumnReportCol" object with a heading, a
// width in inches and its cells as a text array. "Print" prints the table on a printer the
// user picks (one row per data row, with optional group subtotals); "Generate" makes the
// same rows into a text table instead.
//
// Both classes are script objects whose members are ordinary script variables. Their
// functions run on the script's thread: they read the report into a plain record first,
// so the rows algorithm (shared by the table and the printer) never reaches a script
// object. Printing needs windows: the window library installs the printer, which runs on
// the GUI thread while the script waits.
//
// This header includes no Qt.
#include <cstdint>
#include <string>
#include <vector>

#include "scripting/user_object.h"

class CValue;

// What a report's functions read from its objects. Numbers from scripts are converted with
// saturation.
struct SColumnReportData {
    struct SColumn {
        std::string heading;
        float width = 0; // inches
        std::vector<std::string> cells; // the text at each row of "Data" (none for numbers)
        int32_t subtotal = 0;
        int32_t justify = 0;
    };
    struct SFont {
        bool hasName = false, hasHeight = false;
        std::string name;
        double height = 0;
    };
    struct SMargins {
        bool has[4] = {}; // top, left, right, bottom
        double inches[4] = {};
    };
    std::vector<SColumn> columns;
    int32_t subtotalColumn = -1; // none
    int32_t onlySubtotals = 0;
    std::string title;
    SFont bodyFont, headerFont, footerFont;
    SMargins margins;
};

// The three fonts of a report, resolved: the body font from "BodyFont" ("Arial" and 10
// points for what it lacks), the header font from "HeaderFont" and the footer font from
// "FooterFont", each taking the previous one's name and height for what it lacks. Heights
// in tenths of a point.
struct SColumnReportFont {
    std::string name;
    int32_t tenthsOfPoint = 0;
};
void ResolveColumnReportFonts(const SColumnReportData& report, SColumnReportFont& body, SColumnReportFont& header,
                              SColumnReportFont& footer);

// Where the rows go: a printer's pages or a text table.
class IColumnReportOutput {
public:
    virtual ~IColumnReportOutput() = default;
    // A new page when a body line does not fit below the current position.
    virtual void NeedBodyLine() = 0;
    // A cell of the current row, with the DT_ alignment of its justify code.
    virtual void Cell(int column, const std::string& text, unsigned format) = 0;
    virtual void EndRow() = 0;
    // A line across the page (a new page first when it does not fit); ends the row.
    virtual void Line(const std::string& text) = 0;
};

// The DT_ alignment of a justify code: 1 centred, 2 right, anything else left.
unsigned ColumnReportAlignment(int32_t justify);

// The rows and the group subtotals: one row per data row, and at each change of the
// grouping column's text a separator, the subtotal row and a blank line (only the
// subtotal rows with "OnlySubtotals"), then a final row of empty cells.
void PrintColumnReportRows(const SColumnReportData& report, IColumnReportOutput& output);

// The rows as a text table: rows as printed, one column per report column; a separator
// or blank line fills every column the table has so far with its first 50 characters.
void GenerateColumnReportTable(const SColumnReportData& report, CValue& table);

// The window library's printer of reports: an EPrintJob result (0 printed, 1 print dialog
// cancelled, 2 no printer, 3 file dialog cancelled). Runs on the GUI thread.
using ColumnReportPrinter = int (*)(const SColumnReportData& report);
void SetColumnReportPrinter(ColumnReportPrinter printer);

// A column of a report: "Header", "Width", "Data", "Justify", "Subtotal".
class CColumnReportCol : public CUserObject {
    KV_DECLARE_DYNCREATE(CColumnReportCol)

public:
    CColumnReportCol();
};

class CColumnReport : public CUserObject {
    KV_DECLARE_DYNCREATE(CColumnReport)

public:
    // A report with its own fonts and margins objects.
    CColumnReport();
    // The class's prototype: without the fonts and margins objects, so that a report made
    // from the class keeps its own instead of sharing the prototype's.
    struct SPrototype {};
    explicit CColumnReport(SPrototype);

    // Reads the report from its members and the column objects; false, with the message
    // (if any) in `error`, when it cannot.
    bool Prepare(SColumnReportData& report, std::string& error);

    static constexpr const char* kNoColumns = "No columns were specified to print.";
    static constexpr const char* kNoPrinter = "Unable to print the report: no printer is available.";

private:
    void DeclareMembers(bool withObjects);
    static int OnPrint(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int isAssignment);
    static int OnGenerate(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                          int isAssignment);
};
