#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channels/channel_list.h"
#include "channels/channel_table_rows.h"
#include "devices/device_list.h"
#include "shell/controls/data_grid.h"

class CDevice;

// The channel table: one row per channel of one connection (or of one group tab of it),
// one column per setting. It edits a private copy of the connection's channel list
// (WorkingList) and hands the whole copy back on Apply; it also writes and reads the rows
// of the shown tab as tab-delimited text. The view that owns it sets the connection, the
// tab and the read-only flag and calls its operations from its buttons.
//
// A channel whose device id matches no device keeps a row that shows the id; storing gives
// it back its own device id and I/O type. A named row whose Device Type names no device
// stops storing (and Apply) with a message naming the row, and nothing is stored.
//
// GUI thread only. The live model is touched under the document lock, channel copies
// under the connection's and the list's; no model lock is held while a message or a
// dialog is open.
class CChannelGrid : public CDataGrid {
    Q_OBJECT

public:
    explicit CChannelGrid(QWidget* parent = nullptr);
    ~CChannelGrid() override;

    // --- Set-up and the rows --------------------------------------------------------------
    void OnSetup() override;
    // Stores the rows and shows another tab; false (and the tab kept) when storing refused.
    bool SelectGroup(const std::string& group);
    void LoadRows();
    // Orders the rows by Device Type, I/O Type, D# and Chn # (as set-up shows them).
    void SortRows();
    // Writes the rows into WorkingList; false when a named row names no device (nothing is
    // changed then).
    bool StoreRows();
    // Puts every channel of WorkingList in the order set-up shows them (its sort keys; ties
    // keep their order), so that each tab shows the channels in the document's order.
    void OrderWorkingList();
    // Stores the rows and hands the list to the connection; false when nothing was applied.
    bool ApplyTable();
    void AddRow(bool append) override;
    void DuplicateRow();
    void ResetIOTypeCache() { m_ioTypeCacheDevice = -1; }
    // The row's I/O type choices from the device (cached for the last device asked); the
    // first of them.
    std::string SetRowIOTypeChoices(int row, const CDevice& device);

    // --- The channel table text -------------------------------------------------------------
    void ExportTable();
    void ImportTable();
    void ExportTo(const std::string& path);
    void ImportFrom(const std::string& path);

    // --- Callbacks of the grid --------------------------------------------------------------
    bool OnEditVerify(int column, int row, int key) override;
    bool OnEditStart(int column, int row) override;
    bool OnEditFinish(int column, int row, const std::string& text, bool cancelled) override;
    bool OnCellTypeNotify(int cellType, int column, int row, int message, long parameter) override;
    void OnRowChange(int oldRow, int newRow) override;

    // The row's cells and kept device, and the other way.
    SChannelRow RowAt(int row) const;
    void WriteRow(int row, const SChannelRow& cells);
    // Presses the quick-note button of the row (as a click on it does).
    void PressQuickNoteButton(int row);

    std::string m_strConnectionName;
    CChannelList m_workingList;
    std::string m_strCurrentGroup = "Main";
    std::string m_strNewRowGroup = "Main";
    int32_t m_bReadOnly = 0;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CDeviceList& Devices();
    // The device the row's Device Type names, or null.
    CDevice* RowDevice(int row);
    // The quick-note cell becomes the button or the plain text kind.
    void SetQuickNoteKind(int row, bool button);
    // The device of the row offers a command for the I/O type, or it is "OPC".
    bool WantsButton(const CDevice& device, const std::string& ioTypeName);
    void WriteWidths();

    std::unique_ptr<CGridCellType> m_button;
    int m_buttonCellType = -1;
    CDeviceList m_ownDevices; // used without a document
    int32_t m_ioTypeCacheDevice = -1;
    std::vector<std::string> m_ioTypeCache;
    std::string m_ioTypeCacheFirst;
};
