/*
 * Turns a script's report object and its column objects into rows of text cells, either printed or
 * returned as a table. Print and Generate both start with Prepare, which copies the script members
 * into a plain SColumnReportData; the later steps read only that copy. PrintColumnReportRows walks
 * the copy once and sends rows, rules and subtotals to an IColumnReportOutput; for Generate that
 * is CTableOutput, which collects them for the script. Print hands the copy to the installed
 * printer function on the GUI thread, so SetColumnReportPrinter has to run before Print can
 * succeed.
 */
#include "pages/column_report.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/clock.h"
#include "core/gui_thread_call.h"
#include "core/object_registry.h"
#include "expr/channel_specifier.h"
#include "expr/function_families.h"
#include "expr/value.h"
#include "pages/gdi_types.h"
#include "scripting/class_table.h"

KV_IMPLEMENT_DYNCREATE(CColumnReportCol, CUserObject)
KV_IMPLEMENT_DYNCREATE(CColumnReport, CUserObject)

namespace {

// Null until a printer is installed; OnPrint then fails with kNoPrinter, while Generate works
// without one.
std::atomic<ColumnReportPrinter> g_printer{nullptr};

// Stands for a missing group text: a fixed text that no real group is expected to equal.
constexpr const char* kNoGroup = "#~G%0r|p^7!Q";

constexpr size_t kLineCharacters = 50;

void Declare(CUserObject& object, const char* name, double number) {
    CValue value;
    value.SetNumber(number, GetClockTime());
    object.DeclareAndSetMember(name, value);
}

void DeclareText(CUserObject& object, const char* name, const char* text) {
    CValue value;
    value.SetString(text, GetClockTime());
    object.DeclareAndSetMember(name, value);
}

// A handle of a new object of the built-in class with the numbers set.
void DeclareObject(CUserObject& object, const char* name, const char* className,
                   std::initializer_list<std::pair<const char*, double>> numbers) {
    CValue handle;
    if (NewObjectHandleOfClass(className, handle))
        for (const auto& [member, number] : numbers) {
            CValue value;
            value.SetNumber(number, GetClockTime());
            CChannelSpecifier spec;
            spec.SetSimpleName(member);
            std::string ignored;
            CObjectRegistry::SetValue(handle.GetFirstHandle(), spec, value, ignored);
        }
    // Declared even when the object could not be made, so the member name exists; a member without
    // a handle reads as id 0 later and the report falls back to its defaults.
    object.DeclareAndSetMember(name, handle);
}

// A double outside the float range has no defined conversion, so it is clamped first: 1e300
// becomes FLT_MAX. NaN passes through a clamp unchanged and is therefore caught before it.
float ToFloat(double x) {
    if (std::isnan(x)) return 0;
    return static_cast<float>(std::clamp(x, -double(FLT_MAX), double(FLT_MAX)));
}

// Reads a member of an object by its plain name ("left" and "right" are members here, not
// the text functions of that name).
bool ReadMember(uint64_t id, const char* name, CValue& value) {
    CChannelSpecifier spec;
    spec.SetSimpleName(name);
    std::string ignored;
    return CObjectRegistry::GetValue(id, spec, value, ignored) != 0;
}

// The handle a member holds, or 0.
uint64_t HandleOf(CValue& value) {
    double id = 0;
    return value.HasHandles() && value.GetNumberAt(id, 0, 0, 0) ? static_cast<uint64_t>(id) : 0;
}

// Sets a has flag only for a member that could be read; ResolveFont lets the others inherit. Id 0
// means no object and leaves the font as it was.
void ReadFont(uint64_t id, SColumnReportData::SFont& font) {
    if (id == 0) return;
    CValue value;
    if (ReadMember(id, "Name", value)) {
        font.hasName = true;
        font.name = value.GetString();
    }
    value.Clear();
    if (ReadMember(id, "Height", value)) {
        font.hasHeight = true;
        font.height = value.GetNumber();
    }
}

void ReadMargins(uint64_t id, SColumnReportData::SMargins& margins) {
    if (id == 0) return;
    // This order fixes the meaning of the index in has and inches: 0 top, 1 left, 2 right, 3
    // bottom. Code that reads the margins depends on it.
    static const char* const kSides[4] = {"top", "left", "right", "bottom"};
    for (int side = 0; side < 4; ++side) {
        CValue value;
        if (!ReadMember(id, kSides[side], value)) continue;
        margins.has[side] = true;
        margins.inches[side] = value.GetNumber();
    }
}

// The resulting size is ten times the height, so 12 gives 120. The unscaled height goes back
// through the last parameter, for the next font in the chain to inherit.
SColumnReportFont ResolveFont(const SColumnReportData::SFont& font, const SColumnReportFont& fallback,
                              double fallbackHeight, double& height) {
    height = font.hasHeight ? font.height : fallbackHeight;
    return {font.hasName ? font.name : fallback.name, TruncateToInt32(height * 10)};
}

// The table that "Generate" fills.
class CTableOutput : public IColumnReportOutput {
public:
    // Opens the current row by storing an empty first cell, so it has to come before the row's
    // cells; after them it would wipe column 0. It also makes m_columns at least 1, which lets
    // Line write before any Cell has arrived.
    void NeedBodyLine() override { Store(0, {}); }
    void Cell(int column, const std::string& text, unsigned) override { Store(static_cast<size_t>(column), text); }
    void EndRow() override { ++m_row; }
    void Line(const std::string& text) override {
        NeedBodyLine();
        const std::string part = text.substr(0, kLineCharacters);
        // A table has no text running across columns, so each column known so far gets the same
        // cut text: a rule of 1000 dashes becomes 50 dashes in each of them.
        for (size_t column = 0; column < m_columns; ++column) Store(column, part);
        EndRow();
    }

