#include "comm/async_eol_protocol.h"

#include <memory>
#include <string_view>

#include "channels/data_store.h"
#include "channels/raw_data.h"
#include "comm/comm_device.h"
#include "core/alert.h"
#include "core/clock.h"
#include "core/exposer.h"
#include "core/number_format.h"
#include "expr/value.h"

KV_IMPLEMENT_DYNCREATE(CAsyncEOLProtocal, CProtocal)

namespace {

CAsyncEOLProtocal& Protocol(void* owner) { return *static_cast<CAsyncEOLProtocal*>(owner); }

// A text as the C string it starts with: a received zero byte is the empty text, which
// occurs in every text.
std::string_view AsCString(const std::string& text) { return std::string_view(text.c_str()); }

} // namespace

CAsyncEOLProtocal::CAsyncEOLProtocal() {
    static const CExposerMembers members = CExposerMembers::Build(*this, [](auto& t, CAsyncEOLProtocal& c) {
        t.AddFunction("EOLChar", kNoMemberHelp, &TextMember<&CAsyncEOLProtocal::m_strEOLChar>, &c, 1, 1, 1, 1);
        t.AddFunction("DelimChar", kNoMemberHelp, &TextMember<&CAsyncEOLProtocal::m_strDelimChar>, &c, 1, 1, 1,
                      1);
        t.AddFunction("IsString", kNoMemberHelp, &CAsyncEOLProtocal::IsStringMember, &c, 1, 1, 1, 1);
    });
    UseClassMembers(members);
    AddIOType("Input", 0, 3);
}

// The settings are script members that a script may change while bytes arrive, so they
// are read and written under the protocol's lock.
template <std::string CAsyncEOLProtocal::*Field>
int CAsyncEOLProtocal::TextMember(CChannelSpecifier&, CValue& value, std::string&, void* owner, int assign) {
    CAsyncEOLProtocal& self = Protocol(owner);
    std::string text = assign ? value.GetString() : std::string();
    std::lock_guard lock(self.m_lock);
    if (assign)
        self.*Field = std::move(text);
    else
        value.SetString(self.*Field);
    return 1;
}

int CAsyncEOLProtocal::IsStringMember(CChannelSpecifier&, CValue& value, std::string&, void* owner, int assign) {
    CAsyncEOLProtocal& self = Protocol(owner);
    const auto number = assign ? static_cast<int32_t>(TruncateTo32(value.GetNumber())) : 0;
    std::lock_guard lock(self.m_lock);
    if (assign)
        self.m_bIsString = number;
    else
        value.SetNumber(self.m_bIsString);
    return 1;
}

void CAsyncEOLProtocal::OnReceive(const std::string& text, CCommDevice* device) {
    std::string line;
    std::string delimiters;
    int32_t isString = 0;
    {
        std::lock_guard lock(m_lock);
        const std::string_view eol = AsCString(m_strEOLChar);
        if (eol.empty() || AsCString(m_strDelimChar).empty()) return;
        SLine& state = m_lines[CCommDevice::SerialOf(device)];
        const std::string_view received = AsCString(text);
        if (eol.find(received) == std::string_view::npos) {
            if (state.tooLong) return;
            if (state.text.size() + received.size() <= kMaxLineChars) {
                state.text.append(received);
                return;
            }
            // Too long: the rest of the line is dropped as it comes.
            state.tooLong = true;
            state.text.clear();
        } else {
            const bool drop = state.skip || state.tooLong;
            state.skip = false;
            state.tooLong = false;
            if (drop) {
                state.text.clear();
                return;
            }
            // Copied out, so that the device's buffer keeps its room for the next line.
            line.reserve(state.text.size() + 1);
            line = state.text;
            state.text.clear();
            delimiters = AsCString(m_strDelimChar);
            isString = m_bIsString;
        }
    }
    if (delimiters.empty()) {
        PostAlert("Input line longer than " + std::to_string(kMaxLineChars) + " characters dropped");
        return;
    }
    ParseLine(std::move(line), delimiters, isString, device);
}

void CAsyncEOLProtocal::ParseLine(std::string line, const std::string& delimiters, int32_t isString,
                                  CCommDevice* device) {
    try {
        auto record = std::make_unique<CRawData>();
        record->SetDeviceId(device ? device->GetId() : 0);
        record->SetTime(GetClockTime());
        // The first delimiter closes the last field like the others.
        line += delimiters[0];
        uint32_t field = 0;
        size_t start = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            if (delimiters.find(line[i]) == std::string::npos) continue;
            const std::string text = line.substr(start, i - start);
            if (isString)
                record->AddString(0, 0, field, text);
            else
                record->AddValue(0, 0, field, text.empty() ? GetNaN() : TextToNumber(text));
            ++field;
            start = i + 1;
        }
        StoreDataStore(record.release(), 1);
    } catch (...) {
        PostAlert("Unknown error parsing input stream");
    }
}

void CAsyncEOLProtocal::Shutdown(CCommDevice* device) { ForgetDevice(device); }

void CAsyncEOLProtocal::ForgetDevice(const CCommDevice* device) {
    std::lock_guard lock(m_lock);
    m_lines.erase(CCommDevice::SerialOf(device));
}
