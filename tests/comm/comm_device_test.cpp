// The comm device: its three members, forwarding to its protocol, member access through
// protocol, port and device, and the functions protocol libraries call.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "comm/comm_device.h"
#include "comm/comm_loop_back.h"
#include "comm/protocol.h"
#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "devices/data_acquire.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "tests/comm/port_test_support.h"
#include "tests/support/archive_bytes.h"
#include "plugins/shared/protocol_contract.h"
#include "sequences/sequence.h"
#include "tests/comm/run_script.h"
#include "tests/support/temp_dir.h"

namespace {

// A protocol that writes down what reaches it, with the calling device.
class CRecordingProtocol : public CProtocal {
public:
    // Of the ten arguments only the channel is kept, so a request on channel 9 from "dev" is
    // recorded as "dev: request 9".
    void AddRequest(CCommDevice* device, int32_t, uint32_t, int32_t, uint32_t channel, CValue*, double, CValue*,
                    std::string, std::string) override {
        Note(device, "request " + std::to_string(channel));
    }
    void EndGroupRead(CCommDevice* device) override { Note(device, "end"); }
    void SetLoadedParams(CCommDevice* device, const std::string& text) override { Note(device, "params " + text); }
    void OnReceive(const std::string& text, CCommDevice* device) override { Note(device, "in " + text); }
    void OnSend(const std::string& text, CCommDevice* device) override { Note(device, "out " + text); }
    void ForgetDevice(const CCommDevice* device) override { Note(device, "forget"); }

    // Every override ends here. The lock is needed because port traffic is recorded while the test
    // thread waits in AwaitCount or copies the list. The device's name is read at once, so the
    // pointer is not kept and an entry stays valid after the device is destroyed.
    void Note(const CCommDevice* device, const std::string& what) {
        std::lock_guard guard(lock);
        seen.push_back(device->GetName() + ": " + what);
        changed.notify_all();
    }
    // Counts all entries since the protocol was made, not since the last wait: a test that waited
    // for 2 and causes two more asks for 4. The condition is tested before sleeping, so entries
    // already there return at once. False means ten seconds passed with too few.
    bool AwaitCount(size_t count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return seen.size() >= count; });
    }
    // Gives a copy made under the lock, so the caller can compare it while later traffic still
    // appends to the list.
    std::vector<std::string> Seen() {
        std::lock_guard guard(lock);
        return seen;
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> seen;
};

class CommDevice : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        // The ports come after the new document because AddPort enters them in that document,
        // where devices find them by name.
        m_loop = AddPort("Loop");
        m_other = AddPort("Other");
        m_protocol = std::make_shared<CRecordingProtocol>();
        m_protocol->SetName("Recorder");
        // The table and the fixture share ownership, so a test can still read what was recorded
        // after its device is gone.
        m_doc.GetDataAcquire().GetProtocols().Add({"Recorder", "CRecordingProtocol", 0, m_protocol});
        DrainAlertQueue();
    }
    void TearDown() override { DrainAlertQueue(); }

    CCommLoopBack* AddPort(const std::string& name) { return AddLoopBackPort(m_registry, m_doc, name); }
    // A comm device in the document's device list.
    CCommDevice* AddDevice(const std::string& name, int32_t id) {
        // The raw pointer is taken before the move empties the unique_ptr. The list owns the
        // device from then on, and callers must not delete what they get back.
        auto device = std::make_unique<CCommDevice>();
        device->SetName(name);
        device->SetId(id);
        CCommDevice* raw = device.get();
        m_doc.GetDataAcquire().GetDeviceList().AddDevice(std::move(device));
        return raw;
    }
    static int Assign(CCommDevice& device, const std::string& name, CValue& value) {
        return device.SetMemberByName(name, value);
    }
    // A string literal can only choose this overload, since the other one needs a modifiable
    // CValue and cannot bind to a temporary.
    static int Assign(CCommDevice& device, const std::string& name, const std::string& text) {
        CValue value;
        value.SetString(text);
        return device.SetMemberByName(name, value);
    }
    static std::string Run(const std::string& code) { return RunScript(code); }

    // Members are destroyed in reverse order, so the registry, declared first, outlives the
    // document whose port table refers to objects by registry id.
    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
    CCommLoopBack* m_loop = nullptr;
    CCommLoopBack* m_other = nullptr;
    std::shared_ptr<CRecordingProtocol> m_protocol;
};

