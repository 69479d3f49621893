/*
 * Stores and loads numbers, length-prefixed texts and object graphs over memory, a file or a
 * stream. Memory is read and appended directly, while files and streams share one buffer that Read
 * refills and Write empties through Flush. WriteObject and ReadObject number classes and objects
 * in one common sequence, so a load must take its indices at the same points as the store did.
 * Close writes the last buffered bytes and reports failure, which the destructor swallows. The
 * Restart methods reuse a memory archive with fresh contents and numbering.
 */
#include "platform/archive.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tags of the shared class/object index sequence.
constexpr uint16_t kNullTag = 0;
// Has the class bit set and would read as class index 0x7FFF. No short class tag carries that
// index, because WriteClass switches to the 32-bit form from there on.
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint16_t kBigObjectTag = 0x7FFF;     // a 32-bit tag follows
constexpr uint32_t kBigClassTag = 0x80000000u; // class bit of a 32-bit tag
// NextIndex still hands out this value itself and refuses the one after it.
constexpr uint32_t kMaxMapCount = 0x7FFFFFFEu; // indices must stay clear of the class bit
// The schema, without its versionable bit, of a class that WriteClass refuses to store.
constexpr uint32_t kNotSerializable = 0xFFFFu;

constexpr size_t kFileBufferSize = 64 * 1024;
constexpr size_t kStreamBufferSize = 4096;
// Over a stream a declared length cannot be checked in advance: texts grow by this much
// per step, so a forged length costs no more memory than the bytes that really arrive.
constexpr size_t kStreamChunk = 64 * 1024;

[[noreturn]] void ThrowArchive(CArchiveException::Cause cause, std::string detail = {}) {
    throw CArchiveException(cause, std::move(detail));
}

[[noreturn]] void ThrowErrno(int err, const std::string& path) {
    throw CFileException(CFileException::ErrnoToCause(err), err, path);
}

// Expects a code point that is no surrogate and at most 0x10FFFF; nothing is checked here. The
// lead byte carries the top bits and each later byte six more: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Little-endian UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(const std::string& raw) {
    std::string out;
    out.reserve(raw.size());
    const size_t units = raw.size() / 2;
    auto unit = [&](size_t i) {
        // Goes through uint8_t because char may be signed, and a byte such as 0xD8 would then
        // spread its sign over the upper bits.
        return static_cast<uint32_t>(static_cast<uint8_t>(raw[2 * i])) |
               static_cast<uint32_t>(static_cast<uint8_t>(raw[2 * i + 1])) << 8;
    };
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = unit(i);
        // A high and a low unit join into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. If the second unit is not a low surrogate it is not skipped, but
        // converted on its own in the next round.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        AppendUtf8(out, u);
    }
    return out;
}

} // namespace

CArchive::CArchive(Backing backing, Mode mode) : m_backing(backing), m_mode(mode) {
    // Entry 0 stands for the null object, so a null tag resolves through the same lookup as any
    // other reference.
    m_loaded.push_back({LoadEntry::Kind::object, nullptr});
}

CArchive::CArchive() : CArchive(Backing::memory, store) {}

CArchive::CArchive(std::vector<uint8_t> bytes) : CArchive(Backing::memory, load) {
    m_mem = std::move(bytes);
    m_load = m_mem.data();
    m_loadSize = m_mem.size();
}

// Copies the bytes, so the caller's memory may go afterwards. RestartOn, in contrast, only keeps
// the pointer.
CArchive::CArchive(const uint8_t* data, size_t size) : CArchive(Backing::memory, load) {
    if (size != 0) m_mem.assign(data, data + size);
    m_load = m_mem.data();
    m_loadSize = m_mem.size();
}

CArchive::CArchive(CArchiveStream& stream, Mode mode) : CArchive(Backing::stream, mode) {
    // The stream is borrowed and must outlive the archive: when storing, even the destructor may
    // still write buffered bytes to it.
    m_stream = &stream;
    m_buf.resize(kStreamBufferSize);
}

