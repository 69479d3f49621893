#pragma once
#include <QDialog>
#include <QString>
#include <string>

#include "logging/text_import.h"
#include "shell/controls/data_grid.h"

class QCheckBox;
class QLineEdit;

// The preview of the "Import File:" dialog: the file's first lines, the top row holding
// the channel names, the only row the user may edit (marked pale yellow).
class CImportPreviewGrid : public CDataGrid {
    Q_OBJECT

public:
    static constexpr uint32_t kNameRowColor = GridRgb(255, 255, 72);
    explicit CImportPreviewGrid(QWidget* parent = nullptr);
    bool OnEditStart(int column, int row) override;
    // Refills the grid from the file with the options; false with the message when the
    // file could not be read (the grid then shows what was read).
    bool Refresh(const std::string& path, const STextImportOptions& options, std::string& error);
};

// The "Import File:" dialog (178) on a delimited text file: the delimiter (1062), whether
// the first row holds the names (1059) and the rows to skip (1063), with a preview that
// follows them; OK reads the whole file into virtual channels of "V" named after the
// preview's top row. Failures to read the file show a message box captioned "Error!".
class CImportDlg : public QDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialogId = 178,
        kDelimiter = 1062,
        kFirstRow = 1059,
        kRowsToSkip = 1063,
        kPreviewPlace = 1152
    };

    explicit CImportDlg(const QString& path, QWidget* parent = nullptr);
    void accept() override;
    // The options as the controls hold them (a rows-to-skip text that is no number keeps
    // the last value).
    STextImportOptions Options();
    // Refills the preview from the controls.
    void RefreshPreview();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowError(const std::string& message);

    std::string m_path;
    STextImportOptions m_options;
    QLineEdit* m_delimiter;
    QCheckBox* m_firstRow;
    QLineEdit* m_rowsToSkip;
    CImportPreviewGrid* m_preview;
};

// The File menu's "&Import from Text File..." once a file was chosen: runs the dialog.
void RunTextImport(const QString& path, QWidget* parent = nullptr);
