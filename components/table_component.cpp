/*
 * Draws a table whose rows come from evaluating one formula per column, and keeps columns,
 * settings, compiled formulas and scroll state in step between the draw, scripts, mouse, archive
 * and dialog. Changes to the columns go into the parallel arrays and drop the compiled formulas;
 * the next draw sizes that list again and compiles each column when it reaches it. The draw also
 * decides which scroll bars are shown and sets their ranges, and a moved bar reports back through
 * a callback that stores the offsets for the next draw. The table lock guards this shared state.
 */
#include "components/table_component.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "components/table_layout.h"
#include "components/value_text.h"
#include "core/exposer.h"
#include "core/number_format.h"
#include "core/string_ops.h"
#include "core/translation.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "pages/archive_forms.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CTableComponent, CComponent, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr int kClearColumnsHelp = 60907;
constexpr int kAddColumnHelp = 60908;
constexpr COLORREF kCrossColor = KvRgb(255, 0, 0);
constexpr uint16_t kDefaultWidth = 100;
constexpr uint16_t kDefaultPrecision = 2;
constexpr double kHorizontalStep = 10.0;

std::atomic<CTableDialog*> g_tableDialog{nullptr};

// The cast holds only because the constructor registers its own `this` as the owner of the script
// functions and as the argument of the scroll callback.
CTableComponent& Table(void* owner) {
    return *static_cast<CTableComponent*>(owner);
}

// The result doubles as the script value and the success code: a failed expression gives the value
// 0, the return 0 and the text in `error`. Assigning to the function is refused.
int AddColumnMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                    int isAssignment) {
    if (isAssignment) return 0;
    const int result = Table(owner).AddColumn(spec, error);
    value.SetNumber(result);
    return result;
}

int ClearColumnsMember(CChannelSpecifier&, CValue& value, std::string&, void* owner, int isAssignment) {
    if (isAssignment) return 0;
    value.SetNumber(Table(owner).ClearColumns());
    return 1;
}

// An optional argument; false when it is missing or does not evaluate.
bool OptionalArgument(CChannelSpecifier& spec, int index, CValue& value) {
    if (spec.GetList(index, 0).empty()) return false;
    // The error text is thrown away on purpose: an optional argument that fails leaves the
    // caller's default standing instead of failing the whole call.
    std::string ignored;
    return spec.EvaluateIndex(index, 0, value, nullptr, nullptr, &ignored);
}

// Changes the bytes a to z only, so the result does not depend on the locale and other bytes pass
// through as they are.
std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Codes other than right and center fall back to left, which also covers an unexpected code read
// from an archive.
unsigned AlignmentFormat(uint16_t alignment) {
    if (alignment == STableColumns::kRight) return DT_RIGHT;
    if (alignment == STableColumns::kCenter) return DT_CENTER;
    return DT_LEFT;
}

template <class T> void SerializeNumberArray(CArchive& ar, std::vector<T>& numbers) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint32_t>(numbers.size()));
        for (const T number : numbers)
            ar << number;
        return;
    }
    numbers.clear();
    // The count comes from the archive, so the bytes it implies go to Require before resize
    // allocates for them: 1000 values of uint32_t ask for 4000 bytes.
    const uint32_t count = ar.ReadCount();
    ar.Require(static_cast<size_t>(count) * sizeof(T));
    numbers.resize(count);
    for (T& number : numbers)
        ar >> number;
}

} // namespace

// --- The columns ------------------------------------------------------------------------------

void STableColumns::Append(const std::string& expression, const std::string& title, uint16_t width,
                           uint16_t precision, uint16_t alignment, uint32_t textColor, uint32_t backColor) {
    // All seven arrays grow together because a column is found at one index in each of them.
    // Width, precision and alignment share a type, so swapped arguments would compile without a
    // word.
    expressions.push_back(expression);
    textColors.push_back(textColor);
    widths.push_back(width);
    precisions.push_back(precision);
    alignments.push_back(alignment);
    backColors.push_back(backColor);
    titles.push_back(title);
}