std::unique_ptr<CArchive> CArchive::OpenFile(const std::string& path, Mode mode) {
    const int flags = (mode == load ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC)) | O_CLOEXEC;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) ThrowErrno(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        ThrowErrno(err, path);
    }
    // Opening a directory for reading succeeds on POSIX systems and would fail only at the first
    // read, so it is refused here.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        ThrowErrno(EISDIR, path);
    }
    std::unique_ptr<CArchive> ar(new CArchive(Backing::file, mode));
    ar->m_fd = fd;
    ar->m_path = path;
    ar->m_buf.resize(kFileBufferSize);
    // The size at opening bounds the whole load: BytesLeft counts from it, and bytes appended to
    // the file later are not read.
    if (mode == load) ar->m_fileLeft = static_cast<uint64_t>(st.st_size);
    return ar;
}

CArchive::~CArchive() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; owners that care call Close first.
    }
}

// Empties the archive without closing it. The load pointer goes too, as it may point into the
// storage handed away. The object maps stay as they are, so numbering goes on until a Restart
// resets it.
std::vector<uint8_t> CArchive::TakeBytes() {
    std::vector<uint8_t> out = std::move(m_mem);
    m_mem.clear();
    m_load = nullptr;
    m_loadSize = 0;
    m_pos = 0;
    return out;
}

void CArchive::Restart() {
    CheckStoring();
    if (m_backing != Backing::memory) ThrowArchive(CArchiveException::genericException, "only a memory store restarts");
    // clear keeps the vector's capacity, so repeated stores of similar size need no new
    // allocation.
    m_mem.clear();
    ResetObjectMaps();
}

void CArchive::Restart(const uint8_t* data, size_t size) {
    CheckLoading();
    if (m_backing != Backing::memory) ThrowArchive(CArchiveException::genericException, "only a memory load restarts");
    // The data must not lie inside m_mem itself, because assign does not allow a range from its
    // own vector.
    m_mem.assign(data, data + size);
    RestartOn(m_mem.data(), m_mem.size());
}

void CArchive::RestartOn(const uint8_t* data, size_t size) {
    CheckLoading();
    if (m_backing != Backing::memory)
        ThrowArchive(CArchiveException::genericException, "only a memory load restarts");
    // Nothing is copied: the memory must stay valid and unchanged until loading from it is over.
    m_load = data;
    m_loadSize = size;
    m_pos = 0;
    ResetObjectMaps();
}

void CArchive::CheckLoading() const {
    if (m_closed) ThrowArchive(CArchiveException::genericException, "the archive is closed");
    if (!IsLoading()) ThrowArchive(CArchiveException::writeOnly);
}

void CArchive::CheckStoring() const {
    if (m_closed) ThrowArchive(CArchiveException::genericException, "the archive is closed");
    if (!IsStoring()) ThrowArchive(CArchiveException::readOnly);
}

void CArchive::Flush() {
    // Returns quietly rather than throwing, so Close can call it in either mode. The mode test
    // matters because during a load m_bufEnd counts bytes that were read, not bytes waiting to be
    // written.
    if (m_closed || !IsStoring() || m_backing == Backing::memory || m_bufEnd == 0) return;
    // Whatever happens to this write, the buffered bytes are not written twice.
    const size_t n = m_bufEnd;
    m_bufEnd = 0;
    WriteOut(m_buf.data(), n);
}

// Keeps a flush failure until the descriptor is closed, then throws it; the first failure wins
// over a later one from close. Further calls do nothing.
void CArchive::Close() {
    if (m_closed) return;
    std::exception_ptr failure;
    try {
        Flush();
    } catch (...) {
        failure = std::current_exception();
    }
    // Set only after Flush, which would skip the remaining bytes of a closed archive.
    m_closed = true;
    if (m_fd >= 0) {
        const int rc = ::close(m_fd);
        const int err = errno;
        m_fd = -1;
        // A failed close of a written file can mean lost data.
        if (rc != 0 && !failure && IsStoring())
            failure = std::make_exception_ptr(CFileException(CFileException::ErrnoToCause(err), err, m_path));
    }
    if (failure) std::rethrow_exception(failure);
}

