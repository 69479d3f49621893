#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "devices/device_list.h"
#include "shell/help_dialog.h"

class CCommandParamGrid;
class QComboBox;

// "Channel Parameters": one device command and its parameters for a channel whose device
// offers commands under the channel's I/O type. The caller sets the channel's quick note,
// its I/O type name (the filter) and the device id, runs it, and after OK builds the new
// quick note from the chosen command and the parameter rows (ResultText). GUI thread
// only.
class CChannelParamsDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int { kDialogId = 26069, kCommandList = 1106, kGridPlace = 1108 };

    explicit CChannelParamsDlg(QWidget* parent = nullptr);
    ~CChannelParamsDlg() override;

    std::string m_strParamText;
    std::string m_strCommandFilter;
    int32_t m_nDeviceId = 0;
    // After OK: the command to use.
    std::string m_strCommand;

    // The parameter grid's rows: label (column 0) and value (column 1).
    std::vector<std::pair<std::string, std::string>> ParamRows() const;
    // The command parameter text of the chosen command and the rows.
    std::string ResultText() const;

    CCommandParamGrid* Grid() const { return m_grid; }
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Fills the list and the grid from the parameter text.
    void Fill();
    // The chosen command's parameters into the grid.
    void OnCommandChange();
    CDeviceList& Devices();

    QComboBox* m_commands;
    CCommandParamGrid* m_grid;
    CDeviceList m_ownDevices; // used without a document
    bool m_filled = false;
};
