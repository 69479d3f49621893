// Alarms between instances, over a loopback link of this instance to itself: connection
// "B" stands for the other instance, whose alarms are this instance's Local ones. Fires
// and acknowledgements reach B's copy as alarm events, acknowledgements aimed at B travel
// as commands, and an edited list handed to B comes back as B's copy.
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "core/registry_settings.h"
#include "document/broadcaster.h"
#include "document/command_settings.h"
#include "document/connection.h"
#include "document/link_stream.h"
#include "document/remote_commands.h"
#include "platform/archive.h"
#include "tests/alarms/alarm_fixture.h"
#include "tests/document/link_test_support.h"

namespace {

// Wakes a waiting test whenever connection B receives something.
struct SArrivals {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;

    static void Listener(CBroadcastable*, void* context) {
        auto* self = static_cast<SArrivals*>(context);
        {
            std::lock_guard guard(self->lock);
            ++self->count;
        }
        self->changed.notify_all();
    }
    template <class Pred> bool WaitFor(Pred pred) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(link_test::kWaitMs), pred);
    }
};

class AlarmLinkTest : public testing::Test {
protected:
    void SetUp() override {
        link_test::ServeLinks(m_doc);
        ASSERT_TRUE(m_doc.GetBroadcaster().HasServers());
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", m_local));
        m_local->GetAlarmList().SetLogTarget("");
        m_b = link_test::LinkBackToSelf(m_doc, &SArrivals::Listener, &m_arrivals);
        DrainAlertQueue();
    }
    void TearDown() override { SetLinkMachineAddressForTesting(""); }

    // A state of an alarm of a list, -1 when the list has no such alarm.
    static int State(CAlarmList& list, const std::string& name, int32_t CAlarm::*field) {
        CAlarm copy;
        return list.CopyAlarmByName(name, copy) ? copy.*field : -1;
    }
    bool WaitForCopy(const std::string& name, int32_t CAlarm::*field, int value) {
        return m_arrivals.WaitFor([&] { return State(m_b->GetAlarmList(), name, field) == value; });
    }

    // Declared before the document: the link threads call the listener until it has gone.
    SArrivals m_arrivals;
    CControlDoc m_doc;
    CConnection* m_local = nullptr;
    CConnection* m_b = nullptr;
};

TEST_F(AlarmLinkTest, EventsCommandsAndEditedListsCrossTheLink) {
    // The alarms are given to the instance that owns them; B's copy follows.
    auto edit = std::make_unique<CAlarmList>();
    for (const char* name : {"Hot", "Cold"}) {
        CAlarm alarm;
        alarm.SetName(name);
        alarm.Condition = "1";
        alarm.Priority = 3;
        edit->AddOrUpdateAlarm(alarm);
    }
    edit->SetLogTarget("");
    m_local->SendCommand(std::move(edit), 0);
    ASSERT_TRUE(WaitForCopy("Cold", &CAlarm::Fired, 0));

    // A fire here sets Fired in B's copy.
    m_local->GetAlarmList().CheckFireConditions(1);
    ASSERT_TRUE(WaitForCopy("Hot", &CAlarm::Fired, 1));
    ASSERT_TRUE(WaitForCopy("Cold", &CAlarm::Fired, 1));
    EXPECT_EQ(State(m_b->GetAlarmList(), "Hot", &CAlarm::Acked), 0);

    // The acknowledgement command of one alarm, as it arrives here.
    CCommandAlarm(0, 1, "Cold").Execute();
    EXPECT_EQ(State(m_local->GetAlarmList(), "Cold", &CAlarm::Acked), 1);
    EXPECT_EQ(State(m_local->GetAlarmList(), "Hot", &CAlarm::Acked), 0);
    ASSERT_TRUE(WaitForCopy("Cold", &CAlarm::Acked, 1));

    // Acknowledging all on connection B acknowledges nothing in B's copy itself: the
    // command goes to the owner, and its events come back.
    EXPECT_EQ(m_b->AckAllAlarms(), 0);
    ASSERT_TRUE(WaitForCopy("Hot", &CAlarm::Acked, 1));
    EXPECT_EQ(State(m_local->GetAlarmList(), "Hot", &CAlarm::Acked), 1);

    // An edit of B's copy handed to B replaces the owner's list and comes back.
    auto copy = std::make_unique<CAlarmList>();
    ASSERT_EQ(m_b->CopyAlarmList(*copy), 1);
    EXPECT_EQ(copy->RenameAlarm("Cold", "Frost"), 1);
    m_b->SendCommand(std::move(copy), 0);
    ASSERT_TRUE(WaitForCopy("Frost", &CAlarm::Acked, 1));
    EXPECT_EQ(State(m_local->GetAlarmList(), "Frost", &CAlarm::Fired), 1);
    EXPECT_EQ(State(m_local->GetAlarmList(), "Cold", &CAlarm::Fired), -1);
}

} // namespace