// Drops what is still buffered and marks the archive closed, so that neither Close nor the
// destructor writes it. Bytes already written to the file stay there.
void CArchive::Abort() {
    m_bufEnd = 0;
    m_bufPos = 0;
    m_closed = true;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

size_t CArchive::BytesLeft() const {
    if (!IsLoading()) return 0;
    switch (m_backing) {
    case Backing::memory:
        return m_loadSize - m_pos;
    case Backing::file:
        return (m_bufEnd - m_bufPos) + static_cast<size_t>(m_fileLeft);
    case Backing::stream:
        // A stream does not tell its length, so callers must read this as unknown rather than as
        // room for any size.
        return SIZE_MAX;
    }
    return 0;
}

// Checks an announced length before memory is spent on it, without consuming anything. A stream
// can only prove the bytes by delivering them, so they are read into the buffer and stay there for
// the next Read.
void CArchive::Require(size_t n) {
    CheckLoading();
    if (m_backing == Backing::stream) {
        BufferStream(n);
        return;
    }
    const size_t left = BytesLeft();
    if (left < n)
        ThrowArchive(CArchiveException::endOfFile,
                     std::to_string(n) + " bytes announced, " + std::to_string(left) + " left");
}

void CArchive::BufferStream(size_t n) {
    const size_t held = m_bufEnd - m_bufPos;
    if (held >= n) return;
    // Unread bytes move to the front, so the n bytes end up in one run from the start of the
    // buffer.
    if (m_bufPos != 0) {
        std::memmove(m_buf.data(), m_buf.data() + m_bufPos, held);
        m_bufPos = 0;
        m_bufEnd = held;
    }
    // For n = 200000 and a buffer of 4096, the buffer grows to 69632, 135168 and then 200000, each
    // time only once it is full. A read may bring more than n; the surplus simply stays buffered.
    while (m_bufEnd < n) {
        // One step beyond what has arrived at most: the announced length is not trusted.
        if (m_bufEnd == m_buf.size()) m_buf.resize(std::min(n, m_buf.size() + kStreamChunk));
        const size_t got = m_stream->Read(m_buf.data() + m_bufEnd, m_buf.size() - m_bufEnd);
        if (got == 0)
            ThrowArchive(CArchiveException::endOfFile,
                         std::to_string(n) + " bytes announced, " + std::to_string(m_bufEnd) + " arrived");
        m_bufEnd += got;
    }
}

// Call it only when the buffer is used up, since it discards the positions first. It returns 0 at
// the end of the data and leaves the exception to Read.
size_t CArchive::FillBuffer() {
    m_bufPos = 0;
    m_bufEnd = 0;
    if (m_backing == Backing::stream) {
        if (m_buf.size() > kStreamBufferSize) {
            // What Require buffered has been read: back to the usual buffer.
            m_buf.resize(kStreamBufferSize);
            m_buf.shrink_to_fit();
        }
        m_bufEnd = m_stream->Read(m_buf.data(), m_buf.size());
        return m_bufEnd;
    }
    if (m_fileLeft == 0) return 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(m_buf.size(), m_fileLeft));
    ssize_t got;
    // A signal can interrupt the read before any byte arrives; that is not a failure.
    do {
        got = ::read(m_fd, m_buf.data(), want);
    } while (got < 0 && errno == EINTR);
    if (got < 0) ThrowErrno(errno, m_path);
    if (got == 0) {
        m_fileLeft = 0; // the file shrank under us
        return 0;
    }
    m_fileLeft -= static_cast<uint64_t>(got);
    m_bufEnd = static_cast<size_t>(got);
    return m_bufEnd;
}

// Delivers all n bytes or throws. From memory a short read copies nothing and keeps the position;
// from a file or stream, part of the target may already be filled when it throws.
void CArchive::Read(void* p, size_t n) {
    CheckLoading();
    if (n == 0) return;
    auto* dst = static_cast<uint8_t*>(p);
    if (m_backing == Backing::memory) {
        // Compares by subtraction because m_pos + n could overflow for a huge n.
        if (m_loadSize - m_pos < n) ThrowArchive(CArchiveException::endOfFile);
        std::memcpy(dst, m_load + m_pos, n);
        m_pos += n;
        return;
    }
    while (n > 0) {
        if (m_bufPos == m_bufEnd && m_backing == Backing::stream && n >= m_buf.size()) {
            // A block larger than the buffer goes from the stream straight to its place,
            // in as few reads as the stream allows; what the stream has beyond it fills
            // the (empty) buffer in the same read.
            size_t got = m_stream->ReadSpilling(dst, n, m_buf.data(), m_buf.size());
            if (got == 0) ThrowArchive(CArchiveException::endOfFile);
            // Bytes beyond n have landed in the buffer: with n = 10000 and got = 10500, the next
            // 500 bytes wait there and the request is complete.
            if (got > n) {
                m_bufPos = 0;
                m_bufEnd = got - n;
                got = n;
            }
            dst += got;
            n -= got;
            continue;
        }
        if (m_bufPos == m_bufEnd && FillBuffer() == 0) ThrowArchive(CArchiveException::endOfFile);
        const size_t take = std::min(n, m_bufEnd - m_bufPos);
        std::memcpy(dst, m_buf.data() + m_bufPos, take);
        m_bufPos += take;
        dst += take;
        n -= take;
    }
}

