#pragma once
#include <QDialog>
#include <string>
#include <vector>

#include "logging/logging.h"
#include "logging/logging_windows.h"
#include "logging/set_view_rows.h"
#include "shell/controls/data_grid.h"
#include "shell/controls/expression_formater.h"
#include "shell/frame_view.h"

class CDialogButton;
class CExpressionEdit;
class CPropSheetAutoSize;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The "SQL Strings" dialog (285): the five words of an ODBC set's statements. It checks
// nothing; Cancel changes nothing.
class CSqlStringsDlg : public QDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialogId = 285,
        kCreateTable = 1651,
        kInsert = 1260,
        kDate = 1261,
        kNumber = 1262,
        kString = 1263
    };

    explicit CSqlStringsDlg(QWidget* parent = nullptr);
    // Create Table, Insert, Date, Number, String.
    void SetTexts(const SLoggingSettings& settings);
    void TakeTexts(SLoggingSettings& settings) const;

private:
    QLineEdit* m_edits[5] = {};
};

// The channel tables of the logging view's main page: "Channels to Log" with "Figs" (only
// the figures are edited in place), and "Channels Available" (names only). Several rows
// can be selected.
class CLoggingChannelGrid : public CDataGrid {
    Q_OBJECT

public:
    explicit CLoggingChannelGrid(QWidget* parent = nullptr);
    void OnSetup() override;
    bool OnEditStart(int column, int row) override;
    std::vector<int> SelectedRows() const;
};

// The export view's expression table: "Name", "Expression" and "Figs"; a new row's Figs
// is "6".
class CExportGrid : public CDataGrid {
    Q_OBJECT

public:
    enum EControl : int { kExpressionBox = 1056 };

    explicit CExportGrid(QWidget* parent = nullptr);
    ~CExportGrid() override;
    void OnSetup() override;
    void AddRow(bool append) override;
    // The Expression column is edited in the page's colouring expression box, laid over
    // the cell; the other columns in the grid's own editor.
    bool OnEditStart(int column, int row) override;
    void OnCharDown(int key, bool handled) override;
    // One row per channel of the Local connection: the name, the name followed by "[0]"
    // and "6".
    void FillWithChannels();
    // An edit still open in the box goes into its cell.
    void CommitBox();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CExpressionFormater m_formater;
    CExpressionEdit* m_box;
    int m_firstKey = 0; // a character typed to start the edit: it replaces the text
};

// The view of one logging set (CLoggingView, kind 11, template 26132) or export set
// (CExportView, kind 13, template 26133) of a connection: a caption, a sheet with the Main
// and Details pages, Apply and Discard. It edits a copy read through the connection; the
// edits reach the set only through Apply, or a Yes when the view is left. A set of a
// linked connection is shown but never applied. GUI thread only; no model lock is held
// while a question or dialog is open. Controls have readable names and keep their ids.
class CSetView : public CFrameView {
    Q_OBJECT

public:
    enum EControl : int {
        kSheetPlace = 1605,
        kCaption = 1627,
        kSetName = 1609,
        kDiscard = 1135,
        kAutoStart = 1064,
        // The pages of the logging view and of the export view.
        kLoggingMainPage = 26146,
        kLoggingDetailsPage = 26147,
        kExportMainPage = 26148,
        kExportDetailsPage = 26149,
        // Main page.
        kMethod = 1598,
        kFileLabel = 1599,
        kFileName = 1061,
        kBrowse = 1157,
        kTableName = 1070,
        kAddOrMove = 1026,
        kDelOrBack = 1078,
        kAll = 1077,
        kNone = 1076,
        kManual = 1082,
        kFill = 1081,
        kUp = 1079,
        kDown = 1080,
        kLoggedTable = 1602,
        kAvailableTable = 1603,
        kExpressionTable = 1025,
        // Details page.
        kAligned = 1596,
        kFixed = 1597,
        kAlignThreshold = 1063,
        kEmptyField = 1592,
        kDuplicateLast = 1593,
        kInterval = 1069,
        kAverage = 1594,
        kSnapshot = 1595,
        kTimeSigFigs = 1068,
        kExcelTime = 1065,
        kIncludeAllTime = 1067,
        kDelimiter = 1062,
        kIncludeHeaders = 1059,
        kHeaderFile = 1061,
        kOverwrite = 1600,
        kAppend = 1601,
        kLogUnconverted = 1070,
        kAutoSplit = 1060,
        kDataFileSize = 1064,
        kDateInName = 1066,
        kContinueOnError = 1071
    };

