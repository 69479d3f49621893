// The writer of one user device or user protocol file, read back by the readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "comm/device_file_reader.h"
#include "comm/device_file_writer.h"
#include "core/alert_queue.h"
#include "tests/devices/user_file_describe.h"
#include "tests/support/alert_texts.h"
#include "tests/support/temp_dir.h"

namespace {

using user_file_describe::Describe;

// Binary mode leaves the CR LF pairs visible to the comparisons. A file that cannot be opened
// gives an empty text, not an error.
std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Replaces an existing file. The stream closes at the end of the statement, so the writer under
// test finds the complete text on disk.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Lists one level only. The order of a directory_iterator is unspecified, so compare the result
// only where at most one name is expected, or sort it first.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Goes through the real reader, so the writer is judged by what a later load would see. A failed
// read is reported here and the description is still returned.
std::string ReadBackDevices(const std::string& path) {
    std::vector<std::unique_ptr<CDevice>> devices;
    std::vector<std::unique_ptr<CDeviceCommand>> commands;
    EXPECT_TRUE(ReadUserDeviceFile(path, devices, commands));
    return Describe(devices);
}

std::string ReadBackProtocols(const std::string& path) {
    CProtocolList protocols;
    EXPECT_TRUE(ReadUserProtocolFile(path, protocols));
    return Describe(protocols);
}

TEST(DeviceFileWriter, DeviceFileIsWrittenInOrderAndReadsBack) {
    CTempDir dir;
    const std::string path = dir.Path() + "pump.dds";
    CUserDevice pump("Pump", 5);
    // The writer takes its target from the object, not from an argument, so the path must be set
    // before the write.
    pump.SetFilePath(path);
    pump.SetVersion(1.25f);
    // One script ends without a line feed and the next one with one. The writer adds a line break
    // after either, so the second shows an empty line before its ENDIO. The blank before ENDIO in
    // the Valve script keeps that line from ending the block.
    pump.AddIOTypeScript("Flow", 0, 0x10, "x = 1\nreturn(x)");
    pump.AddIOTypeScript("Valve", 3, 0x43, " ENDIO stays inside\n");
    pump.AddFunction("Calc", "return(2)", 1);
    pump.SetEventText("OnLoad", "loaded = 1");
    // The alert queue is shared with other tests. Emptying it here lets the check at the end speak
    // for this test alone.
    DrainAlertQueue();
    ASSERT_TRUE(WriteUserDeviceFile(pump));
    // The order is fixed: name and version, I/O types, functions, then events. Line feeds in the
    // scripts become CR LF. OnUnload was never set and is still written, as a block with one empty
    // line.
    EXPECT_EQ(FileText(path), "U,Pump,5\r\nV,1.25\r\n"
                              "I,Flow,0,input,numeric\r\nx = 1\r\nreturn(x)\r\nENDIO\r\n\r\n"
                              "I,Valve,3,output,string\r\n ENDIO stays inside\r\n\r\nENDIO\r\n\r\n"
                              "F,Calc,1\r\nreturn(2)\r\nENDIO\r\n\r\n"
                              "E,OnLoad\r\nloaded = 1\r\nENDIO\r\n\r\n"
                              "E,OnUnload\r\n\r\nENDIO\r\n\r\n");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"pump.dds"}) << "no temporary file stays";

    // Each write and read adds one line feed to every text.
    std::vector<std::unique_ptr<CDevice>> devices;
    std::vector<std::unique_ptr<CDeviceCommand>> commands;
    ASSERT_TRUE(ReadUserDeviceFile(path, devices, commands));
    EXPECT_EQ(Describe(devices), "U:Pump:5 v1.25 I:Flow:0:0x10{x = 1\nreturn(x)\n} I:Valve:3:0x43{ ENDIO stays inside\n\n}"
                                 " F:Calc:1{return(2)\n} E:OnLoad{loaded = 1\n} E:OnUnload{\n}");
    // Points into devices, which must stay alive during the second write. The reader has stored
    // the path in the object, so that write goes back to the same file.
    const auto* readBack = dynamic_cast<const CUserDevice*>(devices.at(0).get());
    ASSERT_NE(readBack, nullptr);
    ASSERT_TRUE(WriteUserDeviceFile(*readBack));
    // The growth can be followed on OnUnload: the unset text came back as one line feed after the
    // first round and is two line feeds now. "return(x)" likewise goes from one to two.
    EXPECT_EQ(ReadBackDevices(path), "U:Pump:5 v1.25 I:Flow:0:0x10{x = 1\nreturn(x)\n\n}"
                                     " I:Valve:3:0x43{ ENDIO stays inside\n\n\n} F:Calc:1{return(2)\n\n}"
                                     " E:OnLoad{loaded = 1\n\n} E:OnUnload{\n\n}");
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

