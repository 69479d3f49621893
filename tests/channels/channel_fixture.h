#pragma once
// Shared set-up of the channel tests: a document with the Local connection and one
// linked instance's connection, and observers that record the hand-offs in order.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "alarms/alarm_list.h"
#include "connector/internal.h"
#include "connector/nubravor.h"
#include "connector/nubravor_impl.h"
#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/value_data.h"
#include "core/broadcastable.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "document/l_connection.h"
#include "document/nubrava_object.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "logging/logging_list.h"
#include "sequences/sequence.h"
#include "sequences/sequence_function.h"
#include "core/alert_queue.h"
#include "core/dde_queue.h"
#include "tests/support/temp_dir.h"

// What the stand-ins saw, in order, as short texts ("log A", "fire", "send A" ...).
class CHandOffLog {
public:
    static CHandOffLog& Get() {
        static CHandOffLog log;
        return log;
    }
    void Add(const std::string& entry) {
        std::lock_guard guard(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<std::string> Take() {
        std::lock_guard guard(m_mutex);
        std::vector<std::string> entries;
        entries.swap(m_entries);
        return entries;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

class ChannelFixture : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        auto local = std::make_unique<CLConnection>("Local", "Local", 1);
        m_local = local.get();
        m_doc.GetConnectionList().AddConnection(std::move(local));
        auto remote = std::make_unique<CConnection>();
        remote->SetName("Remote");
        m_remote = remote.get();
        m_doc.GetConnectionList().AddConnection(std::move(remote));

        CHandOffLog::Get().Take();
        DrainDdeQueue();
        DrainAlertQueue();
        CLoggingList::SetLogObserver(
            [](const std::string& name, const CValue&) { CHandOffLog::Get().Add("log " + name); });
        // An alarm on each connection that fires at every fire pass and resets at every
        // reset pass, so each pass that runs shows as its alarm event.
        for (CConnection* connection : {static_cast<CConnection*>(m_local), m_remote}) {
            CAlarmList& alarms = connection->GetAlarmList();
            alarms.SetLogTarget("");
            CAlarm pass;
            pass.SetName("Pass");
            pass.Condition = "1";
            pass.ResetCondition = "1";
            alarms.AddOrUpdateAlarm(pass);
        }
        CBroadcaster::SetSendObserver([](const CBroadcastable& object, int) {
            // The heartbeat thread's plain object comes once a second whatever a test
            // does; it is no hand-off of a channel's.
            if (object.GetRuntimeClass() == KV_RUNTIME_CLASS(CBroadcastable)) return;
            if (auto* event = dynamic_cast<const CAlarmEvent*>(&object))
                CHandOffLog::Get().Add(event->TimeFired != 0 ? "fire" : "reset");
            else if (auto* record = dynamic_cast<const CValueData*>(&object))
                CHandOffLog::Get().Add("send " + record->GetName());
            else
                CHandOffLog::Get().Add(std::string("send ") + object.GetRuntimeClass()->m_lpszClassName);
        });
        // Each statement of an event script, as it runs.
        CSequenceFunction::SetDueObserver([](int, double, double) { CHandOffLog::Get().Add("event"); });
    }

    void TearDown() override {
        CLoggingList::SetLogObserver(nullptr);
        CBroadcaster::SetSendObserver(nullptr);
        QKV_shutdown();
        CSequenceFunction::SetDueObserver(nullptr);
    }

    // What the cloud hand-off queued since the document's cloud object was connected, as
    // "tag value integer" texts.
    static std::vector<std::string> Posted() {
        std::vector<std::string> posted;
        if (const auto connector = nubravor::CurrentConnector())
            for (const nubravor::SValueRecord& record : connector->CopyQueue())
                posted.push_back(record.tag + " " + std::to_string(static_cast<int>(record.value)) + " " +
                                 std::to_string(record.quality));
        return posted;
    }

    // A channel added to the connection's list with the given settings.
    static CChannel& AddChannel(CConnection& connection, const std::string& name, int32_t deviceId = 0,
                                uint32_t number = 0) {
        CChannel source;
        source.Name = name;
        source.DeviceId = deviceId;
        source.Channel = number;
        connection.GetChannelList().AddOrUpdateChannel(source, connection.GetName());
        CChannel* channel = nullptr;
        connection.GetChannelList().FindChannel(name, channel);
        return *channel;
    }

    CTempDir m_dir;
    CControlDoc m_doc;
    CLConnection* m_local = nullptr;
    CConnection* m_remote = nullptr;
};
