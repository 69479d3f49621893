#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "comm/script_driver.h"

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

    // What the user device and protocol editor works on: copies of the object's contents,
    // index-aligned lists. Event labels: the OnReceive and OnSend ones empty for a device.
    struct SUserScriptForm {
        std::string caption;
        std::string nameLabel;
        std::string name;
        std::string fileName;
        std::vector<std::string> ioScripts;
        std::vector<std::string> ioNames;
        std::vector<int32_t> ioCodes;
        std::vector<uint32_t> ioFlags;
        std::vector<std::string> functionNames;
        std::vector<std::string> functionTexts;
        std::vector<uint8_t> functionPrivate;
        std::string onLoad, onUnload, onReceive, onSend;
        std::string onReceiveLabel, onSendLabel;
    };
    // True after OK, with the edited form (lists only ever grow).
    virtual bool EditUserScripts(SUserScriptForm& form) = 0;
    // GUI thread: runs the job on another thread and returns once it has ended, the
    // window painting meanwhile. For reading and storing a user device's or protocol's
    // scripts, whose locks a running request may hold for as long as it waits on a port.
    virtual void RunAwayFromWindow(const std::function<void()>& job) = 0;
};

// Installs the implementation (null removes it); it must outlive its use.
void SetCommWindows(CCommWindows* windows);
CCommWindows* GetCommWindows();
// The implementation when called on the GUI thread, else null.
CCommWindows* GetCommWindowsOnGuiThread();

// Runs the user device and protocol editor over a user device or user protocol (GUI
// thread, no lock held while it is open): fills the form from the object, and on OK,
// under the object's event lock, puts the edits in through the same setters as the
// file reader and the script functions (appending the I/O types and functions the
// editor added), then has `write` save the file. `renames`: the edited name replaces the
// object's. 1 after OK (whatever the write gives), 0 when cancelled or without windows.
// Reading and storing run away from the window: a request in progress holds the
// object's locks while it waits on its port, and the window keeps painting meanwhile.
template <class TObject, class TWrite>
int EditUserScriptObject(TObject& object, const std::string& caption, const std::string& nameLabel, bool protocol,
                         bool renames, TWrite write) {
    CCommWindows* windows = GetCommWindowsOnGuiThread();
    if (!windows) return 0;
    CCommWindows::SUserScriptForm form;
    form.caption = caption;
    form.nameLabel = nameLabel;
    windows->RunAwayFromWindow([&] {
        form.name = object.GetName();
        form.fileName = object.GetFilePath();
        form.ioScripts = object.GetIOTypeScripts();
        object.GetIOTypeNames(form.ioNames);
        object.GetIOTypeCodes(form.ioCodes);
        object.GetIOTypeFlagList(form.ioFlags);
        form.ioScripts.resize(form.ioNames.size());
        form.ioCodes.resize(form.ioNames.size());
        form.ioFlags.resize(form.ioNames.size());
        for (const SScriptFunction& function : object.GetFunctions()) {
            form.functionNames.push_back(function.name);
            form.functionTexts.push_back(function.text);
            form.functionPrivate.push_back(function.isPrivate);
        }
        form.onLoad = object.GetEventText("OnLoad");
        form.onUnload = object.GetEventText("OnUnload");
        if (protocol) {
            form.onReceive = object.GetEventText("OnReceive");
            form.onSend = object.GetEventText("OnSend");
        }
    });
    if (protocol) {
        form.onReceiveLabel = "On Receive";
        form.onSendLabel = "On Send";
    }
    if (!windows->EditUserScripts(form)) return 0;

    windows->RunAwayFromWindow([&] {
        // The I/O type scripts sit under the request lock, which a running request holds
        // while it may take the event lock: they change before the event lock is taken,
        // never inside it.
        const size_t ioTypes = object.GetIOTypeScripts().size();
        for (size_t i = 0; i < form.ioNames.size(); ++i) {
            if (i < ioTypes) object.SetIOTypeScript(i, form.ioScripts[i]);
            else object.AddIOTypeScript(form.ioNames[i], form.ioCodes[i], form.ioFlags[i], form.ioScripts[i]);
        }
        const auto lock = object.LockEvents();
        const std::string nameInFile = object.GetName();
        const size_t functions = object.GetFunctions().size();
        for (size_t j = 0; j < form.functionNames.size(); ++j) {
            if (j < functions) object.SetFunction(j, form.functionTexts[j], form.functionPrivate[j]);
            else object.AddFunction(form.functionNames[j], form.functionTexts[j], form.functionPrivate[j]);
        }
        object.SetEventText("OnLoad", form.onLoad);
        object.SetEventText("OnUnload", form.onUnload);
        if (protocol) {
            object.SetEventText("OnReceive", form.onReceive);
            object.SetEventText("OnSend", form.onSend);
        }
        if (renames) object.SetName(form.name);
        object.SetFilePath(form.fileName);
        write(object, nameInFile == object.GetName() ? std::string() : nameInFile);
    });
    return 1;
}
