// The clock's one-time start with a damaged user settings file. Each test case runs in its
// own process (CTest), so the clock's first call happens here.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "core/alert_queue.h"
#include "core/clock.h"
#include "platform/profile.h"
#include "platform/settings_store.h"

TEST(ClockStart, ADamagedUserFileIsSetAsideWithoutHangingTheFirstRead) {
    // Reading the spin setting moves the file aside and posts an alert; the alert asks
    // the clock for the time while the clock is still starting.
    const std::string folder = CSettingsStore::ConfigFolder();
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "user.conf") << "x";
    DrainAlertQueue();

    std::promise<int64_t> first;
    std::future<int64_t> answer = first.get_future();
    std::thread reader([&first] { first.set_value(GetClockNanoseconds()); });
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        reader.detach(); // stuck for good: the process ends with the test's failure
        FAIL() << "the clock's first read did not return";
    }
    reader.join();
    EXPECT_GT(answer.get(), 0);

    const auto alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].text.find("user.conf"), std::string::npos) << alerts[0].text;
    EXPECT_GT(alerts[0].time, 0);
    // The entry is written back into a fresh file.
    EXPECT_EQ(GetProfileInt("Settings", "MaxSpinTime", -1), 2);
}
