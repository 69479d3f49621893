#include "devices/data_acquire.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "comm/comm_device.h"
#include "comm/device_file_reader.h"
#include "core/clock.h"
#include "core/debug_trace.h"
#include "core/alert.h"
#include "core/fatal_message.h"
#include "core/object_registry.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "channels/data_store.h"
#include "devices/device_windows.h"
#include "devices/user_device.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/install_folder.h"

namespace {
// "Failed to load device descriptions in files *.dds"
constexpr int kIdsNoDeviceFiles = 60626;
// "D0000 Unknown error in device function call"
constexpr int kIdsDeviceFunctionError = 60628;

// Whether the name's current segment (the first after "Device") is "WebCam"; the
// specifier stays where it is, so the device list reads that segment again.
bool IsWebCam(const CChannelSpecifier& spec) {
    const std::vector<std::string> segments = spec.GetSegments();
    const int32_t index = spec.GetSegmentIndex();
    return index >= 0 && static_cast<size_t>(index) < segments.size() &&
           IsSameName(segments[static_cast<size_t>(index)], "WebCam");
}
} // namespace

CDataAcquire::CDataAcquire() : CDataAcquire(GetInstallationFolder()) {}

CDataAcquire::CDataAcquire(const std::string& folder) {
    m_bAlive.store(1);
    LoadDeviceFiles(folder);
}

CDataAcquire::~CDataAcquire() {
    m_bAlive.store(0);
    if (!m_bDevicesShutDown) {
        m_devices.ShutdownAll();
        m_bDevicesShutDown = 1;
    }
    m_protocols.RemoveAll();
    m_commPorts.RemoveAll();
}

void CDataAcquire::LoadDeviceFiles(const std::string& folder) {
    std::vector<std::unique_ptr<CDevice>> devices;
    std::vector<std::unique_ptr<CDeviceCommand>> commands;
    const bool found = LoadUserDeviceFiles(folder, devices, commands);
    m_devices.SetContents(std::move(devices), std::move(commands));
    if (!found) {
        FatalMessageAndClose(LoadStringResource(kIdsNoDeviceFiles));
        return;
    }
    LoadUserProtocolFiles(folder, m_protocols);
    m_protocols.AddBuiltInProtocols();
    m_bCaptureReady.store(0);
}

void CDataAcquire::AddRequest(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                              const CValue* output, double interval, const CValue* setValue,
                              const std::string& specifier, const std::string& channelName) {
    if (!m_bAlive.load()) return;
    try {
        // The device list converts the values in place, so it gets copies.
        std::unique_ptr<CValue> outputCopy;
        std::unique_ptr<CValue> setCopy;
        if (output) {
            outputCopy = std::make_unique<CValue>();
            outputCopy->Copy(*output);
        }
        if (setValue) {
            setCopy = std::make_unique<CValue>();
            setCopy->Copy(*setValue);
        }
        m_devices.AddRequest(deviceId, deviceNumber, ioType, channel, outputCopy.get(), interval, setCopy.get(),
                             specifier, channelName);
    } catch (...) {
        PostAlert("Unknown error adding read/write request - 2.");
    }
}

void CDataAcquire::EndGroupRead() {
    DebugTrace("EndGroupRead1\n");
    if (!m_bAlive.load()) return;
    DebugTrace("EndGroupRead2\n");
    try {
        m_devices.EndGroupRead();
        StoreDataFinishStore();
    } catch (...) {
        PostAlert("Unknown error in Timing loop (EGR).  Loop still running.");
    }
}

void CDataAcquire::SetLoadedParamsById(int32_t deviceId, const std::string& text) {
    if (m_bAlive.load()) m_devices.SetLoadedParamsById(deviceId, text);
}

void CDataAcquire::GetUserDeviceNames(std::vector<std::string>& names) const { m_devices.GetUserDeviceNames(names); }

namespace {

constexpr const char* kNewCommDevice = "New Serial (RS232/485) / Ethernet (TCP/IP) device";
constexpr const char* kNewUserDevice = "New User Device";
// "No raw parameter data available for this device."
constexpr int kIdsNoRawData = 8086;

std::function<std::unique_ptr<CDevice>(bool comm)>& DeviceMaker() {
    static std::function<std::unique_ptr<CDevice>(bool comm)> maker;
    return maker;
}

std::unique_ptr<CDevice> MakeNewDevice(bool comm) {
    if (DeviceMaker()) return DeviceMaker()(comm);
    if (comm) return std::make_unique<CCommDevice>();
    return std::make_unique<CUserDevice>();
}

} // namespace

