// The archive blocks of a connection's lists and of the peer settings: the exact bytes of
// the empty lists, the older forms they still read, and what a failed read leaves.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "alarms/alarm_list.h"
#include "alarms/pid_list.h"
#include "document/command_settings.h"
#include "logging/export_list.h"
#include "logging/import_list.h"
#include "logging/logging_list.h"
#include "platform/archive.h"
#include "sequences/sequence_list.h"
#include "tests/document/document_bytes.h"

namespace {

// Serialize works in both directions and the archive decides which: one made empty, as here,
// collects what the object writes, while one built from bytes, as in LoadAll, feeds them back to
// the object.
Bytes Store(CObject& object) {
    CArchive ar;
    object.Serialize(ar);
    return ar.TakeBytes();
}

// Loads the bytes into the object; true when every byte was taken.
bool LoadAll(CObject& object, const Bytes& bytes) {
    CArchive ar(bytes);
    object.Serialize(ar);
    // False means only that bytes were left over. A record that ends too early throws out of
    // Serialize instead, which the last test relies on.
    return ar.BytesLeft() == 0;
}

// One row of the round-trip test. `make` is a factory because each row needs two fresh objects,
// and `empty` serves both as the expected output and as the input to load.
struct SListCase {
    const char* name;
    std::function<std::unique_ptr<CObject>()> make;
    Bytes empty;
};

TEST(ListBlocks, EmptyListsStoreTheirOwnFormsAndReadThemBack) {
    const SListCase cases[] = {
        {"sequences", [] { return std::make_unique<CSequenceList>(); }, EmptySequences()},
        {"alarms", [] { return std::make_unique<CAlarmList>(); }, EmptyAlarms()},
        {"PID loops", [] { return std::make_unique<CPIDList>(); }, EmptyPIDs()},
        {"logging sets", [] { return std::make_unique<CLoggingList>(); }, EmptyLogging()},
        {"import sets", [] { return std::make_unique<CImportList>(); }, EmptyImports()},
        {"export sets", [] { return std::make_unique<CExportList>(); }, EmptyExports()},
        {"settings", [] { return std::make_unique<CCommandSettings>(); }, Settings(0)},
    };
    for (const SListCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = c.make();
        EXPECT_EQ(Store(*list), c.empty);
        // Loading goes into a second object, so nothing the first one holds can help the read
        // succeed.
        auto loaded = c.make();
        EXPECT_TRUE(LoadAll(*loaded, c.empty));
    }
}

// Only the low 16 bits of the schema are compared, so whatever the upper bits carry cannot affect
// these checks.
TEST(ListBlocks, ClassRecordsCarryTheListsSchemas) {
    EXPECT_EQ(KV_RUNTIME_CLASS(CSequenceList)->m_wSchema & 0xFFFF, 2u);
    EXPECT_EQ(KV_RUNTIME_CLASS(CPIDList)->m_wSchema & 0xFFFF, 2u);
    EXPECT_EQ(KV_RUNTIME_CLASS(CLoggingList)->m_wSchema & 0xFFFF, 1u);
    EXPECT_EQ(KV_RUNTIME_CLASS(CImportList)->m_wSchema & 0xFFFF, 1u);
    EXPECT_EQ(KV_RUNTIME_CLASS(CExportList)->m_wSchema & 0xFFFF, 1u);
    EXPECT_TRUE(KV_RUNTIME_CLASS(CImportList)->IsDerivedFrom(KV_RUNTIME_CLASS(CLoggingList)));
}

TEST(ListBlocks, AlarmLogSettingsTravelAndAVersion1RecordKeepsThem) {
    CAlarmList source;
    source.SetLogTarget("plant.log");
    source.SetLogToDatabase(1);
    const Bytes stored = Store(source);
    // In order: version 2, the log target, the database flag, then an alarm count of zero.
    EXPECT_EQ(stored, Bytes(CBytes().U32(2).Text("plant.log").U32(1).U32(0)));

    CAlarmList copy;
    // Set before the load, so a read that reset or overwrote it would show up below.
    copy.SetPaused(1);
    ASSERT_TRUE(LoadAll(copy, stored));
    EXPECT_EQ(copy.GetLogTarget(), "plant.log");
    EXPECT_EQ(copy.GetLogToDatabase(), 1);
    EXPECT_EQ(copy.GetPaused(), 1) << "pausing is not stored";

    // A version 1 record goes straight from the version to the alarm count, so the target stays as
    // a new list has it.
    CAlarmList old;
    ASSERT_TRUE(LoadAll(old, CBytes().U32(1).U32(0)));
    EXPECT_EQ(old.GetLogTarget(), "Alarms.dat");
}

TEST(ListBlocks, OlderLoggingAndExportFormsAreRead) {
    CLoggingList logging; // version 2: an object array, then a word that is skipped
    EXPECT_TRUE(LoadAll(logging, CBytes().U32(2).U32(0).U32(77)));
    CExportList version1; // no reserved word before version 2
    EXPECT_TRUE(LoadAll(version1, CBytes().U32(1).U32(0)));
}

// Each later version appends one word to the one before: version 1 ends at the second text,
// version 2 adds the 5, version 3 the 5 and the 6.
TEST(ListBlocks, OlderSettingsFormsAreSkippedAndKeepTheLength) {
    auto old = [](uint32_t version) {
        CBytes b;
        b.U32(version).U32(9).Text("host");
        for (int i = 0; i < 6; ++i)
            b.U32(i);
        b.Text("x");
        if (version >= 2) b.U32(5);
        if (version >= 3) b.U32(6);
        return Bytes(b);
    };
    for (uint32_t version : {1u, 2u, 3u}) {
        SCOPED_TRACE(version);
        CCommandSettings settings;
        // 500 differs from every word in the old records, so a reader that took one of them for
        // the length would be caught.
        settings.SetMaxHistoryLength(500);
        EXPECT_TRUE(LoadAll(settings, old(version)));
        EXPECT_EQ(settings.GetMaxHistoryLength(), 500u);
    }
    CCommandSettings current;
    current.SetReceived(1);
    EXPECT_TRUE(LoadAll(current, Settings(250)));
    EXPECT_EQ(current.GetMaxHistoryLength(), 250u);
    EXPECT_EQ(current.GetReceived(), 1) << "the received mark is not archived";
}

TEST(ListBlocks, ListsWithMembersThisVersionCannotReadFailAsArchiveErrors) {
    // A PID loop's record cut short fails, as does a logging set's.
    CPIDList loops;
    // Version 1 and a count of one promise a loop, but the bytes end after its first text.
    EXPECT_THROW(LoadAll(loops, CBytes().U32(1).U32(1).Text("Loop")), CArchiveException);
    CLoggingList sets;
    EXPECT_THROW(LoadAll(sets, CBytes().U32(3).U32(1).Text("Log")), CArchiveException);
    CAlarmList alarms; // an alarm whose record is cut short
    // The 6 matches the six letters of the class name, after which the bytes end. Any exception
    // type passes here, while the two checks above demand CArchiveException.
    EXPECT_ANY_THROW(LoadAll(
        alarms, CBytes().U32(2).Text("a").U32(0).U32(1).U16(1).U16(6).Add({'C', 'A', 'l', 'a', 'r', 'm'})));
}

} // namespace