void STableColumns::Clear() {
    expressions.clear();
    textColors.clear();
    widths.clear();
    precisions.clear();
    alignments.clear();
    backColors.clear();
    titles.clear();
}

bool STableColumns::SameLengths() const {
    // The expressions set the expected length because Count() is taken from them and the draw
    // loops run up to it.
    const size_t n = expressions.size();
    return textColors.size() == n && widths.size() == n && precisions.size() == n && alignments.size() == n &&
           backColors.size() == n && titles.size() == n;
}

uint16_t STableColumns::AlignmentOf(const std::string& word) {
    const std::string upper = UpperAscii(word);
    if (upper == "RIGHT") return kRight;
    if (upper == "CENTER") return kCenter;
    return kLeft;
}

// The release store pairs with the acquire load in GetTableDialog: a thread that sees the pointer
// also sees what was written to the dialog before it was installed.
void SetTableDialog(CTableDialog* dialog) {
    g_tableDialog.store(dialog, std::memory_order_release);
}

CTableDialog* GetTableDialog() {
    return g_tableDialog.load(std::memory_order_acquire);
}

// --- The component ----------------------------------------------------------------------------

CTableComponent::CTableComponent() : m_columnValue(std::make_unique<CValue>()) {
    m_verticalBar.m_bVertical = 1;
    // Both bars share one callback and pass the table, not themselves, so OnScrollNotify can't
    // tell which one moved and reads every shown bar.
    m_verticalBar.SetCallback(&CTableComponent::OnScrollNotify, this);
    m_horizontalBar.m_bVertical = 0;
    m_horizontalBar.SetCallback(&CTableComponent::OnScrollNotify, this);
    AddFunction("ClearColumns", kClearColumnsHelp, &ClearColumnsMember, this, 1, 1, 1, 1);
    AddFunction("AddColumn", kAddColumnHelp, &AddColumnMember, this, 1, 1, 1, 1);
    AddVariable("FontName", kMemberText, &strFontName, 1, 1, 1, 1);
}

CTableComponent::~CTableComponent() {
    // Runs before the lock is taken: a script thread may be waiting for the table lock in
    // AddColumn, and ending threads while holding it could leave both sides waiting.
    DeleteLocalThreads();
    CSingleLock lock(&m_tableLock, true);
    DeleteCompiledColumns();
}

// The caller holds the table lock, since the draw evaluates these lists under it. Leaving the
// vector empty makes the next draw see a size different from the column count and build it anew.
void CTableComponent::DeleteCompiledColumns() {
    for (CFormulaList& list : m_compiled)
        DeleteFormulaItems(list);
    m_compiled.clear();
}

void CTableComponent::InitProperties() {
    // A second call must not add the same members to the property list again.
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddMember("strFontName", kMemberText, &strFontName, "Style", "", "font");
    AddMember("GridLinesColor", kMemberColor, &GridLinesColor, "Style", "", "color");
    AddMember("ShowGrid", kMemberFlag, &ShowGrid, "Style", "", "bool");
    AddMember("RowHeight", kMemberUnsigned, &RowHeight, "Style", "", "pinteger");
    AddMember("FontSize", kMemberFloat, &FontSize, "Style", "", "pinteger");
    AddMember("TitleBackColor", kMemberColor, &TitleBackColor, "Style", "", "color");
    AddMember("TitleForeColor", kMemberColor, &TitleForeColor, "Style", "", "color");
    AddMember("DisplayTitles", kMemberFlag, &DisplayTitles, "Style", "", "bool");
    AddMember("DisplayEllipsis", kMemberFlag, &DisplayEllipsis, "Style", "", "bool");
}

int CTableComponent::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    if (CComponent::GetMemberHelp(spec, text)) return 1;
    return CExposer::GetMemberHelp(spec, text);
}