void CDataAcquire::SetNewDeviceMakerForTesting(std::function<std::unique_ptr<CDevice>(bool comm)> maker) {
    DeviceMaker() = std::move(maker);
}

void CDataAcquire::ConfigureDevice() {
    CControlDoc* document = nullptr;
    if (!GetDocument(document)) return;
    document->SetModifiedFlag(1);
    CDeviceWindows* windows = GetDeviceWindows();
    if (!windows) return;
    std::string selected;
    int32_t raw = 0;
    if (!windows->RunDeviceSelect(selected, raw)) return;
    if (raw) {
        std::shared_ptr<CDevice> device;
        if (!IsSameName(selected, "Brennick_B12") && !IsSameName(selected, "OPC"))
            device = m_devices.FindByName(selected);
        if (!device) {
            AlertMessageBox(LoadStringResource(kIdsNoRawData), "", 0);
            return;
        }
        std::string text = device->GetLoadedParams();
        if (windows->EditRawParameters(text)) device->SetLoadedParams(text);
        return;
    }
    if (selected == "OPC") {
        windows->RunOPCWizard("Local");
        return;
    }
    if (selected == "Brennick_B12") {
        windows->RunBrennickWizard("Local");
        return;
    }
    if (selected == "Acces PCI") {
        windows->RunAccesWizard("Local");
        return;
    }
    if (selected == "Serial") {
        windows->RunSerialWizard("Local");
        return;
    }
    const bool comm = selected == kNewCommDevice;
    if (comm || selected == kNewUserDevice) {
        std::unique_ptr<CDevice> device = MakeNewDevice(comm);
        device->SetId(m_devices.NewDeviceId(GetClockTime()));
        device->SetUserMade(1);
        if (device->Configure()) m_devices.AddDevice(std::move(device));
        return;
    }
    m_devices.ConfigureByName(selected);
}

void CDataAcquire::ShutdownDevices() {
    m_devices.ShutdownAll();
    m_commPorts.RemoveAll();
}

// --- The webcam ------------------------------------------------------------------------------

void CDataAcquire::CreateCaptureWindow() {
    // The GUI thread does not wait for a start-up that is opening the device meanwhile:
    // that start-up makes the window itself.
    std::unique_lock guard(m_captureLock, std::try_to_lock);
    if (!guard.owns_lock()) return;
    if (!m_capture.HasWindow() && m_capture.Create()) m_bCaptureReady.store(0);
}

bool CDataAcquire::StartCapture() {
    if (m_bCaptureReady.load()) return true;
    std::lock_guard guard(m_captureLock);
    if (m_bCaptureReady.load()) return true;
    if (!m_capture.HasWindow() && !m_capture.Create()) return false;
    m_capture.ConnectDriver(0);
    SVideoFormat format;
    m_capture.GetVideoFormat(format);
    format.bitCount = 24;
    format.width = 320;
    format.height = 240;
    m_capture.SetVideoFormat(format);
    m_capture.SetStreamCallback();
    SCaptureSetup setup;
    m_capture.GetCaptureSetup(setup);
    setup.yield = 1;
    setup.captureAudio = 0;
    setup.abortLeftMouse = 0;
    setup.abortRightMouse = 0;
    m_capture.SetCaptureSetup(setup);
    m_capture.StartStreamingNoFile();
    m_capture.StartStreaming();
    m_bCaptureReady.store(1);
    return true;
}

namespace {
// The segment after "WebCam", or empty.
std::string WebCamMemberName(const CChannelSpecifier& spec) {
    const std::vector<std::string> segments = spec.GetSegments();
    const auto next = static_cast<size_t>(spec.GetSegmentIndex()) + 1;
    return next < segments.size() ? segments[next] : std::string();
}
} // namespace

int CDataAcquire::GetWebCamMember(CChannelSpecifier& spec, CValue& value) {
    if (!StartCapture()) return 0;
    const std::string member = WebCamMemberName(spec);
    if (IsSameName(member, "Capture")) return m_capture.CopyImage(value) ? 1 : 0;
    if (IsSameName(member, "SetBackground")) {
        m_capture.TakeBackground();
        return 1;
    }
    if (IsSameName(member, "SumMode")) {
        value.SetNumber(m_capture.GetSumMode());
        return 1;
    }
    if (IsSameName(member, "SumColor")) {
        value.SetNumber(m_capture.GetSumColor());
        return 1;
    }
    if (IsSameName(member, "SumThresh")) {
        value.SetNumber(m_capture.GetSumThreshold());
        return 1;
    }
    return 0;
}

