// libFuzzer harness for archived objects: the bytes are loaded as one archived object of
// any class the program registers, as a document, a link packet or a plug-in record
// would hold it. The first byte picks the class (its class record is put in front of the
// rest); 0xFF takes the bytes as they are, class record and all. Whatever the bytes,
// loading either gives a new object or fails with the archive's own exceptions: nothing
// may crash, leak, run away or throw anything else. A component, or a page with its
// components, is then drawn on a small image as a page view draws it, so that what a
// damaged record holds meets the drawing too.
//
// `archive_fuzz --write-seeds=DIR` writes every component class's record and a page that
// holds one of each into DIR, as a start for the corpus. Build and run: README.md
// (Fuzzing); for example
//   archive_fuzz -max_len=4096 -rss_limit_mb=4096 corpus/
// Inputs that crashed it are kept as tests (the first, a page whose component is the page
// itself, in tests/document/back_reference_test.cpp).
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_gui.h"
#include "fuzz/fuzz_run.h"
#include "pages/component.h"
#include "pages/kv_dc.h"
#include "pages/page.h"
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

// Each pass a page view makes: the full background, the background, the foreground.
void DrawComponent(CComponent& component, CDC& dc) {
    for (const auto& [fullBackground, background] : {std::pair{true, false}, {false, true}, {false, false}})
        component.Draw(dc, fullBackground, background, nullptr);
}

void DrawLoaded(CObject& object) {
    QImage image(64, 64, QImage::Format_RGB32);
    CkvDC dc(&image);
    if (auto* page = dynamic_cast<CPage*>(&object))
        for (const CPage::ComponentPtr& component : page->GetComponents()) DrawComponent(*component, dc);
    else if (auto* component = dynamic_cast<CComponent*>(&object))
        DrawComponent(*component, dc);
}

// Every component class's record as a fresh one stores it, then a page holding one of each.
void WriteSeeds(const std::string& folder) {
    const auto record = [](const CObject* object) {
        CArchive ar;
        ar.WriteObject(object);
        const std::vector<uint8_t> bytes = ar.TakeBytes();
        std::string seed(1, static_cast<char>(kRecordGiven));
        seed.append(bytes.begin(), bytes.end());
        return seed;
    };
    CPage page;
    std::vector<CPage::ComponentPtr> components;
    int index = 0;
    for (const CRuntimeClass* cls : LoadableClasses()) {
        if (!cls->IsDerivedFrom(KV_RUNTIME_CLASS(CComponent))) continue;
        std::shared_ptr<CComponent> component(static_cast<CComponent*>(cls->CreateObject()));
        if (!component) continue;
        component->m_rect = CRect(4, 4, 60, 40);
        WriteSeed(folder, index++, record(component.get()));
        page.AddComponent(component);
    }
    WriteSeed(folder, index, record(&page));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    StartFuzzRun();
    StartFuzzGui("archive_fuzz");
    WriteSeedsWhenAsked(*argc, *argv, WriteSeeds);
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
        const std::unique_ptr<CObject> object = ar.ReadNewObject(nullptr);
        if (object) DrawLoaded(*object);
    } catch (const CArchiveException&) {
    } catch (const CFileException&) {
    }
    return 0;
}
