// The device and protocol file readers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "comm/device_file_reader.h"
#include "comm/protocol_list.h"
#include "devices/legacy_device.h"
#include "devices/data_acquire.h"
#include "tests/devices/user_file_describe.h"
#include "tests/support/temp_dir.h"

namespace {

using user_file_describe::Describe;

// KV_FIXTURE_DIR must expand to a string literal, because it is joined to "devices/" at compile
// time. File names are appended directly after the closing slash.
const std::string kFixtures = KV_FIXTURE_DIR "devices/";

// Owns what one read produced. The raw pointers the tests take with get() stay valid only while
// the SRead they came from is in scope.
struct SRead {
    std::vector<std::unique_ptr<CDevice>> devices;
    std::vector<std::unique_ptr<CDeviceCommand>> commands;
};

// Uses EXPECT_TRUE because the ASSERT macros need a function returning void. After a failed read
// the caller goes on with whatever was filled in, so the tests check the sizes with ASSERT before
// they index.
SRead ReadFixture(const std::string& name) {
    SRead read;
    EXPECT_TRUE(ReadUserDeviceFile(kFixtures + name, read.devices, read.commands));
    return read;
}

TEST(DeviceFileReader, PlugInDevicesTakeTheirLines) {
    const SRead read = ReadFixture("plugins.dds");
    // The blank-led, lower-case and incomplete D lines are ignored.
    ASSERT_EQ(read.devices.size(), 2u);

    // The reader hands out base class pointers. The cast checks that a D line made a plug-in
    // device, and the ASSERT after it stops the test before a null pointer is used.
    const auto* b12 = dynamic_cast<const CLegacyDevice*>(read.devices[0].get());
    ASSERT_NE(b12, nullptr);
    EXPECT_EQ(b12->GetId(), 7);
    EXPECT_EQ(b12->GetName(), "Brennick_B12");
    EXPECT_EQ(b12->GetLibraryName(), "Brennick.dll");
    EXPECT_EQ(b12->GetDeviceFilePath(), kFixtures + "plugins.dds");
    EXPECT_EQ(b12->IsUserMade(), 1) << "W sets the configurable flag";
    EXPECT_FLOAT_EQ(b12->GetVersion(), 1.25f);
    // The three lists run in parallel, one index per I/O type. Index 2, for example, is "Dig In"
    // with code 3 and flags 0x10.
    std::vector<int32_t> codes;
    std::vector<uint32_t> flags;
    std::vector<std::string> names;
    b12->GetIOTypeNames(names);
    b12->GetIOTypeCodes(codes);
    b12->GetIOTypeFlagList(flags);
    EXPECT_EQ(names, (std::vector<std::string>{"A to D", "D to A", "Dig In"}));
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(flags, (std::vector<uint32_t>{0x10, 0x02, 0x10}));

    const auto* mockwell = dynamic_cast<const CLegacyDevice*>(read.devices[1].get());
    ASSERT_NE(mockwell, nullptr);
    EXPECT_EQ(mockwell->GetName(), "Mockwell") << "right-trimmed";
    EXPECT_EQ(mockwell->GetLibraryName(), "Mockwell.dll");
    EXPECT_EQ(mockwell->IsUserMade(), 0);
    // The eleven built-in types, then the two of the I lines.
    EXPECT_EQ(mockwell->GetIOTypeFlags(20), 0x50u);
    // Valve reuses code 3, which an earlier type already has. Asking by code 3 therefore gives
    // that type's flags 0x10, and only asking by name reaches Valve's own 0x43. Both spellings of
    // the name find it.
    EXPECT_EQ(mockwell->GetIOTypeCode("Valve"), 3);
    EXPECT_EQ(mockwell->GetIOTypeFlags(3), 0x10u) << "the first type of a code answers";
    EXPECT_EQ(mockwell->GetIOTypeFlagsByName("valve"), 0x43u);
    EXPECT_EQ(mockwell->GetIOTypeName(9), "String");
}

TEST(DeviceFileReader, CommandsTakeParametersAndChoices) {
    const SRead read = ReadFixture("plugins.dds");
    ASSERT_EQ(read.commands.size(), 2u);
    const CDeviceCommand& reset = *read.commands[0];
    // A command refers to its device by id alone, here the 7 of Brennick_B12. It is kept in its
    // own array, not inside the device.
    EXPECT_EQ(reset.GetDeviceId(), 7);
    EXPECT_EQ(reset.GetName(), "Reset");
    EXPECT_EQ(reset.GetIOTypeName(), "Command");
    EXPECT_EQ(reset.m_nWord, 0);
    ASSERT_EQ(reset.m_params.size(), 2u);
    EXPECT_EQ(reset.m_params[0]->m_strName, "Delay");
    EXPECT_EQ(reset.m_params[0]->m_bText, 0);
    EXPECT_EQ(reset.m_params[1]->m_strName, "Mode");
    EXPECT_EQ(reset.m_params[1]->m_bText, 1);
    // The choices stay one comma-separated text; the reader does not split them.
    EXPECT_EQ(reset.m_params[1]->m_strChoices, "Fast,Slow");
    // A parameter whose name is only blanks is ignored.
    EXPECT_EQ(read.commands[1]->GetIOTypeName(), "A to D");
    EXPECT_TRUE(read.commands[1]->m_params.empty());
}

TEST(DeviceFileReader, UserDeviceTakesItsBlockVerbatim) {
    const SRead read = ReadFixture("users.dds");
    // The lines inside the I block (up to the line starting "ENDIO") are its script.
    ASSERT_EQ(read.devices.size(), 2u);
    // The C and D lines would make a command and a device at the top level. Inside the block they
    // are plain script text, each kept with a line feed after it.
    EXPECT_EQ(Describe(*read.devices[0]), "U:Pump:5 v1.00 I:Flow:0:0x10{C,1,Inside,Command\nD,99,Bogus,Bogus.dll\n}");
    const auto* pump = dynamic_cast<const CUserDevice*>(read.devices[0].get());
    ASSERT_NE(pump, nullptr);
    EXPECT_EQ(pump->IsUserMade(), 1) << "offered for configuration";
    EXPECT_EQ(pump->GetFilePath(), kFixtures + "users.dds") << "where the writer puts it back";
    // The device after the block shows that main lines are read again once ENDIO has passed. The
    // empty command array below shows that the C line in the block made no command.
    EXPECT_EQ(read.devices[1]->GetName(), "OPC");
    EXPECT_TRUE(read.commands.empty());
}

// Writes the text to a file of its own and reads it back. Binary mode keeps CR and LF exactly as
// the case spells them. The unnamed stream is destroyed at the end of its statement, so the file
// is flushed and closed before the reader opens it.
SRead ReadText(const std::string& text) {
    CTempDir dir;
    std::ofstream(dir.Path() + "read.dds", std::ios::binary) << text;
    SRead read;
    EXPECT_TRUE(ReadUserDeviceFile(dir.Path() + "read.dds", read.devices, read.commands));
    return read;
}

TEST(DeviceFileReader, DeviceFileLinesAndBlocks) {
    struct SCase {
        const char* what;
        const char* file;
        // The expected result in the notation of Describe: objects joined by " | ", each with its
        // kind, name, id and version, then its I/O types, functions and events with their text in
        // braces.
        const char* made;
    };
    const SCase kCases[] = {
        {"a user device with a two-line block", "U,Pump,5\nI,Flow,0,input,numeric\nx = 1\nreturn(x)\nENDIO\n",
         "U:Pump:5 v1.00 I:Flow:0:0x10{x = 1\nreturn(x)\n}"},
        {"direction and kind without case; an empty block", "U,V,1\nI,Valve,3,OUTPUT,String\nENDIO\n",
         "U:V:1 v1.00 I:Valve:3:0x43{}"},
        {"lines end at LF, a CR before it dropped", "U,P,1\r\nI, T ,7,input,numeric\r\n a \r\nENDIO\r\n",
         "U:P:1 v1.00 I:T:7:0x10{ a \n}"},
        {"ENDIOX ends a block, a blank-led ENDIO does not",
         "U,P,1\nI,T,0,input,numeric\na\n ENDIO\nENDIOX\nD,9,OPC,OPC.dll\nB,A to D\n",
         "U:P:1 v1.00 I:T:0:0x10{a\n ENDIO\n} | D:OPC:9 v0.00 I:A to D:0:0x10"},
        {"the line that ends a block is no main line", "U,P,1\nF,G,0\ng\nENDIO,OnLoad\nx\n",
         "U:P:1 v1.00 F:G:0{g\n}"},
        {"a block runs to the end of the file", "U,P,1\nF,Calc,7\nreturn(1)\nD,9,X,X.dll",
         "U:P:1 v1.00 F:Calc:1{return(1)\nD,9,X,X.dll\n}"},
        {"an I line without a current object leaves its block to the main lines",
         "I,Loose,4,input,numeric\nU,Ghost,9\nENDIO\n", "U:Ghost:9 v1.00"},
        {"so do F and E lines", "F,Calc,0\nE,OnLoad\nU,Ghost,9\nENDIO\n", "U:Ghost:9 v1.00"},
        {"and an I line that lacks its code", "U,P,1\nI,Name\nU,Inner,2\nENDIO\n", "U:P:1 v1.00 | U:Inner:2 v1.00"},
        {"an empty name; a trailing comma reads as id 0; no id field", "U,,5\nU,Pump,\nU,Pump\n",
         "U::5 v1.00 | U:Pump:0 v1.00"},
        {"events by name; a device has no OnSend, whose block is dropped",
         "U,P,1\nE,onload\nload\nENDIO\nE,OnSend\nsend\nENDIO\nE,OnUnload\nENDIO\nE,OnUnload\nunload\nENDIO\n",
         "U:P:1 v1.00 E:OnLoad{load\n} E:OnUnload{unload\n}"},
        {"a user device and a plug-in device current at once",
         "D,7,B,B.dll\nB,A to D\nU,P,1\nV,2.5\nI,T,20,output,numeric\ns\nENDIO\nW\n",
         "D:B:7 v2.50 I:A to D:0:0x10 I:T:20:0x03 | U:P:1 v2.50 I:T:20:0x03{s\n}"},
    };
    for (const SCase& test : kCases) {
        const SRead read = ReadText(test.file);
        // The overload for a whole array is used here, so a surplus or missing device shows up as
        // well as a wrong one.
        EXPECT_EQ(user_file_describe::Describe(read.devices), test.made) << test.what;
    }
}

TEST(DeviceFileReader, LinesWithoutTheirCurrentObjectAreIgnored) {
    CTempDir dir;
    const std::string path = dir.Path() + "orphans.dds";
    // Everything before the D line has no device or command to belong to. Only "V,abc" comes after
    // it, and that is the one line that changes the device.
    std::ofstream(path) << "W\nB,A to D\nV,2\nP,Gain,0\nS,a,b\nI,Loose,4,input,numeric\n"
                        << "V,x\nD,4,Late,Late.dll\nV,abc\n";
    SRead read;
    ASSERT_TRUE(ReadUserDeviceFile(path, read.devices, read.commands));
    ASSERT_EQ(read.devices.size(), 1u);
    EXPECT_EQ(read.commands.size(), 0u);
    const auto* late = dynamic_cast<const CLegacyDevice*>(read.devices[0].get());
    ASSERT_NE(late, nullptr);
    // NaN compares unequal even to itself, so an equality check could not express this.
    EXPECT_TRUE(std::isnan(late->GetVersion())) << "a version that is no number";
    std::vector<std::string> names;
    late->GetIOTypeNames(names);
    // Without a B line of its own the device has the eleven built-in types. A larger or smaller
    // count would mean that the earlier "B,A to D" or "I,Loose" line had reached it.
    EXPECT_EQ(names.size(), 11u);
}

TEST(DeviceFileReader, FolderLoadsEveryDeviceFileAndFailsWithoutOne) {
    CTempDir dir;
    SRead read;
    // Put in beforehand to show that old entries go even when the folder holds no device file and
    // the load fails.
    read.devices.push_back(std::make_unique<CDevice>("Stale", 1));
    EXPECT_FALSE(LoadUserDeviceFiles(dir.Path(), read.devices, read.commands));
    EXPECT_TRUE(read.devices.empty()) << "the arrays are emptied first";

    for (const char* name : {"plugins.dds", "users.dds"})
        std::filesystem::copy_file(kFixtures + name, dir.Path() + name);
    // The line is a valid D line, so only the file's extension can keep device 60 out of the
    // result below.
    std::ofstream(dir.Path() + "notes.txt") << "D,60,Ignored,Ignored.dll\n";
    // A missing file makes the single-file reader return false. The folder load that follows
    // starts from emptied arrays again.
    EXPECT_FALSE(ReadUserDeviceFile(dir.Path() + "missing.dds", read.devices, read.commands));
    ASSERT_TRUE(LoadUserDeviceFiles(dir.Path(), read.devices, read.commands));
    std::vector<std::string> names;
    for (const auto& device : read.devices)
        names.push_back(device->GetName());
    // The devices come file by file, and within a file in the order of their lines: two from
    // plugins.dds, then two from users.dds.
    EXPECT_EQ(names, (std::vector<std::string>{"Brennick_B12", "Mockwell", "Pump", "OPC"}));
    EXPECT_EQ(read.commands.size(), 2u);
}

TEST(DeviceFileReader, ProtocolFilesComeBeforeTheBuiltInProtocols) {
    CTempDir dir;
    std::filesystem::copy_file(kFixtures + "protocols.ddp", dir.Path() + "protocols.ddp");
    CProtocolList protocols;
    // An entry with a null object, which must be gone after the load. It is missing from the names
    // compared below.
    protocols.Add({"Stale", "CProtocal", 0, nullptr});
    EXPECT_TRUE(LoadUserProtocolFiles(dir.Path(), protocols));
    // Has to follow the load: the load discards what the list held, and the built-in protocols are
    // meant to stand behind those of the files.
    protocols.AddBuiltInProtocols();
    EXPECT_EQ(protocols.GetNames(),
              (std::vector<std::string>{"MyPoll", "Lib Proto", "NULL Protocol", "ModbusRTU Slave", "ModbusTCP Slave",
                                        "ModbusASCII Slave", "Async ASCII Delimited"}));
    const std::vector<CProtocolList::SProtocol> entries = protocols.GetProtocols();
    // The class name records the kind of line: a U line gives CUserPollProtocal, a P line
    // CDLLProtocal. The userProtocol mark tells both from the built-in entries, which have 0.
    EXPECT_EQ(entries[0].className, "CUserPollProtocal");
    EXPECT_EQ(entries[1].className, "CDLLProtocal");
    EXPECT_EQ(entries[1].userProtocol, 1);
    EXPECT_EQ(entries[2].userProtocol, 0);
    // The P line inside the U line's block is its script; the comm devices find the objects.
    ASSERT_NE(entries[0].object, nullptr);
    EXPECT_EQ(Describe(*entries[0].object), "U:MyPoll W v1.00 I:Read:0:0x10{P,Bogus,bogus.dll\n}");
    // Compares shared pointers, so the look-up must return the very object of the entry and not an
    // equal copy.
    EXPECT_EQ(protocols.Find("Lib Proto"), entries[1].object);
    const auto user = std::dynamic_pointer_cast<CUserPollProtocal>(entries[0].object);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->GetFilePath(), dir.Path() + "protocols.ddp");
}

