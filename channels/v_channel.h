#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "expr/formula_list.h"

// A channel that no device reads: it lives in the channel list of the connection "V" and
// either holds what scripts assign to it or "AddValue" gives it (a data channel), or
// calculates its expression afresh on every read (a calculated channel).
//
// Every override runs under the channel lock. A calculated read evaluates while holding
// it; a channel never evaluates itself, neither by naming itself in its expression nor
// through other channels whose expressions lead back to it.
class CVChannel : public CChannel {
    KV_DECLARE_SERIAL(CVChannel)

public:
    // The version the archive form is written in.
    static constexpr int32_t kArchiveVersion = 5;

    CVChannel();
    ~CVChannel() override;

    // Version, content flag, data flag, then the settings, expression and history
    // (version 5 written; versions 3 and 4 carry a graph component and are refused).
    void Serialize(CArchive& ar) override;
    // The archive form already carries the history.
    void SerializeWithHistory(CArchive& ar) override;

    // Reads ("Time" and the plain name, calculated or from the history) and the calls
    // "ClearHistory" and "AddValue"; other names go to the channel's own members.
    int GetMember(CChannelSpecifier& spec, CValue& result, std::string& error) override;
    // An assignment to the channel or a subset of it (members go to the plain road).
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;

    // The whole content travels, history included (a plain channel keeps its history).
    void CopyFrom(CChannel& source) override;
    void CopyTo(CChannel& target) override;

    // 1 when no name in the compiled expression, its arguments or its subsets, names this
    // channel (V.Name, V.Name[..], Name and Name[..] all do).
    int CheckNoSelfReference();

    // The virtual channel view of the channel, when it sits in a connection's list.
    void OpenView() override;
    // Adding and deleting virtual channels, for a channel of the connection "V".
    void ShowContextMenu(void* window, int x, int y) override;

    // The compiled Expression; emptied by loading and copying, built on the next read.
    CFormulaList ExpressionCode;
    // The calculation; empty for a data channel.
    std::string Expression;
    int32_t ContentFlag = 1;
    // Non-zero: read from the history even when Expression is set. Set only by loading.
    int32_t DataFlag = 0;
    // Non-zero: every assignment keeps only the newest row. Set only by loading.
    int32_t LatestOnly = 0;
    int32_t ReservedWord = 0; // archived only

private:
    // Steps 1 and 3 of a read: the history's or the calculation's subset, or its times.
    int ReadValue(CChannelSpecifier& spec, bool isTime, CValue& result, std::string& error);
};
