/*
 * Changes the local IDs of attached Brennick units through their driver library. The grid loads
 * the library once and keeps its function pointers; Refresh reads the units into m_serials and
 * m_localIds and from there into the rows, and Store compares the rows with m_localIds to find the
 * IDs to write. Store therefore relies on an earlier Refresh, which the dialog queues when it is
 * shown. Missing functions and driver errors end in message boxes, and neither Refresh nor Store
 * returns a result.
 */
#include "devices/ui/brennick_ids_dlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/number_format.h"
#include "platform/library.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

namespace {

constexpr int kSerialLabel = 60701;
constexpr int kIdLabel = 60702;
constexpr size_t kErrorTextSize = 50;

std::string Missing(const char* function) {
    return std::string("Could not find ") + function + " in Brennick driver, please reinstall Brennick software.";
}

// A cell's number truncated to a 32-bit integer.
int32_t CellInteger(const CGridTable& table, int column, int row) {
    const double value = TextToNumber(table.Text(column, row));
    // The bounds are those of the truncated result: -2147483648.9 still becomes -2147483648, while
    // 2147483648.0 would overflow the cast. A number outside them, or not finite, gives INT32_MIN.
    if (!std::isfinite(value) || value <= -2147483649.0 || value >= 2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(std::trunc(value));
}

} // namespace

void DeviceMessageBox(QWidget* parent, const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, "Kelvara", QString::fromStdString(text), QMessageBox::Ok, parent);
    box.setObjectName("AlertMessage");
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// --- The unit list ---------------------------------------------------------------------------

CBrennickIDsGrid::CBrennickIDsGrid(QWidget* parent) : CDataGrid(parent) {
    // From the installation folder by its full path, never through the library search.
    m_library = CNamedLibrary::Load(kDriverName);
    // Without the library the four pointers stay null, and the user hears of it at the first
    // Refresh, which reports ListAll as not found.
    if (!m_library) return;
    m_driver.getErrorString = m_library->Function<SBrennickIdsDriver::GetErrorStringFn>("GetErrorString");
    m_driver.listAll = m_library->Function<SBrennickIdsDriver::ListAllFn>("ListAll");
    m_driver.reEnum = m_library->Function<SBrennickIdsDriver::ReEnumFn>("ReEnum");
    m_driver.localId = m_library->Function<SBrennickIdsDriver::LocalIDFn>("LocalID");
}

CBrennickIDsGrid::~CBrennickIDsGrid() = default;

void CBrennickIDsGrid::OnSetup() {
    CDataGrid::OnSetup();
    SetNumberCols(2);
    SetColWidth(0, 90);
    SetColWidth(1, 75);
    Table().GridDefault().dataType = kGridNumber;
    SetCellLabelFromResource(0, -1, kSerialLabel);
    SetCellLabelFromResource(1, -1, kIdLabel);
}

bool CBrennickIDsGrid::OnEditStart(int column, int row) {
    // Column 0 holds the serial number, by which Store addresses the unit, so it must stay as
    // Refresh wrote it.
    if (column == 0) return false;
    return CDataGrid::OnEditStart(column, row);
}

bool CBrennickIDsGrid::ShowDriverError(int32_t code) {
    if (!m_driver.getErrorString) {
        DeviceMessageBox(this, Missing("GetErrorString"));
        return false;
    }
    // Zero-filled and one byte longer than the 50 characters read, so a text that fills all 50
    // without a terminator still ends; strnlen stops at the same limit.
    char text[kErrorTextSize + 1] = {};
    m_driver.getErrorString(code, text);
    DeviceMessageBox(this, "Error with Brennick: " + std::string(text, strnlen(text, kErrorTextSize)));
    return true;
}

void CBrennickIDsGrid::Refresh() {
    m_nFound = 0;
    std::fill(std::begin(m_serials), std::end(m_serials), 0);
    std::fill(std::begin(m_localIds), std::end(m_localIds), 0);
    int32_t scratch[kMaxUnits] = {}, scratch2[kMaxUnits] = {}, scratch3 = 0, scratch4 = 0;
    // The driver gets room for 20 integers for each of the 127 units, 2540 in all; nothing here
    // reads them.
    std::vector<int32_t> table(static_cast<size_t>(kMaxUnits) * 20, 0);
    if (!m_driver.listAll) {
        DeviceMessageBox(this, Missing("ListAll"));
        return;
    }
    const int32_t result =
        m_driver.listAll(scratch, m_serials, m_localIds, scratch2, table.data(), &m_nFound, &scratch3, &scratch4);
    // The lists hold no more units than their length, whatever the driver says.
    m_nFound = std::clamp(m_nFound, 0, kMaxUnits);
    if (result != 0) {
        if (!ShowDriverError(result)) return;
    } else if (m_nFound == 0) {
        DeviceMessageBox(this, "No Brennicks Found!");
    } else {
        SetNumberRows(m_nFound);
        for (int i = 0; i < m_nFound; ++i) {
            Table().SetText(0, i, std::to_string(m_serials[i]));
            Table().SetText(1, i, std::to_string(m_localIds[i]));
        }
    }
    RedrawAll();
}

void CBrennickIDsGrid::Store() {
    // An ID still being typed has to reach the table before the loop reads it.
    EndEdit();
    for (int row = 0; row < GetNumberRows(); ++row) {
        int32_t serial = CellInteger(Table(), 0, row);
        const int32_t id = CellInteger(Table(), 1, row);
        // Compares with the IDs of the last Refresh: a row listed as 3 and still showing 3 is
        // skipped, one changed to 5 is written. The row test comes first because m_localIds has
        // 127 entries.
        if (row < kMaxUnits && id == m_localIds[row]) continue;
        if (!m_driver.localId) return DeviceMessageBox(this, Missing("LocalID"));
        // An error whose text could be shown does not stop the loop: the unit is still
        // re-enumerated and the following rows are tried. ShowDriverError returns false when the
        // driver has no GetErrorString, and that ends the store.
        if (const int32_t result = m_driver.localId(&serial, id); result != 0 && !ShowDriverError(result)) return;
        if (!m_driver.reEnum) return DeviceMessageBox(this, Missing("ReEnum"));
        if (const int32_t result = m_driver.reEnum(&serial); result != 0 && !ShowDriverError(result)) return;
    }
}

// --- "Configure Brennick IDs" ----------------------------------------------------------------

CBrennickIDsDlg::CBrennickIDsDlg(QWidget* parent) : CHelpDialog(parent), m_grid(new CBrennickIDsGrid(this)) {
    setObjectName("CBrennickIDsDlg");
    setWindowTitle(ResourceText(0, "Configure Brennick IDs"));
    setModal(true);
    auto* place = new QFrame(this);
    Named(place, kUnits, "units");
    place->setFrameShape(QFrame::StyledPanel);
    place->setMinimumSize(170, 150);
    auto* refresh = new CDialogButton(this, ResourceText(0, "&Refresh"));
    Named(refresh, kRefresh, "refresh");
    refresh->setAutoDefault(false);
    auto* store = new CDialogButton(this, ResourceText(0, "&Store"));
    Named(store, kStore, "store");

    store->setAutoDefault(false);
    auto* actions = new QHBoxLayout;
    actions->addWidget(refresh);
    actions->addWidget(store);
    actions->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(place, 1);
    layout->addLayout(actions);
    layout->addLayout(AddOkCancelRow(*this));
    m_grid->AttachGrid(place);
    connect(refresh, &QPushButton::clicked, this, [this] { m_grid->Refresh(); });
    connect(store, &QPushButton::clicked, this, [this] { m_grid->Store(); });
}

void CBrennickIDsDlg::showEvent(QShowEvent* event) {
    CHelpDialog::showEvent(event);
    // Once the window is up, so that a message of the refresh stands over it.
    QTimer::singleShot(0, this, [this] {
        // The dialog may have been closed before this queued call runs. As it is the context of
        // the timer, Qt drops the call if the dialog has been destroyed.
        if (isVisible()) m_grid->Refresh();
    });
}

void CBrennickIDsDlg::accept() {
    // Store shows its errors itself and returns nothing, so the dialog closes whether or not the
    // IDs were written.
    m_grid->Store();
    CHelpDialog::accept();
}
