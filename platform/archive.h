#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/archive_exception.h"
#include "platform/object.h"

// A byte stream an archive can run over (a connected socket). Read blocks until at least
// one byte is there and returns 0 only at the end of the stream; both throw on failure.
class CArchiveStream {
public:
    virtual ~CArchiveStream() = default;
    virtual size_t Read(void* buf, size_t max) = 0;
    // Like Read into `buf`, but a stream that can may take more in the same step: what
    // follows the first `max` bytes goes into `spare`, up to `spareMax`. Answers the
    // bytes read in all; those beyond `max` are in `spare`. The archive reads a large
    // block this way, so the next packet's first bytes come with it, not in a read of
    // their own.
    virtual size_t ReadSpilling(void* buf, size_t max, void* spare, size_t spareMax) {
        (void)spare;
        (void)spareMax;
        return Read(buf, max);
    }
    virtual void Write(const void* buf, size_t n) = 0;
};

// Stores or loads values, texts and object graphs in the little-endian binary forms that
// documents, packets and data objects are kept in. An archive runs over memory, a file or
// a stream, in one direction only. Failures throw CArchiveException (bad data) or
// CFileException (the file or stream itself).
// A bit of CArchive::m_nUserFlags, set on both the storing and the loading archive when
// an object is copied through an archive inside this process (cloning). Only then are
// object ids that a value stores taken as ids of this process's registry: the loaded
// value takes a reference on each, and a pointer value's scope object travels with it.
// Any other archive (a file, a link packet) loads such ids as plain numbers.
inline constexpr uint32_t kArchiveInProcessClone = 0x00000001u;

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    CArchive();                                    // store into memory
    explicit CArchive(std::vector<uint8_t> bytes); // load from memory
    CArchive(const uint8_t* data, size_t size);    // load from memory (copies)
    CArchive(CArchiveStream& stream, Mode mode);   // over a stream (socket)
    // Buffered file archive; storing creates or truncates the file. Throws CFileException.
    static std::unique_ptr<CArchive> OpenFile(const std::string& path, Mode mode);

    // A storing file or stream archive that was not closed flushes here, ignoring errors;
    // call Close to see them, or Abort to drop unwritten data.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }

    const std::vector<uint8_t>& Bytes() const { return m_mem; } // what a memory store holds so far
    std::vector<uint8_t> TakeBytes();
    // A memory store starts over as if just opened (no bytes, no class or object written),
    // keeping the room its bytes took, so that an archive written again and again stops
    // allocating once it has held its largest contents.
    void Restart();
    // A memory load starts over on a copy of other bytes, as if just opened on them, in
    // the room the earlier bytes took.
    void Restart(const uint8_t* data, size_t size);
    // The same on the bytes themselves, uncopied: they must stay as they are until the
    // last read from them.
    void RestartOn(const uint8_t* data, size_t size);

    void Flush();
    void Close();
    void Abort(); // closes without writing what is still buffered

    // Bytes still to load from memory or a file; SIZE_MAX over a stream; 0 when storing.
    size_t BytesLeft() const;
    // Loaders call it before allocating for a length or count they have read, with the
    // least number of bytes that length stands for. Memory and file loads: throws
    // endOfFile when fewer than n bytes are left. Over a stream, whose length is not known,
    // it waits until n bytes have arrived, buffering them as they come (the buffer grows
    // only with arriving bytes, and shrinks back once they are read), or throws endOfFile
    // when the stream ends first: a forged count costs no more memory than the bytes sent.
    void Require(size_t n);

    void Write(const void* p, size_t n);
    void Read(void* p, size_t n); // throws endOfFile when short

    CArchive& operator<<(int8_t v) { return PutLE(static_cast<uint8_t>(v)); }
    CArchive& operator<<(uint8_t v) { return PutLE(v); }
    CArchive& operator<<(int16_t v) { return PutLE(static_cast<uint16_t>(v)); }
    CArchive& operator<<(uint16_t v) { return PutLE(v); }
    CArchive& operator<<(int32_t v) { return PutLE(static_cast<uint32_t>(v)); }
    CArchive& operator<<(uint32_t v) { return PutLE(v); }
    CArchive& operator<<(int64_t v) { return PutLE(static_cast<uint64_t>(v)); }
    CArchive& operator<<(uint64_t v) { return PutLE(v); }
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);

    CArchive& operator>>(int8_t& v) { return GetAs<uint8_t>(v); }
    CArchive& operator>>(uint8_t& v) { return GetAs<uint8_t>(v); }
    CArchive& operator>>(int16_t& v) { return GetAs<uint16_t>(v); }
    CArchive& operator>>(uint16_t& v) { return GetAs<uint16_t>(v); }
    CArchive& operator>>(int32_t& v) { return GetAs<uint32_t>(v); }
    CArchive& operator>>(uint32_t& v) { return GetAs<uint32_t>(v); }
    CArchive& operator>>(int64_t& v) { return GetAs<uint64_t>(v); }
    CArchive& operator>>(uint64_t& v) { return GetAs<uint64_t>(v); }
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);

    // Text: its length (one byte below 255; else 0xFF and 16 bits below 0xFFFE; else 0xFF,
    // 0xFFFF and 32 bits), then its bytes. Reading also takes the wide form (0xFF, 0xFFFE,
    // a length in characters, 16-bit characters), returned as UTF-8.
    void WriteString(std::string_view s);
    std::string ReadString();
    CArchive& operator<<(const std::string& s) {
        WriteString(s);
        return *this;
    }
    CArchive& operator>>(std::string& s) {
        s = ReadString();
        return *this;
    }

    // Element count: 16 bits, or 0xFFFF and 32 bits.
    void WriteCount(uint32_t n);
    uint32_t ReadCount();

    // Objects with tags and back references: an object written before in this archive is
    // written as its index only, and loads as the same pointer. `expected` (may be null)
    // is the class the object must be. ReadObject answers either an object it created,
    // which the caller owns, or a reference to one loaded before, which belongs to
    // whoever loaded it: only a caller that keeps a non-owning pointer may use it.
    void WriteObject(const CObject* obj);
    CObject* ReadObject(const CRuntimeClass* expected);
    // Loads an object that this read must create and the caller will own: null for the
    // null object, else a new object. A reference to an object loaded before stands
    // where a new object must, so the file is invalid (the invalid-file CFileException):
    // owning it would free it twice.
    std::unique_ptr<CObject> ReadNewObject(const CRuntimeClass* expected);
    void WriteClass(const CRuntimeClass* cls);
    const CRuntimeClass* ReadClass(const CRuntimeClass* expected = nullptr, uint32_t* schema = nullptr);

    // The stored schema of the object being loaded (for versionable classes the one in
    // the archive); reading it resets it to 0xFFFFFFFF.
    uint32_t GetObjectSchema();
    void SetObjectSchema(uint32_t s) { m_nObjectSchema = s; }

    // Gives an object an index without writing it (storing) or records an object the
    // owner placed itself (loading), so that later references resolve to it.
    void MapObject(const CObject* obj);
    // Forgets every class and object written or read so far: what follows is read or
    // written as if the archive had just been opened (a stream whose unit is a packet
    // starts each packet so, on both ends).
    void ResetObjectMaps();

    void* m_pDocument = nullptr; // context pointer owners may set
    uint32_t m_nUserFlags = 0;   // owners' flags (kArchiveInProcessClone, ...)
    // Loading: when set, a class record may name only classes it accepts; any other name
    // reads as an unknown class, refused before anything is created (link packets).
    bool (*m_pfnAllowClass)(const CRuntimeClass* cls) = nullptr;

