// The document's stored forms byte for byte as the file format lays them out: the tail of
// a new document's file (fields 22 to 45) and the cloud data service block. The expected
// bytes are written out field by field, not taken from a store, so that a change of any
// field's place, width or default shows here.
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "connector/nubravor.h"
#include "core/clock.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "document/nubrava_object.h"
#include "platform/archive.h"
#include "tests/document/document_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

Bytes NubravaBlock(const std::string& host, const std::string& hostName, uint32_t port, const std::string& id) {
    return CBytes().U32(1).Text(host).Text(hostName).U32(port).Text(id);
}

TEST(DocumentStoredForms, CloudServiceBlock) {
    // A connector id starts the process's cloud connector; it outlives the objects.
    struct SStopConnector {
        ~SStopConnector() { QKV_shutdown(); }
    } stopConnector;
    CNubravaObject nubrava;
    {
        CArchive ar;
        nubrava.Serialize(ar);
        EXPECT_EQ(ar.Bytes(), NubravaBlock(kNubravaDefaultHost, kNubravaDefaultHost, 80, ""));
    }
    nubrava.SetSettings("abc", "proxy", "service", 8080);
    CArchive ar;
    nubrava.Serialize(ar);
    const Bytes expected = NubravaBlock("proxy", "service", 8080, "abc");
    EXPECT_EQ(ar.Bytes(), expected);

    CNubravaObject loaded;
    CArchive in(expected);
    loaded.Serialize(in);
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(loaded.GetHost(), "proxy");
    EXPECT_EQ(loaded.GetHostName(), "service");
    EXPECT_EQ(loaded.GetPort(), 8080u);
    EXPECT_EQ(loaded.GetConnectorId(), "abc");
}

TEST(DocumentStoredForms, NewDocumentFieldsFromTheLoggingSetsToTheEnd) {
    CTempDir dir;
    CObjectRegistry registry;
    CControlDoc doc;
    doc.OnNewDocument();
    SetChannelPersistPath("/data/persist/");
    const double before = GetClockTime();
    ASSERT_TRUE(doc.OnSaveDocument(dir.Path() + "new.ctl"));
    const double after = GetClockTime();
    const Bytes file = ReadFile(dir.Path() + "new.ctl");

    CBytes tail;
    tail.Count(0)          // 22: legacy local logging sets, an empty object array
        .U32(0)            // 23: reserved
        .U64(0);           // 24: reserved, eight zero bytes
    tail.U32(6)            // 25: the acquisition block: version 6,
        .U32(2).U32(0).Count(0) //   no comm ports (object table version 2, no objects, no names),
        .Count(0);         //   no devices (the test's device file declares none)
    tail.Text("").Text("").Text("") // 26-28: full, slim and switch passwords
        .U32(0)            // 29: load in acquire mode
        .U32(1)            // 30: disable broadcast, set at construction
        .U32(0);           // 31: enable DDE
    tail.U32(1).Count(100); // 32: the watch window: version 1, its 100 expressions
    for (int i = 0; i < 100; ++i) tail.Text("");
    tail.U32(0)            // 33: load in safe mode
        .U32(0)            // 34: reserved
        .U32(2)            // 35: the Modbus slave's block
        .U8(0)             // 36: reserved
        .Count(0)          // 37: user components, an empty object array
        .U32(0)            // 38: full screen
        .Text("/data/persist/") // 39: channel persist path
        .Count(0)          // 40: languages, an empty object array
        .U32(0)            // 41: the reserved block, written empty
        .F64(1.0);         // 42: application version, not raised by the first save
    const size_t timeAt = tail.Get().size();
    tail.F64(0)            // 43: last save time (compared apart below)
        .Add(NubravaBlock(kNubravaDefaultHost, kNubravaDefaultHost, 80, "")) // 44
        .U32(1);           // 45: disable reboot, set at construction
    const Bytes& want = tail.Get();

    ASSERT_GE(file.size(), want.size());
    const size_t start = file.size() - want.size();
    Bytes got(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
    double saved = 0;
    std::memcpy(&saved, got.data() + timeAt, sizeof saved);
    EXPECT_GE(saved, before);
    EXPECT_LE(saved, after);
    std::memset(got.data() + timeAt, 0, sizeof saved);
    EXPECT_EQ(got, want);
    // What comes before is the runtime window size (0 by 0) after an empty password.
    ASSERT_GE(start, 9u);
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(start - 9), file.begin() + static_cast<std::ptrdiff_t>(start)),
              CBytes().Text("").U32(0).U32(0).Get());
    doc.OnCloseDocument();
}

} // namespace
