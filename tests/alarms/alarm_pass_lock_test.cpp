// Which roads of new data check the alarms while another thread holds the document lock.
// Conditions and event code resolve names through the document, so a pass needs the
// document lock. The store steps, and every road that takes the document lock before the
// connection's, wait for it and always check. A road that reaches the passes holding the
// connection's lock alone must not wait (the holder may be waiting for that connection),
// so it leaves the check to the next arrival.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "channels/data_store.h"
#include "channels/raw_data.h"
#include "channels/spectrum_data.h"
#include "comm/modbus_slave_registers.h"
#include "tests/alarms/alarm_fixture.h"

namespace {

constexpr auto kBound = std::chrono::seconds(20);

// Holds a lock on a thread of its own from construction until Release.
class CLockHolder {
public:
    explicit CLockHolder(CSyncObject& lock)
        : m_thread([this, &lock] {
              CSingleLock held(&lock, true);
              std::unique_lock guard(m_mutex);
              m_held = true;
              m_changed.notify_all();
              m_changed.wait(guard, [this] { return m_release; });
          }) {
        std::unique_lock guard(m_mutex);
        m_changed.wait(guard, [this] { return m_held; });
    }
    ~CLockHolder() { Release(); }
    void Release() {
        {
            std::lock_guard guard(m_mutex);
            m_release = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_release = false;
    std::thread m_thread;
};

class AlarmPassLockTest : public AlarmDocFixture {
protected:
    void SetUp() override {
        AlarmDocFixture::SetUp();
        Add(MakeAlarm("Hot", "Temp>50", "Temp<45", 4, "hot"));
        Alarms().SetLogTarget("");
        {
            CSingleLock guard(&m_temp->GetLock(), true);
            m_temp->ModbusRegister = kRegister;
        }
    }

    bool Fired() {
        CAlarm copy;
        EXPECT_EQ(Alarms().CopyAlarmByName("Hot", copy), 1);
        return copy.Fired != 0;
    }

public: // for the roads
    // The time of the next value; values arrive in time order.
    double NextTime() { return 1.7e9 + ++m_tick; }
    // 60 in Temp as new data through the Local connection, or stored without a pass.
    void HotData(bool withPass) {
        CValue value;
        value.SetNumber(60, NextTime());
        if (withPass)
            m_temp->NewData(value, m_local);
        else
            m_temp->AddToHistory(value, 1, m_local);
    }

protected:
    CSectionLock& DocumentLock() { return m_doc.GetConnectionList().GetLock(); }

    static constexpr uint32_t kRegister = 7;
};

// A road of new data that makes Temp 60 (or, for CheckAlarms, finds it there).
struct SRoad {
    const char* name;
    bool checksWhileBusy; // waits for the document lock, then checks
    std::function<void(AlarmPassLockTest&)> run;
};

TEST_F(AlarmPassLockTest, RoadsThatWaitForTheDocumentLockAndRoadsThatLeaveTheCheck) {
    const SRoad roads[] = {
        {"a raw data batch through the store", true,
         [](AlarmPassLockTest& t) {
             auto batch = std::make_unique<CRawData>();
             batch->SetTime(t.NextTime());
             batch->AddValue(0, 0, 0, 60); // Temp's address
             StoreDataStore(batch.release(), 1);
         }},
        {"a spectrum through the store", true,
         [](AlarmPassLockTest& t) {
             auto spectrum = std::make_unique<CSpectrumData>();
             spectrum->m_strChannelName = "Temp";
             spectrum->m_dTime = t.NextTime();
             spectrum->m_points = {60};
             StoreDataStore(spectrum.release(), 1);
         }},
        {"a Modbus master's write", true,
         [](AlarmPassLockTest&) { WriteChannelsByModbusRegister(kRegister, 60); }},
        {"a script's AddValue", true, [](AlarmPassLockTest&) { EXPECT_EQ(Run("Temp.AddValue(60)"), "ok"); }},
        {"a script's CheckAlarms", true,
         [](AlarmPassLockTest& t) {
             t.HotData(false);
             EXPECT_EQ(Run("Alarm.CheckAlarms()"), "ok");
         }},
        {"new data under the connection's lock alone", false, [](AlarmPassLockTest& t) { t.HotData(true); }},
    };
    for (const SRoad& road : roads) {
        SCOPED_TRACE(road.name);
        Feed(40); // reset: the alarm can fire again
        ASSERT_FALSE(Fired());

        CLockHolder holder(DocumentLock());
        std::promise<void> started;
        std::future<void> ran = std::async(std::launch::async, [&] {
            started.set_value();
            road.run(*this);
        });
        started.get_future().wait();
        if (road.checksWhileBusy) {
            // It cannot end while the lock is held; once let go, it checks.
            EXPECT_NE(ran.wait_for(std::chrono::seconds(0)), std::future_status::ready);
            holder.Release();
            ASSERT_EQ(ran.wait_for(kBound), std::future_status::ready);
            EXPECT_TRUE(Fired());
        } else {
            // It ends while the lock is held, without checking; the next arrival checks.
            ASSERT_EQ(ran.wait_for(kBound), std::future_status::ready);
            EXPECT_FALSE(Fired());
            holder.Release();
            road.run(*this);
            EXPECT_TRUE(Fired());
        }
    }
}

} // namespace