private:
    enum class Backing { memory, file, stream };

    // A loaded entry of the shared class/object index sequence.
    struct LoadEntry {
        enum class Kind { object, cls, dead } kind;
        const void* ptr;
    };

    CArchive(Backing backing, Mode mode);

    template <typename T> CArchive& PutLE(T v) {
        uint8_t bytes[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = static_cast<uint8_t>(v >> (8 * i));
        Write(bytes, sizeof(T));
        return *this;
    }
    template <typename T> T GetLE() {
        uint8_t bytes[sizeof(T)];
        Read(bytes, sizeof(T));
        T v = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            v |= static_cast<T>(static_cast<T>(bytes[i]) << (8 * i));
        return v;
    }
    template <typename Raw, typename T> CArchive& GetAs(T& v) {
        v = static_cast<T>(GetLE<Raw>());
        return *this;
    }

    void CheckLoading() const;
    void CheckStoring() const;
    uint32_t ReadStringLength(bool allowWide, bool* wide);
    std::string ReadRawBytes(uint64_t n);
    size_t FillBuffer(); // file/stream load: refills the buffer, returns bytes added
    void BufferStream(size_t n); // stream load: waits until n bytes are buffered
    void WriteOut(const void* p, size_t n);
    uint32_t NextIndex();
    const CRuntimeClass* ReadClassOrTag(const CRuntimeClass* expected, uint32_t* schema, uint32_t* objTag);
    CObject* ReadObjectAs(const CRuntimeClass* expected, bool newOnly);

    Backing m_backing;
    Mode m_mode;
    bool m_closed = false;

    std::vector<uint8_t> m_mem; // memory contents
    // Memory load: the bytes read, m_mem's own or ones RestartOn was given.
    const uint8_t* m_load = nullptr;
    size_t m_loadSize = 0;
    size_t m_pos = 0; // memory load position

    int m_fd = -1;
    std::string m_path;
    uint64_t m_fileLeft = 0; // file load: bytes not yet taken into the buffer
    CArchiveStream* m_stream = nullptr;
    std::vector<uint8_t> m_buf; // file/stream buffer
    size_t m_bufPos = 0;
    size_t m_bufEnd = 0;

    uint32_t m_nMapCount = 1; // next index of the class/object sequence (0 is the null object)
    std::unordered_map<const CObject*, uint32_t> m_storedObjects;
    std::unordered_map<const CRuntimeClass*, uint32_t> m_storedClasses;
    std::vector<LoadEntry> m_loaded;                                    // by index; [0] is the null object
    std::unordered_map<const CRuntimeClass*, uint32_t> m_loadedSchemas; // versionable classes' stored schemas
    uint32_t m_nObjectSchema = 0xFFFFFFFFu;
};

// ReadNewObject for a T, the class `expected` or one derived from it: anything but a new T
// (the null object included) raises the archive's bad-class error.
template <class T> std::unique_ptr<T> ReadNewObjectOf(CArchive& ar, const CRuntimeClass* expected) {
    std::unique_ptr<CObject> object = ar.ReadNewObject(expected);
    auto* typed = dynamic_cast<T*>(object.get());
    if (!typed)
        throw CArchiveException(CArchiveException::badClass, std::string("not a ") + expected->m_lpszClassName);
    object.release();
    return std::unique_ptr<T>(typed);
}