TEST_F(CommDevice, MembersAttachDetachAndFindTheProtocol) {
    CCommDevice device;
    device.SetName("dev");
    EXPECT_TRUE(device.IsCommDevice());
    EXPECT_EQ(Assign(device, "PortName", "Loop"), 1);
    EXPECT_EQ(device.GetPortId(), m_loop->GetId());
    // An unknown port name still answers 1. The failed lookup shows only in the port id, which
    // falls back to 0.
    EXPECT_EQ(Assign(device, "PortName", "nowhere"), 1) << "never fails";
    EXPECT_EQ(device.GetPortId(), 0u);

    EXPECT_EQ(Assign(device, "ProtocolName", "recorder"), 1);
    EXPECT_EQ(device.GetProtocol(), nullptr) << "case counts";
    Assign(device, "ProtocolName", "Recorder");
    EXPECT_EQ(device.GetProtocol(), m_protocol);

    // Assigning the PortName member also puts the device's listener on the port; the traffic on
    // "Loop" below is recorded without any AttachPort call.
    Assign(device, "PortName", "Loop");
    CValue number;
    number.SetNumber(5);
    EXPECT_EQ(Assign(device, "PortObject", number), 1);
    EXPECT_EQ(device.GetPortId(), m_loop->GetId()) << "a number changes nothing";
    CValue handle;
    handle.SetObjectHandle(m_other->GetId());
    // An object handle changes which port the device names, but the listener is not moved. The two
    // writes that follow tell these apart: "z" goes through the new port and "y" through the old
    // one.
    Assign(device, "PortObject", handle);
    EXPECT_EQ(device.GetPortName(), "Other");
    SRecorder other; // sees z go out and come back, so no late z reaches the device below
    m_other->AddListener(&SRecorder::Listen, other.Owner());
    ASSERT_EQ(m_other->Write("z", 0), 1);
    ASSERT_EQ(m_loop->Write("y", 0), 1);
    // Two entries are all that "y" makes, one for the text going out and one for its single byte
    // coming back. Had "z" been heard as well, the comparison below would fail.
    ASSERT_TRUE(m_protocol->AwaitCount(2));
    ASSERT_TRUE(other.AwaitCount(2));
    m_other->RemoveListener(&SRecorder::Listen, other.Owner());
    EXPECT_EQ(m_protocol->Seen(), (std::vector<std::string>{"dev: out y", "dev: in y"}))
        << "the listener stays on the old port until it is attached";
    Assign(device, "PortName", "Other");
    ASSERT_EQ(m_other->Write("w", 0), 1);
    // Counts go on from the earlier two: "w" out and "w" in make four.
    ASSERT_TRUE(m_protocol->AwaitCount(4));
    EXPECT_EQ(m_protocol->Seen().back(), "dev: in w");
}

TEST_F(CommDevice, WithoutProtocolEveryOperationGivesItsDefault) {
    CCommDevice device;
    device.AddRequest(1, 0, 0, 0, nullptr, 1.0, nullptr, "", "");
    device.EndGroupRead();
    // The settings text is kept in the device itself, so it reads back even with no protocol to
    // hand it to.
    device.SetLoadedParams("settings");
    EXPECT_EQ(device.GetLoadedParams(), "settings");
    EXPECT_EQ(device.ShutdownDevice(), 1);
    EXPECT_EQ(device.Configure(), 0);
    EXPECT_EQ(device.GetIOTypeCode("x"), 0);
    EXPECT_EQ(device.GetIOTypeName(1), "");
    EXPECT_EQ(device.GetIOTypeFlags(1), 0u);
    EXPECT_EQ(device.GetIOTypeFlagsByName("x"), 0u);
    // The list starts with one entry so that the check catches both an added name and a cleared
    // list.
    std::vector<std::string> names{"kept"};
    device.GetIOTypeNames(names);
    EXPECT_EQ(names.size(), 1u);

    // A protocol's table, through the device.
    auto plain = std::make_shared<CProtocal>();
    // The entry joins the name "Value", code 7 and flags 3. The lookups below go from name to code
    // and from code to flags.
    plain->AddIOType("Value", 7, 0x03);
    m_doc.GetDataAcquire().GetProtocols().Add({"Plain", "CProtocal", 0, plain});
    device.SetProtocolName("Plain");
    // Type names match without regard to case or trailing blanks, unlike protocol names, where
    // "recorder" does not find "Recorder".
    EXPECT_EQ(device.GetIOTypeCode("value  "), 7);
    EXPECT_EQ(device.GetIOTypeFlags(7), 3u);
    EXPECT_EQ(device.ShutdownDevice(), 1);
}

