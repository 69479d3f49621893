#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/comm_port_table.h"
#include "comm/protocol_list.h"
#include "core/doc_exposer.h"
#include "devices/avicap_wnd.h"
#include "devices/device_list.h"

class CArchive;

// The document's acquisition object: the single entry through which every read or
// write request reaches the devices (timing groups, immediate reads and writes, script
// statements call AddRequest, then EndGroupRead), the owner of the device list, the
// comm protocols and the named comm ports, and the host of the "Device." script names.
//
// Requests come from every timing thread at once; the object takes no lock of its own
// for them (the device list and the devices guard themselves). Once destruction has
// begun, requests return at once.
class CDataAcquire : public CDocumentObject {
public:
    // Reads the device files of the installation folder; without any, the program
    // cannot run: the fatal message is shown and the main window closes.
    CDataAcquire();
    // The same with the device and protocol files of another folder (ends with "/").
    explicit CDataAcquire(const std::string& folder);
    ~CDataAcquire() override;
    CDataAcquire(const CDataAcquire&) = delete;
    CDataAcquire& operator=(const CDataAcquire&) = delete;

    CDeviceList& GetDeviceList() { return m_devices; }
    const CProtocolList& GetProtocols() const { return m_protocols; }
    CProtocolList& GetProtocols() { return m_protocols; }
    int IsAlive() const { return m_bAlive.load(); }

    // Passes one request (copies of the values) to the first device with that id. An
    // exception is posted as an alert; the caller goes on.
    void AddRequest(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel, const CValue* output,
                    double interval, const CValue* setValue, const std::string& specifier,
                    const std::string& channelName);
    // Every device finishes its group read, then the acquired data goes into the channels.
    void EndGroupRead();
    void SetLoadedParamsById(int32_t deviceId, const std::string& text);
    // The names of the devices made by the user, in list order (appended).
    void GetUserDeviceNames(std::vector<std::string>& names) const;
    // The device configuration command (GUI thread): marks the document modified, lets the
    // user pick a device type or device in the selection dialog and configures it, shows
    // or edits its raw settings text, or makes a new comm or user device, which is kept
    // only when its configuration answers non-zero.
    void ConfigureDevice();
    // Makes the new devices of the configuration command in place of the comm and user
    // device classes (tests only); an empty function restores them.
    static void SetNewDeviceMakerForTesting(std::function<std::unique_ptr<CDevice>(bool comm)> maker);

    // Makes the webcam's capture window (its frame source, no device opened yet) unless it
    // has one; a new window clears the capture-ready flag, so that the next "WebCam" read
    // runs the start-up on it. The document calls it for a new document.
    void CreateCaptureWindow();
    CAVICapWnd& GetCaptureWindow() { return m_capture; }

    // "Device." names: "WebCam" is the capture window's (its "Capture", "SetBackground",
    // "SumMode", "SumColor" and "SumThresh"; the first read starts the capture); any other
    // first segment names a device.
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;
    void GetVariableNames(const std::string& prefix, std::vector<std::string>& list) override;

    // The named comm-port objects that comm devices refer to; a listed port lives while
    // the table lists it.
    CCommPortTable& GetCommPorts() { return m_commPorts; }
    // Shuts the devices down (those that agree are removed) and releases the comm ports;
    // the document calls it when it clears its contents and before it reads a document.
    void ShutdownDevices();

    // The document's block: version 6, the comm-port table, the device array. Reading
    // merges: a stored device whose id a present device of its kind (comm device or not)
    // has only hands it its settings text (when not empty); the others are appended in
    // their stored order.
    void Serialize(CArchive& ar) override;

private:
    void LoadDeviceFiles(const std::string& folder);
    // Runs the capture start-up once: creates the window when there is none (false when
    // that fails, and the next read tries again), connects driver 0, asks for 320 x 240
    // at 24 bits, installs the stream callback, sets the capture parameters and starts
    // streaming, going on whatever those steps answer.
    bool StartCapture();
    int GetWebCamMember(CChannelSpecifier& spec, CValue& value);
    int SetWebCamMember(CChannelSpecifier& spec, CValue& value);

    std::atomic<int> m_bAlive{0};
    int m_bDevicesShutDown = 0;
    std::mutex m_captureLock; // held by the capture start-up and CreateCaptureWindow
    std::atomic<int> m_bCaptureReady{0};
    CAVICapWnd m_capture;
    CDeviceList m_devices;
    CProtocolList m_protocols;
    CCommPortTable m_commPorts;
};