TEST(DeviceFileWriter, ProtocolFileIsWrittenInOrderAndReadsBack) {
    CTempDir dir;
    const std::string path = dir.Path() + "poll.ddp";
    CUserPollProtocal poll("Poll");
    poll.SetFilePath(path);
    poll.SetVersion(2.0f);
    // Flags 0x53 are written as the words "output,string", which the reader turns into 0x43. The
    // 0x10 bit has no word in the file, so it is lost, as the description below shows.
    poll.AddIOTypeScript("Query", 9, 0x53, "Write(\"?\")\nreturn(ReadUntil(13))\n");
    // An empty function text still takes up a line between F and ENDIO, so it reads back as a
    // single line feed.
    poll.AddFunction("Open", "", 0);
    poll.SetEventText("OnReceive", "in = strIn");
    poll.SetEventText("OnSend", "out = strOut");
    DrainAlertQueue();
    ASSERT_TRUE(WriteUserProtocolFile(poll));
    EXPECT_EQ(FileText(path), "U,Poll\r\nV,2.00\r\n"
                              "I,Query,9,output,string\r\nWrite(\"?\")\r\nreturn(ReadUntil(13))\r\n\r\nENDIO\r\n\r\n"
                              "F,Open,0\r\n\r\nENDIO\r\n\r\n"
                              "E,OnLoad\r\n\r\nENDIO\r\n\r\nE,OnUnload\r\n\r\nENDIO\r\n\r\n"
                              "E,OnReceive\r\nin = strIn\r\nENDIO\r\n\r\nE,OnSend\r\nout = strOut\r\nENDIO\r\n\r\n");
    // The file has no W line, yet W appears, because the reader gives it to every user protocol.
    EXPECT_EQ(ReadBackProtocols(path),
              "U:Poll W v2.00 I:Query:9:0x43{Write(\"?\")\nreturn(ReadUntil(13))\n\n} F:Open:0{\n}"
              " E:OnLoad{\n} E:OnUnload{\n} E:OnReceive{in = strIn\n} E:OnSend{out = strOut\n}");
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

// A user object whose one field of each kind may be replaced by a case's value.
struct SContents {
    // With these defaults no refusal applies. A case that replaces one field therefore raises the
    // alert for that field and no other.
    std::string name = "Pump";
    std::string typeName = "Flow";
    std::string typeScript = "return(1)";
    std::string functionName = "Calc";
    std::string functionText = "return(2)";
    std::string eventText = "x = 1";
};

// A template because the two classes share these method names but are filled separately. The event
// name is passed in, since OnSend exists for protocols and not for devices. The name set here
// replaces the one given to the constructor.
template <class TObject>
void Fill(TObject& object, const SContents& contents, const char* event, const std::string& path) {
    object.SetName(contents.name);
    object.SetFilePath(path);
    object.AddIOTypeScript(contents.typeName, 0, 0x10, contents.typeScript);
    object.AddFunction(contents.functionName, contents.functionText, 0);
    object.SetEventText(event, contents.eventText);
}

TEST(DeviceFileWriter, WhatWouldNotReadBackIsRefused) {
    struct SCase {
        bool protocol;
        // A pointer to a member, so that each row can name the one field it replaces and a single
        // loop serves all of them.
        std::string SContents::*field;
        const char* value;
        const char* alert;
    };
    // Names may not hold a comma, CR or LF, since these separate the fields and lines of the file.
    // Texts may not have a line starting with ENDIO, as the reader would end the block there. The
    // beginning decides, so "ENDIOX = 1" is refused as well.
    const SCase kCases[] = {
        {false, &SContents::name, "Pu,mp", "The device name \"Pu,mp\" holds a comma or a line break."},
        {true, &SContents::name, "Po\nll", "The protocol name \"Po\nll\" holds a comma or a line break."},
        {false, &SContents::typeName, "Fl\row", "The I/O type name \"Fl\row\" holds a comma or a line break."},
        {false, &SContents::functionName, "a,b", "The function name \"a,b\" holds a comma or a line break."},
        {false, &SContents::typeScript, "x\nENDIO",
         "The script of the I/O type \"Flow\" has a line beginning with \"ENDIO\"."},
        {false, &SContents::functionText, "ENDIOX = 1",
         "The text of the function \"Calc\" has a line beginning with \"ENDIO\"."},
        {false, &SContents::eventText, "a\r\nENDIO\r\n", "The OnUnload text has a line beginning with \"ENDIO\"."},
        {true, &SContents::eventText, "\nENDIO", "The OnSend text has a line beginning with \"ENDIO\"."},
    };
    for (const SCase& test : kCases) {
        CTempDir dir;
        SContents contents;
        contents.*test.field = test.value;
        const std::string path = dir.Path() + (test.protocol ? "a.ddp" : "a.dds");
        // The file already holds an object called Pump, and "Pump" is passed below as the name in
        // the file. The check on other objects is thus satisfied even where the new name differs,
        // and the refusal comes from the contents alone.
        const std::string before = test.protocol ? "U,Pump\r\n" : "U,Pump,5\r\n";
        WriteText(path, before);
        DrainAlertQueue();
        bool written = false;
        if (test.protocol) {
            CUserPollProtocal protocol;
            Fill(protocol, contents, "OnSend", path);
            written = WriteUserProtocolFile(protocol, "Pump");
        } else {
            CUserDevice device("", 5);
            Fill(device, contents, "OnUnload", path);
            written = WriteUserDeviceFile(device, "Pump");
        }
        EXPECT_FALSE(written) << test.alert;
        // A refused write must leave the old file byte for byte, so the contents have to be
        // checked before the target is touched.
        EXPECT_EQ(FileText(path), before) << test.alert;
        const std::string writeAlert =
            test.protocol ? "Problem writing protocol to disk." : "Problem writing device to disk.";
        // Two alerts are expected in this order: the general one for the kind of file, then the
        // reason with the offending value quoted unchanged.
        EXPECT_EQ(DrainedAlertsJoined(), writeAlert + "|" + test.alert);
    }
}

TEST(DeviceFileWriter, FilesHoldingOtherObjectsAreLeftAsTheyAre) {
    struct SCase {
        const char* file; // the file's text before the write (".ddp" when it begins "#")
        // The name the object has in the file, needed after a rename. An empty text stands for the
        // object's present name.
        const char* nameInFile;
        bool written;
    };
    // A file may be replaced when it holds no object but the one being written. Any further U, D,
    // C or P line at the top level blocks it, while the same lines inside a block are script and
    // do not count. "U,pump,5" matches Pump, so case is ignored. "U,Old,5" is accepted only
    // because "Old" is passed as the name in the file.
    const SCase kCases[] = {
        {"U,Pump,5\nD,7,B,B.dll\n", "", false},
        {"C,5,Reset,Command\nU,Pump,5\n", "", false},
        {"U,Pump,5\nU,Pump2,6\n", "", false},
        {"U,Other,6\n", "", false},
        {"U,Old,5\n", "Old", true},
        {"U,pump,5\nI,T,0,input,numeric\nD,7,B,B.dll\nENDIO\n", "", true},
        {"; comments only\n", "", true},
        {"#U,Pump\nP,Lib,lib.dll\n", "", false},
        {"#U,Pump\nU,Other\n", "", false},
        {"#U,Pump\nI,T,0,input,numeric\nP,Lib,lib.dll\nENDIO\n", "", true},
    };
    for (const SCase& test : kCases) {
        CTempDir dir;
        const bool protocol = test.file[0] == '#';
        const std::string path = dir.Path() + (protocol ? "a.ddp" : "a.dds");
        // Adding 1 to the pointer skips the "#" marker, so "#U,Pump" is written to disk as
        // "U,Pump".
        const std::string before = test.file + (protocol ? 1 : 0);
        WriteText(path, before);
        DrainAlertQueue();
        bool written = false;
        if (protocol) {
            CUserPollProtocal poll("Pump");
            poll.SetFilePath(path);
            written = WriteUserProtocolFile(poll, test.nameInFile);
        } else {
            CUserDevice pump("Pump", 5);
            pump.SetFilePath(path);
            written = WriteUserDeviceFile(pump, test.nameInFile);
        }
        EXPECT_EQ(written, test.written) << test.file;
        if (test.written) {
            // Both expected texts are eight characters long, counting CR and LF as one each. In
            // the rename case this also shows that the new name has replaced "Old".
            EXPECT_EQ(FileText(path).substr(0, 8), protocol ? "U,Pump\r\n" : "U,Pump,5") << test.file;
            EXPECT_EQ(DrainedAlertsJoined(), "") << test.file;
        } else {
            EXPECT_EQ(FileText(path), before) << test.file;
            // Only the general alert comes here; unlike refused contents, another object in the
            // file adds no second message.
            EXPECT_EQ(DrainedAlertsJoined(), protocol ? "Problem writing protocol to disk."
                                                      : "Problem writing device to disk.")
                << test.file;
        }
    }
}

TEST(DeviceFileWriter, FileErrorsAreReported) {
    CTempDir dir;
    CUserDevice pump("Pump", 5);
    // The folder "missing" does not exist and the writer does not create it, so the write cannot
    // succeed.
    pump.SetFilePath(dir.Path() + "missing/pump.dds");
    CUserPollProtocal poll("Poll");
    poll.SetFilePath(dir.Path() + "missing/poll.ddp");
    DrainAlertQueue();
    EXPECT_FALSE(WriteUserDeviceFile(pump));
    EXPECT_FALSE(WriteUserProtocolFile(poll));
    EXPECT_EQ(DrainedAlertsJoined(), "Problem writing device to disk.|Problem writing protocol to disk.");
    // Neither the folder nor a temporary file may be left behind by the failed writes.
    EXPECT_TRUE(FolderNames(dir.Path()).empty());
}

} // namespace