TEST_F(CommDevice, TheProtocolSeesRequestsGroupEndsAndTrafficWithTheDevice) {
    CCommDevice* device = AddDevice("dev", 4);
    device->SetProtocolName("Recorder");
    device->SetPortName("Loop");
    // SetPortName called from C++ is followed by an explicit attach throughout these tests; the
    // listener must be on the port before traffic can reach the protocol.
    ASSERT_EQ(device->AttachPort(), 1);
    device->AddRequest(4, 0, 0, 9, nullptr, 1.0, nullptr, "", "");
    device->EndGroupRead();
    device->SetLoadedParams("p");
    // Read(2) blocks until both bytes have come back, so the script prints "ab" however the port's
    // threads are scheduled.
    ASSERT_EQ(Run("Device.dev.Timeout = 3000\nDevice.dev.Write(\"ab\")\n? Device.dev.Read(2)"), "ab");
    EXPECT_EQ(m_loop->GetTimeout(), 3000u) << "the port's members answer for the device";
    EXPECT_EQ(Run("? Device.dev.PortName"), "Loop");
    // Six entries are three direct calls, one sent text and two received bytes. The sent text
    // arrives whole, while received bytes arrive one at a time.
    ASSERT_TRUE(m_protocol->AwaitCount(6));
    EXPECT_EQ(m_protocol->Seen(), (std::vector<std::string>{"dev: request 9", "dev: end", "dev: params p",
                                                            "dev: out ab", "dev: in a", "dev: in b"}));
}

TEST_F(CommDevice, ItsProtocolForgetsADeviceDestroyedOrMovedToAnother) {
    auto device = std::make_unique<CCommDevice>();
    device->SetName("dev");
    device->SetProtocolName("Recorder");
    device->SetProtocolName("Recorder");
    EXPECT_TRUE(m_protocol->Seen().empty()) << "the same protocol again keeps what it holds";
    // Moving to another protocol name makes the old protocol forget the device while the device
    // still lives.
    device->SetProtocolName("NULL Protocol");
    EXPECT_EQ(m_protocol->Seen(), std::vector<std::string>{"dev: forget"});
    device->SetProtocolName("Recorder");
    // Destruction must tell the protocol while the device's name can still be read, because the
    // recorded entry contains it. This is the second "forget"; the first came from the change of
    // protocol.
    device.reset();
    EXPECT_EQ(m_protocol->Seen(), (std::vector<std::string>{"dev: forget", "dev: forget"}));
}

