/*
 * Builds the text import dialog on top of PreviewTextFile and ImportTextFile. Control values
 * travel through Options() into m_options, and RefreshPreview hands those stored options to the
 * grid, so Options() has to run first for a change to show. On OK the grid's row 0 supplies the
 * channel names and ImportTextFile reads the file again in full.
 */
#include "logging/ui/import_dlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

namespace {

// Equals the row limit of PreviewTextFile. The grid gets this many rows even for a shorter file,
// so row 0 exists for typing names.
constexpr int kPreviewRows = 31;

} // namespace

CImportPreviewGrid::CImportPreviewGrid(QWidget* parent) : CDataGrid(parent) { setObjectName("CImportPreviewGrid"); }

bool CImportPreviewGrid::OnEditStart(int column, int row) { return row == 0 && CDataGrid::OnEditStart(column, row); }

// An empty path leaves the grid as it is and counts as success, so no message appears. A failed
// read still fills the grid with the rows obtained, and false is returned only afterwards.
bool CImportPreviewGrid::Refresh(const std::string& path, const STextImportOptions& options, std::string& error) {
    if (path.empty()) return true;
    std::vector<std::vector<std::string>> table;
    const bool read = PreviewTextFile(path, options, table, error);
    setUpdatesEnabled(false);
    SetNumberCols(0);
    SetNumberRows(0);
    // Starting at 1 keeps a column, and so an editable name cell, when the table comes back empty.
    size_t columns = 1;
    for (const auto& row : table) columns = std::max(columns, row.size());
    SetNumberCols(static_cast<int>(columns));
    SetNumberRows(kPreviewRows);
    for (size_t r = 0; r < table.size() && r < static_cast<size_t>(kPreviewRows); ++r)
        for (size_t c = 0; c < table[r].size(); ++c)
            Table().SetText(static_cast<int>(c), static_cast<int>(r), table[r][c]);
    for (int c = 0; c < GetNumberCols(); ++c) Table().Cell(c, 0)->background = kNameRowColor;
    setUpdatesEnabled(true);
    RedrawAll();
    return read;
}

CImportDlg::CImportDlg(const QString& path, QWidget* parent)
    : QDialog(parent), m_path(path.toStdString()),
      m_delimiter(Named(new QLineEdit(this), kDelimiter, "delimiter")),
      m_firstRow(Named(new QCheckBox(ResourceText(0, "&First Row Channel Names?"), this), kFirstRow,
                       "firstRowNames")),
      m_rowsToSkip(Named(new QLineEdit(this), kRowsToSkip, "rowsToSkip")),
      m_preview(new CImportPreviewGrid(this)) {
    Named(this, kDialogId, "importFile");
    setWindowTitle(ResourceText(kDialogId, "Import File:"));
    auto* form = new QFormLayout;
    form->addRow(ResourceText(kDialogId, "&Delimited By:"), m_delimiter);
    form->addRow("", m_firstRow);
    form->addRow(ResourceText(kDialogId, "&Rows to Skip at Beginning:"), m_rowsToSkip);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto* previewLabel = new QLabel(
        ResourceText(kDialogId, "&Preview:   (Change Channel Names by Editing the Top Row:)"), this);
    previewLabel->setBuddy(m_preview);
    layout->addWidget(previewLabel);
    auto* place = Named(new QFrame(this), kPreviewPlace, "previewPlace");
    layout->addWidget(place, 1);
    m_preview->AttachGrid(place);
    layout->addWidget(m_preview, 1);
    layout->addLayout(AddOkCancelRow(*this));
    resize(560, 480);

    // The controls are filled before the filters and the click handler are installed, so the
    // preview is read once, by the call at the end.
    m_delimiter->setText(QString::fromStdString(m_options.Delimiter));
    m_firstRow->setChecked(m_options.FirstRowNames);
    m_rowsToSkip->setText(QString::number(m_options.RowsToSkip));
    m_delimiter->installEventFilter(this);
    m_rowsToSkip->installEventFilter(this);
    // Options() must precede the refresh, because RefreshPreview uses m_options and does not look
    // at the controls itself.
    connect(m_firstRow, &QCheckBox::clicked, this, [this] {
        Options();
        RefreshPreview();
    });
    RefreshPreview();
}

STextImportOptions CImportDlg::Options() {
    m_options.Delimiter = m_delimiter->text().toStdString();
    m_options.FirstRowNames = m_firstRow->isChecked();
    bool ok = false;
    // With 3 stored, " 5 " gives 5, while "abc", "-1" or an empty box clears ok and leaves 3 in
    // force.
    const uint skip = m_rowsToSkip->text().trimmed().toUInt(&ok);
    if (ok) m_options.RowsToSkip = skip;
    return m_options;
}

bool CImportDlg::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the delimiter or rows-to-skip box refreshes the preview when its value changed.
    if (event->type() == QEvent::FocusOut && (watched == m_delimiter || watched == m_rowsToSkip)) {
        // The copy has to be taken before Options() overwrites m_options, or there would be
        // nothing to compare with.
        const STextImportOptions before = m_options;
        const STextImportOptions after = Options();
        if (before.Delimiter != after.Delimiter || before.RowsToSkip != after.RowsToSkip) RefreshPreview();
    }
    return QDialog::eventFilter(watched, event);
}

void CImportDlg::RefreshPreview() {
    std::string error;
    if (!m_preview->Refresh(m_path, m_options, error)) ShowError(error);
}

void CImportDlg::ShowError(const std::string& message) {
    QMessageBox box(QMessageBox::Warning, "Error!", QString::fromStdString(message), QMessageBox::Ok, this);
    box.setObjectName("ImportError");
    box.exec();
}

void CImportDlg::accept() {
    m_preview->EndEdit();
    const STextImportOptions options = Options();
    if (!m_path.empty()) {
        std::vector<std::string> names;
        // Empty names are kept too, so that names[k] still belongs to column k. A line beyond the
        // previewed ones may be wider; ImportTextFile names those columns itself.
        for (int c = 0; c < m_preview->GetNumberCols(); ++c) names.push_back(m_preview->Table().Text(c, 0));
        std::string error;
        // A failed import only shows its message; the dialog closes in either case.
        if (!ImportTextFile(m_path, options, names, error)) ShowError(error);
    }
    QDialog::accept();
}

void RunTextImport(const QString& path, QWidget* parent) {
    CImportDlg dialog(path, parent);
    dialog.exec();
}
