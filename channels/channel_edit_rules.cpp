/*
 * Copies settings between channel objects and plain edit records, so that a view can load a
 * record, compare it with the channel and write it back. Virtual channels go through the same
 * steps, and StoreVChannelEdits adds the lookup by name, the locking and the marking of the
 * document. The other functions keep no state: they derive defaults from flag bits, pick a label,
 * toggle a value or refill a conversion list.
 */
#include "channels/channel_edit_rules.h"

#include <cmath>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "channels/v_channel.h"
#include "core/string_ops.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "platform/critical_section.h"

// A new setting has to be added here, in SameChannelSettings and in ApplyChannelEdits alike; the
// compiler does not notice one left out.
SChannelEdits ChannelEditsOf(const CChannel& c) {
    SChannelEdits e;
    e.DeviceId = c.DeviceId;
    e.DeviceNumber = c.DeviceNumber;
    e.IOType = c.IOType;
    e.Channel = c.Channel;
    e.Conversion = c.strConversion;
    e.Timing = c.Timing;
    e.Offset = c.Offset;
    e.Broadcast = c.Broadcast;
    e.HistoryLength = c.HistoryLength;
    e.Specifier = c.strSpecifier;
    e.Notes = c.strNotes;
    e.Average = c.Average;
    e.BroadcastInterval = c.BroadcastInterval;
    e.Event = c.strEvent;
    e.PersistAmount = c.PersistAmount;
    e.Nubrava = c.Nubrava;
    e.NubravaHistory = c.NubravaHistory;
    e.NubravaInterval = c.NubravaInterval;
    e.ModbusRegister = c.ModbusRegister;
    e.HistoryInterval = c.HistoryInterval;
    return e;
}

bool SameChannelSettings(const SChannelEdits& e, const CChannel& c) {
    // A NaN in Timing or Offset equals nothing, itself included, so such a channel always counts
    // as changed.
    return e.DeviceId == c.DeviceId && e.DeviceNumber == c.DeviceNumber && e.IOType == c.IOType &&
           e.Channel == c.Channel && e.Conversion == c.strConversion && e.Timing == c.Timing &&
           e.Offset == c.Offset && e.Broadcast == c.Broadcast && e.HistoryLength == c.HistoryLength &&
           e.Specifier == c.strSpecifier && e.Notes == c.strNotes && e.Average == c.Average &&
           e.BroadcastInterval == c.BroadcastInterval && e.Event == c.strEvent &&
           e.PersistAmount == c.PersistAmount && e.Nubrava == c.Nubrava && e.NubravaHistory == c.NubravaHistory &&
           e.NubravaInterval == c.NubravaInterval && e.ModbusRegister == c.ModbusRegister &&
           e.HistoryInterval == c.HistoryInterval;
}

void ApplyChannelEdits(const SChannelEdits& e, CChannel& c) {
    c.DeviceId = e.DeviceId;
    c.DeviceNumber = e.DeviceNumber;
    c.IOType = e.IOType;
    c.Channel = e.Channel;
    c.strConversion = e.Conversion;
    c.Timing = e.Timing;
    c.Offset = e.Offset;
    c.Broadcast = e.Broadcast;
    c.HistoryLength = e.HistoryLength;
    c.strSpecifier = e.Specifier;
    c.strNotes = e.Notes;
    c.Average = e.Average;
    c.BroadcastInterval = e.BroadcastInterval;
    c.ModbusRegister = e.ModbusRegister;
    c.HistoryInterval = e.HistoryInterval;
    // The persist file is not touched here. CheckPersistHead later sees that its length no longer
    // fits and empties it: going from 100 to 200 points, 1608 bytes are found where 3208 are
    // expected.
    c.PersistAmount = e.PersistAmount;
    c.Nubrava = e.Nubrava;
    c.NubravaHistory = e.NubravaHistory;
    c.NubravaInterval = e.NubravaInterval;
    c.strEvent = e.Event;
}

SVChannelEdits VChannelEditsOf(const CVChannel& c) {
    // Filled by position, so the order must stay that of the struct's fields; swapping two of the
    // strings would still compile.
    return {c.Expression, c.HistoryLength, c.strSpecifier, c.strNotes};
}

