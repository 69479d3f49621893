#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/object_clone.h"
#include "platform/archive.h"

// Stores the field, or loads it, as the archive's direction says: one list of fields
// serves both directions of a fixed record.
template <class T> void ExchangeField(CArchive& ar, T& field) {
    if (ar.IsStoring())
        ar << field;
    else
        ar >> field;
}

// The framework's object-array form: an element count (WriteCount), then each element as
// an archived object with its class tag, sharing the archive's class and object index
// sequence. The arrays hold owned objects of one class (or classes derived from it).
//
// Loading first deletes every element, then creates each element only as its bytes arrive;
// a null object, a reference to an object loaded before or an object of another class
// raises the archive's bad-class error (a back reference, the invalid-file error). The
// elements loaded before a failure stay in the array; the one that failed is deleted.
template <class T> void SerializeObArray(CArchive& ar, std::vector<T*>& array, const CRuntimeClass* expected) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint32_t>(array.size()));
        for (const T* element : array)
            ar.WriteObject(element);
        return;
    }
    DeleteAllObjects(array);
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<T> element = ReadNewObjectOf<T>(ar, expected);
        array.push_back(element.get());
        element.release();
    }
}

// The framework's text-array form: a count (WriteCount), then each text. Every text takes
// at least one byte, so loading grows the list only as bytes arrive.
inline void SerializeStringArray(CArchive& ar, std::vector<std::string>& texts) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint32_t>(texts.size()));
        for (const std::string& text : texts) ar.WriteString(text);
        return;
    }
    texts.clear();
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i) texts.push_back(ar.ReadString());
}
