#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CComponent;

// The components selected in the page editor, in the order they were selected; not owned.
// While it is not detached, every change is reported to the main window's property bars:
// emptying clears them, adding shows the selection as it now stands (the properties its
// components share). A detached copy (a clipboard or undo list) reports nothing.
class CSelectionArray {
public:
    CSelectionArray() = default;
    ~CSelectionArray();
    CSelectionArray(const CSelectionArray& other) : m_bDetached(1), m_items(other.m_items) {}
    CSelectionArray& operator=(const CSelectionArray&) = delete;

    size_t GetSize() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }
    CComponent* GetAt(size_t index) const { return index < m_items.size() ? m_items[index] : nullptr; }
    CComponent* operator[](size_t index) const { return GetAt(index); }
    const std::vector<CComponent*>& Items() const { return m_items; }

    // The index of the component, -1 when it is not selected.
    int Find(const CComponent* component) const;
    bool Contains(const CComponent* component) const { return Find(component) >= 0; }

    void Add(CComponent* component);
    // Takes the component out; false when it was not selected.
    bool Remove(const CComponent* component);
    void RemoveAt(size_t index);
    void Clear();

    int32_t m_bDetached = 0;

    // How the main window hears of changes, on the thread that changed the selection:
    // showing the selection after a component was added, and clearing the bars. The
    // window sets them while it exists; empty functions withdraw them, and nothing is
    // reported without them.
    struct SReporter {
        std::function<void(const CSelectionArray&)> showSelectionProperties;
        std::function<void()> clearPropertyBars;
    };
    static void SetReporter(SReporter reporter);

private:
    void ReportCleared() const;

    std::vector<CComponent*> m_items;
};