int CDataAcquire::SetWebCamMember(CChannelSpecifier& spec, CValue& value) {
    const std::string member = WebCamMemberName(spec);
    const bool mode = IsSameName(member, "SumMode"), color = IsSameName(member, "SumColor"),
               threshold = IsSameName(member, "SumThresh");
    if (!mode && !color && !threshold) return 0;
    const double number = value.GetNumber();
    // Truncated toward zero into a 32-bit integer; what lies outside or is no number
    // becomes the integer conversion's marker value.
    const int32_t whole = std::isfinite(number) && number > -2147483649.0 && number < 2147483648.0
                              ? static_cast<int32_t>(number)
                              : INT32_MIN;
    if (mode) m_capture.SetSumMode(whole);
    if (color) m_capture.SetSumColor(whole);
    if (threshold) m_capture.SetSumThreshold(whole);
    return 1;
}

// --- "Device." script names ---------------------------------------------------------------

int CDataAcquire::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    if (IsWebCam(spec)) return GetWebCamMember(spec, value);
    try {
        return m_devices.GetMember(spec, value, error);
    } catch (...) {
        return SetErrorTextFromResource(kIdsDeviceFunctionError, error);
    }
}

int CDataAcquire::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    if (IsWebCam(spec)) return SetWebCamMember(spec, value);
    try {
        return m_devices.SetMember(spec, value, error);
    } catch (...) {
        return SetErrorTextFromResource(kIdsDeviceFunctionError, error);
    }
}

int CDataAcquire::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    try {
        return m_devices.GetMemberHelp(spec, text);
    } catch (...) {
        return 0;
    }
}

void CDataAcquire::GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) {
    if (!prefix.empty() && prefix.find('.') == std::string::npos) m_devices.GetFunctionNames(prefix, list);
}

void CDataAcquire::GetVariableNames(const std::string& prefix, std::vector<std::string>& list) {
    if (prefix.empty())
        m_devices.GetDeviceNames(list);
    else if (prefix.find('.') == std::string::npos)
        m_devices.GetVariableNames(prefix, list);
}


namespace {
// The comm-port table's form when there is no object registry (and so no object in it):
// version 2, no objects, no names.
void SerializeEmptyTable(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t{2} << uint32_t{0};
        ar.WriteCount(0);
        return;
    }
    uint32_t version = 0, count = 0;
    ar >> version >> count;
    if (count != 0) throw CArchiveException(CArchiveException::badClass, "comm ports without an object registry");
    const uint32_t names = ar.ReadCount();
    for (uint32_t i = 0; i < names; ++i)
        ar.ReadString();
}

void SerializeCommPorts(CCommPortTable& ports, CArchive& ar) {
    if (CObjectRegistry::Get())
        ports.Serialize(ar);
    else
        SerializeEmptyTable(ar);
}
} // namespace

void CDataAcquire::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t{6};
        SerializeCommPorts(m_commPorts, ar);
        const size_t count = m_devices.GetCount();
        ar.WriteCount(static_cast<uint32_t>(count));
        for (size_t i = 0; i < count; ++i)
            ar.WriteObject(m_devices.GetAt(i));
        return;
    }
    uint32_t version = 0;
    ar >> version;
    if (version > 5)
        SerializeCommPorts(m_commPorts, ar);
    else if (version == 5)
        m_commPorts.LoadObjectArray(ar);
    // The stored devices first, all of them, so that a damaged block changes nothing.
    std::vector<std::unique_ptr<CDevice>> stored;
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i) {
        stored.push_back(ReadNewObjectOf<CDevice>(ar, KV_RUNTIME_CLASS(CDevice)));
    }
    // A device that is here already (from the device files) keeps its identity and only
    // takes the stored settings; the others come back in their stored order. Only the
    // devices present before the read are matched, so stored devices that share an id
    // all come back. A comm device is never made from the device files: one that shares
    // its id with a device of theirs is another device, and comes back whole rather than
    // handing that device its protocol's settings.
    const size_t present = m_devices.GetCount();
    for (auto& device : stored) {
        bool matched = false;
        for (size_t i = 0; i < present && !matched; ++i) {
            const auto existing = m_devices.GetSharedAt(i);
            if (!existing || existing->GetId() != device->GetId()) continue;
            if (existing->IsCommDevice() != device->IsCommDevice()) continue;
            matched = true;
            const std::string settings = device->GetLoadedParams();
            if (!settings.empty()) existing->SetLoadedParams(settings);
        }
        if (!matched) m_devices.AddDevice(std::move(device));
    }
}