    // Flattens the rows one after another and pads the short ones with empty texts, so the array
    // holds exactly rows times columns entries: rows of 3 and 1 cells give 6 texts.
    void Into(CValue& table) const {
        std::vector<std::string> texts;
        texts.reserve(m_rows.size() * m_columns);
        for (const std::vector<std::string>& row : m_rows)
            for (size_t column = 0; column < m_columns; ++column)
                texts.push_back(column < row.size() ? row[column] : std::string());
        table.Clear();
        table.SetFromStringArray(texts, static_cast<uint32_t>(m_rows.size()), static_cast<uint32_t>(m_columns), 1);
    }

private:
    // A row comes into being when something is stored in it or beyond it, so a final EndRow adds
    // none. m_columns keeps the widest row seen.
    void Store(size_t column, const std::string& text) {
        if (m_rows.size() <= m_row) m_rows.resize(m_row + 1);
        std::vector<std::string>& row = m_rows[m_row];
        if (row.size() <= column) row.resize(column + 1);
        row[column] = text;
        m_columns = std::max(m_columns, column + 1);
    }

    std::vector<std::vector<std::string>> m_rows;
    size_t m_row = 0;
    size_t m_columns = 0;
};

} // namespace

void ResolveColumnReportFonts(const SColumnReportData& report, SColumnReportFont& body, SColumnReportFont& header,
                              SColumnReportFont& footer) {
    // Carries the height down the chain, which is why the order body, header, footer matters. With
    // only a header height of 14 set, the sizes are 100, 140 and 140. ResolveFont takes the
    // fallback height by value, so passing the same variable as its result is harmless.
    double height = 0;
    body = ResolveFont(report.bodyFont, {"Arial", 0}, 10, height);
    header = ResolveFont(report.headerFont, body, height, height);
    footer = ResolveFont(report.footerFont, header, height, height);
}

unsigned ColumnReportAlignment(int32_t justify) {
    switch (justify) {
    case 1: return DT_CENTER;
    case 2: return DT_RIGHT;
    default: return DT_LEFT;
    }
}

