#pragma once
// The connector's small object framework: counted bodies reached through counted
// references, and its one exception type.
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace nubravor {

class QKVException : public std::runtime_error {
public:
    explicit QKVException(const std::string& text) : std::runtime_error(text) {}
};

// The base of every shared object of the library. The count changes atomically: bodies
// are shared between the program's threads and the library's own.
class QKVBody {
public:
    QKVBody() = default;
    QKVBody(const QKVBody&) = delete;
    QKVBody& operator=(const QKVBody&) = delete;
    virtual ~QKVBody() = default;

    void AddReference() { m_count.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the body when the last reference goes.
    void Release() {
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int32_t GetReferenceCount() const { return m_count.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_count{0};
};

// A counted reference to a body of type T. Reaching through an empty one throws.
template <class T>
class QKVRef {
public:
    QKVRef() = default;
    QKVRef(T* body) : m_body(body) { // NOLINT: a new body is handed over as a reference
        if (m_body) m_body->AddReference();
    }
    QKVRef(const QKVRef& other) : QKVRef(other.m_body) {}
    QKVRef(QKVRef&& other) noexcept : m_body(std::exchange(other.m_body, nullptr)) {}
    template <class U>
    QKVRef(const QKVRef<U>& other) : QKVRef(other.Get()) {} // NOLINT: derived to base
    QKVRef& operator=(QKVRef other) noexcept {
        std::swap(m_body, other.m_body);
        return *this;
    }
    ~QKVRef() { Reset(); }

    void Reset() {
        if (T* body = std::exchange(m_body, nullptr)) body->Release();
    }
    T* Get() const { return m_body; }
    explicit operator bool() const { return m_body != nullptr; }
    T* operator->() const { return &Checked(); }
    T& operator*() const { return Checked(); }

private:
    T& Checked() const {
        if (!m_body) throw QKVException("Attempt to deference null body");
        return *m_body;
    }

    T* m_body = nullptr;
};

template <class T, class... Args>
QKVRef<T> MakeBody(Args&&... args) {
    return QKVRef<T>(new T(std::forward<Args>(args)...));
}

} // namespace nubravor
