#pragma once
#include <QDialog>
#include <QStyledItemDelegate>
#include <string>
#include <vector>

#include "shell/help_dialog.h"

class QListWidget;
class QListWidgetItem;

// "Device Configuration:": the device types the Local connection has, the two entries
// that make a new comm or user device, and the user-made devices, sorted. "&Select" (or a
// double click) closes with OK; "View &Raw" closes with OK and the raw flag set.
class CDeviceSelectDlg : public CHelpDialog {
    Q_OBJECT

public:
    static constexpr const char* kNewCommDevice = "New Serial (RS232/485) / Ethernet (TCP/IP) device";
    static constexpr const char* kNewUserDevice = "New User Device";
    static constexpr int kDialogId = 26101;
    enum EControl : int { kViewRaw = 1075, kDevices = 1266 };

    explicit CDeviceSelectDlg(QWidget* parent = nullptr);

    // The selected entry's text (empty without a selection) and whether "View &Raw" closed it.
    std::string m_strSelected;
    int m_bRaw = 0;

private:
    // Fills the list from the document; empty without a document or a Local connection.
    void FillList();
    void Close(int raw);

    QListWidget* m_list;
};

// The tab stop of the driver-version list, in dialog units: the widest line (pixels) plus
// a third, at the dialog's horizontal base unit (pixels per four dialog units).
int DriverVersionTabStop(int widestPixels, int baseUnit);

// "Driver Versions": the caller's lines, sorted, their second column lined up at one tab
// stop; nothing is selectable.
class CDriverVersionsDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 26094;
    enum EControl : int { kVersions = 1000 };
    explicit CDriverVersionsDlg(const std::vector<std::string>& lines, QWidget* parent = nullptr);

    // The tab stop in pixels as the list draws it.
    int TabStopPixels() const { return m_tabStopPixels; }

private:
    QListWidget* m_list;
    int m_tabStopPixels = 0;
};

// "Delete Device:": the caller's names, sorted; "&DELETE" closes with OK and the selection,
// "Cancel" is the default button.
class CDeleteDeviceDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 28202;
    enum EControl : int { kDevices = 1266 };
    explicit CDeleteDeviceDlg(const std::vector<std::string>& names, QWidget* parent = nullptr);

    std::string m_strSelected;


    void accept() override;

private:
    QListWidget* m_list;
};
