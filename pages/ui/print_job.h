#pragma once
// A small printing framework beside the views' own printing: a print job owns one run on
// a printer (the print dialog, an optional file to print to, the printer's context, the
// document's start and end, the rectangles of the page), and a print unit lays content out
// on the job's pages: columns with headings, rows of cells, text runs with alignment marks
// and dot leaders, and indented trees. Users derive from both and override the hooks.
//
// All drawing goes to the job's printer context in device pixels: the context maps one
// logical unit to one pixel throughout, so the units never change the mapping (the rich
// cells are laid out in pixels of the printer too). GUI thread only.
#include <QPrinter>
#include <memory>
#include <string>
#include <vector>

#include "pages/gdi_types.h"
#include "pages/kv_dc.h"

// The results of GPrintJob::Print.
enum EPrintJobResult : int {
    kPrintJobPrinted = 0,
    kPrintJobCancelled = 1, // the print dialog was cancelled
    kPrintJobNoPrinter = 2, // no printer could be had, or the document did not start
    kPrintJobFileCancelled = 3, // the print-to-file name was not given
};

// A drawing format bit of cells: a text at least as wide as its cell wraps within it down
// to the bottom of the print area, and what does not fit continues on the next page.
constexpr unsigned kPrintCellWrap = DT_EDITCONTROL;

class GPrintJob {
public:
    // The name the printed document carries.
    static constexpr const char* kDocumentName = "Kelvara Report";

    GPrintJob();
    virtual ~GPrintJob();
    GPrintJob(const GPrintJob&) = delete;
    GPrintJob& operator=(const GPrintJob&) = delete;

    // The print dialog, the file, the printer, then the body between the document's start
    // and end: an EPrintJobResult.
    int Print();

    // The printer the job prints on: the application's unless one is given (before Print).
    void SetPrinter(QPrinter* printer) { m_printer = printer; }
    QPrinter& Printer();
    // The printer's context while the document runs.
    CDC& DC() { return m_dc; }
    // The printer's pixels per inch across and down.
    int DpiX() { return Printer().logicalDpiX(); }
    int DpiY() { return Printer().logicalDpiY(); }

    // Pages: the device page the next content goes to. The first is opened by the
    // document's start; each further one is a new sheet.
    void OpenDevicePage();
    // The numbering of pages: the one being printed, from 1.
    int m_nCurrentPage = 1;
    int m_nPageNumber = 1;

    CRect m_drawRect;  // the drawing rectangle: the page less the margins
    CRect m_printArea; // device pixels: the page less margins, header and footer
    CRect m_pageRect;  // (0, 0, printable width, printable height)
    CPoint m_pos;      // where the next cell or line goes
    bool m_pageOpen = false;
    std::string m_outputFile; // the file printed to; empty for the printer

    // --- Hooks, in the order Print calls them ------------------------------------------

    // The print dialog over the job's printer: true when the user accepted it.
    virtual bool DoPrintDialog();
    // A printer that prints to a file without a name asks for one: false when the
    // question was cancelled.
    virtual bool GetOutputFile();
    // False when the printer cannot print.
    virtual bool CreatePrinterDC();
    virtual void PrepareDC() {}
    // The page and drawing rectangles and the print area.
    virtual void SetupPageRects();
    // Margins to take off the page (none in the base).
    virtual bool GetMargins(CRect& margins);
    virtual void FillDocInfo();
    virtual void OnBeginPrinting() {}
    // Starts the document on the printer: false when it cannot start.
    virtual bool StartDoc();
    // The user's content.
    virtual void PrintBody() {}
    // Ends the document (discarding it when aborted) and releases the printer's context.
    virtual void EndDoc(bool abort);
    virtual void OnEndPrinting(bool completed);

protected:
    QPrinter* m_printer = nullptr;
    CkvDC m_dc;
    int m_devicePages = 0;
};

// One column of a heading set.
struct SPrintColumn {
    std::string heading;
    std::string leftover; // what did not fit on the page
    double inches = 0;
    int width = 0; // device pixels
    int x = 0;     // device pixels
    uint32_t flags = 0;
};
// Column flag: the cell's right edge is pulled in by 1.5 % of its width.
constexpr uint32_t kPrintColumnPullIn = 1;