void CTableComponent::Serialize(CArchive& ar) {
    // The base record comes first in the archive and is handled before the table lock is taken.
    CComponent::Serialize(ar);
    CSingleLock lock(&m_tableLock, true);
    // The order of the fields is the file format, so both branches must list them alike. The
    // version is read but not consulted; a field added later would need it to tell old records
    // apart.
    if (ar.IsStoring()) {
        ar << kVersion << ShowGrid << DisplayTitles << DisplayEllipsis << GridLinesColor << RowHeight
           << TitleForeColor;
        ar.WriteString(strFontName);
        ar << TitleBackColor << FontSize;
    } else {
        uint32_t version = 0; // any version reads the same fields
        ar >> version >> ShowGrid >> DisplayTitles >> DisplayEllipsis >> GridLinesColor >> RowHeight >>
            TitleForeColor;
        strFontName = ar.ReadString();
        ar >> TitleBackColor >> FontSize;
    }
    STableColumns& c = m_columns;
    // The same seven calls store and load, so their order and the element types of the arrays are
    // part of the format too.
    SerializeStringArray(ar, c.expressions);
    SerializeNumberArray(ar, c.textColors);
    SerializeNumberArray(ar, c.widths);
    SerializeNumberArray(ar, c.precisions);
    SerializeNumberArray(ar, c.alignments);
    SerializeNumberArray(ar, c.backColors);
    SerializeStringArray(ar, c.titles);
    if (ar.IsLoading()) {
        // Dropped ahead of the length check, so a load that throws leaves no formulas behind from
        // the previous columns.
        DeleteCompiledColumns();
        // The draw reads all seven arrays at one index.
        if (!c.SameLengths()) {
            // Emptied before the throw: a table that outlives the failed load then has no columns,
            // and the draw does not index past the end of a shorter array.
            c.Clear();
            ThrowInvalidFile("table columns of different lengths");
        }
    }
}

void CTableComponent::ReplaceName(const std::string& find, const std::string& replacement, int matchCase) {
    CSingleLock lock(&m_tableLock, true);
    auto replace = [&](std::string& text) {
        if (matchCase)
            ReplaceText(text, find, replacement, true);
        else
            ReplaceTextNoCase(text, find, replacement, true);
    };
    for (std::string& expression : m_columns.expressions)
        replace(expression);
    for (std::string& title : m_columns.titles)
        replace(title);
    // DrawColumn compiles only when a list is empty, so without this the table would go on
    // evaluating the old names.
    DeleteCompiledColumns();
}

// --- Script functions -------------------------------------------------------------------------

int CTableComponent::AddColumn(CChannelSpecifier& spec, std::string& error) {
    // The arguments are evaluated before the lock is taken: they may run script code.
    CValue argument;
    if (!spec.EvaluateIndex(0, 0, argument, nullptr, nullptr, &error)) return 0;
    // Copied out at once because the same CValue is reused for the optional arguments. The
    // argument's value is itself the text of a formula; it is not compiled here, so a faulty one
    // still adds a column and returns 1, and that column then shows no rows.
    const std::string expression = argument.GetString();
    std::string title;
    uint16_t width = kDefaultWidth;
    uint16_t precision = kDefaultPrecision;
    uint16_t alignment = STableColumns::kLeft;
    uint32_t textColor = 0;
    uint32_t backColor = STableColumns::kNoBackground;
    if (OptionalArgument(spec, 1, argument)) title = argument.GetString();
    // The cast to uint16_t keeps the low 16 bits, here and for the precision: 70000 would become
    // 4464.
    if (OptionalArgument(spec, 2, argument))
        width = static_cast<uint16_t>(TruncateTo32(argument.GetNumber()));
    if (OptionalArgument(spec, 3, argument))
        precision = static_cast<uint16_t>(TruncateTo32(argument.GetNumber()));
    if (OptionalArgument(spec, 4, argument)) alignment = STableColumns::AlignmentOf(argument.GetString());
    if (OptionalArgument(spec, 5, argument)) textColor = TruncateTo32(argument.GetNumber());
    if (OptionalArgument(spec, 6, argument)) backColor = TruncateTo32(argument.GetNumber());

    CSingleLock lock(&m_tableLock, true);
    m_columns.Append(expression, title, width, precision, alignment, textColor, backColor);
    // The draw compares only the number of columns. Clearing two columns and adding two others
    // between draws would pass that test with the old formulas, so each change has to drop them
    // itself, under the same lock.
    DeleteCompiledColumns();
    return 1;
}