void CArchive::WriteOut(const void* p, size_t n) {
    if (m_backing == Backing::stream) {
        m_stream->Write(p, n);
        return;
    }
    const auto* src = static_cast<const uint8_t*>(p);
    // write may accept fewer bytes than asked, so the loop goes on from where it stopped.
    while (n > 0) {
        const ssize_t put = ::write(m_fd, src, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno, m_path);
        }
        src += put;
        n -= static_cast<size_t>(put);
    }
}

void CArchive::Write(const void* p, size_t n) {
    CheckStoring();
    if (n == 0) return;
    const auto* src = static_cast<const uint8_t*>(p);
    if (m_backing == Backing::memory) {
        m_mem.insert(m_mem.end(), src, src + n);
        return;
    }
    // Older bytes leave first, which keeps the order. With 4000 of 4096 bytes held, a write of 200
    // flushes the 4000 and then buffers the 200; a block as large as the buffer skips it
    // altogether.
    if (m_bufEnd + n > m_buf.size()) {
        Flush();
        if (n >= m_buf.size()) {
            WriteOut(src, n);
            return;
        }
    }
    std::memcpy(m_buf.data() + m_bufEnd, src, n);
    m_bufEnd += n;
}

// Stores the bit pattern rather than a converted value, so negative zero and NaNs come back as
// they were.
CArchive& CArchive::operator<<(float v) {
    return PutLE(std::bit_cast<uint32_t>(v));
}
CArchive& CArchive::operator<<(double v) {
    return PutLE(std::bit_cast<uint64_t>(v));
}

CArchive& CArchive::operator>>(float& v) {
    v = std::bit_cast<float>(GetLE<uint32_t>());
    return *this;
}

CArchive& CArchive::operator>>(double& v) {
    v = std::bit_cast<double>(GetLE<uint64_t>());
    return *this;
}

// The prefix grows with the length: 254 takes the single byte FE, 255 takes FF FF 00, and from
// 65534 on FF FF FF comes before a 32-bit length. 65534 cannot use the 16-bit form because 0xFFFE
// there marks wide text.
void CArchive::WriteString(std::string_view s) {
    const size_t n = s.size();
    if (n < 0xFF) {
        *this << static_cast<uint8_t>(n);
    } else if (n < 0xFFFE) {
        *this << uint8_t{0xFF} << static_cast<uint16_t>(n);
    } else if (n <= 0xFFFFFFFFu) {
        *this << uint8_t{0xFF} << uint16_t{0xFFFF} << static_cast<uint32_t>(n);
    } else {
        ThrowArchive(CArchiveException::genericException, "text too long to store");
    }
    Write(s.data(), n);
}

// Undoes WriteString's prefix and also accepts the wide marker, which WriteString does not write:
// FF FE FF 05 means five UTF-16 units. The inner call passes allowWide as false, so a second
// marker throws before the null pointer would be used.
uint32_t CArchive::ReadStringLength(bool allowWide, bool* wide) {
    const uint8_t shortLength = GetLE<uint8_t>();
    if (shortLength < 0xFF) return shortLength;
    const uint16_t length = GetLE<uint16_t>();
    if (length == 0xFFFE) {
        // The wide marker comes once, followed by the length in characters.
        if (!allowWide) ThrowArchive(CArchiveException::genericException, "malformed text length");
        *wide = true;
        return ReadStringLength(false, nullptr);
    }
    if (length == 0xFFFF) return GetLE<uint32_t>();
    return length;
}

