#pragma once
#include <cstdint>
#include <string>
#include <vector>

// How the acquisition object and the device lists reach their dialogs without knowing
// them: the windows library installs one implementation when it is loaded; without it
// the accessor answers null and the callers do nothing. Every call is for the GUI thread
// and none is made with a model lock held.
class CDeviceWindows {
public:
    virtual ~CDeviceWindows() = default;

    // The "Device Configuration:" selection; true when it closed with OK, with the
    // selected text, and `raw` 1 when "View &Raw" closed it.
    virtual bool RunDeviceSelect(std::string& selected, int32_t& raw) = 0;
    // The "Driver Versions" list of the given lines.
    virtual void ShowDriverVersions(const std::vector<std::string>& lines) = 0;
    // The "Delete Device:" dialog over the names; true after "&DELETE" with the selection.
    virtual bool RunDeleteDevice(const std::vector<std::string>& names, std::string& selected) = 0;
    // The note dialog titled "Raw Parameter Data" on the text; true after OK with the edit.
    virtual bool EditRawParameters(std::string& text) = 0;
    // The OPC tag wizard on the named connection, modal.
    virtual void RunOPCWizard(const std::string& connection) = 0;
    // The set-up screens of the devices named "Brennick_B12", "AccesPCI" and "Serial", on
    // the named connection, modal.
    virtual void RunBrennickWizard(const std::string& connection) = 0;
    virtual void RunAccesWizard(const std::string& connection) = 0;
    virtual void RunSerialWizard(const std::string& connection) = 0;
};

// Installs the implementation (null removes it); it must outlive its use.
void SetDeviceWindows(CDeviceWindows* windows);
CDeviceWindows* GetDeviceWindows();
