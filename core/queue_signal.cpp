/*
 * Holds a queue's subscriber and hands out copies of it as wakes, each given by queuing an APC to
 * the subscriber's thread, and words the overflow alert once per overflow state.
 */
#include "core/queue_signal.h"

#include "core/alert.h"

void CQueueSignal::SetSubscriber(ApcRoutine routine, std::shared_ptr<CThreadRecord> thread, uintptr_t parameter) {
    // An incomplete subscriber is ignored and the previous one stays.
    if (!thread || parameter == 0) return;
    m_routine = routine;
    m_thread = std::move(thread);
    m_parameter = parameter;
}

CQueueSignal::SWake CQueueSignal::TakeWake() const {
    if (!HasSubscriber()) return {};
    // The copied shared_ptr keeps the thread record alive until the wake is given, even if the
    // subscriber changes meanwhile.
    return {m_routine, m_thread, m_parameter};
}

int CQueueSignal::SWake::Give() const {
    // Having nobody to wake counts as success; 0 means the APC could not be queued.
    if (!routine || !thread) return 1;
    return QueueApc(thread, routine, parameter) ? 1 : 0;
}

std::string CQueueSignal::Overflowed(size_t lost) {
    // While the flag is set the text is empty, which PostOverflow drops, so repeated losses raise
    // one alert.
    if (m_overflowing) return {};
    m_overflowing = true;
    return "Queue \"" + m_name + "\" overflowed: " + std::to_string(lost) + " queued objects were deleted.";
}

void CQueueSignal::PostOverflow(const std::string& alert) {
    if (!alert.empty()) PostAlert(alert);
}
