#include "comm/device_file_reader.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "comm/dll_protocol.h"
#include "comm/protocol_list.h"
#include "comm/user_poll_protocol.h"
#include "core/string_ops.h"
#include "devices/legacy_device.h"
#include "devices/user_device.h"

namespace {

// The highest field a B line reads.
constexpr int kMaxTypeFields = 999;

std::string TrimRight(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

std::string Trim(const std::string& text) {
    size_t first = 0;
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    return TrimRight(text.substr(first));
}

// A base-10 integer: leading blanks, an optional sign, the digits up to the first other
// character; 0 without digits.
int32_t ReadNumber(const std::string& field) {
    size_t i = 0;
    while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    int64_t number = 0;
    for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) {
        number = number * 10 + (field[i] - '0');
        if (number > (int64_t{1} << 32)) number = int64_t{1} << 32; // saturate; wraps like a 32-bit word below
    }
    return static_cast<int32_t>(static_cast<uint32_t>(negative ? -number : number));
}

// A decimal number; the not-a-number marker when the field holds none.
float ReadVersion(const std::string& field) {
    const char* start = field.c_str();
    char* end = nullptr;
    const double number = std::strtod(start, &end);
    if (end == start) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(number);
}

// A main line is split at every comma after two blanks are appended; an empty field
// that a comma ends reads as one blank.
class CMainLine {
public:
    explicit CMainLine(const std::string& line) : m_line(line + "  ") {}
    std::string Field(int index) const { return ExtractField(m_line, index, ","); }
    bool Has(int index) const { return !Field(index).empty(); }

private:
    std::string m_line;
};

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return !file.bad();
}

// The script block that follows line i: every line up to, not including, the first
// that starts with "ENDIO" (or the end of the file), each followed by one line feed.
// i moves to the line that ended the block, which is consumed with it.
std::string ReadBlock(const std::vector<std::string>& lines, size_t& i) {
    std::string text;
    size_t next = i + 1;
    for (; next < lines.size() && lines[next].compare(0, 5, "ENDIO") != 0; ++next) {
        text += lines[next];
        text += '\n';
    }
    i = next;
    return text;
}

// An I line: name, code, and the flags of its direction and value kind.
struct SIOTypeLine {
    std::string name;
    int32_t code = 0;
    uint32_t flags = 0;
};

SIOTypeLine ReadIOTypeLine(const CMainLine& line) {
    SIOTypeLine type;
    type.name = Trim(line.Field(1));
    type.code = ReadNumber(Trim(line.Field(2)));
    type.flags = IsSameName(Trim(line.Field(3)), "output") ? 0x03 : 0x10;
    if (IsSameName(Trim(line.Field(4)), "string")) type.flags |= kIOTypeTextFlag;
    return type;
}

// The kinds both formats share, for the current user object (user device or user
// protocol) and the current library object (plug-in device or library protocol): V and
// I lines go to both, an I line's block and F and E lines to the user object. Any other
// kind (comments, blank-led lines, the other format's kinds) is ignored.
template <class TUser, class TLibrary>
void ReadSharedLine(const CMainLine& line, char kind, const std::vector<std::string>& lines, size_t& i, TUser* user,
                    TLibrary* library) {
    switch (kind) {
    case 'V':
        if (line.Has(1)) {
            const float version = ReadVersion(line.Field(1));
            if (library) library->SetVersion(version);
            if (user) user->SetVersion(version);
        }
        break;
    case 'I':
        if (line.Has(1) && line.Has(2)) {
            const SIOTypeLine type = ReadIOTypeLine(line);
            // A library object's types have no script.
            if (library) library->AddIOType(type.name, type.code, type.flags);
            if (user) user->AddIOTypeScript(type.name, type.code, type.flags, ReadBlock(lines, i));
        }
        break;
    case 'F':
        if (user && line.Has(1) && line.Has(2)) {
            const std::string name = Trim(line.Field(1));
            const uint8_t isPrivate = ReadNumber(Trim(line.Field(2))) != 0 ? 1 : 0;
            user->AddFunction(name, ReadBlock(lines, i), isPrivate);
        }
        break;
    case 'E':
        if (user && line.Has(1)) {
            // A name that is none of the object's events drops the block's text.
            const std::string script = ReadBlock(lines, i);
            user->SetEventText(Trim(line.Field(1)), script);
        }
        break;
    default:
        break;
    }
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) != suffix[i])
            return false;
    return true;
}

// The regular files of the folder with that extension, by name.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& extension) {
    std::vector<std::string> paths;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return paths;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > extension.size() && EndsWithNoCase(name, extension)) paths.push_back(folder + name);
    }
    ::closedir(dir);
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

