/*
 * Serves the "TAPI" names of scripts by turning them into calls on the shared telephony dialog. A
 * read first looks through the table of members that take one text, then through the members with
 * handling of their own. Arguments are evaluated before the dialog's method is called, so a
 * failing one starts nothing. "AnswerOnRing" can be both read and assigned.
 */
#include "scripting/tapi_namespace.h"

#include <memory>

#include "core/exposer.h"
#include "core/string_ops.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "scripting/tapi_dialog.h"

namespace {

const char kDefaultDevice[] = "Hi-Phone Device";

bool Text(CChannelSpecifier& spec, std::string& text, std::string& error) {
    CValue argument;
    if (!spec.EvaluateIndex(0, 0, argument, nullptr, nullptr, &error)) return false;
    text = argument.GetString();
    return true;
}

// The operations that take one text argument.
using TextOperation = int (CTapiDialog::*)(const std::string&);

struct STextMember {
    const char* name;
    TextOperation operation;
};

// The member's name picks the dialog method, so another operation with one text argument needs
// only an entry here.
const STextMember kTextMembers[] = {
    {"GenerateDTMF", &CTapiDialog::GenerateDTMF},
    {"PlayFile", &CTapiDialog::PlayFile},
    {"SetTTSEngine", &CTapiDialog::SetTTSEngine},
    {"TestSpeech", &CTapiDialog::TestSpeech},
    {"Dial", &CTapiDialog::Dial},
    {"Speak", &CTapiDialog::Speak},
};

} // namespace

// Adds a bar after each text and takes off the last: rows "yes" and "no" give "yes|no|" and then
// "yes|no".
std::string JoinVoiceCommands(const CValue& commands) {
    std::string joined;
    std::string text;
    for (uint32_t row = 0; row < commands.GetRows() && commands.GetStringAt(text, row, 0, 0); ++row)
        joined.append(text).append("|");
    // pop_back on an empty string is undefined, and no rows or a first element without text leave
    // the string empty.
    if (!joined.empty()) joined.pop_back();
    return joined;
}

int GetTapiMember(const std::string& member, CChannelSpecifier& spec, CValue& value, std::string& error) {
    const std::shared_ptr<CTapiDialog> tapi = GetTapiDialog();
    std::string text;
    for (const STextMember& entry : kTextMembers) {
        if (!IsSameName(member, entry.name)) continue;
        if (!Text(spec, text, error)) return 0;
        return ((*tapi).*entry.operation)(text);
    }
    if (IsSameName(member, "Config")) {
        tapi->Config();
        return 1;
    }
    if (IsSameName(member, "SetVoiceCommands")) {
        CValue commands;
        if (!spec.EvaluateIndex(0, 0, commands, nullptr, nullptr, &error)) return 0;
        // Nothing to join fails with no text; a single empty text still passes.
        if (commands.GetRows() == 0 || !commands.GetStringAt(text, 0, 0, 0)) return 0;
        return tapi->SetVoiceCommands(JoinVoiceCommands(commands));
    }
    if (IsSameName(member, "Init")) {
        text = kDefaultDevice;
        // The default stands only when no argument is written; one that is written but fails ends
        // the call.
        if (!spec.GetList(0, 0).empty() && !Text(spec, text, error)) return 0;
        return tapi->Init(text);
    }
    if (IsSameName(member, "GetDeviceList")) return tapi->GetDeviceList(value, error);
    if (IsSameName(member, "GetTTSEngineModes")) return tapi->GetTTSEngineModes(value, error);
    if (IsSameName(member, "Drop")) return tapi->Drop();
    if (IsSameName(member, "AnswerOnRing")) {
        value.SetNumber(tapi->GetAnswerOnRing());
        return 1;
    }
    if (IsSameName(member, "EnableDebug")) {
        tapi->EnableDebug();
        return 1;
    }
    return -1;
}

int SetTapiMember(const std::string& member, CValue& value) {
    if (!IsSameName(member, "AnswerOnRing")) return -1;
    GetTapiDialog()->SetAnswerOnRing(static_cast<int32_t>(TruncateTo32(value.GetNumber())));
    return 1;
}