void PrintColumnReportRows(const SColumnReportData& report, IColumnReportOutput& output) {
    const size_t n = report.columns.size();
    // A subtotal column outside the report's columns turns grouping off: with 3 columns, 3 becomes
    // -1. Without grouping nothing is summed, and with onlySubtotals set as well nothing is
    // output.
    const int64_t g = report.subtotalColumn >= 0 && static_cast<size_t>(report.subtotalColumn) < n
                          ? report.subtotalColumn
                          : -1;
    const bool only = report.onlySubtotals != 0;
    const auto cellAt = [&](size_t column, size_t row) -> const std::string* {
        const std::vector<std::string>& cells = report.columns[column].cells;
        return row < cells.size() ? &cells[row] : nullptr;
    };
    const auto line = [&](const std::string& text) {
        output.NeedBodyLine();
        output.Line(text);
    };
    // Sums are 64-bit: cents stay right far beyond what a 32-bit float holds.
    std::vector<double> sums(n, 0.0);
    // Starts with the text of row 0, so the first group does not begin with a change.
    std::string group;
    if (g >= 0)
        if (const std::string* first = cellAt(static_cast<size_t>(g), 0)) group = *first;
    bool more = true;
    // Runs one row past the data so that the last group is closed too. For groups A, A, B with
    // amounts 1, 2, 5: r=2 prints A 3.00, r=3 finds no cell and prints B 5.00, then an empty row
    // unless only subtotals are wanted, and r=4 breaks.
    for (size_t r = 0;; ++r) {
        if (g >= 0 && r > 0) {
            const std::string* found = cellAt(static_cast<size_t>(g), r);
            const std::string text = found ? *found : std::string(kNoGroup);
            // The totals must go out before this row's cells are added below, because the row
            // already belongs to the next group.
            if (text != group) {
                if (!only) line(std::string(1000, '-'));
                output.NeedBodyLine();
                for (size_t i = 0; i < n; ++i) {
                    const SColumnReportData::SColumn& column = report.columns[i];
                    // The group column shows the name of the group that just ended, even if its
                    // own subtotal flag is set.
                    if (static_cast<int64_t>(i) == g) {
                        output.Cell(static_cast<int>(i), group, ColumnReportAlignment(column.justify));
                    } else if (column.subtotal) {
                        char sum[64];
                        std::snprintf(sum, sizeof sum, "%.2f", sums[i]);
                        output.Cell(static_cast<int>(i), sum, ColumnReportAlignment(column.justify));
                        // Each group sums from zero; without this the totals would run on through
                        // the report.
                        sums[i] = 0;
                    } else {
                        output.Cell(static_cast<int>(i), {}, DT_LEFT);
                    }
                }
                output.EndRow();
                // Past the data this becomes kNoGroup, so the extra pass that leads to the break
                // sees no new change.
                group = text;
                if (!only) line(" ");
            }
        }
        if (!more) break;
        if (!only) output.NeedBodyLine();
        more = false;
        for (size_t i = 0; i < n; ++i) {
            const SColumnReportData::SColumn& column = report.columns[i];
            if (const std::string* text = cellAt(i, r)) {
                if (!only) output.Cell(static_cast<int>(i), *text, ColumnReportAlignment(column.justify));
                // Only a leading number counts: "12 kg" adds 12 and "n/a" adds 0.
                if (g >= 0 && column.subtotal) sums[i] += std::strtod(text->c_str(), nullptr);
                more = true;
            } else if (!only) {
                output.Cell(static_cast<int>(i), {}, DT_LEFT);
            }
        }
        if (!only) output.EndRow();
    }
}

void GenerateColumnReportTable(const SColumnReportData& report, CValue& table) {
    CTableOutput output;
    PrintColumnReportRows(report, output);
    output.Into(table);
}

void SetColumnReportPrinter(ColumnReportPrinter printer) { g_printer.store(printer); }

// --- The script classes ---------------------------------------------------------------------

CColumnReportCol::CColumnReportCol() {
    // Prepare reads all five members by these names and gives up on a column that lacks one. The
    // defaults mean left alignment and no summing.
    DeclareText(*this, "Header", "");
    Declare(*this, "Width", 0);
    DeclareText(*this, "Data", "");
    Declare(*this, "Justify", 0);
    Declare(*this, "Subtotal", 0);
}

CColumnReport::CColumnReport() { DeclareMembers(true); }

CColumnReport::CColumnReport(SPrototype) { DeclareMembers(false); }

// Without objects, the three fonts and Margins are not declared at all, so building a prototype
// creates no CFont or CRect.
void CColumnReport::DeclareMembers(bool withObjects) {
    AddFunctionEx("Print", &CColumnReport::OnPrint, this);
    AddFunctionEx("Generate", &CColumnReport::OnGenerate, this);
    CValue columns; // no rows
    DeclareAndSetMember("Cols", columns);
    if (withObjects) {
        DeclareObject(*this, "BodyFont", "CFont", {{"Height", 12}});
        DeclareObject(*this, "HeaderFont", "CFont", {{"Height", 12}});
        DeclareObject(*this, "FooterFont", "CFont", {{"Height", 12}});
    }
    // -1 means no grouping; column numbers count from 0.
    Declare(*this, "SubtotalColumn", -1);
    Declare(*this, "OnlySubtotals", 0);
    DeclareText(*this, "Title", "");
    if (withObjects)
        DeclareObject(*this, "Margins", "CRect", {{"top", 0.5}, {"left", 0.5}, {"right", 0.5}, {"bottom", 0.5}});
}

