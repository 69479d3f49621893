#pragma once
// A new document with a virtual channel "Out" for loop outputs, every PID status record
// the loops send recorded, and bounded waits on those records and on the channel.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "alarms/pid.h"
#include "alarms/pid_list.h"
#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "tests/support/alert_texts.h"
#include "tests/support/temp_dir.h"

class PIDDocument : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        CConnectionList& list = m_doc.GetConnectionList();
        CSingleLock lock(&list.GetLock(), true);
        ASSERT_TRUE(list.FindConnection("Local", m_local));
        CConnection* v = nullptr;
        ASSERT_TRUE(list.FindConnection("V", v));
        CVChannel out;
        out.Name = "Out";
        ASSERT_TRUE(v->GetChannelList().AddOrUpdateChannel(out, "V"));
        DrainAlertQueue();
        CBroadcaster::SetSendObserver([this](const CBroadcastable& object, int) {
            const auto* status = dynamic_cast<const CPIDStatus*>(&object);
            if (!status) return;
            std::lock_guard guard(m_mutex);
            m_statuses.push_back(status->m_strPID + (status->m_bRunning ? " on" : " off"));
            m_changed.notify_all();
        });
    }
    void TearDown() override {
        if (m_local) List().StopAllThreads();
        CBroadcaster::SetSendObserver(nullptr);
        SetSafeMode(false);
        DrainAlertQueue();
    }

    CPIDList& List() { return m_local->GetPIDList(); }

    // A new loop of the Local connection with its expressions and output.
    CPID& Add(const std::string& name, const std::string& pv, const std::string& sp,
              const std::string& output = "V.Out") {
        EXPECT_TRUE(List().AddByName(name));
        CPID* loop = nullptr;
        EXPECT_TRUE(List().FindByName(name, loop));
        CSingleLock guard(&loop->Core().lock, true);
        SPIDSettings& s = loop->Core().Settings;
        s.PVExpression = pv;
        s.SPExpression = sp;
        s.OutputChannel = output;
        return *loop;
    }

    // An expression evaluated in the document, under the document lock.
    double Eval(const std::string& text) {
        CSingleLock lock(&m_doc.GetConnectionList().GetLock(), true);
        CFormulaList list;
        std::string error;
        CValue value;
        double number = -999;
        if (CompileExpression(text, list, error) && EvaluateFormulaInDocument(&list, nullptr, value, &error))
            number = value.GetNumber();
        DeleteFormulaItems(list);
        return number;
    }
    // The number of values the output channel holds, read under its locks.
    uint32_t OutCount() {
        CSingleLock lock(&m_doc.GetConnectionList().GetLock(), true);
        CConnection* v = nullptr;
        CChannel* channel = nullptr;
        if (!m_doc.GetConnectionList().FindConnection("V", v)) return 0;
        CSingleLock vLock(&v->GetLock(), true);
        if (!v->GetChannelList().FindChannel("Out", channel)) return 0;
        CSingleLock channelLock(&channel->GetLock(), true);
        return channel->History.GetRows();
    }

    // Waits (at most ten seconds) for a status record of the loop since the last one taken.
    bool WaitForStatus(const std::string& record) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (; m_taken < m_statuses.size(); ++m_taken)
                if (m_statuses[m_taken] == record) {
                    ++m_taken;
                    return true;
                }
            return false;
        });
    }

    // The texts of the alerts posted so far, joined by "|".
    static std::string Alerts() { return DrainedAlertsJoined(); }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
    CConnection* m_local = nullptr;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_statuses;
    size_t m_taken = 0;
};