int CTableComponent::ClearColumns() {
    CSingleLock lock(&m_tableLock, true);
    m_columns.Clear();
    DeleteCompiledColumns();
    return 1;
}

STableColumns CTableComponent::GetColumns() {
    CSingleLock lock(&m_tableLock, true);
    // The copy is made before the lock is released, so the caller gets seven arrays that belong
    // together.
    return m_columns;
}

bool CTableComponent::HasCompiledColumns() {
    CSingleLock lock(&m_tableLock, true);
    // The size of the vector says nothing, because the draw fills it with empty lists before
    // compiling; only a list with items counts.
    return std::any_of(m_compiled.begin(), m_compiled.end(),
                       [](const CFormulaList& l) { return !l.empty(); });
}

int32_t CTableComponent::GetRowOffset() {
    CSingleLock lock(&m_tableLock, true);
    return m_nRowOffset;
}

int32_t CTableComponent::GetColumnOffset() {
    CSingleLock lock(&m_tableLock, true);
    return m_nColumnOffset;
}

bool CTableComponent::IsVerticalBarShown() {
    CSingleLock lock(&m_tableLock, true);
    return m_bVerticalShown != 0;
}

bool CTableComponent::IsHorizontalBarShown() {
    CSingleLock lock(&m_tableLock, true);
    return m_bHorizontalShown != 0;
}

// --- Drawing ----------------------------------------------------------------------------------

CFont* CTableComponent::SelectFont(CDC& dc, double scale) {
    // The scaled size is cut to a whole number, then reduced by the scale less one and cut again.
    // Size 16 gives 16 at scale 1, and at scale 1.5 it gives 24, then 23.5, then 23.
    const auto height = static_cast<float>(
        static_cast<int32_t>(static_cast<double>(static_cast<int32_t>(FontSize * scale)) - scale + 1));
    if (!m_font || height != m_fFontHeight || strFontName != m_strFontFace) {
        // Replacing the pointer destroys the old font, which must not be selected in a DC at that
        // moment; the draw keeps to this by selecting the previous font back before it ends.
        m_font = std::make_unique<CFont>();
        m_font->CreateFont(static_cast<int>(height), 0, 0, 0, FW_BOLD, 0, 0, 0,
                           static_cast<uint8_t>(FontCharSet() & 0xFF), 0, 0, 0, 0, strFontName);
        m_fFontHeight = height;
        m_strFontFace = strFontName;
    }
    return dc.SelectObject(m_font.get());
}

void CTableComponent::DrawCell(CDC& dc, const CRect& cell, const CRect& usable, const std::string& text,
                               uint16_t alignment, uint32_t textColor, uint32_t backColor) {
    CRect box;
    // The text is laid out in the visible part of the cell, not clipped by it. A cell from 100 to
    // 200 in an area ending at 150 gives a box from 101 to 149, and right-aligned text moves in
    // with that edge.
    if (!box.IntersectRect(cell, usable)) return;
    box.DeflateRect(1, 1);
    // White is the marker for no background, so a column set to white lets whatever lies beneath
    // show through.
    if (backColor == STableColumns::kNoBackground) {
        dc.SetBkMode(TRANSPARENT);
    } else {
        dc.SetBkMode(OPAQUE);
        dc.SetBkColor(backColor);
    }
    dc.SetTextColor(textColor);
    // DT_NOPREFIX makes an ampersand in the data appear as itself instead of underlining the next
    // character.
    unsigned format = AlignmentFormat(alignment) | DT_WORDBREAK | DT_NOPREFIX;
    if (DisplayEllipsis) format |= DT_END_ELLIPSIS;
    dc.DrawText(text, &box, format);
}

void CTableComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    if (!Visible || fullBackground || background) return;
    const double scale = CkvDC::ScaleOf(&dc);
    const CRect device = ScaleRect(m_rect, scale);
    if (NeedsRebuild()) Rebuild();

    // Held to the end of the draw, which both reads and updates the offsets, the shown flags, the
    // compiled lists and the cached font.
    CSingleLock lock(&m_tableLock, true);
    const int savedDC = dc.SaveDC();
    CFont* previousFont = SelectFont(dc, scale);
    const int32_t L = device.left, T = device.top, R = device.right, B = device.bottom;

    if (m_columns.Count() == 0) {
        CPen red(PS_SOLID, 1, kCrossColor);
        CPen* previousPen = dc.SelectObject(&red);
        dc.MoveTo(L, T);
        dc.LineTo(R, B);
        dc.MoveTo(R, T);
        dc.LineTo(L, B);
        // The pen is a local object, so it has to leave the DC before the block ends and destroys
        // it.
        dc.SelectObject(previousPen);
        dc.SelectObject(previousFont);
        dc.RestoreDC(savedDC);
        return;
    }
    // After a change to the columns each one starts with an empty list, which tells DrawColumn to
    // compile it.
    if (m_compiled.size() != m_columns.Count()) {
        DeleteCompiledColumns();
        m_compiled.resize(m_columns.Count());
    }

    const CTableLayout layout(device, scale, RowHeight, m_columns.widths);
    const int32_t s = layout.BarWidth();
    if (layout.HorizontalShown()) {
        m_bHorizontalShown = 1;
        m_horizontalBar.SetEnabled(true);
        m_horizontalBar.m_dMinimum = 0.0;
        // The largest offset still lies inside the last column. With three columns of 100 pixels
        // the maximum is 299, and FirstColumn(299) gives index 2, so scrolling to the end leaves
        // one column in view.
        m_horizontalBar.m_dMaximum = layout.TotalWidth() - 1;
        m_horizontalBar.m_dStep = kHorizontalStep;
        m_horizontalBar.m_bVertical = 0;
        // The value is written at every draw, so a new position lasts only if OnScrollNotify has
        // stored it in the offset and the fraction.
        m_horizontalBar.m_dValue = m_nColumnOffset + m_dHorizontalFraction;
    } else {
        m_bHorizontalShown = 0;
        m_horizontalBar.SetEnabled(false);
        m_nColumnOffset = 0;
    }
    const int32_t usableBottom = layout.UsableBottom();
    const size_t columns = m_columns.Count();
    // Scrolling sideways moves by whole columns: with widths of 100, an offset of 150 puts column
    // 1 flush with the left edge. An offset beyond the total width gives the column count, and the
    // loops below draw nothing.
    const size_t first = layout.FirstColumn(m_nColumnOffset);

    // The right end of the drawn columns, kept inside the rectangle.
    int32_t columnsEnd = L;
    for (size_t c = first; c < columns && columnsEnd < R; ++c)
        columnsEnd += layout.ColumnPixels(c);
    columnsEnd = std::min(columnsEnd, R);

    // Column backgrounds.
    int32_t x = L;
    for (size_t c = first; c < columns && x < R; ++c) {
        const int32_t w = layout.ColumnPixels(c);
        // The fill reaches the usable bottom, also below the last row, and may run under the
        // vertical bar, which is painted later.
        if (m_columns.backColors[c] != STableColumns::kNoBackground)
            dc.FillSolidRect(CRect(x, T, std::min(x + w, R), usableBottom), m_columns.backColors[c]);
        x += w;
    }

    // The row count is known only after the columns are evaluated, so the room left for the
    // vertical bar follows the flag set by the previous draw.
    const CRect usable(L, T, R - (m_bVerticalShown ? s : 0), usableBottom);
    const int32_t titleRows = DisplayTitles ? 1 : 0;

    // The header row stays at the top whatever the row offset.
    if (DisplayTitles) {
        if (TitleBackColor != STableColumns::kNoBackground)
            dc.FillSolidRect(CRect(L, T, columnsEnd, T + layout.RowPixels()), TitleBackColor);
        x = L;
        for (size_t c = first; c < columns && x < R; ++c) {
            DrawCell(dc, layout.CellRect(0, x, c), usable, TranslateText(m_columns.titles[c]),
                     m_columns.alignments[c], TitleForeColor, TitleBackColor);
            x += layout.ColumnPixels(c);
        }
    }

    // The data rows of every column from the first shown.
    uint32_t largestRowCount = 0;
    x = L;
    for (size_t c = first; c < columns; ++c) {
        // Columns past the right edge are evaluated too, because their rows count for the vertical
        // bar. Those scrolled off to the left are skipped and do not count.
        largestRowCount = std::max(largestRowCount, DrawColumn(dc, c, x, usable, titleRows, layout));
        x += layout.ColumnPixels(c);
    }

    // The grid.
    const auto contentBottom = std::min(
        static_cast<int32_t>(T + static_cast<double>(largestRowCount + titleRows) * RowHeight * scale),
        usableBottom);
    if (ShowGrid) {
        CPen gridPen(PS_SOLID, 1, GridLinesColor);
        CPen* previousPen = dc.SelectObject(&gridPen);
        x = L;
        for (size_t c = first; c < columns && x <= R; ++c) {
            dc.MoveTo(x, T);
            dc.LineTo(x, contentBottom);
            x += layout.ColumnPixels(c);
        }
        // Closes the right side, since the loop draws only the left edge of each column.
        dc.MoveTo(columnsEnd, T);
        dc.LineTo(columnsEnd, contentBottom);
        const int32_t step = layout.RowPixels();
        // A row height of 1 at scale 0.5 is cut to a step of 0 while the content still has some
        // height; without the minimum of 1 the loop would not end.
        for (int32_t y = T; y < contentBottom; y += std::max(step, 1)) {
            dc.MoveTo(L, y);
            dc.LineTo(columnsEnd, y);
        }
        dc.MoveTo(L, contentBottom);
        dc.LineTo(columnsEnd, contentBottom);
        dc.SelectObject(previousPen);
    }
    dc.SelectObject(previousFont);
    // The bars below are drawn with the DC in the state the caller passed it.
    dc.RestoreDC(savedDC);

    // The vertical bar when the rows do not fit, then the horizontal one beside it.
    const int32_t fit = layout.RowsThatFit();
    // Widened to 64 bits so that adding the header row cannot wrap the unsigned count.
    const int64_t rowsShown = static_cast<int64_t>(largestRowCount) + titleRows;
    if (fit < rowsShown) {
        m_bVerticalShown = 1;
        m_verticalBar.SetEnabled(true);
        m_verticalBar.m_rect = CRect(R - s, T, R, usableBottom);
        m_verticalBar.m_dMinimum = 0.0;
        // The header takes up a row that does not scroll, so it counts as one. With 10 data rows,
        // a header and room for 8, the maximum is 3: offset 3 shows data rows 3 to 9 under the
        // header, which fills the 8 places.
        m_verticalBar.m_dMaximum = static_cast<double>(rowsShown - fit);
        m_verticalBar.m_bVertical = 1;
        m_verticalBar.m_dValue = m_nRowOffset + m_dVerticalFraction;
        // Scale 1.0 because the rectangle is already in device pixels.
        m_verticalBar.Draw(dc, 1.0, 0);
    } else {
        m_bVerticalShown = 0;
        m_verticalBar.SetEnabled(false);
        // Takes effect at the next draw; the rows of this one are already placed.
        m_nRowOffset = 0;
    }
    if (m_bHorizontalShown) {
        // Set after the vertical bar's flag is decided, so that the corner where the two bars
        // would meet stays free.
        m_horizontalBar.m_rect = CRect(L, usableBottom, R - (m_bVerticalShown ? s : 0), usableBottom + s);
        m_horizontalBar.Draw(dc, 1.0, 0);
    }
}