// With memory and files the length is checked against what is left before the text is allocated;
// over a stream the text grows chunk by chunk. The count has 64 bits because a wide text doubles a
// 32-bit length.
std::string CArchive::ReadRawBytes(uint64_t n) {
    CheckLoading();
    std::string out;
    if (m_backing == Backing::memory) {
        // Straight from the contents: no zero-filled string to copy over.
        Require(static_cast<size_t>(n));
        out.assign(reinterpret_cast<const char*>(m_load + m_pos), static_cast<size_t>(n));
        m_pos += static_cast<size_t>(n);
        return out;
    }
    if (m_backing != Backing::stream) {
        Require(static_cast<size_t>(n));
        out.resize(static_cast<size_t>(n));
        Read(out.data(), out.size());
        return out;
    }
    while (n > 0) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, kStreamChunk));
        const size_t old = out.size();
#if defined(__cpp_lib_string_resize_and_overwrite)
        // The stream writes straight into the text's new room, which is not zero-filled
        // first: for a large text that fill cost as much as the read itself.
        std::exception_ptr failure;
        // The size the operation is handed is not used: some library versions hand the
        // grown capacity instead of the size asked for.
        out.resize_and_overwrite(old + chunk, [&](char* room, size_t) noexcept {
            // An exception must not leave the operation given to resize_and_overwrite, so it is
            // kept and rethrown outside. Returning old drops the room that was not filled.
            try {
                Read(room + old, chunk);
                return old + chunk;
            } catch (...) {
                failure = std::current_exception();
                return old;
            }
        });
        if (failure) std::rethrow_exception(failure);
#else
        out.resize(old + chunk);
        Read(out.data() + old, chunk);
#endif
        n -= chunk;
    }
    return out;
}

// Wide text is converted to UTF-8; other text is returned byte for byte, with no check of its
// encoding.
std::string CArchive::ReadString() {
    bool wide = false;
    const uint32_t length = ReadStringLength(true, &wide);
    if (!wide) return ReadRawBytes(length);
    return Utf16LeToUtf8(ReadRawBytes(uint64_t{length} * 2));
}

// Counts up to 65534 take two bytes; 65535 and above take FF FF and then 32 bits. Unlike text
// lengths, 0xFFFE is an ordinary count here.
void CArchive::WriteCount(uint32_t n) {
    if (n < 0xFFFF) {
        *this << static_cast<uint16_t>(n);
    } else {
        *this << uint16_t{0xFFFF} << n;
    }
}

uint32_t CArchive::ReadCount() {
    const uint16_t small = GetLE<uint16_t>();
    if (small != 0xFFFF) return small;
    return GetLE<uint32_t>();
}

// Classes and objects draw from the same counter. On loading, each call is paired with an entry
// added to m_loaded, so an index is also a position there.
uint32_t CArchive::NextIndex() {
    if (m_nMapCount > kMaxMapCount)
        ThrowArchive(CArchiveException::badIndex, "too many objects in one archive");
    return m_nMapCount++;
}

// Writes the class in full the first time and a tag afterwards. In a fresh archive the first
// object's class gets index 1 and the object 2; a second object of that class starts with 0x8001
// and gets index 3.
void CArchive::WriteClass(const CRuntimeClass* cls) {
    CheckStoring();
    if (cls == nullptr) ThrowArchive(CArchiveException::badClass, "no class");
    if ((cls->m_wSchema & ~VERSIONABLE_SCHEMA) == kNotSerializable)
        ThrowArchive(CArchiveException::badClass, std::string(cls->m_lpszClassName) + " is not serialisable");
    auto it = m_storedClasses.find(cls);
    if (it != m_storedClasses.end()) {
        const uint32_t index = it->second;
        if (index < kBigObjectTag) {
            *this << static_cast<uint16_t>(kClassTag | index);
        } else {
            *this << kBigObjectTag << (kBigClassTag | index);
        }
        return;
    }
    *this << kNewClassTag;
    cls->Store(*this);
    // The index is taken after the class data, as ReadClassOrTag does after loading it.
    m_storedClasses.emplace(cls, NextIndex());
}

