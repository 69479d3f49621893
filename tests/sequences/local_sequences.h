#pragma once
// A new document whose Local connection holds the sequences under test, with every status
// record the sequences send recorded, and bounded waits on those records.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "sequences/sequence_status.h"
#include "tests/support/alert_texts.h"
#include "tests/support/temp_dir.h"

struct SStatusRecord {
    std::string name;
    int32_t running = 0;
    int32_t debugState = 0;
};

class LocalSequences : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        CSingleLock lock(&m_doc.GetConnectionList().GetLock(), true);
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", m_local));
        DrainAlertQueue();
        CBroadcaster::SetSendObserver([this](const CBroadcastable& object, int) {
            const auto* status = dynamic_cast<const CSequenceStatus*>(&object);
            if (!status) return;
            std::lock_guard guard(m_mutex);
            m_statuses.push_back(
                {status->m_strSequenceName, status->m_bSequenceRunning, status->m_nSequenceDebugState});
            m_changed.notify_all();
        });
    }
    void TearDown() override {
        if (m_local) List().StopAll();
        CBroadcaster::SetSendObserver(nullptr);
        SetSafeMode(false);
        DrainAlertQueue();
    }

    CSequenceList& List() { return m_local->GetSequenceList(); }

    // Adds a sequence with its text; answers it, held.
    CSequenceList::SequencePtr Add(const std::string& name, const std::string& text) {
        EXPECT_TRUE(List().AddSequence(name));
        CSequenceList::SequencePtr sequence = List().FindSequence(name);
        sequence->SetSource(text);
        return sequence;
    }

    // Waits (at most ten seconds) until the sequence has sent a status record with that
    // running flag since the last wait that took one; false when none came.
    bool WaitForStatus(const std::string& name, int32_t running) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (; m_taken < m_statuses.size(); ++m_taken)
                if (m_statuses[m_taken].name == name && m_statuses[m_taken].running == running) {
                    ++m_taken;
                    return true;
                }
            return false;
        });
    }
    std::vector<SStatusRecord> Statuses() {
        std::lock_guard guard(m_mutex);
        return m_statuses;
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
    std::vector<SStatusRecord> m_statuses;
    size_t m_taken = 0;
};