uint32_t CTableComponent::DrawColumn(CDC& dc, size_t c, int32_t x, const CRect& usable, int32_t titleRows,
                                     const CTableLayout& layout) {
    CFormulaList& compiled = m_compiled[c];
    const std::string& expression = m_columns.expressions[c];
    std::string error;
    if (compiled.empty() && !CompileFormula(expression, compiled, m_macroNames, m_macroTexts, error))
        return 0;
    // A formula that compiles to no items has nothing to evaluate and counts as no rows, just like
    // one that fails.
    if (compiled.empty()) return 0;
    CValue& value = *m_columnValue;
    // Evaluated at each draw from the compiled list. All columns share this one value object, so
    // its contents last only until the next column.
    if (!EvaluateFormula(&compiled, nullptr, value, this, &error)) return 0;

    const uint32_t rows = value.GetRows();
    // Cells right of the usable area show nothing; the rows still count for the scroll bar.
    if (x >= usable.right) return rows;
    const bool texts = value.IsString();
    // The test below uses ==, which works for a marker that is an ordinary number. An IEEE NaN is
    // unequal even to itself and would go on to be formatted.
    const double notANumber = GetNaN();
    const uint16_t precision = m_columns.precisions[c];
    // The maximum with 0 matters because of the cast: an offset of -1 would become 4294967295 and
    // skip every row.
    for (uint32_t element = static_cast<uint32_t>(std::max(m_nRowOffset, 0)); element < rows; ++element) {
        // With a header and a row offset of 3, element 3 lands in row 1, right beneath the header.
        const CRect cell = layout.CellRect(titleRows + static_cast<int32_t>(element) - m_nRowOffset, x, c);
        // Rows only go down from here: the rest lie below the usable area.
        if (cell.top >= usable.bottom) break;
        if (texts) {
            // The text buffer is shared by all cells, so a failed read must clear it or the
            // previous cell's text would appear again.
            if (!value.GetFlatString(element, m_cellText)) m_cellText.clear();
        } else {
            double number = 0.0;
            if (!value.GetFlatNumber(element, number)) {
                m_cellText.clear();
            } else if (number == notANumber) {
                m_cellText = kNotANumberText;
            } else {
                // The first call only measures. For 3.14159 with precision 2 it returns 4, the
                // buffer grows to 5 for the terminating zero, and the last resize cuts it back to
                // "3.14". A negative result counts as 0 and leaves the cell blank.
                const int length = std::snprintf(nullptr, 0, "%.*f", precision, number);
                m_cellText.resize(static_cast<size_t>(std::max(length, 0)) + 1);
                std::snprintf(m_cellText.data(), m_cellText.size(), "%.*f", precision, number);
                m_cellText.resize(static_cast<size_t>(std::max(length, 0)));
            }
        }
        DrawCell(dc, cell, usable, m_cellText, m_columns.alignments[c], m_columns.textColors[c],
                 m_columns.backColors[c]);
    }
    return rows;
}

