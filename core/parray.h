#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/kv_object.h"

class CArchive;

// A named collection of registry objects that it owns: the ids of its objects keyed
// by their lower-case names, with the names as first written. Removing or clearing
// releases the objects by force (except Remove). It archives the objects themselves,
// so a restored collection owns new objects under new ids.
class CPArray : public CkvObject {
    KV_DECLARE_SERIAL(CPArray)

public:
    CPArray();
    ~CPArray() override;

    // Sets the id of the lower-case name; the name as given joins the names list only
    // when the key is new.
    void Add(const std::string& name, uint64_t id);
    int FindId(const std::string& name, uint64_t& id) const;
    // Appends the names as first written.
    void GetNames(std::vector<std::string>& list) const;
    // Appends the ids of the keys, in key order.
    void GetIds(std::vector<uint64_t>& list) const;
    size_t GetCount() const;
    // Drops the key without releasing its object; drops every matching name.
    int Remove(const std::string& name);
    int RemoveAndRelease(const std::string& name);
    void RemoveAll();

    // The archive form of version 2 (and reading of older versions).
    void Serialize(CArchive& ar) override;
    // The object-array form of older documents, read only.
    void LoadObjectArray(CArchive& ar);

    // The framework's lower-casing of a name (ASCII letters; other bytes unchanged).
    static std::string ToKey(const std::string& name);

private:
    friend class CObjectRegistry;

    // Removes every entry of the names list that matches the name.
    void RemoveMatchingNames(const std::string& name);

    mutable std::recursive_mutex m_lock;
    std::map<std::string, uint64_t> m_map;
    std::vector<std::string> m_names;
};

// The placeholder an archived collection holds where an owned object no longer exists.
class CDeadObject : public CkvObject {
    KV_DECLARE_SERIAL(CDeadObject)

public:
    void Serialize(CArchive& ar) override;
};

// A lock-guarded map from an object id to a second id whose objects it owns.
class CObjectIdMap {
public:
    CObjectIdMap();
    ~CObjectIdMap();
    CObjectIdMap(const CObjectIdMap&) = delete;
    CObjectIdMap& operator=(const CObjectIdMap&) = delete;

    // Adds the key or replaces its value.
    void SetAt(uint64_t key, uint64_t value);
    // 1 and the key's value; 0 (value untouched) when the key is absent.
    int Lookup(uint64_t key, uint64_t& value);
    // Drops the key without releasing anything; 1 when it was present.
    int RemoveKey(uint64_t key);
    // Releases the object of every value id by force (0 names none) and empties the map.
    void RemoveAll();

private:
    std::mutex m_lock;
    std::map<uint64_t, uint64_t> m_map;
};
