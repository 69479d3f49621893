#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "core/alert.h"

// What every loader of outside driver libraries (device plug-ins, protocol libraries)
// shares: the alert for a library that cannot be loaded, with its name as written;
std::string DriverLoadFailureText(const std::string& library);
// the alert for running out of memory while loading one;
extern const char* const kDriverLoadOutOfMemory;
// the store callback they are given: the archive bytes of one data object go to the
// acquired-data store (a non-zero finish drains it). Nothing escapes it: it is called
// from C code;
void StoreArchivedData(const void* bytes, uint64_t length, int32_t finish);

// and the loaded state of one library: a snapshot per load (handle, bound exports,
// function list), published only once the library has been started and never changed
// afterwards. A call takes the snapshot and holds it for its length, so an unload on
// another thread never frees a library while a call into it runs; it only makes later
// calls load the library again.
template <class TDriver> class CDriverSnapshot {
public:
    // Takes no lock: every request of every reading starts here, and every group read
    // asks every device of the list. A library that is not loaded answers from a plain
    // read, so those asks write nothing that the timing threads share.
    std::shared_ptr<const TDriver> Get() const {
        if (!m_loaded.load(std::memory_order_acquire)) return nullptr;
        return m_driver.load(std::memory_order_acquire);
    }
    // Loads unless loaded: `load` runs under the load lock (two first uses at once load
    // once) and returns the started driver, or null when it cannot. Running out of
    // memory while loading posts its alert.
    template <class TLoad> void Load(TLoad&& load) {
        if (Get()) return;
        std::lock_guard lock(m_loadLock);
        // Another first use may have loaded it while this one waited.
        if (Get()) return;
        std::shared_ptr<const TDriver> driver;
        try {
            driver = load();
        } catch (const std::bad_alloc&) {
            PostAlert(kDriverLoadOutOfMemory);
            return;
        }
        if (!driver) return;
        m_driver.store(std::move(driver), std::memory_order_release);
        m_loaded.store(true, std::memory_order_release);
    }
    // The driver, loaded first when needed; null when it cannot be loaded.
    template <class TLoad> std::shared_ptr<const TDriver> Loaded(TLoad&& load) {
        if (auto driver = Get()) return driver;
        Load(load);
        return Get();
    }
    // Forgets the driver once no load is under way; `also` runs under the load lock.
    // The library goes when the last call holding it returns.
    template <class TAlso> void Unload(TAlso&& also) {
        std::shared_ptr<const TDriver> released;
        std::lock_guard lock(m_loadLock);
        m_loaded.store(false, std::memory_order_release);
        released = m_driver.exchange(nullptr, std::memory_order_acq_rel);
        also();
    }
    void Unload() {
        Unload([] {});
    }

private:
    std::mutex m_loadLock; // serialises loading
    std::atomic<std::shared_ptr<const TDriver>> m_driver;
    std::atomic<bool> m_loaded{false}; // set once m_driver holds a driver, cleared before it is taken
};
