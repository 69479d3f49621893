#pragma once
// Stores and loads one object's own record through a memory archive, at a chosen
// document format version.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "document/document_state.h"
#include "platform/archive.h"

// Sets the document format version for one scope, then restores the current one.
class CFormatVersionScope {
public:
    explicit CFormatVersionScope(uint32_t version) { SetDocumentFormatVersion(version); }
    ~CFormatVersionScope() { SetDocumentFormatVersion(kDocumentFormatVersion); }
    CFormatVersionScope(const CFormatVersionScope&) = delete;
    CFormatVersionScope& operator=(const CFormatVersionScope&) = delete;
};

inline std::vector<uint8_t> StoreRecord(CObject& object, uint32_t format = kDocumentFormatVersion) {
    CFormatVersionScope scope(format);
    CArchive ar;
    object.Serialize(ar);
    return ar.TakeBytes();
}

// Loads the record and checks that it used every byte.
inline void LoadRecord(CObject& object, std::vector<uint8_t> bytes, uint32_t format = kDocumentFormatVersion) {
    CFormatVersionScope scope(format);
    CArchive ar(std::move(bytes));
    object.Serialize(ar);
    EXPECT_EQ(ar.BytesLeft(), 0u) << "the record left bytes unread";
}
