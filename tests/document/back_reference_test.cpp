// Object references where a document, a page or a list must create a new object: the
// damaged files that once freed an object twice are refused as invalid, and the document
// stays whole and usable.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "core/object_registry.h"
#include "document/control_doc.h"
#include "pages/page.h"
#include "platform/archive.h"
#include "tests/document/document_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

class BackReferenceTest : public ::testing::Test {
protected:
    CTempDir m_dir;
    CObjectRegistry m_registry;
    std::string Path(const std::string& name) { return m_dir.Path() + name; }

    Bytes NewDocumentFile() {
        CControlDoc doc;
        doc.OnNewDocument();
        EXPECT_TRUE(doc.OnSaveDocument(Path("new.ctl")));
        doc.OnCloseDocument();
        return ReadFile(Path("new.ctl"));
    }

    // A new document's file whose empty local-logging-set array (field 22) holds one
    // element instead: tag 2, the "V" connection that the connection list already owns.
    Bytes NewDocumentWithLoggingReference() {
        Bytes file = NewDocumentFile();
        // Field 22 follows the document password (empty) and the runtime window size.
        const Bytes before = CBytes().U32(75).Text("").U32(0).U32(0);
        const auto at = std::search(file.begin(), file.end(), before.begin(), before.end());
        EXPECT_NE(at, file.end());
        const size_t count = static_cast<size_t>(at - file.begin()) + before.size();
        EXPECT_EQ(file[count], 0);
        EXPECT_EQ(file[count + 1], 0);
        file[count] = 1;
        const Bytes tag = CBytes().U16(2);
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(count + 2), tag.begin(), tag.end());
        return file;
    }

    // A new document's file cut where its second connection starts, and `tail` there.
    Bytes NewDocumentWithSecondConnection(const Bytes& tail) {
        Bytes file = NewDocumentFile();
        const Bytes local = CBytes().NewClass("CLConnection");
        const auto at = std::search(file.begin(), file.end(), local.begin(), local.end());
        EXPECT_NE(at, file.end());
        file.erase(at, file.end());
        file.insert(file.end(), tail.begin(), tail.end());
        return file;
    }
};

TEST_F(BackReferenceTest, DocumentsReferringToOwnedObjectsAreInvalidFiles) {
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"local logging set naming a connection", NewDocumentWithLoggingReference()},
        // A version-1 file: an empty connection list, then one page whose one component
        // is the page itself (class index 1, the page 2).
        {"page component naming its page",
         CBytes().U32(1).U16(0).U32(1).Text("Local").U16(1).NewClass("CPage").U16(1).U16(2)},
        // Two pages, the second a reference to the first.
        {"page array naming a page twice",
         CBytes().U32(1).U16(0).U32(1).Text("Local").U16(2).NewClass("CPage").U16(0).U32(3).Text("P").U32(500)
             .Text("").U32(0).U32(1).U16(2)},
        // The connection list naming its first connection ("V", tag 2) again.
        {"connection list naming a connection twice", NewDocumentWithSecondConnection(CBytes().U16(2))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Path("bad.ctl"), c.file);
        CControlDoc doc;
        doc.OnNewDocument();
        std::string error;
        EXPECT_FALSE(doc.OnOpenDocument(Path("bad.ctl"), &error));
        EXPECT_FALSE(error.empty());
        // What the failed read left is a document that saves, opens and closes.
        EXPECT_TRUE(doc.OnSaveDocument(Path("after.ctl")));
        EXPECT_TRUE(doc.OnOpenDocument(Path("after.ctl")));
        doc.OnCloseDocument();
    }
}

TEST_F(BackReferenceTest, APageNamingItselfLoadsAsAnInvalidFile) {
    // The fifteen bytes: class "CPage" (schema 1), the page's component count 1, tag 2.
    const Bytes bytes = {0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00, 'C', 'P', 'a', 'g', 'e', 0x01, 0x00, 0x02, 0x00};
    for (bool owning : {true, false}) {
        CArchive ar(bytes);
        try {
            if (owning)
                ar.ReadNewObject(nullptr);
            else
                std::unique_ptr<CObject>(ar.ReadObject(KV_RUNTIME_CLASS(CPage)));
            ADD_FAILURE() << "the page loaded";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::invalidFile);
        }
    }
}

} // namespace