    ~CSetView() override;

    void SetUpView() override { CreatePages(); }
    void LoadView() override;
    bool CanLeaveView() override { return ApplyChanges(false); }

    // Builds the sheet with both pages (once).
    void CreatePages();
    // Reads a copy of the set named by m_first (connection) and m_second (set) and shows
    // it; the view stays as it was when either is missing.
    void LoadFromSet();
    // Compares the edits with the set and applies them; without `apply` it asks first.
    // False to keep the view.
    bool ApplyChanges(bool apply);
    // The Discard button: drops the edits and shows the page view.
    void OnDiscardSetView();

    // The edits as the controls hold them.
    SLoggingSettings EditedSettings();
    std::vector<SSetViewRow> EditedRows() const;
    bool IsExportView() const { return m_kind == CLoggingWindows::kExport; }

    std::string m_strConnectionName;
    std::string m_strSetName;

protected:
    CSetView(CLoggingWindows::EKind kind, QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* BuildMainPage();
    QWidget* BuildDetailsPage();
    // Settings to controls, then the labels and enabled states.
    void ShowValues();
    // Controls to settings; a number box that holds no number keeps the value it had.
    void TakeValues();
    void UpdateStates();
    void PlaceSheet();
    void OnBrowse();
    void OnMoveRow(bool up);
    void OnMoveChannels(bool toLogged, bool all);
    void OnManual();
    void SetRows(CDataGrid& grid, const std::vector<SSetViewRow>& rows, bool namesOnly);

    CLoggingWindows::EKind m_kind;
    bool m_discard = false;
    SLoggingSettings m_settings; // the edits as last taken from the controls
    QLabel* m_setName = nullptr;
    CDialogButton* m_apply = nullptr;
    QCheckBox* m_autoStart = nullptr;
    QWidget* m_sheetPlace = nullptr;
    CPropSheetAutoSize* m_sheet = nullptr;
    QWidget* m_mainPage = nullptr;
    QWidget* m_detailsPage = nullptr;
    // Main page.
    QComboBox* m_method = nullptr;
    QLabel* m_fileLabel = nullptr;
    QLineEdit* m_fileName = nullptr;
    CDialogButton* m_browse = nullptr;
    QLineEdit* m_tableName = nullptr;
    CLoggingChannelGrid* m_logged = nullptr;
    CLoggingChannelGrid* m_available = nullptr;
    CExportGrid* m_expressions = nullptr;
    // Details page.
    QRadioButton *m_aligned = nullptr, *m_fixed = nullptr, *m_empty = nullptr, *m_duplicate = nullptr,
                 *m_average = nullptr, *m_snapshot = nullptr, *m_overwrite = nullptr, *m_append = nullptr;
    QLineEdit *m_alignThreshold = nullptr, *m_interval = nullptr, *m_timeSigFigs = nullptr, *m_delimiter = nullptr,
              *m_dataFileSize = nullptr;
    QCheckBox *m_excelTime = nullptr, *m_includeAllTime = nullptr, *m_includeHeaders = nullptr,
              *m_headerFile = nullptr, *m_logUnconverted = nullptr, *m_autoSplit = nullptr, *m_dateInName = nullptr,
              *m_continueOnError = nullptr;
};

class CLoggingView : public CSetView {
    Q_OBJECT

public:
    static constexpr int kViewKind = CLoggingWindows::kLoggingView;
    enum EViewControl : int { kViewId = 26132, kApply = 1032 };
    explicit CLoggingView(QWidget* parent = nullptr) : CSetView(CLoggingWindows::kLogging, parent) {}
};

class CExportView : public CSetView {
    Q_OBJECT

public:
    static constexpr int kViewKind = CLoggingWindows::kExportView;
    enum EViewControl : int { kViewId = 26133, kApply = 1028 };
    explicit CExportView(QWidget* parent = nullptr) : CSetView(CLoggingWindows::kExport, parent) {}
};