// --- Mouse ------------------------------------------------------------------------------------

int32_t CTableComponent::OnScrollNotify(int32_t code, void* table, int32_t) {
    if (code != CDrawnControl::kNotifyValueChanged) return 0;
    CTableComponent& self = Table(table);
    {
        // If a bar reports from inside a mouse handler, that handler already holds this lock, so
        // the same thread must be able to take it again.
        CSingleLock lock(&self.m_tableLock, true);
        // A shown bar's value splits into the whole offset and the fraction kept beside it.
        const auto take = [](const CDrawnScrollBar& bar, int32_t& offset, double& fraction) {
            // A value of 12.7 becomes offset 12 and fraction 0.7, and the next draw adds them up
            // again. Without the fraction, moves smaller than one unit would be lost.
            offset = static_cast<int32_t>(bar.m_dValue);
            fraction = bar.m_dValue - offset;
        };
        // For a bar that did not move this gives back what the draw wrote. A hidden bar is passed
        // over because its value may be left from an earlier draw.
        if (self.m_bVerticalShown) take(self.m_verticalBar, self.m_nRowOffset, self.m_dVerticalFraction);
        if (self.m_bHorizontalShown)
            take(self.m_horizontalBar, self.m_nColumnOffset, self.m_dHorizontalFraction);
    }
    self.Invalidate();
    return 1;
}

