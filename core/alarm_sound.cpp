/*
 * Holds one alarm sound request under a lock; a change wakes the GUI work once the lock is
 * released.
 */
#include "core/alarm_sound.h"

#include <mutex>

#include "core/gui_work_wake.h"

namespace {

struct SAlarmSound {
    std::mutex lock;
    std::string file;
    int32_t level = 0;
};

SAlarmSound& Request() {
    static SAlarmSound request;
    return request;
}

} // namespace

void SetAlarmSound(const std::string& file, int32_t level) {
    SAlarmSound& request = Request();
    {
        std::lock_guard guard(request.lock);
        // With level 2 current, level 1 returns without a wake and level 2 replaces the file. The
        // stored level is never below 0, so a negative one never takes effect.
        if (level < request.level) return;
        request.file = file;
        request.level = level;
    }
    WakeGuiWork();
}

void ClearAlarmSound() {
    SAlarmSound& request = Request();
    {
        std::lock_guard guard(request.lock);
        request.file.clear();
        request.level = 0;
    }
    WakeGuiWork();
}

void GetAlarmSound(std::string& file, int32_t& level) {
    SAlarmSound& request = Request();
    std::lock_guard guard(request.lock);
    file = request.file;
    level = request.level;
}