void CArchive::WriteObject(const CObject* obj) {
    CheckStoring();
    if (obj == nullptr) {
        *this << kNullTag;
        return;
    }
    // Objects are recognised by address, so each must stay alive until the store ends or the maps
    // are reset. A new object at a freed address would be written as a reference to the old one.
    auto it = m_storedObjects.find(obj);
    if (it != m_storedObjects.end()) {
        const uint32_t index = it->second;
        if (index < kBigObjectTag) {
            *this << static_cast<uint16_t>(index);
        } else {
            *this << kBigObjectTag << index;
        }
        return;
    }
    WriteClass(obj->GetRuntimeClass());
    // Mapped before its own data, so that members referring back to it write a reference.
    m_storedObjects.emplace(obj, NextIndex());
    // Serialize serves both directions and is therefore not const; the cast allows storing a const
    // object.
    const_cast<CObject*>(obj)->Serialize(*this);
}

// Gives an object an index without writing or reading anything, so that later references to it
// work. Store and load must call it at the same point of the sequence. Storing skips an object
// already mapped while loading always takes a new index, so map each object once.
void CArchive::MapObject(const CObject* obj) {
    if (obj == nullptr) return;
    if (IsStoring()) {
        if (!m_storedObjects.contains(obj)) m_storedObjects.emplace(obj, NextIndex());
        return;
    }
    NextIndex();
    m_loaded.push_back({LoadEntry::Kind::object, obj});
}

void CArchive::ResetObjectMaps() {
    m_nMapCount = 1;
    // An empty map is left alone: clearing one still writes its bucket array, and an
    // archive restarted for every record (a load only ever fills m_loaded) would touch
    // them all each time.
    if (!m_storedObjects.empty()) m_storedObjects.clear();
    if (!m_storedClasses.empty()) m_storedClasses.clear();
    m_loaded.resize(1); // [0], the null object, stays
    if (!m_loadedSchemas.empty()) m_loadedSchemas.clear();
    // This value means that no schema is waiting for GetObjectSchema.
    m_nObjectSchema = 0xFFFFFFFFu;
}

// Returns a class, or null with the index in objTag when the tag refers to an object. Both tag
// widths are first brought to the 32-bit form, so the rest tests a single class bit.
const CRuntimeClass* CArchive::ReadClassOrTag(const CRuntimeClass* expected, uint32_t* schema,
                                              uint32_t* objTag) {
    CheckLoading();
    const uint16_t shortTag = GetLE<uint16_t>();
    uint32_t tag;
    if (shortTag == kBigObjectTag) {
        tag = GetLE<uint32_t>();
    } else {
        // Moves the class bit from bit 15 to bit 31: 0x8003 becomes 0x80000003, while 0x0003 stays
        // 3.
        tag = (static_cast<uint32_t>(shortTag & kClassTag) << 16) | (shortTag & ~kClassTag & 0xFFFFu);
    }
    if ((tag & kBigClassTag) == 0) {
        // ReadClass passes no objTag, as it can do nothing with an object reference.
        if (objTag == nullptr)
            ThrowArchive(CArchiveException::badIndex, "object tag where a class was expected");
        *objTag = tag;
        return nullptr;
    }

    const CRuntimeClass* cls;
    uint32_t loadedSchema;
    if (shortTag == kNewClassTag) {
        uint32_t stored = 0;
        cls = CRuntimeClass::Load(*this, &stored);
        if (cls == nullptr) ThrowArchive(CArchiveException::badClass, "class not known");
        const uint32_t own = cls->m_wSchema & ~VERSIONABLE_SCHEMA;
        // Only a versionable class may be loaded with a schema other than its own. The stored
        // number is remembered, because later tags for the class carry only its index.
        if (own != stored) {
            if ((cls->m_wSchema & VERSIONABLE_SCHEMA) == 0)
                ThrowArchive(CArchiveException::badSchema,
                             std::string(cls->m_lpszClassName) + " schema " + std::to_string(stored));
            m_loadedSchemas[cls] = stored;
        }
        loadedSchema = stored;
        NextIndex();
        m_loaded.push_back({LoadEntry::Kind::cls, cls});
    } else {
        const uint32_t index = tag & ~kBigClassTag;
        // The kind must be checked before the cast below, since object pointers share the table
        // with class pointers.
        if (index == 0 || index >= m_loaded.size() || m_loaded[index].kind != LoadEntry::Kind::cls)
            ThrowArchive(CArchiveException::badIndex, "class index " + std::to_string(index));
        cls = static_cast<const CRuntimeClass*>(m_loaded[index].ptr);
        auto it = m_loadedSchemas.find(cls);
        loadedSchema = it != m_loadedSchemas.end() ? it->second : (cls->m_wSchema & ~VERSIONABLE_SCHEMA);
    }

    if (expected != nullptr && !cls->IsDerivedFrom(expected))
        ThrowArchive(CArchiveException::badClass,
                     std::string(cls->m_lpszClassName) + " is not a " + expected->m_lpszClassName);
    // A caller that passes no pointer gets the schema through GetObjectSchema instead.
    if (schema != nullptr) {
        *schema = loadedSchema;
    } else {
        m_nObjectSchema = loadedSchema;
    }
    if (objTag != nullptr) *objTag = tag;
    return cls;
}

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* expected, uint32_t* schema) {
    return ReadClassOrTag(expected, schema, nullptr);
}

