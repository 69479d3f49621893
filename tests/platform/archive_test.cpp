/*
 * Pins the stored byte format of CArchive and how it answers bad input. Tests write values or
 * objects into one archive, compare the bytes with records built by hand from Cat, Str, Le32 and
 * NewClass, and read them back through a second archive, over memory, a stream or a file. The CArc
 * classes supply the objects, and ArchiveFailure turns a thrown archive exception into its cause.
 * Classes and objects share one index sequence per archive, so reads must follow the order of the
 * writes, and the hand-written tags depend on that numbering. LargestAllocationDuring measures
 * through process-wide globals that the allocation hook updates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channels/image_data.h"
#include "channels/spectrum_data.h"
#include "channels/stream_data.h"
#include "devices/device.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/object.h"
#include "tests/support/temp_dir.h"

// Test classes: a point (plain schema), a pair referring to two other objects, and a
// class that reads any stored schema.
class CArcShape : public CObject {
    KV_DECLARE_DYNAMIC(CArcShape)
};
// Registered by name and as a base, but with no schema: it can be looked up and compared, while
// CreateObject gives null and an archive refuses to store or load it with badClass.
KV_IMPLEMENT_DYNAMIC(CArcShape, CObject)

class CArcPoint : public CArcShape {
    KV_DECLARE_SERIAL(CArcPoint)
public:
    CArcPoint() = default;
    CArcPoint(int32_t x, int32_t y) : m_x(x), m_y(y) {}
    // Writes 8 bytes, x before y, which is why the expected records spell a point as two Le32
    // values. Both branches must keep the same order, since nothing in the bytes names a field.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_x << m_y;
        } else {
            ar >> m_x >> m_y;
        }
    }
    int32_t m_x = 0;
    int32_t m_y = 0;
};
// Schema 1 is the number that NewClass(1, "CArcPoint") spells in the expected bytes; with another
// one those records would fail with badSchema.
KV_IMPLEMENT_SERIAL(CArcPoint, CArcShape, 1)

// Does not own its members: they may be shared, as back references are.
class CArcPair : public CObject {
    KV_DECLARE_SERIAL(CArcPair)
public:
    // Null members are valid and cost two zero bytes each. On load no class is expected of the
    // members, and the second may come back as the very object the first one points to, so whoever
    // loads a pair must free each distinct member once.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteObject(m_first);
            ar.WriteObject(m_second);
        } else {
            m_first = ar.ReadObject(nullptr);
            m_second = ar.ReadObject(nullptr);
        }
    }
    CObject* m_first = nullptr;
    CObject* m_second = nullptr;
};
KV_IMPLEMENT_SERIAL(CArcPair, CObject, 1)

// Owns the one object it holds, as lists and pages own their elements.
class CArcOwner : public CObject {
    KV_DECLARE_SERIAL(CArcOwner)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteObject(m_child.get());
        } else {
            // ReadNewObject rather than ReadObject: a reference to an object loaded before is
            // refused, so the unique_ptr cannot end up with something another owner also deletes.
            m_child = ar.ReadNewObject(nullptr);
        }
    }
    std::unique_ptr<CObject> m_child;
};
KV_IMPLEMENT_SERIAL(CArcOwner, CObject, 1)

class CArcVersioned : public CObject {
    KV_DECLARE_SERIAL(CArcVersioned)
public:
    // Stores no bytes of its own, so its record is the class tag alone. The schema is asked for
    // while the object is loading; once the load is over the archive answers 0xFFFFFFFF.
    void Serialize(CArchive& ar) override {
        if (ar.IsLoading()) m_seenSchema = ar.GetObjectSchema();
    }
    uint32_t m_seenSchema = 0;
};
// The flag lets a load accept a stored schema other than 2. It stays out of the file, where just
// the 2 is written.
KV_IMPLEMENT_SERIAL(CArcVersioned, CObject, VERSIONABLE_SCHEMA | 2)

namespace {

using Bytes = std::vector<uint8_t>;

// Joins the parts in order without separators. A braced list in a call becomes a Bytes of its own,
// so literal tags can stand beside built records.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies the characters alone, with neither a length nor a terminator; the caller puts the length
// form in front.
Bytes Str(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Lowest byte first, each cast dropping the bits above it: 0x12345678 becomes 78 56 34 12.
Bytes Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// Builds the record of a class met for the first time: the tag FF FF, then schema and name length
// as 16-bit little-endian numbers, then the name. NewClass(1, "CArcPoint") gives FF FF 01 00 09 00
// and nine letters, 15 bytes in all.
Bytes NewClass(uint16_t schema, std::string_view name) {
    return Cat({{0xFF, 0xFF, static_cast<uint8_t>(schema), static_cast<uint8_t>(schema >> 8),
                 static_cast<uint8_t>(name.size()), static_cast<uint8_t>(name.size() >> 8)},
                Str(name)});
}

// Runs fn and hands back the cause of the archive exception it throws. If nothing is thrown the
// test is marked failed and the result is none, so the caller's comparison fails too. Other
// exception types are not turned into a cause here, which is why tests expecting a CFileException
// use their own try block.
template <typename Fn> CArchiveException::Cause ArchiveFailure(Fn&& fn) {
    try {
        fn();
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    ADD_FAILURE() << "no archive exception";
    return CArchiveException::none;
}

// The largest single heap allocation made while fn runs, when the sanitizer lets us
// watch allocations; 0 when it cannot be measured.
#if defined(__SANITIZE_ADDRESS__)
#define KV_CAN_WATCH_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test is nested in its own #if because a preprocessor that lacks __has_feature could
// not parse the call within the #elif above.
#define KV_CAN_WATCH_ALLOCATIONS 1
#endif
#endif

#ifdef KV_CAN_WATCH_ALLOCATIONS
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};
// Runs inside the allocator on whichever thread allocates, so it must not allocate itself. The
// loop raises the maximum without a lock: a failed exchange reloads seen. With seen 100 and size
// 300, if another thread stores 400 first, seen becomes 400 and the loop ends with the larger
// value kept.
void OnMalloc(const volatile void*, size_t size) {
    if (!g_watching.load(std::memory_order_relaxed)) return;
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
}
// Does nothing; the installer takes the two hooks as a pair.
void OnFree(const volatile void*) {}
#endif

// fn must not let an exception out, because watching is switched off only after it returns;
// callers therefore catch inside the function they pass. The result covers allocations of all
// threads during the call. Where measuring is impossible the result is 0, so upper bounds on it
// hold trivially and the tests still check the failure itself.
size_t LargestAllocationDuring(const std::function<void()>& fn) {
#ifdef KV_CAN_WATCH_ALLOCATIONS
    // A static, so the hooks are installed once per process and stay; outside a measurement
    // g_watching makes the hook return at once.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    if (installed) {
        g_largest = 0;
        g_watching = true;
        fn();
        g_watching = false;
        return g_largest;
    }
#endif
    fn();
    return 0;
}

// A stream handing out a fixed byte sequence a few bytes at a time, then its end.
class CScriptedStream : public CArchiveStream {
public:
    // step is the most one Read hands out. Streams used only for writing pass 0, and SIZE_MAX
    // leaves the size of a read to the archive.
    CScriptedStream(Bytes data, size_t step) : m_data(std::move(data)), m_step(step) {}
    // Hands out the smallest of what is asked, the step and what is left; 0 means the end. Ten
    // bytes with step 3 arrive as 3, 3, 3, 1 and then 0. The call that finds the end counts in
    // m_reads as well.
    size_t Read(void* buf, size_t max) override {
        ++m_reads;
        const size_t n = std::min({max, m_step, m_data.size() - m_pos});
        // The copy is skipped for zero bytes since an empty vector may have a null data pointer,
        // which memcpy must not be given even for length 0.
        if (n != 0) std::memcpy(buf, m_data.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    // With m_spill, a large read also fills the archive's spare room, as a socket does.
    size_t ReadSpilling(void* buf, size_t max, void* spare, size_t spareMax) override {
        if (!m_spill) return Read(buf, max);
        const size_t got = Read(buf, max);
        // A short block means the data ended or the step was below max, and a block equal to the
        // step has used the step up; in both cases nothing goes to the spare room. With step 70001
        // and a block of 65536, up to 4465 further bytes may follow into spare.
        if (got < max || got == m_step) return got;
        --m_reads; // one read of the stream, in two places
        return got + Read(spare, std::min(spareMax, m_step - got));
    }
    // Appends without touching the read position; the tests read the result through a new stream
    // built on m_data, which starts at 0.
    void Write(const void* buf, size_t n) override {
        const auto* p = static_cast<const uint8_t*>(buf);
        m_data.insert(m_data.end(), p, p + n);
    }
    Bytes m_data;
    size_t m_step;
    size_t m_pos = 0;
    size_t m_reads = 0;
    bool m_spill = false;
};

// A stream that sends a given prefix and then endless filler, up to a limit.
class CFloodStream : public CArchiveStream {
public:
    CFloodStream(Bytes prefix, size_t total) : m_prefix(std::move(prefix)), m_total(total) {}
    // Fills each request whole until m_total bytes have gone out, prefix included, and then
    // returns 0. m_sent is both the index into the prefix and the record of how much the archive
    // took, which a test can compare with m_total.
    size_t Read(void* buf, size_t max) override {
        const size_t n = std::min(max, m_total - m_sent);
        auto* out = static_cast<uint8_t*>(buf);
        for (size_t i = 0; i < n; ++i, ++m_sent)
            out[i] = m_sent < m_prefix.size() ? m_prefix[m_sent] : 'x';
        return n;
    }
    void Write(const void*, size_t) override {}
    Bytes m_prefix;
    size_t m_total;
    size_t m_sent = 0;
};

// Binary mode keeps the bytes unchanged. A file that cannot be opened yields an empty result, so a
// comparison with expected bytes fails instead of passing.
Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(Archive, FixedWidthValuesAreLittleEndian) {
    CArchive ar;
    // The braced types fix the width of each value. The same -2 in four signed widths shows that
    // the sign fills the upper bytes: FE, then FE FF, then FE FF FF FF, and so on.
    ar << int8_t{-2} << uint8_t{0xAB} << int16_t{-2} << uint16_t{0x1234} << int32_t{-2}
       << uint32_t{0x12345678} << int64_t{-2} << uint64_t{0x0102030405060708} << 1.0f << 1.0;
    // Floating values are stored as their IEEE bits: 1.0f is 0x3F800000, so 00 00 80 3F, and 1.0
    // is six zero bytes followed by F0 3F. The whole comes to 42 bytes with no padding between the
    // values.
    const Bytes expected = {0xFE, 0xAB, 0xFE, 0xFF, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x78,
                            0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                            0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x80,
                            0x3F, 0,    0,    0,    0,    0,    0,    0xF0, 0x3F};
    EXPECT_EQ(ar.Bytes(), expected);

    CArchive in(ar.TakeBytes());
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
    float f;
    double d;
    in >> i8 >> u8 >> i16 >> u16 >> i32 >> u32 >> i64 >> u64 >> f >> d;
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(u32, 0x12345678u);
    EXPECT_EQ(i64, -2);
    EXPECT_EQ(u64, 0x0102030405060708u);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(in.BytesLeft(), 0u);
    // All 42 bytes are used up, so reading even one more byte must throw.
    EXPECT_EQ(ArchiveFailure([&] { in >> u8; }), CArchiveException::endOfFile);
}

TEST(Archive, TextLengthForms) {
    // Up to 254 the length is one byte; FF announces 16 bits, and FF FF FF announces 32. The
    // 16-bit form stops at 0xFFFD because 0xFFFE would be written FF FE FF, the bytes that
    // introduce wide text, and 0xFFFF is itself the step to 32 bits. 70000 is 0x11170, hence 70 11
    // 01 00.
    const struct {
        size_t length;
        Bytes prefix;
    } cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0x2C, 0x01}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'a');
        // A running alphabet instead of one letter, so that a block repeated, dropped or shifted
        // on the way shows up in the comparison, unless it moved by a multiple of 26.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);
        CArchive ar;
        ar << text;
        EXPECT_EQ(ar.Bytes(), Cat({c.prefix, Str(text)}));

        CArchive in(ar.TakeBytes());
        EXPECT_EQ(in.ReadString(), text);
        EXPECT_EQ(in.BytesLeft(), 0u);
    }
}

TEST(Archive, TextKeepsBytesAsTheyAre) {
    // The length 7 is given because the text holds a zero byte; without it the string would end
    // after five bytes and that case would go untested.
    const std::string text("\xC3\xA9t\xC3\xA9\0x", 7);
    CArchive ar;
    ar.WriteString(text);
    CArchive in(ar.TakeBytes());
    EXPECT_EQ(in.ReadString(), text);
}

TEST(Archive, ReadsWideTextAsUtf8) {
    // "A", e-acute, a character outside the basic plane (a surrogate pair), a lone surrogate.
    const Bytes units = {'A', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xDC};
    const std::string utf8 = "A\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD";
    CArchive shortForm(Cat({{0xFF, 0xFE, 0xFF, 0x05}, units}));
    EXPECT_EQ(shortForm.ReadString(), utf8);

    // The character count in its 16-bit form: 300 characters.
    Bytes longUnits;
    for (int i = 0; i < 300; ++i)
        longUnits.insert(longUnits.end(), {'z', 0});
    // 300 is 0x012C, stored as 2C 01. The short text "q" behind it is found only if exactly 600
    // bytes were consumed; a reader counting bytes instead of units would stop halfway.
    CArchive longForm(Cat({{0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}, longUnits, {0x01, 'q'}}));
    EXPECT_EQ(longForm.ReadString(), std::string(300, 'z'));
    EXPECT_EQ(longForm.ReadString(), "q");

    // The count is in characters: 3 announced, 2 characters present.
    CArchive shortData(Bytes{0xFF, 0xFE, 0xFF, 0x03, 'a', 0, 'b', 0});
    // Three units need six bytes and four are there.
    EXPECT_EQ(ArchiveFailure([&] { shortData.ReadString(); }), CArchiveException::endOfFile);
}

TEST(Archive, CountForms) {
    // Counts start at two bytes, unlike text lengths, so 5 is 05 00. 0xFFFF is the mark for the
    // 32-bit form and so cannot stand for itself: it is written as FF FF followed by FF FF 00 00.
    const struct {
        uint32_t count;
        Bytes bytes;
    } cases[] = {
        {5, {0x05, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        CArchive ar;
        ar.WriteCount(c.count);
        EXPECT_EQ(ar.Bytes(), c.bytes);
        CArchive in(ar.TakeBytes());
        EXPECT_EQ(in.ReadCount(), c.count);
    }
}

TEST(Archive, ObjectTagsAndBackReferences) {
    CArcPoint p1(1, 2), p2(3, 4);
    CArchive ar;
    ar.WriteObject(&p1);
    ar.WriteObject(&p1);
    ar.WriteObject(&p2);
    ar.WriteObject(nullptr);
    // Class record gets index 1, p1 index 2; p2 names its class by index 1.
    const Bytes expected = Cat({NewClass(1, "CArcPoint"),
                                Le32(1),
                                Le32(2),
                                {0x02, 0x00},
                                {0x01, 0x80},
                                Le32(3),
                                Le32(4),
                                {0x00, 0x00}});
    EXPECT_EQ(ar.Bytes(), expected);

    CArchive in(ar.TakeBytes());
    std::unique_ptr<CObject> r1(in.ReadObject(KV_RUNTIME_CLASS(CArcPoint)));
    // A back reference yields the same pointer again, so it stays a raw pointer while r1 owns the
    // object. Asking for CArcShape works because CArcPoint derives from it.
    CObject* again = in.ReadObject(KV_RUNTIME_CLASS(CArcShape));
    std::unique_ptr<CObject> r2(in.ReadObject(nullptr));
    EXPECT_EQ(in.ReadObject(KV_RUNTIME_CLASS(CArcPoint)), nullptr);
    EXPECT_EQ(in.BytesLeft(), 0u);

    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(again, r1.get());
    ASSERT_TRUE(r1->IsKindOf(KV_RUNTIME_CLASS(CArcPoint)));
    ASSERT_TRUE(r2->IsKindOf(KV_RUNTIME_CLASS(CArcPoint)));
    EXPECT_EQ(static_cast<CArcPoint*>(r1.get())->m_x, 1);
    EXPECT_EQ(static_cast<CArcPoint*>(r1.get())->m_y, 2);
    EXPECT_EQ(static_cast<CArcPoint*>(r2.get())->m_x, 3);
    EXPECT_EQ(static_cast<CArcPoint*>(r2.get())->m_y, 4);
}

// A restarted archive is as if just opened: a store forgets its bytes and the objects and
// classes it wrote (the same object is written whole again), a load reads the new bytes
// from their start with no objects or classes known.
TEST(Archive, ARestartedArchiveStartsOverAsIfNew) {
    CArcPoint p1(1, 2), p2(3, 4);
    CArchive ar;
    ar.WriteObject(&p1);
    // A copy of the bytes, needed because Restart empties the archive they are compared with
    // later.
    const Bytes first = ar.Bytes();
    ar.Restart();
    EXPECT_TRUE(ar.Bytes().empty());
    ar.WriteObject(&p1);
    EXPECT_EQ(ar.Bytes(), first);
    ar.Restart();
    ar.WriteObject(&p2);
    ar.WriteObject(&p2);
    const Bytes second = ar.Bytes();
    EXPECT_EQ(second, Cat({NewClass(1, "CArcPoint"), Le32(3), Le32(4), {0x02, 0x00}}));

    CArchive in(first);
    std::unique_ptr<CObject> r1(in.ReadObject(KV_RUNTIME_CLASS(CArcPoint)));
    // If the old indices survived, the new class record would get index 3 and the closing 02 00
    // would name r1; starting afresh it names r2.
    in.Restart(second.data(), second.size());
    std::unique_ptr<CObject> r2(in.ReadObject(KV_RUNTIME_CLASS(CArcPoint)));
    EXPECT_EQ(in.ReadObject(KV_RUNTIME_CLASS(CArcPoint)), r2.get()) << "the new bytes' own index sequence";
    EXPECT_EQ(in.BytesLeft(), 0u);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(static_cast<CArcPoint*>(r2.get())->m_x, 3);

    // On bytes it does not copy, within their length only.
    in.RestartOn(first.data(), first.size());
    std::unique_ptr<CObject> r3(in.ReadObject(KV_RUNTIME_CLASS(CArcPoint)));
    ASSERT_NE(r3, nullptr);
    EXPECT_EQ(static_cast<CArcPoint*>(r3.get())->m_x, 1);
    EXPECT_EQ(in.BytesLeft(), 0u);
    // second is 25 bytes: 15 for the class record, 8 for the point, 2 for the back reference.
    // Three fewer leave 22, which cuts the last byte of the point's y, so the load fails although
    // the byte exists in memory.
    in.RestartOn(second.data(), second.size() - 3);
    // The delete frees the object should the load wrongly succeed; normally the exception leaves
    // before it.
    EXPECT_EQ(ArchiveFailure([&] { delete in.ReadObject(KV_RUNTIME_CLASS(CArcPoint)); }),
              CArchiveException::endOfFile);

    EXPECT_EQ(ArchiveFailure([&] { in.Restart(); }), CArchiveException::readOnly) << "a load restarts on bytes";
}

TEST(Archive, SharedMembersLoadAsOneObject) {
    CArcPoint shared(7, 8);
    CArcPair pair;
    pair.m_first = &shared;
    pair.m_second = &shared;
    CArchive ar;
    ar.WriteObject(&pair);

    CArchive in(ar.TakeBytes());
    std::unique_ptr<CObject> loaded(in.ReadObject(KV_RUNTIME_CLASS(CArcPair)));
    auto* copy = static_cast<CArcPair*>(loaded.get());
    ASSERT_NE(copy->m_first, nullptr);
    // The pair takes index 2 and the point index 4, so the second member is stored as a reference
    // to 4 and loads as the same pointer.
    EXPECT_EQ(copy->m_first, copy->m_second);
    EXPECT_EQ(static_cast<CArcPoint*>(copy->m_first)->m_x, 7);
    // One delete is enough and a second would be a double free: both members point to this object,
    // and the pair does not own them.
    delete copy->m_first;
}

TEST(Archive, LargeIndicesUseTheLongTag) {
    // Index 1 is the point class, objects follow from 2; the object at 0x7FFF is the first
    // one whose reference needs the long form.
    std::vector<std::unique_ptr<CArcPoint>> points;
    // 0x7FFE points take the indices 2 to 0x7FFF, so the last one lands exactly on the boundary.
    for (int i = 0; i < 0x7FFE; ++i)
        points.push_back(std::make_unique<CArcPoint>(i, 0));
    CArcPair pairA, pairB;
    CArchive ar;
    for (const auto& p : points)
        ar.WriteObject(p.get());
    // Remembers the size so that only the bytes of the next write are compared.
    size_t mark = ar.Bytes().size();
    ar.WriteObject(points.back().get());
    // In 16 bits 0x7FFF is the mark for the long form, so that index must use it as well: FF 7F,
    // then the index in 32 bits.
    EXPECT_EQ(Bytes(ar.Bytes().begin() + mark, ar.Bytes().end()),
              Bytes({0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00}));
    ar.WriteObject(&pairA); // class 0x8000, object 0x8001
    mark = ar.Bytes().size();
    ar.WriteObject(&pairB);
    // In the long form the class bit moves to the top of 32 bits: 0x80008000 is class 0x8000,
    // stored as 00 80 00 80. The four zero bytes after it are pairB's two null members.
    EXPECT_EQ(Bytes(ar.Bytes().begin() + mark, ar.Bytes().end()),
              Bytes({0xFF, 0x7F, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}));

    CArchive in(ar.TakeBytes());
    std::vector<std::unique_ptr<CObject>> loaded;
    // Each object must be loaded in turn, as the reader builds its indices from the records it has
    // passed; the references below rest on them.
    for (size_t i = 0; i < points.size(); ++i)
        loaded.emplace_back(in.ReadObject(KV_RUNTIME_CLASS(CArcPoint)));
    EXPECT_EQ(in.ReadObject(nullptr), loaded.back().get());
    std::unique_ptr<CObject> a(in.ReadObject(KV_RUNTIME_CLASS(CArcPair)));
    std::unique_ptr<CObject> b(in.ReadObject(KV_RUNTIME_CLASS(CArcPair)));
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(static_cast<CArcPoint*>(loaded[1234].get())->m_x, 1234);
    EXPECT_EQ(in.BytesLeft(), 0u);
}

TEST(Archive, MappedObjectsAreReferences) {
    CArcPoint owner(1, 1);
    CArchive ar;
    // Mapping gives the owner index 1 without writing a byte, so the write after it is merely the
    // reference 01 00. The loading side must map its counterpart at the same point, or the indices
    // part ways.
    ar.MapObject(&owner);
    ar.WriteObject(&owner);
    EXPECT_EQ(ar.Bytes(), Bytes({0x01, 0x00}));

    CArchive in(Bytes{0x01, 0x00});
    in.MapObject(&owner);
    EXPECT_EQ(in.ReadObject(KV_RUNTIME_CLASS(CArcPoint)), &owner);
}

TEST(Archive, ClassRecordChecks) {
    const Bytes point = Cat({Le32(1), Le32(2)});
    const Bytes newPoint = Cat({NewClass(1, "CArcPoint"), point});
    // Each record fails at one check. An empty archive knows no indices, so 05 00 and 01 80 are
    // out of range; after one point, index 1 is the class and index 2 the object, so 01 00 as an
    // object reference is a badIndex while 02 00 is found but has the wrong class for CArcPair.
    const struct {
        const char* what;
        Bytes bytes;
        int goodFirst; // objects read without an expected class before the failing one
        const CRuntimeClass* expected;
        CArchiveException::Cause cause;
    } cases[] = {
        {"schema differs", Cat({NewClass(2, "CArcPoint"), point}), 0, nullptr, CArchiveException::badSchema},
        {"unknown class", Cat({NewClass(1, "CNoSuchClass"), point}), 0, nullptr, CArchiveException::badClass},
        {"name of 64", Cat({NewClass(1, std::string(64, 'C')), point}), 0, nullptr,
         CArchiveException::badClass},
        {"class known by name only", NewClass(0xFFFF, "CArcShape"), 0, nullptr, CArchiveException::badClass},
        {"wrong expected class", newPoint, 0, KV_RUNTIME_CLASS(CArcPair), CArchiveException::badClass},
        {"back reference of the wrong class", Cat({newPoint, {0x02, 0x00}}), 1, KV_RUNTIME_CLASS(CArcPair),
         CArchiveException::badClass},
        {"object index beyond those read", {0x05, 0x00}, 0, nullptr, CArchiveException::badIndex},
        {"class index beyond those read", {0x01, 0x80}, 0, nullptr, CArchiveException::badIndex},
        {"object reference to a class", Cat({newPoint, {0x01, 0x00}}), 1, nullptr,
         CArchiveException::badIndex},
        {"truncated object", Cat({NewClass(1, "CArcPoint"), Le32(1)}), 0, nullptr,
         CArchiveException::endOfFile},
        {"truncated class name", Bytes({0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00, 'C'}), 0, nullptr,
         CArchiveException::endOfFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CArchive in(c.bytes);
        std::vector<std::unique_ptr<CObject>> loaded;
        for (int i = 0; i < c.goodFirst; ++i)
            loaded.emplace_back(in.ReadObject(nullptr));
        // The result goes into loaded inside the call, so an object that loads against expectation
        // is still freed.
        EXPECT_EQ(ArchiveFailure([&] { loaded.emplace_back(in.ReadObject(c.expected)); }), c.cause);
    }

    // ReadClass takes class tags; 0x0002 lacks the class bit and is refused before its index
    // matters.
    CArchive tagOnly(Bytes{0x02, 0x00});
    EXPECT_EQ(ArchiveFailure([&] { tagOnly.ReadClass(); }), CArchiveException::badIndex);
}

// A load owns only what it created: where a new object must stand, a reference to one
// loaded before (another owner's, the loading object itself, or one already freed) is an
// invalid file, and is refused before the reference is followed.
TEST(Archive, ANewObjectMustNotBeAReference) {
    const Bytes newPoint = Cat({NewClass(1, "CArcPoint"), Le32(1), Le32(2)});
    // An object gets its index before its content is read: in the second case the owner's class is
    // 1 and the owner 2, so its child tag 02 00 names the owner itself. In the third the inner
    // point has schema 2 and fails, which frees the owner that held index 2, and the tag left over
    // then names an object that no longer exists.
    const struct {
        const char* what;
        Bytes bytes;
        int ownedFirst; // objects read (and owned) before the refused one
    } cases[] = {
        {"another owner's object", Cat({newPoint, {0x02, 0x00}}), 1},
        {"an owner naming itself", Cat({NewClass(1, "CArcOwner"), {0x02, 0x00}}), 0},
        {"an object whose load failed", Cat({NewClass(1, "CArcOwner"), NewClass(2, "CArcPoint"), {0x02, 0x00}}), -1},
        {"a long reference", Cat({newPoint, {0xFF, 0x7F}, Le32(2)}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CArchive in(c.bytes);
        std::vector<std::unique_ptr<CObject>> owned;
        // A negative ownedFirst means the first load must throw; it leaves the archive standing at
        // the reference to be refused.
        if (c.ownedFirst < 0) EXPECT_THROW(in.ReadNewObject(nullptr), CArchiveException);
        for (int i = 0; i < c.ownedFirst; ++i)
            owned.push_back(in.ReadNewObject(nullptr));
        try {
            owned.push_back(in.ReadNewObject(nullptr));
            ADD_FAILURE() << "the reference was taken";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::invalidFile);
            EXPECT_EQ(e.m_lOsError, -1);
        }
    }

    CArchive nulls(Bytes{0x00, 0x00, 0x00, 0x00});
    // Null is a valid answer from the untyped call, but the typed call below refuses the second
    // null with badClass.
    EXPECT_EQ(nulls.ReadNewObject(nullptr), nullptr);
    EXPECT_EQ(ArchiveFailure([&] { ReadNewObjectOf<CArcPoint>(nulls, KV_RUNTIME_CLASS(CArcPoint)); }),
              CArchiveException::badClass);
    CArchive typed(Cat({newPoint, NewClass(1, "CArcPair"), {0x00, 0x00, 0x00, 0x00}}));
    // Asking for the base class CArcShape accepts the stored point. The result is a temporary that
    // frees the point at the end of the statement, after m_y has been compared.
    EXPECT_EQ(ReadNewObjectOf<CArcPoint>(typed, KV_RUNTIME_CLASS(CArcShape))->m_y, 2);
    EXPECT_EQ(ArchiveFailure([&] { ReadNewObjectOf<CArcPoint>(typed, KV_RUNTIME_CLASS(CArcPoint)); }),
              CArchiveException::badClass);
}

TEST(Archive, VersionableClassReadsAnyStoredSchema) {
    CArcVersioned v1, v2;
    CArchive ar;
    ar.WriteObject(&v1);
    EXPECT_EQ(ar.Bytes(), NewClass(2, "CArcVersioned")); // the flag is not stored

    // Stored with schema 5: both objects (the second through the class reference) see 5.
    CArchive in(Cat({NewClass(5, "CArcVersioned"), {0x01, 0x80}}));
    std::unique_ptr<CObject> a(in.ReadObject(KV_RUNTIME_CLASS(CArcVersioned)));
    std::unique_ptr<CObject> b(in.ReadObject(KV_RUNTIME_CLASS(CArcVersioned)));
    EXPECT_EQ(static_cast<CArcVersioned*>(a.get())->m_seenSchema, 5u);
    EXPECT_EQ(static_cast<CArcVersioned*>(b.get())->m_seenSchema, 5u);
    EXPECT_EQ(in.GetObjectSchema(), 0xFFFFFFFFu);

    uint32_t schema = 0;
    // A class record with no object after it: ReadClass gives back the class and puts the stored
    // schema, not the registered 2, into the variable.
    CArchive cls(NewClass(3, "CArcVersioned"));
    EXPECT_EQ(cls.ReadClass(KV_RUNTIME_CLASS(CArcVersioned), &schema), KV_RUNTIME_CLASS(CArcVersioned));
    EXPECT_EQ(schema, 3u);
}

// A class taken out of the registry (its plug-in unloaded) is not found again, neither by
// the thread that found it a moment ago nor by another.
TEST(Archive, AClassTakenOutIsNotFoundAgain) {
    // Static because the registry and the lookups work with its address. It is registered by hand,
    // so that its registration can end in the middle of the test.
    static const CRuntimeClass unloaded{"CArcUnloaded", 1, nullptr, &CObject::classCObject};
    auto registrar = std::make_unique<CRuntimeClassRegistrar>(&unloaded);
    // Asked twice, so that an answer remembered from the first lookup is exercised before the
    // class goes away.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(CRuntimeClass::FromName("CArcUnloaded"), &unloaded) << i;
    const CRuntimeClass* onOther = nullptr;
    // Joined at once, so the other thread's write to onOther is finished before it is checked.
    std::thread([&] { onOther = CRuntimeClass::FromName("CArcUnloaded"); }).join();
    EXPECT_EQ(onOther, &unloaded);
    // Destroying the registrar takes the class out of the registry; every lookup from here on must
    // miss.
    registrar.reset();
    EXPECT_EQ(CRuntimeClass::FromName("CArcUnloaded"), nullptr);
    // onOther still holds the class from the earlier thread, so null below shows that this lookup
    // ran and found nothing.
    std::thread([&] { onOther = CRuntimeClass::FromName("CArcUnloaded"); }).join();
    EXPECT_EQ(onOther, nullptr);
    // The classes that stay are still found.
    EXPECT_EQ(CRuntimeClass::FromName("CArcPoint"), KV_RUNTIME_CLASS(CArcPoint));
}

// Lookups that go back and forth between classes, as the entries of records do, each find
// their own class every time, names too long to keep among the recent ones included.
TEST(Archive, AlternatingLookupsFindEachTheirOwnClass) {
    static const CRuntimeClass longName{"CArcClassWithANameLongerThanThirtyOne", 1, nullptr, &CObject::classCObject};
    const CRuntimeClassRegistrar registrar(&longName);
    // The null entry is a prefix of a name found just before it and must miss in each round. The
    // long name has 37 characters.
    const std::pair<std::string_view, const CRuntimeClass*> cases[] = {
        {"CArcPoint", KV_RUNTIME_CLASS(CArcPoint)},
        {"CArcShape", KV_RUNTIME_CLASS(CArcShape)},
        {longName.m_lpszClassName, &longName},
        {"CArcPair", KV_RUNTIME_CLASS(CArcPair)},
        {"CArcPai", nullptr},
    };
    // Repeated rounds ask for names already seen, in an order that changes class with each lookup,
    // so an answer kept from the previous lookup would be noticed.
    for (int round = 0; round < 3; ++round)
        for (const auto& [name, cls] : cases)
            EXPECT_EQ(CRuntimeClass::FromName(name), cls) << name << " round " << round;
}

TEST(Archive, ClassesByNameAndBareRecords) {
    EXPECT_EQ(CRuntimeClass::FromName("CArcPoint"), KV_RUNTIME_CLASS(CArcPoint));
    EXPECT_EQ(CRuntimeClass::FromName("CObject"), KV_RUNTIME_CLASS(CObject));
    EXPECT_EQ(CRuntimeClass::FromName("carcpoint"), nullptr);
    // The class found last is not taken for a name that only starts like it.
    EXPECT_EQ(CRuntimeClass::FromName("CArcPoint"), KV_RUNTIME_CLASS(CArcPoint));
    // The third name is ten bytes with a zero at the end; a comparison that stopped at the zero
    // would wrongly take it for CArcPoint. The last one is empty.
    for (const std::string_view near : {std::string_view("CArcPoin"), std::string_view("CArcPointX"),
                                        std::string_view("CArcPoint\0", 10), std::string_view()})
        EXPECT_EQ(CRuntimeClass::FromName(near), nullptr) << near.size();
    EXPECT_EQ(KV_RUNTIME_CLASS(CArcShape)->CreateObject(), nullptr);
    EXPECT_TRUE(KV_RUNTIME_CLASS(CArcPoint)->IsDerivedFrom(KV_RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(KV_RUNTIME_CLASS(CArcShape)->IsDerivedFrom(KV_RUNTIME_CLASS(CArcPoint)));
    // Every registered class, once each, sorted by name.
    const std::vector<const CRuntimeClass*> all = CRuntimeClass::AllClasses();
    EXPECT_EQ(std::count(all.begin(), all.end(), KV_RUNTIME_CLASS(CArcPoint)), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), KV_RUNTIME_CLASS(CObject)), 1);
    // Sorted order alone would allow a class to appear twice in a row, which is why the counts are
    // checked as well.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const CRuntimeClass* a, const CRuntimeClass* b) {
        return std::string_view(a->m_lpszClassName) < b->m_lpszClassName;
    }));

    CArchive ar;
    KV_RUNTIME_CLASS(CArcVersioned)->Store(ar);
    KV_RUNTIME_CLASS(CArcVersioned)->Store(ar); // no back reference in the bare form
    // The bare form has no FF FF tag: schema 2, name length 13 (0D 00), then the name.
    const Bytes record = Cat({{0x02, 0x00, 0x0D, 0x00}, Str("CArcVersioned")});
    EXPECT_EQ(ar.Bytes(), Cat({record, record}));

    // Schema 7 differs from the registered 1 and is still accepted, since Load reports it and
    // leaves the comparison to the caller. The unknown name CXy gives null rather than an
    // exception.
    CArchive in(Cat({{0x07, 0x00, 0x09, 0x00}, Str("CArcPoint"), {0x01, 0x00, 0x03, 0x00}, Str("CXy")}));
    uint32_t schema = 0;
    EXPECT_EQ(CRuntimeClass::Load(in, &schema), KV_RUNTIME_CLASS(CArcPoint));
    EXPECT_EQ(schema, 7u); // read, not compared
    EXPECT_EQ(CRuntimeClass::Load(in, &schema), nullptr);
}

TEST(Archive, WritingAClassThatIsNotSerialisableFails) {
    class CArcLocal : public CArcShape {};
    CArcLocal shape; // reports CArcShape, which has no schema
    CArchive ar;
    EXPECT_EQ(ArchiveFailure([&] { ar.WriteObject(&shape); }), CArchiveException::badClass);
}

TEST(Archive, AnnouncedLengthBeyondBytesLeftFailsBeforeAllocating) {
    // The first record announces 0xFFFFFFF0 bytes of text and holds three. The length has to be
    // checked against the bytes left before room is made for it.
    const Bytes forged[] = {
        {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'},             // text
        {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'}, // wide text
    };
    for (const Bytes& bytes : forged) {
        CArchive in(bytes);
        CArchiveException::Cause cause = CArchiveException::none;
        const size_t largest =
            LargestAllocationDuring([&] { cause = ArchiveFailure([&] { in.ReadString(); }); });
        EXPECT_EQ(cause, CArchiveException::endOfFile);
        EXPECT_LT(largest, 1u << 20);
    }
    CArchive in(Bytes(10, 0));
    // Exactly as many bytes as are left may be required; one more fails.
    EXPECT_NO_THROW(in.Require(10));
    EXPECT_EQ(ArchiveFailure([&] { in.Require(11); }), CArchiveException::endOfFile);
}

TEST(Archive, StreamGrowsOnlyWithArrivingBytes) {
    // 0xFFFFFFF0 bytes announced, 300 KiB sent before the stream ends.
    CFloodStream stream({0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF}, 300 * 1024);
    CArchive in(stream, CArchive::load);
    // SIZE_MAX stands for an unknown rest, so the announced length passes any comparison with it
    // and memory must be held back in another way.
    EXPECT_EQ(in.BytesLeft(), SIZE_MAX);
    CArchiveException::Cause cause = CArchiveException::none;
    const size_t largest = LargestAllocationDuring([&] { cause = ArchiveFailure([&] { in.ReadString(); }); });
    EXPECT_EQ(cause, CArchiveException::endOfFile);
    // Everything sent was taken before the failure, so the archive did try to read the text
    // instead of refusing the length outright.
    EXPECT_EQ(stream.m_sent, stream.m_total);
    EXPECT_LT(largest, 4u << 20);
}

// Loaders that size an array by a count read from the archive: over a stream the count
// cannot be checked against what is left, so memory may grow only as the bytes arrive.
// Each case is a valid stored record whose count is forged to 16 Mi elements, then 300 KiB
// of filler before the stream ends.
TEST(Archive, StreamCountsSizeMemoryOnlyAsTheirBytesArrive) {
    const Bytes bigCount = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01}; // count form: 0x01000000
    // Calls Serialize directly, so the bytes start with the object's own fields and carry no class
    // record; the offsets used below count from there.
    const auto stored = [](CObject& object) {
        CArchive out;
        object.Serialize(out);
        return out.TakeBytes();
    };
    // Overwrites four bytes in a copy of the record; at + 4 must lie within it.
    const auto patchU32 = [](Bytes bytes, size_t at, uint32_t v) {
        const Bytes le = Le32(v);
        std::copy(le.begin(), le.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    CValue value;
    CDevice device;
    CStreamData streamData;
    CSpectrumData spectrum;
    CImageData image;
    const Bytes valueBytes = stored(value);
    const Bytes deviceBytes = stored(device);
    const Bytes streamBytes = stored(streamData);
    // The prefixes reach one count after another. The 25 bytes before the texts count are two
    // empty counts of 2 bytes and the 21 bytes of fixed fields; the 4 bytes cut from the device
    // are its last two empty counts. The image has no single count: 4096 times 4096 gives the same
    // 16 Mi elements.
    const struct {
        const char* name;
        Bytes prefix;
        CObject* loader;
    } cases[] = {
        // times count, numbers count, texts count (after the 21 bytes of fixed fields)
        {"value times", bigCount, &value},
        {"value numbers", Cat({{0, 0}, bigCount}), &value},
        {"value texts", Cat({Bytes(valueBytes.begin(), valueBytes.begin() + 25), bigCount}), &value},
        // the I/O type codes: the last two counts of a device without I/O types
        {"device words", Cat({Bytes(deviceBytes.begin(), deviceBytes.end() - 4), bigCount}), &device},
        {"stream points", patchU32(streamBytes, streamBytes.size() - 4, 0x01000000u), &streamData},
        {"spectrum points", patchU32(stored(spectrum), 24, 0x01000000u), &spectrum},
        {"image pixels", patchU32(patchU32(stored(image), 24, 4096), 28, 4096), &image},
    };
    for (const auto& c : cases) {
        CFloodStream stream(c.prefix, c.prefix.size() + 300 * 1024);
        CArchive in(stream, CArchive::load);
        bool failed = false;
        const size_t largest = LargestAllocationDuring([&] {
            // A loader may fail with either exception type, and both are caught here because the
            // measured function must return normally for the watch to end.
            try {
                c.loader->Serialize(in);
            } catch (const CArchiveException&) {
                failed = true;
            } catch (const CFileException&) {
                failed = true;
            }
        });
        EXPECT_TRUE(failed) << c.name << ": the stream ended before the announced elements";
        EXPECT_LT(largest, 4u << 20) << c.name;
    }
}

TEST(Archive, StreamRoundTripInSmallReads) {
    CArcPoint p(5, 6);
    const std::string big(5000, 'b');
    CArchive mem;
    CScriptedStream out({}, 0);
    {
        CArchive ar(out, CArchive::store);
        // The same calls go to an archive in memory and to one on the stream, so any difference in
        // the bytes comes from the stream path.
        for (CArchive* a : {&mem, &ar}) {
            a->WriteObject(&p);
            a->WriteObject(&p);
            *a << big << uint32_t{42};
        }
        // Flushed before the comparison, as stored bytes may still wait in the archive's buffer.
        ar.Flush();
        EXPECT_EQ(out.m_data, mem.Bytes());
    }

    // Reads of three bytes split the 32-bit numbers, so the archive has to join values across
    // reads.
    CScriptedStream in(out.m_data, 3);
    CArchive ar(in, CArchive::load);
    std::unique_ptr<CObject> obj(ar.ReadObject(KV_RUNTIME_CLASS(CArcPoint)));
    EXPECT_EQ(ar.ReadObject(nullptr), obj.get());
    EXPECT_EQ(ar.ReadString(), big);
    uint32_t tail = 0;
    ar >> tail;
    EXPECT_EQ(tail, 42u);
    EXPECT_EQ(ArchiveFailure([&] { ar >> tail; }), CArchiveException::endOfFile);
}

TEST(Archive, StreamReadsALargeTextInFewReads) {
    // A socket that has the whole text waiting: the text is not fetched a buffer at a time.
    const std::string big(64 * 1024, 't');
    CScriptedStream out({}, 0);
    {
        CArchive ar(out, CArchive::store);
        ar << big << uint32_t{7};
        ar.Flush();
    }
    // No step limit, so the size the archive asks for alone decides how many reads are needed.
    CScriptedStream in(out.m_data, SIZE_MAX);
    CArchive ar(in, CArchive::load);
    EXPECT_EQ(ar.ReadString(), big);
    uint32_t tail = 0;
    ar >> tail;
    EXPECT_EQ(tail, 7u);
    // Fetched 4 KiB at a time, the 65536 characters alone would take sixteen reads.
    EXPECT_LE(in.m_reads, 3u);
}

TEST(Archive, StreamThatSpillsKeepsEveryByteInOrder) {
    // Large texts (one across two chunks) between small values: what a large read brings
    // beyond its block is the next value's first bytes, however the stream cuts them.
    const std::string first(64 * 1024, 'a');
    const std::string second(70000, 'b');
    CScriptedStream out({}, 0);
    {
        CArchive ar(out, CArchive::store);
        ar << first << std::string("s") << second << uint32_t{9} << first;
        ar.Flush();
    }
    size_t plainReads = 0;
    // Steps 1 and 3 cut through length forms and numbers, the three around 4096 end just before,
    // on and after a power of two, 70001 is one more than the second text, and SIZE_MAX cuts
    // nowhere.
    for (const size_t step : {size_t{1}, size_t{3}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{70001}, SIZE_MAX})
        for (const bool spill : {false, true}) {
            SCOPED_TRACE(testing::Message() << "step " << step << (spill ? ", spilling" : ""));
            CScriptedStream in(out.m_data, step);
            in.m_spill = spill;
            CArchive ar(in, CArchive::load);
            EXPECT_EQ(ar.ReadString(), first);
            EXPECT_EQ(ar.ReadString(), "s");
            EXPECT_EQ(ar.ReadString(), second);
            uint32_t nine = 0;
            ar >> nine;
            EXPECT_EQ(nine, 9u);
            EXPECT_EQ(ar.ReadString(), first);
            // The archive must end exactly here: a spilled byte delivered twice would let this
            // read go on instead of failing.
            EXPECT_EQ(ArchiveFailure([&] { ar >> nine; }), CArchiveException::endOfFile);
            // The plain run comes first in the inner loop, so plainReads is set by the time the
            // spilling run compares with it. Fewer reads show that the spare room was really used.
            if (step == SIZE_MAX && !spill) plainReads = in.m_reads;
            if (step == SIZE_MAX && spill) EXPECT_LT(in.m_reads, plainReads);
        }
}

TEST(Archive, FileRoundTrip) {
    CTempDir dir;
    const std::string path = dir.Path() + "round.bin";
    CArcPoint p(-1, 9);
    const std::string big(200 * 1024, 'q'); // larger than the file buffer
    CArchive mem;
    {
        auto ar = CArchive::OpenFile(path, CArchive::store);
        for (CArchive* a : {&mem, ar.get()}) {
            a->WriteObject(&p);
            *a << std::string("short") << big << 2.5;
            a->WriteCount(70000);
        }
        // Closed before the file is read back, so that buffered bytes are on disk for the
        // comparison.
        ar->Close();
    }
    EXPECT_EQ(ReadFileBytes(path), mem.Bytes());

    auto ar = CArchive::OpenFile(path, CArchive::load);
    EXPECT_TRUE(ar->IsLoading());
    // A file's size is known, so the rest is exact from the start, unlike the SIZE_MAX of a
    // stream.
    EXPECT_EQ(ar->BytesLeft(), mem.Bytes().size());
    std::unique_ptr<CObject> obj(ar->ReadObject(KV_RUNTIME_CLASS(CArcPoint)));
    EXPECT_EQ(static_cast<CArcPoint*>(obj.get())->m_y, 9);
    EXPECT_EQ(ar->ReadString(), "short");
    EXPECT_EQ(ar->ReadString(), big);
    double d = 0;
    *ar >> d;
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(ar->ReadCount(), 70000u);
    EXPECT_EQ(ar->BytesLeft(), 0u);
    EXPECT_EQ(ArchiveFailure([&] { ar->Require(1); }), CArchiveException::endOfFile);
}

TEST(Archive, FileAnnouncingMoreThanItHoldsFails) {
    CTempDir dir;
    const std::string path = dir.Path() + "short.bin";
    // The literal is split because "\x7Fabc" would be read as one hex escape. The record announces
    // 0x7FFFFFF0 bytes and holds three. The temporary stream closes at the end of the statement,
    // so the file is complete before it is opened below.
    std::ofstream(path, std::ios::binary) << std::string("\xFF\xFF\xFF\xF0\xFF\xFF\x7F"
                                                         "abc",
                                                         10);
    auto ar = CArchive::OpenFile(path, CArchive::load);
    CArchiveException::Cause cause = CArchiveException::none;
    const size_t largest =
        LargestAllocationDuring([&] { cause = ArchiveFailure([&] { ar->ReadString(); }); });
    EXPECT_EQ(cause, CArchiveException::endOfFile);
    EXPECT_LT(largest, 1u << 20);
}

TEST(Archive, FileOpenFailures) {
    CTempDir dir;
    // Storing creates the file but not its folders, so a missing folder is reported as
    // fileNotFound. Opening a directory gives accessDenied in both directions.
    const struct {
        std::string path;
        CArchive::Mode mode;
        CFileException::Cause cause;
    } cases[] = {
        {dir.Path() + "missing.bin", CArchive::load, CFileException::fileNotFound},
        {dir.Path() + "no/such/folder.bin", CArchive::store, CFileException::fileNotFound},
        {dir.Path(), CArchive::load, CFileException::accessDenied},
        {dir.Path(), CArchive::store, CFileException::accessDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            CArchive::OpenFile(c.path, c.mode);
            ADD_FAILURE() << "opened";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, c.cause);
            // A failed open carries the system's own error number, which is positive, in contrast
            // to the -1 of an invalid file.
            EXPECT_GT(e.m_lOsError, 0);
            EXPECT_EQ(e.m_strFileName, c.path);
        }
    }
}

TEST(Archive, DirectionAndInvalidFileErrors) {
    CArchive store;
    uint8_t b = 0;
    // The cause names what the archive is, not what was tried: reading from a storing archive
    // reports writeOnly, and writing to a loading one readOnly.
    EXPECT_EQ(ArchiveFailure([&] { store >> b; }), CArchiveException::writeOnly);
    CArchive load(Bytes{1});
    EXPECT_EQ(ArchiveFailure([&] { load << b; }), CArchiveException::readOnly);

    try {
        ThrowInvalidFile("bad packet");
        ADD_FAILURE();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::invalidFile);
        EXPECT_EQ(e.m_lOsError, -1);
    }
}
