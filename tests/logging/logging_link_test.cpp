// Logging-set lists between instances: one instance linked to itself over loopback, so
// that its connection "B" stands for the same instance's "Local".
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "core/fatal_message.h"
#include "core/object_clone.h"
#include "core/registry_settings.h"
#include "document/command_generic.h"
#include "document/command_settings.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/link_stream.h"
#include "logging/logging.h"
#include "logging/logging_list.h"
#include "tests/document/link_test_support.h"

namespace {

constexpr auto kWait = std::chrono::seconds(20); // only a failing test waits this long

// What a connection receives (class names, and how many logging-set lists), and the save
// commands this instance runs (each after what was sent before it).
struct SArrivals {
    std::mutex lock;
    std::condition_variable changed;
    std::set<std::string> classes;
    int lists = 0;
    int saves = 0;

    static void Listener(CBroadcastable* object, void* context) {
        auto* self = static_cast<SArrivals*>(context);
        std::lock_guard guard(self->lock);
        self->classes.insert(object->GetRuntimeClass()->m_lpszClassName);
        if (dynamic_cast<CLoggingList*>(object)) ++self->lists;
        self->changed.notify_all();
    }
    void Saved() {
        std::lock_guard guard(lock);
        ++saves;
        changed.notify_all();
    }
    template <class Pred> bool WaitFor(Pred pred) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, kWait, [&] { return pred(*this); });
    }
};

class LoggingLinkTest : public testing::Test {
protected:
    void SetUp() override {
        SetLinkMachineAddressForTesting("localhost");
        SetRegistryNumber(link_test::FreePortBase(), "LinkPortBase", "");
        SetMainFrameSaveHandler([this] { m_arrivals.Saved(); });
        m_doc.OnNewDocument();
        m_doc.GetBroadcaster().CreateServers("", "");
        ASSERT_TRUE(m_doc.GetBroadcaster().HasServers());
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", m_local));

        auto connection = std::make_unique<CConnection>();
        connection->AddReceiveListener(&SArrivals::Listener, &m_arrivals);
        CArchive block;
        block << uint32_t{6} << std::string("B") << std::string("127.0.0.1") << int32_t{1};
        CCommandSettings().Serialize(block);
        CArchive in{block.TakeBytes()};
        connection->Serialize(in);
        m_b = connection.get();
        ASSERT_TRUE(m_doc.GetConnectionList().AddConnection(std::move(connection)));
        m_b->SetLoadingFlag(0);
    }
    void TearDown() override {
        if (m_local) m_local->GetLoggingList().StopAll();
        SetMainFrameSaveHandler(nullptr);
        SetLinkMachineAddressForTesting("");
    }

    SArrivals m_arrivals; // before the document: the link threads call it until it has gone
    CControlDoc m_doc;
    CConnection* m_local = nullptr;
    CConnection* m_b = nullptr;
};

TEST_F(LoggingLinkTest, AReceivedListMergesAndARemoteStopStopsTheOwnersSet) {
    // Linked once the snapshot of the peer's lists has arrived.
    ASSERT_TRUE(m_arrivals.WaitFor([](SArrivals& a) {
        return a.classes.count("CAlarmList") && a.classes.count("CPIDList") &&
               a.classes.count("CChannelList");
    }));
    CLoggingList& own = m_local->GetLoggingList();
    own.AddSet("Log");
    own.FindSet("Log")->Start();

    // The Local list goes to the linked instances; B takes it over by name.
    CLoggingList* copy = nullptr;
    ASSERT_TRUE(CloneObject(&own, copy));
    m_doc.GetBroadcaster().Send(std::unique_ptr<CBroadcastable>(copy), 0);
    ASSERT_TRUE(m_arrivals.WaitFor([](SArrivals& a) { return a.lists >= 1; }));
    CLogging* mirror = m_b->GetLoggingList().FindSet("Log");
    ASSERT_NE(mirror, nullptr);
    EXPECT_FALSE(mirror->IsRunning()) << "running is not archived";

    // Stopping through B sends the command; it runs on the owner before the save after it.
    ASSERT_TRUE(m_b->StopLogging("Log"));
    m_b->SendCommand(std::make_unique<CCommandGeneric>(CCommandGeneric::kSaveDocument), 0);
    ASSERT_TRUE(m_arrivals.WaitFor([](SArrivals& a) { return a.saves >= 1; }));
    EXPECT_FALSE(own.FindSet("Log")->IsRunning());
}

} // namespace
