#pragma once
// The B12 unit ID screen: the attached units with their serial numbers and local IDs, as
// the units' driver library lists them, and the new IDs typed into the list written back
// into the units.
#include <cstdint>
#include <memory>
#include <string>

#include "shell/controls/data_grid.h"
#include "shell/help_dialog.h"

class CNamedLibrary;

// The four entry points of the driver library the screen calls; each null when missing.
// All answer 0 on success, else an error code.
struct SBrennickIdsDriver {
    using ListAllFn = int32_t (*)(int32_t* scratch, int32_t* serials, int32_t* localIds, int32_t* scratch2,
                                  int32_t* table, int32_t* found, int32_t* scratch3, int32_t* scratch4);
    using GetErrorStringFn = void (*)(int32_t code, char* text);
    using LocalIDFn = int32_t (*)(int32_t* serial, int32_t localId);
    using ReEnumFn = int32_t (*)(int32_t* serial);

    GetErrorStringFn getErrorString = nullptr;
    ListAllFn listAll = nullptr;
    ReEnumFn reEnum = nullptr;
    LocalIDFn localId = nullptr;
};

// The unit list: a "Serial Number" and an "ID:" column, a row per unit found; only the IDs
// can be edited. It loads the driver library from the installation folder when it is made
// and keeps it.
class CBrennickIDsGrid : public CDataGrid {
    Q_OBJECT

public:
    static constexpr int kMaxUnits = 127;
    // The driver library by the name the units' software gives it.
    static constexpr const char* kDriverName = "brennickuw.dll";

    explicit CBrennickIDsGrid(QWidget* parent = nullptr);
    ~CBrennickIDsGrid() override;

    void OnSetup() override;
    bool OnEditStart(int column, int row) override;

    // The units again from the driver; messages for a missing call, an error or no unit.
    void Refresh();
    // Writes every changed ID into its unit and re-attaches it; messages for errors.
    void Store();

    // Replaces the entry points (a driver that misbehaves on purpose).
    void SetDriver(const SBrennickIdsDriver& driver) { m_driver = driver; }

private:
    // The driver's text for an error code in a message box; false (after its own
    // message) when the driver has no "GetErrorString".
    bool ShowDriverError(int32_t code);

    std::shared_ptr<CNamedLibrary> m_library;
    SBrennickIdsDriver m_driver;
    int32_t m_serials[kMaxUnits] = {};
    int32_t m_localIds[kMaxUnits] = {};
    int32_t m_nFound = 0;
};

// "Configure Brennick IDs": the unit list with "&Refresh", "&Store", "&OK" (store, then
// close) and "Cancel". It lists the units whenever it is shown.
class CBrennickIDsDlg : public CHelpDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 26077;
    enum EControl : int { kRefresh = 3, kStore = 4, kUnits = 1152 };

    explicit CBrennickIDsDlg(QWidget* parent = nullptr);

    void accept() override;


protected:
    void showEvent(QShowEvent* event) override;

private:
    CBrennickIDsGrid* m_grid;
};

// A plain OK message box of the device screens (object name "AlertMessage").
void DeviceMessageBox(QWidget* parent, const std::string& text);
