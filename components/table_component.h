#pragma once
// The table component: columns of expression results on a page. Each column has an
// expression evaluated at every draw whose elements fill its rows, a title, a width, a
// number of decimals, an alignment and two colours; two drawn scroll bars move the rows
// and the columns when the content is larger than the rectangle. Columns come from the
// "Table Component" dialog or from scripts ("AddColumn", "ClearColumns").
//
// Threads: scripts on sequence threads change the columns while the page draws. The
// table lock guards the column arrays, the compiled columns, the settings, the cached
// font and the scroll bars; the draw, the archive, the script functions, find-and-replace,
// the dialog's copies and the mouse take it. No script code runs under it. It comes after
// the page's draw lock (pages/component.h): the draw takes it inside that lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/drawn_scroll_bar.h"
#include "core/section_lock.h"
#include "expr/formula_list.h"
#include "pages/component.h"

class CFont;

// The seven column arrays, always of one length.
struct STableColumns {
    // Alignment codes.
    static constexpr uint16_t kLeft = 0;
    static constexpr uint16_t kCenter = 1;
    static constexpr uint16_t kRight = 2;
    static constexpr uint32_t kNoBackground = 0xFFFFFF; // white

    std::vector<std::string> expressions;
    std::vector<uint32_t> textColors;
    std::vector<uint16_t> widths; // page pixels
    std::vector<uint16_t> precisions;
    std::vector<uint16_t> alignments;
    std::vector<uint32_t> backColors;
    std::vector<std::string> titles;

    size_t Count() const { return expressions.size(); }
    void Append(const std::string& expression, const std::string& title, uint16_t width, uint16_t precision,
                uint16_t alignment, uint32_t textColor, uint32_t backColor);
    void Clear();
    bool SameLengths() const;
    // "RIGHT" and "CENTER" in any case; any other word aligns left.
    static uint16_t AlignmentOf(const std::string& word);
};

// What the "Table Component" dialog edits: copies of the settings and the columns.
struct STableSheet {
    STableColumns columns;
    uint32_t rowHeight = 18;
    int32_t showGrid = 1;
    uint32_t gridLinesColor = 0;
    std::string fontName;
    int32_t fontSize = 16;
    int32_t displayEllipsis = 1;
    int32_t displayTitles = 1;
    uint32_t titleForeColor = 0;
    uint32_t titleBackColor = 0;
    std::string speedKey;
    // The component's placeholders, for the expression editors.
    std::vector<std::string> macroNames;
    std::vector<std::string> macroTexts;
};

// How the table reaches its dialog without knowing it (installed by the windows library;
// GUI thread; none installed: no dialog, the table keeps its fields).
class CTableDialog {
public:
    virtual ~CTableDialog() = default;
    // True after OK with the edited fields in `sheet`.
    virtual bool Run(STableSheet& sheet) = 0;
};
void SetTableDialog(CTableDialog* dialog);
CTableDialog* GetTableDialog();

class CTableComponent : public CComponent {
    KV_DECLARE_SERIAL(CTableComponent)

public:
    static constexpr uint32_t kVersion = 1;
    // What a number element equal to the not-a-number marker shows.
    static constexpr const char* kNotANumberText = "???";

    CTableComponent();
    ~CTableComponent() override;

    // After the component's record: the version, the settings and the seven arrays, under
    // the table lock. Arrays of different lengths fail the load as an invalid file; a
    // loaded table compiles its columns again at the next draw.
    void Serialize(CArchive& ar) override;
    // In the column expressions and titles only; the compiled columns are dropped.
    void ReplaceName(const std::string& find, const std::string& replacement, int matchCase) override;
    // The header, the column backgrounds, the cells of every column from the first shown,
    // the grid and the scroll bars; a red cross without columns.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // The component's functions, then "ClearColumns" and "AddColumn".
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;
    // True also after Cancel.
    bool EditProperties() override;
    // The scroll bars first (inside the rectangle for presses and moves), else the base.
    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override;
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName) override;
    bool OnMouseMove(uint32_t flags, int32_t x, int32_t y) override;
    bool OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) override;
    // A table runs no double-click event.
    bool OnLButtonDblClk(uint32_t, int32_t, int32_t) override { return false; }

    // The scroll bars' callback: a new value (2000) moves the row and column offsets and
    // redraws (1); other codes answer 0.
    static int32_t OnScrollNotify(int32_t code, void* table, int32_t argument);

    // "AddColumn(Expression, [Title], [Width], [Precision], [Alignment], [Color],
    // [BGColor])": 1 after adding; 0 when the expression argument does not evaluate.
    int AddColumn(CChannelSpecifier& spec, std::string& error);
    // Empties the columns: 1.
    int ClearColumns();

    // Copies under the table lock (tests and the dialog).
    STableColumns GetColumns();
    bool HasCompiledColumns();
    int32_t GetRowOffset();
    int32_t GetColumnOffset();
    bool IsVerticalBarShown();
    bool IsHorizontalBarShown();
    // The scroll bars, for the owner's mouse and for tests; touch them under TableLock.
    CDrawnScrollBar& VerticalBar() { return m_verticalBar; }
    CDrawnScrollBar& HorizontalBar() { return m_horizontalBar; }
    CSectionLock& TableLock() { return m_tableLock; }

    // Members (under the table lock).
    uint32_t RowHeight = 18;
    int32_t DisplayTitles = 1;
    std::string strFontName = "Arial";
    float FontSize = 16.0f;
    int32_t DisplayEllipsis = 1;
    int32_t ShowGrid = 1;
    uint32_t GridLinesColor = 0;
    uint32_t TitleForeColor = 0;
    uint32_t TitleBackColor = 0xC8C8C8; // (200, 200, 200)

private:
    void DeleteCompiledColumns();
    void DrawCell(CDC& dc, const CRect& cell, const CRect& usable, const std::string& text,
                  uint16_t alignment, uint32_t textColor, uint32_t backColor);
    // Evaluates column `column` and draws its rows from the row offset; its row count.
    uint32_t DrawColumn(CDC& dc, size_t column, int32_t x, const CRect& usable, int32_t titleRows,
                        const class CTableLayout& layout);
    CFont* SelectFont(CDC& dc, double scale);

    CSectionLock m_tableLock;
    STableColumns m_columns;
    std::vector<CFormulaList> m_compiled; // parallel to the columns; empty until drawn
    CDrawnScrollBar m_verticalBar;
    int32_t m_bVerticalShown = 0;
    double m_dVerticalFraction = 0.0;
    CDrawnScrollBar m_horizontalBar;
    int32_t m_bHorizontalShown = 0;
    double m_dHorizontalFraction = 0.0;
    std::unique_ptr<CFont> m_font;
    float m_fFontHeight = 0.0f;
    std::string m_strFontFace;
    int32_t m_nRowOffset = 0;
    int32_t m_nColumnOffset = 0;
    // Kept for their buffers: the value of the column being drawn and a cell's text.
    std::unique_ptr<CValue> m_columnValue;
    std::string m_cellText;
};