TEST_F(CommDevice, LibraryFunctionsReachThePortOfALiveDevice) {
    // The id is negative on purpose: parameter 3 reports it further down as an unsigned 32-bit
    // number, and -2 becomes 4294967296 - 2 = 4294967294.
    CCommDevice* device = AddDevice("dev", -2);
    device->SetPortName("Loop");
    ASSERT_EQ(device->AttachPort(), 1);
    // The length is given explicitly because building a string from the bare literal would stop at
    // the zero byte and leave only "a".
    const std::string withZero("a\0b", 3);
    // The text struct has a non-const data pointer, hence the cast. It only borrows the bytes, so
    // withZero has to outlive each call that uses it.
    const KvByteText written{const_cast<char*>(withZero.data()), withZero.size()};
    KvByteText read{nullptr, 0};
    double number = 0;

    EXPECT_EQ(CommDeviceInit(device), 1);
    EXPECT_EQ(CommDeviceWrite(device, &written, 0), 1) << "the length word is not used";
    EXPECT_EQ(CommDeviceRead(device, 3, &read), 1);
    EXPECT_EQ(std::string(read.data, read.length), withZero);
    // A successful read hands over a buffer that the caller must release with std::free. After a
    // failed read there is nothing new to free.
    std::free(read.data);
    EXPECT_EQ(CommDeviceRead(device, -1, &read), 0) << "a negative count fails at once";
    EXPECT_EQ(CommDeviceWrite(device, &written, 3), 1);
    // 0x100 & 0xFF is 0, so the read ends at the zero byte and takes "a" and that byte. The "b"
    // stays unread until the purge below drops it.
    EXPECT_EQ(CommDeviceReadUntil(device, 0x100, &read), 1) << "low 8 bits: the zero byte";
    EXPECT_EQ(std::string(read.data, read.length), std::string("a\0", 2));
    std::free(read.data);
    EXPECT_EQ(CommDevicePurge(device), 1);
    // The second argument chooses the action, 1 to lock and 0 to unlock; the third is how long a
    // lock may wait.
    EXPECT_EQ(CommDeviceLock(device, 1, 50), 1);
    EXPECT_EQ(CommDeviceLock(device, 0, 0), 1);
    CommDeviceMark(device);
    EXPECT_EQ(CommDeviceGetParameter(device, 3, &number), 1);
    EXPECT_EQ(number, 4294967294.0);
    // Parameter 0 is the port's Timeout, here still at its default of 1000.
    EXPECT_EQ(CommDeviceGetParameter(device, 0, &number), 1);
    EXPECT_EQ(number, 1000.0);

    // A destroyed device's address is refused by every function.
    auto* gone = new CCommDevice;
    // The device gets a live, attached port first, so the refusals below can come only from the
    // device being gone and not from a missing port.
    gone->SetPortName("Loop");
    gone->AttachPort();
    void* address = gone;
    delete gone;
    EXPECT_EQ(CommDeviceInit(address), 0);
    EXPECT_EQ(CommDeviceWrite(address, &written, 0), 0);
    EXPECT_EQ(CommDeviceRead(address, 0, &read), 0);
    EXPECT_EQ(CommDeviceReadUntil(address, 0, &read), 0);
    EXPECT_EQ(CommDevicePurge(address), 0);
    EXPECT_EQ(CommDeviceLock(address, 1, 10), 0);
    EXPECT_EQ(CommDeviceGetParameter(address, 3, &number), 0);
}

TEST_F(CommDevice, APortReleasedThroughTheRegistryWhileADeviceHoldsIt) {
    CCommDevice* device = AddDevice("dev", -3);
    device->SetProtocolName("Recorder");
    device->SetPortName("Loop");
    ASSERT_EQ(device->AttachPort(), 1);
    const std::string text("x");
    const KvByteText written{const_cast<char*>(text.data()), text.size()};
    ASSERT_EQ(CommDeviceWrite(device, &written, 0), 1);
    ASSERT_TRUE(m_protocol->AwaitCount(2));

    // The id is saved first because the port object cannot be asked for it after the release.
    const uint64_t portId = m_loop->GetId();
    m_registry.ReleaseEntry(portId);
    m_loop = nullptr;
    EXPECT_EQ(m_registry.Lookup(portId), nullptr);
    // Every road to the released port fails instead of reaching a dead object.
    EXPECT_EQ(CommDeviceWrite(device, &written, 0), 0);
    KvByteText read{nullptr, 0};
    EXPECT_EQ(CommDeviceRead(device, 1, &read), 0);
    EXPECT_EQ(CommDeviceInit(device), 0);
    // The device still names "Loop", but attaching looks the port up again and fails. It does not
    // go on with what it held before.
    EXPECT_EQ(device->AttachPort(), 0);
    // Attaching the device elsewhere and shutting it down still work.
    device->SetPortName("Other");
    EXPECT_EQ(device->AttachPort(), 1);
    ASSERT_EQ(m_other->Write("y", 0), 1);
    // "x" made two entries before the release and "y" makes two more on the new port. The refused
    // write in between adds none.
    ASSERT_TRUE(m_protocol->AwaitCount(4));
    EXPECT_EQ(m_protocol->Seen().back(), "dev: in y");
    m_doc.GetDataAcquire().GetDeviceList().ShutdownAll();
}

