/*
 * Saves one user device or user protocol to its text file, in the layout the file reader parses.
 * Both entry points copy the object into a plain snapshot, and from there a single path serves
 * both kinds: refuse text that would not read back, refuse to overwrite a file that holds anything
 * else, format, replace. The order matters, as the file on disk is replaced only after both checks
 * pass. Each failure that path detects posts an alert and returns false.
 */
#include "comm/device_file_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "comm/device_file_reader.h"
#include "comm/protocol_list.h"
#include "comm/user_poll_protocol.h"
#include "core/alert.h"
#include "core/string_ops.h"
#include "devices/user_device.h"
#include "platform/archive_exception.h"
#include "platform/whole_file.h"

namespace {

// What one written file holds: the object's parts in the order they are written.
struct SUserFile {
    struct SIOType {
        std::string name;
        int32_t code = 0;
        uint32_t flags = 0;
        std::string script;
    };
    struct SEvent {
        // Points at a string literal, so it stays valid without a copy; any other source would
        // have to outlive the snapshot.
        const char* name;
        std::string text;
    };

    bool protocol = false;
    std::string path;
    std::string name;
    // Written for devices only; a protocol's U line has no such field.
    int32_t id = 0;
    float version = 0;
    std::vector<SIOType> ioTypes;
    std::vector<SScriptFunction> functions;
    std::vector<SEvent> events;
};

const char* WriteAlert(const SUserFile& file) {
    return file.protocol ? "Problem writing protocol to disk." : "Problem writing device to disk.";
}

// The reader cuts a main line at every comma, so a device named "Pump,2" with id 7 would give
// "U,Pump,2,7" and come back as "Pump" with id 2.
bool BreaksLine(const std::string& name) { return name.find_first_of(",\r\n") != std::string::npos; }

// Whether a line of the text would end its block early when read back.
bool HoldsBlockEnd(const std::string& text) {
    // start steps from one line's first character to the next; after a final line feed it equals
    // the size, where compare is still allowed and finds nothing. Only the first five characters
    // count, as in the reader, so "ENDIOX" matches too while " ENDIO" does not.
    for (size_t start = 0; start != std::string::npos;) {
        if (text.compare(start, 5, "ENDIO") == 0) return true;
        start = text.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    return false;
}

// The alert that names the first field that would not read back; empty when all would.
std::string FindUnreadable(const SUserFile& file) {
    const std::string quote = "\"";
    const auto badName = [&](const std::string& what, const std::string& name) {
        return "The " + what + " name " + quote + name + quote + " holds a comma or a line break.";
    };
    const auto badText = [&](const std::string& what) {
        return "The " + what + " has a line beginning with \"ENDIO\".";
    };
    if (BreaksLine(file.name)) return badName(file.protocol ? "protocol" : "device", file.name);
    for (const SUserFile::SIOType& type : file.ioTypes) {
        if (BreaksLine(type.name)) return badName("I/O type", type.name);
        if (HoldsBlockEnd(type.script)) return badText("script of the I/O type " + quote + type.name + quote);
    }
    for (const SScriptFunction& function : file.functions) {
        if (BreaksLine(function.name)) return badName("function", function.name);
        if (HoldsBlockEnd(function.text)) return badText("text of the function " + quote + function.name + quote);
    }
    for (const SUserFile::SEvent& event : file.events)
        if (HoldsBlockEnd(event.text)) return badText(std::string(event.name) + " text");
    return {};
}

// Whether the file at the path may be replaced by the object: it does not exist, or it
// holds nothing but, at most, the object itself (under its name in the file).
bool HoldsOnlyTheObject(const SUserFile& file, const std::string& nameInFile) {
    struct stat st {};
    // Only a missing file counts as free; a path that can't be examined for another reason is
    // refused.
    if (::stat(file.path.c_str(), &st) != 0) return errno == ENOENT;
    const auto isObject = [&](const std::string& name) { return IsSameName(name, nameInFile); };
    if (file.protocol) {
        CProtocolList protocols;
        if (!ReadUserProtocolFile(file.path, protocols)) return false;
        const std::vector<CProtocolList::SProtocol> held = protocols.GetProtocols();
        // The class name tells a script protocol from a library protocol of the same name, which
        // Format could not write back.
        return held.empty() ||
               (held.size() == 1 && held[0].className == "CUserPollProtocal" && isObject(held[0].name));
    }
    std::vector<std::unique_ptr<CDevice>> devices;
    std::vector<std::unique_ptr<CDeviceCommand>> commands;
    if (!ReadUserDeviceFile(file.path, devices, commands)) return false;
    // Format writes one object and no commands, so a replacement would lose these.
    if (!commands.empty() || devices.size() > 1) return false;
    return devices.empty() || (dynamic_cast<const CUserDevice*>(devices[0].get()) && isObject(devices[0]->GetName()));
}

// The file's lines, each "\n" of the layout and of the texts written as CR LF.
std::string Format(const SUserFile& file) {
    std::string out;
    const auto line = [&](const std::string& text) {
        out += text;
        out += "\r\n";
    };
    // A block: its text as stored, then a line break, the end mark and an empty line.
    const auto block = [&](const std::string& text) {
        for (char c : text) {
            if (c == '\n') out += '\r';
            out += c;
        }
        // Ends a last line that lacks its line feed: "x = 1" would otherwise run into "ENDIO", and
        // the reader, which looks for the mark at the start of a line, would read on past the
        // block.
        line("");
        line("ENDIO");
        line("");
    };
    line(file.protocol ? "U," + file.name : "U," + file.name + "," + std::to_string(file.id));
    // The longest finite float, a sign, 39 digits and two decimals, fits; 1.5 gives "V,1.50".
    char version[64];
    std::snprintf(version, sizeof version, "V,%.2f", static_cast<double>(file.version));
    line(version);
    for (const SUserFile::SIOType& type : file.ioTypes) {
        // Two words carry the flags: 0x43 gives "output,string" and 0x10 gives "input,numeric".
        // Other bits are not written; the reader sets 0x03 for output and 0x10 for input.
        line("I," + type.name + "," + std::to_string(type.code) + "," + ((type.flags & 0x03) ? "output" : "input") +
             "," + ((type.flags & 0x40) ? "string" : "numeric"));
        block(type.script);
    }
    for (const SScriptFunction& function : file.functions) {
        line("F," + function.name + "," + std::to_string(function.isPrivate ? 1 : 0));
        block(function.text);
    }
    for (const SUserFile::SEvent& event : file.events) {
        line(std::string("E,") + event.name);
        block(event.text);
    }
    return out;
}

// nameInFile is what the file still calls the object after a rename, empty when the name is
// unchanged; it is trimmed before the comparison because the reader trims names too.
bool Write(const SUserFile& file, const std::string& nameInFile) {
    const std::string problem = FindUnreadable(file);
    if (!problem.empty()) {
        PostAlert(WriteAlert(file));
        PostAlert(problem);
        return false;
    }
    // An object made in the program has no file yet: there is nowhere to write.
    if (file.path.empty() || !HoldsOnlyTheObject(file, TrimWhiteSpace(nameInFile.empty() ? file.name : nameInFile))) {
        PostAlert(WriteAlert(file));
        return false;
    }
    const std::string text = Format(file);
    try {
        ReplaceFileContents(file.path, std::vector<uint8_t>(text.begin(), text.end()));
    } catch (const CFileException&) {
        PostAlert(WriteAlert(file));
        return false;
    }
    return true;
}

template <class TObject>
void TakeScripts(TObject& object, SUserFile& file) {
    std::vector<std::string> names;
    std::vector<int32_t> codes;
    std::vector<uint32_t> flags;
    object.GetIOTypeNames(names);
    object.GetIOTypeCodes(codes);
    object.GetIOTypeFlagList(flags);
    const std::vector<std::string> scripts = object.GetIOTypeScripts();
    // Stops at the shortest of the three lists; a type without a script gets an empty one.
    for (size_t i = 0; i < names.size() && i < codes.size() && i < flags.size(); ++i)
        file.ioTypes.push_back({names[i], codes[i], flags[i], i < scripts.size() ? scripts[i] : std::string()});
    file.functions = object.GetFunctions();
    file.path = object.GetFilePath();
    file.name = object.GetName();
    file.version = object.GetVersion();
}

} // namespace

bool WriteUserDeviceFile(const CUserDevice& device, const std::string& nameInFile) {
    SUserFile file;
    TakeScripts(device, file);
    file.id = device.GetId();
    for (const char* event : {"OnLoad", "OnUnload"})
        file.events.push_back({event, device.GetEventText(event)});
    return Write(file, nameInFile);
}

bool WriteUserProtocolFile(CUserPollProtocal& protocol, const std::string& nameInFile) {
    SUserFile file;
    file.protocol = true;
    TakeScripts(protocol, file);
    for (const char* event : {"OnLoad", "OnUnload", "OnReceive", "OnSend"})
        file.events.push_back({event, protocol.GetEventText(event)});
    return Write(file, nameInFile);
}