bool CTableComponent::OnLButtonDown(uint32_t flags, int32_t x, int32_t y) {
    if (m_rect.PtInRect({x, y})) {
        // The lock ends with this block, so the base handler runs without it.
        CSingleLock lock(&m_tableLock, true);
        if (m_verticalBar.OnLButtonDown(flags, x, y)) return true;
        if (m_horizontalBar.OnLButtonDown(flags, x, y)) return true;
    }
    return CComponent::OnLButtonDown(flags, x, y);
}

bool CTableComponent::OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName) {
    {
        // No test of the rectangle here, unlike for presses and moves: a drag begun on a bar may
        // be released outside the table, and the bar still has to hear of it.
        CSingleLock lock(&m_tableLock, true);
        if (m_verticalBar.OnLButtonUp(flags, x, y)) return true;
        if (m_horizontalBar.OnLButtonUp(flags, x, y)) return true;
    }
    return CComponent::OnLButtonUp(flags, x, y, pageName);
}

bool CTableComponent::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
    // Kept even when the mouse is outside, because OnSetCursor receives no position and judges by
    // this one.
    m_nLastMouseX = x;
    m_nLastMouseY = y;
    if (m_rect.PtInRect({x, y})) {
        CSingleLock lock(&m_tableLock, true);
        if (m_verticalBar.OnMouseMove(flags, x, y)) return true;
        if (m_horizontalBar.OnMouseMove(flags, x, y)) return true;
    }
    return CComponent::OnMouseMove(flags, x, y);
}

bool CTableComponent::OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) {
    if (!m_rect.PtInRect({m_nLastMouseX, m_nLastMouseY})) return false;
    if (CComponent::OnSetCursor(cursor, hitTest, message)) return true;
    CSingleLock lock(&m_tableLock, true);
    if (m_verticalBar.OnSetCursor(cursor, hitTest, message, m_nLastMouseX, m_nLastMouseY)) return true;
    return m_horizontalBar.OnSetCursor(cursor, hitTest, message, m_nLastMouseX, m_nLastMouseY);
}

// --- Properties dialog ------------------------------------------------------------------------

bool CTableComponent::EditProperties() {
    CTableDialog* dialog = GetTableDialog();
    if (!dialog) return true;
    STableSheet sheet;
    {
        // The lock covers the copying only. The dialog then works on the sheet without it, so
        // drawing and scripts are not held up while it is open.
        CSingleLock lock(&m_tableLock, true);
        sheet.columns = m_columns;
        sheet.rowHeight = RowHeight;
        sheet.showGrid = ShowGrid;
        sheet.gridLinesColor = GridLinesColor;
        sheet.fontName = strFontName;
        // The dialog edits whole sizes: 12.5 goes in as 12, and OK stores 12 even if the field was
        // not touched.
        sheet.fontSize = static_cast<int32_t>(FontSize);
        sheet.displayEllipsis = DisplayEllipsis;
        sheet.displayTitles = DisplayTitles;
        sheet.titleForeColor = TitleForeColor;
        sheet.titleBackColor = TitleBackColor;
        sheet.speedKey = m_strSpeedKey;
        sheet.macroNames = m_macroNames;
        sheet.macroTexts = m_macroTexts;
    }
    if (!dialog->Run(sheet)) return true;
    CSingleLock lock(&m_tableLock, true);
    // Arrays of uneven length are ignored and the old columns stay, while the other settings are
    // still taken over. Accepted columns replace the whole set, including changes a script made
    // while the dialog was open.
    if (sheet.columns.SameLengths()) m_columns = sheet.columns;
    RowHeight = sheet.rowHeight;
    ShowGrid = sheet.showGrid;
    GridLinesColor = sheet.gridLinesColor;
    strFontName = sheet.fontName;
    FontSize = static_cast<float>(sheet.fontSize);
    DisplayEllipsis = sheet.displayEllipsis;
    DisplayTitles = sheet.displayTitles;
    TitleForeColor = sheet.titleForeColor;
    TitleBackColor = sheet.titleBackColor;
    m_strSpeedKey = sheet.speedKey;
    DeleteCompiledColumns();
    return true;
}