bool ReadUserDeviceFile(const std::string& path, std::vector<std::unique_ptr<CDevice>>& devices,
                        std::vector<std::unique_ptr<CDeviceCommand>>& commands) {
    std::vector<std::string> lines;
    if (!ReadLines(path, lines)) return false;
    // The current objects, owned by the arrays.
    CUserDevice* user = nullptr;
    CLegacyDevice* plugIn = nullptr;
    CDeviceCommand* command = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& text = lines[i];
        if (text.empty()) continue;
        const CMainLine line(text);
        switch (text[0]) {
        case 'U':
            if (line.Has(1) && line.Has(2)) {
                auto device = std::make_unique<CUserDevice>(Trim(line.Field(1)), ReadNumber(line.Field(2)));
                device->SetFilePath(path);
                device->SetUserMade(1);
                user = device.get();
                devices.push_back(std::move(device));
            }
            break;
        case 'D':
            if (line.Has(1) && line.Has(2) && line.Has(3)) {
                auto device = std::make_unique<CLegacyDevice>(ReadNumber(line.Field(1)), TrimRight(line.Field(2)),
                                                              TrimRight(line.Field(3)), path);
                plugIn = device.get();
                devices.push_back(std::move(device));
            }
            break;
        case 'W':
            if (plugIn) plugIn->SetUserMade(1);
            break;
        case 'B':
            if (plugIn) {
                plugIn->ClearIOTypes();
                for (int k = 1; k <= kMaxTypeFields; ++k) {
                    const std::string field = line.Field(k);
                    if (field.empty()) break;
                    const std::string name = Trim(field);
                    if (name == "/") continue;
                    // Codes beyond the standard table get no flags.
                    plugIn->AddIOType(name, k - 1, GetStandardIOTypeFlags(k - 1));
                }
            }
            break;
        case 'C':
            if (line.Has(1) && line.Has(2)) {
                auto made = std::make_unique<CDeviceCommand>(ReadNumber(line.Field(1)), TrimRight(line.Field(3)),
                                                             TrimRight(line.Field(2)));
                command = made.get();
                commands.push_back(std::move(made));
            }
            break;
        case 'P':
            if (command && line.Has(2) && !Trim(line.Field(1)).empty()) {
                auto param = std::make_unique<CCommandParam>();
                param->m_strName = TrimRight(line.Field(1));
                param->m_bText = ReadNumber(line.Field(2)) != 0 ? 1 : 0;
                command->m_params.push_back(param.release());
            }
            break;
        case 'S':
            if (command && !command->m_params.empty())
                command->m_params.back()->m_strChoices = TrimRight(text.size() > 2 ? text.substr(2) : std::string());
            break;
        default:
            ReadSharedLine(line, text[0], lines, i, user, plugIn);
            break;
        }
    }
    return true;
}

bool LoadUserDeviceFiles(const std::string& folder, std::vector<std::unique_ptr<CDevice>>& devices,
                         std::vector<std::unique_ptr<CDeviceCommand>>& commands) {
    while (!devices.empty()) devices.pop_back();
    while (!commands.empty()) commands.pop_back();
    const std::vector<std::string> paths = ListFiles(folder, ".dds");
    for (const std::string& path : paths)
        ReadUserDeviceFile(path, devices, commands);
    return !paths.empty();
}

bool ReadUserProtocolFile(const std::string& path, CProtocolList& protocols) {
    std::vector<std::string> lines;
    if (!ReadLines(path, lines)) return false;
    // The file's protocols join the list together once it is read, so no one finds a
    // protocol whose lines are still being read.
    std::vector<CProtocolList::SProtocol> made;
    std::shared_ptr<CUserPollProtocal> user;  // the current user protocol
    std::shared_ptr<CDLLProtocal> library;    // the current library protocol
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& text = lines[i];
        if (text.empty()) continue;
        const CMainLine line(text);
        switch (text[0]) {
        case 'U':
            if (line.Has(1)) {
                user = std::make_shared<CUserPollProtocal>(Trim(line.Field(1)));
                user->SetFilePath(path);
                user->SetConfigurable(1);
                made.push_back({user->GetName(), "CUserPollProtocal", 1, user});
            }
            break;
        case 'P':
            if (line.Has(1) && line.Has(2)) {
                library = std::make_shared<CDLLProtocal>(TrimRight(line.Field(1)), TrimRight(line.Field(2)));
                made.push_back({library->GetName(), "CDLLProtocal", 1, library});
            }
            break;
        case 'W':
            if (library) library->SetConfigurable(1);
            break;
        default:
            ReadSharedLine(line, text[0], lines, i, user.get(), library.get());
            break;
        }
    }
    for (CProtocolList::SProtocol& protocol : made)
        protocols.Add(std::move(protocol));
    return true;
}

bool LoadUserProtocolFiles(const std::string& folder, CProtocolList& protocols) {
    protocols.RemoveAll();
    const std::vector<std::string> paths = ListFiles(folder, ".ddp");
    for (const std::string& path : paths)
        ReadUserProtocolFile(path, protocols);
    return !paths.empty();
}