TEST(DeviceFileReader, ProtocolFileLinesAndBlocks) {
    struct SCase {
        const char* what;
        const char* file;
        const char* made;
    };
    // A user protocol shows W even without a W line, while a library protocol needs one. In the
    // first case "E,Other" names no known event, yet its block is still skipped, so the "U,X"
    // inside it makes no protocol. In the last case "U" and "P,Lib" lack a field and are ignored,
    // but "U," and "P,,x.dll" are accepted with an empty name.
    const SCase kCases[] = {
        {"a user and a library protocol current at once: I and V lines go to both",
         "U,Poll\nP,Lib ,lib.dll \nW\nV,1.5\nI,Read,0,input,numeric\nq\nENDIO\nF,Fn,1\nf\nENDIO\n"
         "E,OnReceive\nr\nENDIO\nE,onsend\ns\nENDIO\nE,OnLoad\nl\nENDIO\nE,OnUnload\nu\nENDIO\nE,Other\nU,X\nENDIO\n",
         "U:Poll W v1.50 I:Read:0:0x10{q\n} F:Fn:1{f\n} E:OnLoad{l\n} E:OnUnload{u\n} E:OnReceive{r\n} E:OnSend{s\n}"
         " | P:Lib:lib.dll W v1.50 I:Read:0:0x10"},
        {"a library protocol's I line has no block; the device file's kinds are ignored",
         "P,Lib,lib.dll\nI,T,9,output,string\nU,Inner\nENDIO\nD,1,X,X.dll\nC,1,Y,Z\nB,A to D\n",
         "P:Lib:lib.dll v1.00 I:T:9:0x43 | U:Inner W v1.00"},
        {"lines that lack a field or their object", "W\nV,2\nF,Fn,0\nE,OnLoad\nI,T\nU\nU,\nP,Lib\nP,,x.dll\n",
         "U: W v1.00 | P::x.dll v1.00"},
    };
    for (const SCase& test : kCases) {
        CTempDir dir;
        std::ofstream(dir.Path() + "read.ddp", std::ios::binary) << test.file;
        // A new list for each case, so that no protocol carries over from the one before.
        CProtocolList protocols;
        EXPECT_TRUE(ReadUserProtocolFile(dir.Path() + "read.ddp", protocols));
        EXPECT_EQ(Describe(protocols), test.made) << test.what;
    }
}