TEST_F(CommDevice, APortLivesAsLongAsTheTableListsIt) {
    CCommPortTable& table = m_doc.GetDataAcquire().GetCommPorts();
    auto isLive = [](uint64_t id) { return static_cast<bool>(CObjectRef(id)); };
    // Made and held by a value (as a script's new hands it over), listed, and the value
    // dropped.
    auto* made = new CCommLoopBack;
    made->SetName("Made");
    uint64_t id = 0;
    {
        // Registration gives the port its id, so it comes before the table entry. Inside this
        // block the value and the table both hold the port; after it only the table does.
        CValue handle;
        handle.SetObjectHandle(m_registry.RegisterObject(made));
        id = made->GetId();
        table.Add("Made", id);
    }
    ASSERT_TRUE(isLive(id));
    ASSERT_EQ(made->InitComm(), 1);
    CCommDevice* device = AddDevice("dev", 12);
    device->SetPortName("Made");
    ASSERT_EQ(device->AttachPort(), 1);
    // Scripts that take the handles of listed ports and drop them.
    Run("? Device.dev.PortObject");
    EXPECT_EQ(Run("? Device.dev.Write(\"abc\")\n? Device.dev.Read(3)"), "1|abc");
    const uint64_t loop = m_loop->GetId();
    device->SetPortName("Loop");
    ASSERT_EQ(device->AttachPort(), 1);
    Run("? Device.dev.PortObject");
    EXPECT_EQ(Run("? Device.dev.Write(\"de\")\n? Device.dev.Read(2)"), "1|de");

    // Removed while a value holds it: it lives until the value goes.
    {
        CValue held;
        held.SetObjectHandle(id);
        // Removal ignores case, as "made" finds "Made". It gives back only the table's own
        // reference, so the port lives on through the value.
        EXPECT_EQ(table.Remove("made"), 1);
        EXPECT_TRUE(isLive(id));
    }
    EXPECT_FALSE(isLive(id));
    EXPECT_EQ(table.Remove("made"), 0);
    // A name listed again for another port gives the first its reference back.
    const uint64_t other = m_other->GetId();
    // The entry "Other" now points to the loop port. The table's reference was the last one on the
    // former port, so that port is destroyed at once.
    table.Add("Other", loop);
    EXPECT_FALSE(isLive(other));
    // Clearing the table, as the document's close does, releases its ports outright.
    CValue held;
    held.SetObjectHandle(loop);
    // Unlike Remove, this ends the ports even while a value holds a handle: the value is still in
    // scope when the check below finds the port gone.
    table.RemoveAll();
    EXPECT_FALSE(isLive(loop));
    // Both ports are destroyed by now, so the fixture's raw pointers are cleared.
    m_loop = m_other = nullptr;
}

TEST_F(CommDevice, AStoredCommDeviceSharingAnIdWithADeviceOfTheDeviceFilesComesBackWhole) {
    CTempDir folder;
    // This line makes every CDataAcquire built on the folder start with a device "Meter" of id
    // 9001, both when saving and when loading.
    std::ofstream(folder.Path() + "meter.dds") << "U,Meter,9001\n";
    std::vector<uint8_t> bytes;
    {
        CDataAcquire saved(folder.Path());
        CDevice* meter = nullptr;
        ASSERT_TRUE(saved.GetDeviceList().FindDeviceById(9001, meter));
        meter->SetLoadedParams("range=5");
        auto device = std::make_unique<CCommDevice>();
        device->SetName("dev");
        // The same id as the meter's, so loading cannot match stored devices to existing ones by
        // id alone without giving one the other's settings.
        device->SetId(9001);
        device->SetPortName("Loop");
        device->SetLoadedParams("proto=1");
        saved.GetDeviceList().AddDevice(std::move(device));
        CArchive store;
        saved.Serialize(store);
        bytes = store.TakeBytes();
    }
    CDataAcquire loaded(folder.Path());
    CArchive load(bytes);
    loaded.Serialize(load);
    // The device file's device takes its own stored settings, and only those; the comm
    // device is its own device and comes back with its port and settings.
    std::vector<std::string> names;
    loaded.GetDeviceList().GetDeviceNames(names);
    ASSERT_EQ(names, (std::vector<std::string>{"Meter", "dev"}));
    EXPECT_EQ(loaded.GetDeviceList().GetAt(0)->GetLoadedParams(), "range=5");
    // The cast proves that the stored entry came back as a comm device and not as a plain one.
    auto* device = dynamic_cast<CCommDevice*>(loaded.GetDeviceList().GetAt(1));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetPortName(), "Loop");
    EXPECT_EQ(device->GetLoadedParams(), "proto=1");
}