// Expects a fresh report, since columns are appended, and may leave it partly filled on failure.
// The error is kNoColumns when Cols is empty or a row gives no number, but stays empty when a
// column object lacks a member, so callers must go by the return value.
bool CColumnReport::Prepare(SColumnReportData& report, std::string& error) {
    error.clear();
    CValue columns;
    if (!GetMemberByName("Cols", columns) || columns.GetNumRows() == 0 || !columns.HasHandles()) {
        error = kNoColumns;
        return false;
    }
    for (uint32_t row = 0; row < columns.GetNumRows(); ++row) {
        double number = 0;
        if (!columns.GetNumberAt(number, row, 0, 0)) {
            error = kNoColumns;
            return false;
        }
        const uint64_t id = static_cast<uint64_t>(number);
        SColumnReportData::SColumn column;
        CValue header, width, data, subtotal, justify;
        if (!ReadMember(id, "Header", header) ||
            !ReadMember(id, "Width", width) ||
            !ReadMember(id, "Data", data) ||
            !ReadMember(id, "Subtotal", subtotal) ||
            !ReadMember(id, "Justify", justify))
            return false;
        column.heading = header.GetString();
        column.width = ToFloat(width.GetNumber());
        // The first row without a text ends the column. Columns may thus differ in length;
        // PrintColumnReportRows fills the shorter ones with empty cells.
        for (uint32_t r = 0; r < data.GetNumRows(); ++r) {
            std::string text;
            if (!data.GetStringAt(text, r, 0, 0)) break;
            column.cells.push_back(std::move(text));
        }
        column.subtotal = TruncateToInt32(subtotal.GetNumber());
        column.justify = TruncateToInt32(justify.GetNumber());
        report.columns.push_back(std::move(column));
    }
    CValue value;
    if (GetMemberByName("OnlySubtotals", value)) report.onlySubtotals = TruncateToInt32(value.GetNumber());
    value.Clear();
    if (GetMemberByName("SubtotalColumn", value)) report.subtotalColumn = TruncateToInt32(value.GetNumber());
    value.Clear();
    if (GetMemberByName("Title", value)) report.title = value.GetString();
    // A missing member and one that holds no object both give 0, which ReadMargins and ReadFont
    // skip.
    const auto handleOf = [this](const char* name) {
        CValue member;
        return GetMemberByName(name, member) ? HandleOf(member) : 0;
    };
    ReadMargins(handleOf("Margins"), report.margins);
    ReadFont(handleOf("BodyFont"), report.bodyFont);
    ReadFont(handleOf("HeaderFont"), report.headerFont);
    ReadFont(handleOf("FooterFont"), report.footerFont);
    return true;
}

int CColumnReport::OnPrint(CChannelSpecifier&, CValue&, std::string& error, void* owner, int) {
    // Shared with the lambda below, so the data lives as long as either side needs it, even if the
    // wait for the GUI thread ends early.
    auto report = std::make_shared<SColumnReportData>();
    if (!static_cast<CColumnReport*>(owner)->Prepare(*report, error)) return 0;
    const ColumnReportPrinter printer = g_printer.load();
    // Starts as the failure code, so a missing printer ends in the same branch as a printer that
    // returns 2; any other result counts as success.
    int result = 2;
    if (printer && !CallOnGuiThread<int>([report, printer] { return printer(*report); }, result)) {
        error.clear(); // the script was asked to stop
        return 0;
    }
    // A cancelled dialog is the user's choice; a missing printer is a failure.
    if (result == 2) {
        error = kNoPrinter;
        return 0;
    }
    return 1;
}

int CColumnReport::OnGenerate(CChannelSpecifier&, CValue& value, std::string& error, void* owner, int) {
    SColumnReportData report;
    if (!static_cast<CColumnReport*>(owner)->Prepare(report, error)) return 0;
    // The table becomes the function's result; value is not touched when Prepare fails.
    GenerateColumnReportTable(report, value);
    return 1;
}