TEST(DeviceFileReader, AcquisitionServesTheObjectsOfItsFiles) {
    CTempDir dir;
    std::filesystem::copy_file(kFixtures + "users.dds", dir.Path() + "users.dds");
    std::filesystem::copy_file(kFixtures + "protocols.ddp", dir.Path() + "protocols.ddp");
    // The constructor alone loads both kinds of file from the folder; no further call is needed
    // before the look-ups.
    CDataAcquire acquire(dir.Path());
    // Points into the list held by acquire, so it must not be used after acquire is gone.
    CDevice* pump = nullptr;
    ASSERT_TRUE(acquire.GetDeviceList().FindDeviceById(5, pump));
    EXPECT_NE(dynamic_cast<CUserDevice*>(pump), nullptr);
    EXPECT_EQ(acquire.GetDeviceList().CallDeviceById(5, 0), 0x10u) << "requests of code 0 are numeric";
    std::vector<std::string> user;
    acquire.GetUserDeviceNames(user);
    // OPC comes from the same file but is not listed, so the names cover user devices only and not
    // everything a file declares.
    EXPECT_EQ(user, std::vector<std::string>{"Pump"});
    EXPECT_NE(std::dynamic_pointer_cast<CUserPollProtocal>(acquire.GetProtocols().Find("MyPoll")), nullptr);
}

} // namespace
