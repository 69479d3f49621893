#include "document/command_get_history.h"

#include <cstdio>
#include <memory>

#include "core/alert_queue.h"
#include "core/string_ops.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/remote_commands.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CCommandGetHistory, CBroadcastable, VERSIONABLE_SCHEMA | 1)

CCommandGetHistory::CCommandGetHistory() = default;

CCommandGetHistory::CCommandGetHistory(const std::string& channel, double start, double end)
    : m_dStart(start), m_dEnd(end), m_strChannel(channel) {}

CCommandGetHistory::~CCommandGetHistory() = default;

void CCommandGetHistory::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t{1} << m_dStart << m_dEnd << m_strChannel;
        return;
    }
    uint32_t version = 0;
    ar >> version >> m_dStart >> m_dEnd >> m_strChannel;
}

void CCommandGetHistory::Execute() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    auto reply = std::make_unique<CHistoryData>();
    reply->SetName(m_strChannel);
    reply->SetText(GetText());
    ActOnLocal([&](CConnection& local) {
        char range[96];
        std::snprintf(range, sizeof range, "[%.6f,%.6f]", m_dStart, m_dEnd);
        const std::string expression = m_strChannel + range;
        // Only a name that is one of this instance's channels is looked up: the peer's
        // text never becomes an expression of its own.
        if (IsValidName(m_strChannel) && local.HasChannel(m_strChannel)) {
            CChannelSpecifier spec;
            spec.SetText(expression);
            CSequenceFunction* frame = nullptr;
            std::string error;
            if (!local.RunFunction(spec, reply->GetValue(), &error, frame)) reply->GetValue().Clear();
        }
        PostAlertText("Sending history for: " + expression, 32768.0, 0);
        doc->GetBroadcaster().Send(std::move(reply), 0);
    });
}