TEST_F(CommDevice, ArchiveFormReattachesAfterLoading) {
    CCommDevice device;
    device.SetName("dev");
    device.SetPortName("Loop");
    device.SetProtocolName("Recorder");
    CArchive store;
    device.Serialize(store);
    // The device part as a plain device with the same settings writes it, then the comm
    // device's own block: version 1, the port name, the protocol name.
    CDevice plain;
    plain.SetName("dev");
    CArchive plainStore;
    // The qualified call writes the base part alone. Giving both devices the same name and no
    // other base settings makes the two byte sequences comparable.
    plain.CDevice::Serialize(plainStore);
    // The bytes are taken out of the archive once and kept, as they are both compared and loaded
    // again.
    const Bytes bytes = store.TakeBytes();
    EXPECT_EQ(bytes, CBytes().Add(plainStore.TakeBytes()).U32(1).Text("Loop").Text("Recorder").Get());
    CArchive load(bytes);
    CCommDevice loaded;
    loaded.Serialize(load);
    EXPECT_EQ(loaded.GetPortName(), "Loop");
    EXPECT_EQ(loaded.GetProtocol(), m_protocol);
    // The id is not among the stored bytes; loading finds it by looking up the stored port name.
    EXPECT_EQ(loaded.GetPortId(), m_loop->GetId());
}

TEST_F(CommDevice, DestroyingDevicesWhileBytesFlow) {
    CCommDevice* moved = AddDevice("moved", 1);
    moved->SetProtocolName("Recorder");
    moved->SetPortName("Loop");
    moved->AttachPort();
    CValue handle;
    handle.SetObjectHandle(m_other->GetId());
    // The device now names "Other" while its listener is still on "Loop". Shutting it down must
    // therefore remove the listener from the port it was attached to, not from the one it names.
    moved->SetMemberByName("PortObject", handle);
    for (int i = 0; i < 3; ++i) {
        auto device = std::make_unique<CCommDevice>();
        device->SetProtocolName("Recorder");
        device->SetPortName("Loop");
        device->AttachPort();
        // The device is destroyed at the end of this pass, right after the write, when its six
        // bytes may still be on their way back to the listener.
        m_loop->Write("abcdef", 0);
    }
    m_doc.GetDataAcquire().GetDeviceList().ShutdownAll();
    m_loop->Write("after", 0);
    std::string out;
    m_loop->SetTimeout(5000);
    // No earlier text contains an "r", so the read runs through the three "abcdef" and ends with
    // "after". Success shows that the port's threads survived the devices.
    EXPECT_EQ(m_loop->ReadUntil('r', out), 1);
    // Releasing the port itself while it runs.
    m_doc.GetDataAcquire().GetCommPorts().RemoveAll();
}

} // namespace

namespace {

TEST_F(CommDevice, ADocumentHoldingAPortAndADeviceReopens) {
    CCommDevice* device = AddDevice("dev", 9001);
    device->SetPortName("Loop");
    const std::string path = m_dir.Path() + "/comm.ctl";
    std::string error;
    ASSERT_TRUE(m_doc.OnSaveDocument(path, &error)) << error;
    const std::string output = m_dir.Path() + "/out.txt";
    // The tool reads devices only when it opens the document as the program does.
    const std::string command = std::string(KV_KVEVAL) + " -d '" + path + "' --auto-start" +
                                " 'Device.dev.InitComm()' 'Device.dev.Write(\"abc\")' 'Device.dev.Read(3)' > '" +
                                output + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::FILE* file = std::fopen(output.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[512] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    // One line for each expression: InitComm and Write answer 1, and Read gives the text that
    // looped back.
    EXPECT_EQ(std::string(buffer, n), "1\n1\nabc\n");

    ASSERT_TRUE(m_doc.OnOpenDocument(path, &error)) << error;
    Run("? Device.dev.PortObject"); // a loaded port outlives a value that held it
    // Run joins the printed values with "|". From here the test reaches the port by name through
    // the device and no longer through the fixture's pointers, since opening replaced the
    // document's content.
    EXPECT_EQ(Run("? Device.dev.PortName\n? Device.dev.InitComm()\n? Device.dev.Write(\"abc\")\n? Device.dev.Read(3)"),
              "Loop|1|1|abc");
    // The same through the expression road.
    CFormulaList list;
    ASSERT_TRUE(CompileExpression("Device.dev.Timeout", list, error)) << error;
    CValue result;
    EXPECT_TRUE(EvaluateFormulaInDocument(&list, nullptr, result, &error)) << error;
    EXPECT_EQ(result.GetNumber(), 1000);
    // Compiling fills the list with items that the caller has to delete.
    DeleteFormulaItems(list);
}

} // namespace
