#pragma once
#include <optional>

// Room for the work of one call that the calling thread keeps from call to call, so that
// a warm call allocates nothing: a container cleared rather than freed keeps its room. A
// call nested in another of the same kind on the same thread (a store step that makes a
// reading, say) gets a fresh T of its own instead, so the outer call's contents stay as
// they were. Each `Tag` names one kind of call and so one kept T per thread.
template <class T, class Tag = T> class CThreadScratch {
public:
    CThreadScratch() : m_kept(!t_busy) {
        if (m_kept)
            t_busy = true;
        else
            m_own.emplace();
    }
    ~CThreadScratch() {
        if (m_kept) t_busy = false;
    }
    CThreadScratch(const CThreadScratch&) = delete;
    CThreadScratch& operator=(const CThreadScratch&) = delete;

    T& operator*() { return m_kept ? t_value : *m_own; }
    T* operator->() { return &**this; }

private:
    bool m_kept;
    std::optional<T> m_own;
    static inline thread_local T t_value{};
    static inline thread_local bool t_busy = false;
};