// A text run: line feeds start lines; character 30 makes the next segment right-aligned,
// 31 centred; 28 puts a dot leader before the next segment; a doubled mark stands for
// itself.
struct SPrintTextRun {
    std::string text;
    unsigned format = 0; // DT_ bits
    CRect rect;
    int lineHeight = 0; // 0: the body line height
    unsigned options = 0;
};
constexpr unsigned kRunNewPageFirst = 1; // start a new page first when the run does not fit
constexpr unsigned kRunEndRow = 2;       // end the row after the run

constexpr char kRunLeader = 28, kRunRight = 30, kRunCentre = 31;

struct SPrintTreeItem {
    std::string text;
    uint32_t flags = 0;
    std::vector<SPrintTreeItem> children;
    int number = 0;
};
constexpr uint32_t kTreeItemLeader = 1; // a dot leader before the number
constexpr uint32_t kTreeItemNumber = 2; // print the number

class GPrintUnit {
public:
    explicit GPrintUnit(GPrintJob* job = nullptr);
    virtual ~GPrintUnit();
    GPrintUnit(const GPrintUnit&) = delete;
    GPrintUnit& operator=(const GPrintUnit&) = delete;

    void SetJob(GPrintJob* job) { m_job = job; }
    GPrintJob* Job() const { return m_job; }

    // The content; answers success.
    virtual bool Print() { return true; }
    // Lays every set's columns out from the print area's left; the first set becomes the
    // current one when none is.
    virtual void DefineColumns();
    virtual void CreateFonts() {}
    virtual void MeasureMetrics() {}
    // A column of the heading set (made when missing) at the position, its width in inches.
    virtual void InsertColumn(int position, const std::string& heading, double inches, int set);

    virtual void StartPage();
    virtual void EndPage();
    // An empty sheet, counted when told to.
    virtual void EjectPage(bool count);
    // Starts a new page when the height does not fit below the current position (-1: the
    // heading line height, -2: the body line height, 0 or less: nothing): true when it did.
    virtual bool NeedsNewPage(int height);
    // Ends the row; with `continueLeftovers` the text that did not fit goes on, page after
    // page, in its columns. True when leftover text was printed.
    virtual bool EndRow(bool continueLeftovers);
    virtual void NewPage();

    // One cell of the current row; nothing for an empty text or a missing column.
    virtual void PrintColumn(int index, const std::string& text, unsigned format);
    // Draws the cell and answers the height it used.
    virtual int DrawCell(SPrintColumn& column, CRect cell, const std::string& text, unsigned format);
    // Lays the text out in the cell, draws what fits and answers the height it used; the
    // rest is left in `rest`.
    virtual int FormatRange(const CRect& cell, const std::string& text, std::string& rest);

    virtual void PrintColumnHeadings(unsigned format, int decoration);
    // The heading, cut at its end until it fits the cell.
    virtual void DrawHeading(const CRect& cell, const std::string& heading, unsigned format);
    virtual void DecorateHeading(const CRect&, int) {}
    virtual void PrintFooter() {}
    virtual void PrintHeader() {}
    virtual void SetupPrintArea();

    virtual void PrintText(const SPrintTextRun& run);
    virtual void PrintTree(const std::vector<SPrintTreeItem>& items, int level);
    virtual void PrintTreeItem(const SPrintTreeItem& item, int level);
    // The font (none: the current one), the indent and the height (0: the text's) of an item.
    virtual void GetTreeItemMetrics(const SPrintTreeItem& item, int level, CFont*& font, int& indent, int& height);

    // A run in the header area with the header line height.
    void PrintHeaderText(const std::string& text);
    // A run across the print area at the current position, starting a page first when it
    // does not fit, and ending the row.
    void PrintLine(const std::string& text, unsigned format, int lineHeight);

    std::vector<SPrintColumn>& CurrentSet();
    CDC& DC() { return m_job->DC(); }

    int m_rowHeight = 0;
    int m_headingLineHeight = 0;
    int m_footerAreaHeight = 0;
    int m_headerAreaHeight = 0;
    int m_rightInset = 0, m_leftInset = 0;
    int m_footerLineHeight = 0, m_headerLineHeight = 0, m_bodyLineHeight = 0;
    int m_currentSet = -1; // none yet: the first set
    std::vector<std::vector<SPrintColumn>> m_headingSets;
    CFont* m_richFont = nullptr; // the font of wrapped cells; none: the context's
    bool m_inHeadings = false;

protected:
    GPrintJob* m_job = nullptr;
};
