#pragma once
#include <cstdint>
#include <string>

class CCommSerial;

// How the comm ports, comm devices and user protocols reach their windows without knowing
// them: the windows library installs one implementation when it is loaded; without it
// (or off the GUI thread, see GetCommWindowsOnGuiThread) the callers show nothing and
// answer as if cancelled. Every call but ForgetPortMonitor is for the GUI thread, and
// none is made with a model lock held.
class CCommWindows {
public:
    virtual ~CCommWindows() = default;

    // The port's monitor dialog: made the first time, then shown again.
    virtual void ShowPortMonitor(uint64_t portId) = 0;
    // The port is going away (any thread): its monitor dialog, if any, is destroyed on
    // the GUI thread.
    virtual void ForgetPortMonitor(uint64_t portId) = 0;

    // The "Serial Port Configuration" dialog over the port's members: true after "&Save",
    // with the members written and the name edit's text (untrimmed) in `name`.
    virtual bool EditSerialPort(CCommSerial& port, bool nameEditable, std::string& name) = 0;

    // The values of the "Ethernet Configuration" dialog.
    struct SEthernetForm {
        std::string name;
        std::string address;
        uint32_t port = 0;
        uint32_t timeout = 0;
        bool nameEditable = false;
        bool addressEditable = true;
    };
    // True after "&Save", with the form's values (the name untrimmed).
    virtual bool EditEthernetPort(SEthernetForm& form) = 0;

    // The values of the "Ethernet / Serial Device" dialog.
    struct SCommDeviceForm {
        std::string device;
        std::string port;
        std::string protocol;
        std::string settings;
    };
    // True after OK, with the form's values; ports and protocols made or deleted in the
    // dialog stay so either way.
    virtual bool EditCommDevice(SCommDeviceForm& form) = 0;
};

// Installs the implementation (null removes it); it must outlive its use.
void SetCommWindows(CCommWindows* windows);
CCommWindows* GetCommWindows();
// The implementation when called on the GUI thread, else null.
CCommWindows* GetCommWindowsOnGuiThread();