// The result may be an object already loaded, so the caller must not assume that it is the only
// owner.
CObject* CArchive::ReadObject(const CRuntimeClass* expected) {
    return ReadObjectAs(expected, false);
}

// References to earlier objects are refused, so the unique_ptr owns what it holds. A null object
// is still accepted and gives an empty pointer.
std::unique_ptr<CObject> CArchive::ReadNewObject(const CRuntimeClass* expected) {
    return std::unique_ptr<CObject>(ReadObjectAs(expected, true));
}

CObject* CArchive::ReadObjectAs(const CRuntimeClass* expected, bool newOnly) {
    uint32_t schema = 0;
    uint32_t tag = 0;
    const CRuntimeClass* cls = ReadClassOrTag(expected, &schema, &tag);
    if (cls == nullptr) {
        // Checked before the reference is looked at: what it names may be gone already.
        if (newOnly && tag != 0)
            ThrowInvalidFile("object index " + std::to_string(tag) + " where a new object must stand");
        // A reference to an object loaded before (or the null object, index 0).
        if (tag >= m_loaded.size() || m_loaded[tag].kind != LoadEntry::Kind::object)
            ThrowArchive(CArchiveException::badIndex, "object index " + std::to_string(tag));
        auto* obj = const_cast<CObject*>(static_cast<const CObject*>(m_loaded[tag].ptr));
        if (obj != nullptr && expected != nullptr && !obj->IsKindOf(expected))
            ThrowArchive(CArchiveException::badClass, std::string(obj->GetRuntimeClass()->m_lpszClassName) +
                                                          " is not a " + expected->m_lpszClassName);
        return obj;
    }

    std::unique_ptr<CObject> obj(cls->CreateObject());
    if (!obj)
        ThrowArchive(CArchiveException::badClass, std::string(cls->m_lpszClassName) + " is not creatable");
    const uint32_t index = NextIndex();
    // Entered before Serialize, just as WriteObject does, so that members can refer back to their
    // owner while it is still loading.
    m_loaded.push_back({LoadEntry::Kind::object, obj.get()});
    const uint32_t savedSchema = m_nObjectSchema;
    // Objects read inside Serialize set their own schema, so the outer one is saved and put back
    // on both ways out.
    m_nObjectSchema = schema;
    try {
        obj->Serialize(*this);
    } catch (...) {
        // The object is deleted on the way out, and with it whatever it took in; later
        // references to any of them must not reach freed memory.
        m_nObjectSchema = savedSchema;
        // If object 5 fails after class 6 and object 7 were read, 5 and 7 become dead and class 6
        // stays usable. The entries are kept, so later indices do not shift.
        for (size_t i = index; i < m_loaded.size(); ++i)
            if (m_loaded[i].kind == LoadEntry::Kind::object) m_loaded[i].kind = LoadEntry::Kind::dead;
        throw;
    }
    m_nObjectSchema = savedSchema;
    return obj.release();
}

// Hands the schema out once: a second call within the same Serialize gets 0xFFFFFFFF, so the
// caller should keep the first answer.
uint32_t CArchive::GetObjectSchema() {
    const uint32_t schema = m_nObjectSchema;
    m_nObjectSchema = 0xFFFFFFFFu;
    return schema;
}