bool SameVChannelSettings(const SVChannelEdits& e, const CVChannel& c) {
    return e.Expression == c.Expression && e.Specifier == c.strSpecifier && e.Notes == c.strNotes &&
           e.HistoryLength == c.HistoryLength;
}

void ApplyVChannelEdits(const SVChannelEdits& e, CVChannel& c) {
    // Must come before the assignment below, which would make the two expressions equal and leave
    // the old compiled code in place.
    if (c.Expression != e.Expression) DeleteFormulaItems(c.ExpressionCode);
    c.Expression = e.Expression;
    c.HistoryLength = e.HistoryLength;
    c.strSpecifier = e.Specifier;
    c.strNotes = e.Notes;
}

int StoreVChannelEdits(CChannelList& list, CVChannel& working, const SVChannelEdits& edits,
                       const std::string& connectionName) {
    // Done before the lookup, so working holds the edits whichever way the function returns.
    ApplyVChannelEdits(edits, working);
    CSingleLock listLock(&list.GetLock(), true);
    CChannel* found = nullptr;
    if (list.FindChannel(working.Name, found) && found) {
        // A channel of this name that is not virtual falls through to AddOrUpdateChannel, with the
        // list lock still held.
        if (auto* live = dynamic_cast<CVChannel*>(found)) {
            // Lock order is list first, then channel.
            CSingleLock channelLock(&live->GetLock(), true);
            ApplyVChannelEdits(edits, *live);
            CControlDoc* document = nullptr;
            if (GetDocument(document) && document) document->SetModifiedFlag(1);
            return 1;
        }
    }
    return list.AddOrUpdateChannel(working, connectionName);
}

SIOTypeDefaults IOTypeDefaults(uint32_t flags) {
    SIOTypeDefaults d;
    // Bit 0x20 is tested first and wins: flags 0xA0 give 120, 0x80 gives 1 and 0 gives 3600.
    d.HistoryLength = (flags & 0x20u) ? 120u : (flags & 0x80u) ? 1u : 3600u;
    d.RowLimit = IsRowLimited(flags);
    d.ZeroTiming = (flags & 0x03u) != 0;
    return d;
}

// The mask joins 0x20 and 0x80, the same two bits that shorten the default history.
bool IsRowLimited(uint32_t flags) { return (flags & 0xA0u) != 0; }

bool LocksTiming(uint32_t flags) { return (flags & 0x02u) != 0; }

bool IsOpcDevice(const std::string& deviceName) { return deviceName == "OPC"; }

EQuickNoteKind QuickNoteKind(const std::string& deviceName, bool deviceFound, bool hasCommand) {
    // Tested before deviceFound, so the OPC label appears even when no such device was found.
    if (IsOpcDevice(deviceName)) return EQuickNoteKind::OpcSpecifier;
    if (!deviceFound) return EQuickNoteKind::Unchanged;
    return hasCommand ? EQuickNoteKind::ChannelCommand : EQuickNoteKind::QuickNote;
}

std::string QuickNoteLabel(EQuickNoteKind kind) {
    switch (kind) {
    case EQuickNoteKind::OpcSpecifier: return "OPC Specifier:";
    case EQuickNoteKind::ChannelCommand: return "Channel Cmnd:";
    // Unchanged also lands here, so a caller that wants to keep its present label must check the
    // kind first.
    default: return "Quick Note:";
    }
}

std::string ValuesSpecifier(const std::string& channelName, bool rowLimit) {
    return rowLimit ? channelName + "[0,99]" : channelName;
}

// Only an exact 1 or NaN gives 0; 0.5 gives 1.
double ToggledValue(double current) { return current == 1 || std::isnan(current) ? 0.0 : 1.0; }

void FillConversionList(const std::vector<std::pair<std::string, std::string>>& rows, CConversionList& list) {
    list.Clear();
    for (const auto& [name, formula] : rows) {
        const std::string trimmed = TrimWhiteSpace(name);
        // Tested after trimming, so a name of blanks alone is skipped too; the formula is passed
        // on untrimmed.
        if (trimmed.empty()) continue;
        list.Add(trimmed, formula);
    }
}
