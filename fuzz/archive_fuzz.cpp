// libFuzzer harness for archived objects: the bytes are loaded as one archived object of
// any class the program registers, as a document, a link packet or a plug-in record
// would hold it. The first byte picks the class (its class record is put in front of the
// rest); 0xFF takes the bytes as they are, class record and all. Whatever the bytes,
// loading either gives a new object or fails with the archive's own exceptions: nothing
// may crash, leak, run away or throw anything else.
//
// Build and run: README.md (Fuzzing); for example
//   archive_fuzz -max_len=4096 -rss_limit_mb=4096 corpus/
// Inputs that crashed it are kept as tests (the first, a page whose component is the page
// itself, in tests/document/back_reference_test.cpp).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzz_run.h"
#include "platform/archive.h"
#include "platform/object.h"

namespace {

constexpr uint8_t kRecordGiven = 0xFF;

// The classes an archive can create: serialisable and creatable.
std::vector<const CRuntimeClass*> LoadableClasses() {
    std::vector<const CRuntimeClass*> loadable;
    for (const CRuntimeClass* cls : CRuntimeClass::AllClasses())
        if (cls->m_pfnCreateObject && (cls->m_wSchema & ~VERSIONABLE_SCHEMA) != 0xFFFFu) loadable.push_back(cls);
    return loadable;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartFuzzRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<const CRuntimeClass*> classes = LoadableClasses();
    if (size == 0 || classes.empty()) return 0;
    std::vector<uint8_t> bytes;
    if (data[0] == kRecordGiven) {
        bytes.assign(data + 1, data + size);
    } else {
        CArchive record;
        record.WriteClass(classes[data[0] % classes.size()]);
        bytes = record.TakeBytes();
        bytes.insert(bytes.end(), data + 1, data + size);
    }
    CArchive ar(std::move(bytes));
    try {
        ar.ReadNewObject(nullptr);
    } catch (const CArchiveException&) {
    } catch (const CFileException&) {
    }
    return 0;
}
