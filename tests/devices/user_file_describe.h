#pragma once
// One-line descriptions of what the device and protocol file readers made, for comparing
// whole results in tables: objects are joined by " | "; a user object lists its version,
// its I/O types with their scripts in braces, its functions and its non-empty events; a
// plug-in device or library protocol its version and I/O types.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "comm/dll_protocol.h"
#include "comm/protocol_list.h"
#include "comm/user_poll_protocol.h"
#include "devices/legacy_device.h"
#include "devices/user_device.h"

namespace user_file_describe {

inline std::string Version(float version) {
    char text[32];
    std::snprintf(text, sizeof text, " v%.2f", static_cast<double>(version));
    return text;
}

// The object's I/O type table, each type with its script when there are scripts.
template <class TObject>
std::string IOTypes(TObject& object, const std::vector<std::string>* scripts) {
    std::vector<std::string> names;
    std::vector<int32_t> codes;
    std::vector<uint32_t> flags;
    object.GetIOTypeNames(names);
    object.GetIOTypeCodes(codes);
    object.GetIOTypeFlagList(flags);
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        char word[16];
        std::snprintf(word, sizeof word, "0x%02x", flags[i]);
        out += " I:" + names[i] + ":" + std::to_string(codes[i]) + ":" + word;
        if (scripts) out += "{" + (i < scripts->size() ? (*scripts)[i] : std::string("?")) + "}";
    }
    return out;
}

template <class TObject>
std::string Scripts(const TObject& object, std::initializer_list<const char*> events) {
    std::string out;
    for (const SScriptFunction& function : object.GetFunctions())
        out += " F:" + function.name + ":" + std::to_string(function.isPrivate) + "{" + function.text + "}";
    for (const char* event : events) {
        const std::string text = object.GetEventText(event);
        if (!text.empty()) out += std::string(" E:") + event + "{" + text + "}";
    }
    return out;
}

inline std::string Describe(const CDevice& device) {
    if (const auto* user = dynamic_cast<const CUserDevice*>(&device)) {
        const std::vector<std::string> scripts = user->GetIOTypeScripts();
        return "U:" + user->GetName() + ":" + std::to_string(user->GetId()) + Version(user->GetVersion()) +
               IOTypes(*user, &scripts) + Scripts(*user, {"OnLoad", "OnUnload"});
    }
    if (const auto* plugIn = dynamic_cast<const CLegacyDevice*>(&device))
        return "D:" + plugIn->GetName() + ":" + std::to_string(plugIn->GetId()) + Version(plugIn->GetVersion()) +
               IOTypes(*plugIn, nullptr);
    return "?" + device.GetName();
}

inline std::string Describe(const std::vector<std::unique_ptr<CDevice>>& devices) {
    std::string out;
    for (const auto& device : devices)
        out += (out.empty() ? "" : " | ") + Describe(*device);
    return out;
}

inline std::string Describe(CProtocal& protocol) {
    const std::string configurable = protocol.GetConfigurable() ? " W" : "";
    if (auto* user = dynamic_cast<CUserPollProtocal*>(&protocol)) {
        const std::vector<std::string> scripts = user->GetIOTypeScripts();
        return "U:" + user->GetName() + configurable + Version(user->GetVersion()) +
               IOTypes(*user, &scripts) +
               Scripts(*user, {"OnLoad", "OnUnload", "OnReceive", "OnSend"});
    }
    if (auto* library = dynamic_cast<CDLLProtocal*>(&protocol))
        return "P:" + library->GetName() + ":" + library->GetLibraryName() + configurable +
               Version(library->GetVersion()) + IOTypes(*library, nullptr);
    return "?" + protocol.GetName();
}

// Every entry of the list: its name, and its object when the entry's name differs.
inline std::string Describe(const CProtocolList& protocols) {
    std::string out;
    for (const CProtocolList::SProtocol& entry : protocols.GetProtocols()) {
        out += out.empty() ? "" : " | ";
        out += entry.object ? Describe(*entry.object) : "no object:" + entry.name;
        if (entry.object && entry.object->GetName() != entry.name) out += " (listed as " + entry.name + ")";
    }
    return out;
}

} // namespace user_file_describe
