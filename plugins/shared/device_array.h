#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// A plug-in's device objects in creation order, found by device number (the first match
// wins). Readers take a snapshot of the list: one counted reference, copied under the
// lock, so reads and requests never wait for one another. Adding an object publishes a
// new list; taking all of them leaves an empty one. T has GetDeviceNumber().
template <class T> class CPluginDeviceArray {
public:
    using List = std::vector<std::shared_ptr<T>>;

    std::shared_ptr<const List> Snapshot() const {
        std::lock_guard lock(m_lock);
        return m_list;
    }

    static std::shared_ptr<T> Find(const List& list, int32_t deviceNumber) {
        for (const auto& device : list)
            if (device->GetDeviceNumber() == deviceNumber) return device;
        return nullptr;
    }

    // The object of that number; when there is none, the one `make()` gives, appended
    // (`made` then reads true).
    template <class F> std::shared_ptr<T> FindOrMake(int32_t deviceNumber, F&& make, bool* made = nullptr) {
        if (made) *made = false;
        if (auto device = Find(*Snapshot(), deviceNumber)) return device;
        std::lock_guard lock(m_lock);
        if (auto device = Find(*m_list, deviceNumber)) return device;
        std::shared_ptr<T> device = make();
        AppendUnderLock(device);
        if (made) *made = true;
        return device;
    }

    void Append(std::shared_ptr<T> device) {
        std::lock_guard lock(m_lock);
        AppendUnderLock(std::move(device));
    }

    // Every object, in creation order; the array is empty afterwards.
    std::shared_ptr<const List> TakeAll() {
        std::lock_guard lock(m_lock);
        return std::exchange(m_list, std::make_shared<const List>());
    }

private:
    void AppendUnderLock(std::shared_ptr<T> device) {
        auto list = std::make_shared<List>(*m_list);
        list->push_back(std::move(device));
        m_list = std::move(list);
    }

    mutable std::mutex m_lock;
    std::shared_ptr<const List> m_list = std::make_shared<const List>();
};
