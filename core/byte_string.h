#pragma once
#include <cstdint>
#include <memory>
#include <string>

class CArchive;

// A byte buffer that may hold zero bytes, always followed by one more zero byte. The
// size doubles as the capacity: operations that reuse the buffer keep a larger size
// until ReleaseBuffer sets the length of the data. Scrambled document texts are read
// back through it, because scrambling can turn a character into a zero byte.
class CByteString {
public:
    CByteString() = default; // size -1, no buffer
    explicit CByteString(const std::string& text);
    CByteString(const CByteString& other);
    CByteString& operator=(const CByteString& other);
    // Keeps a buffer that is large enough (and its size); otherwise takes one of the
    // text's length.
    CByteString& operator=(const std::string& text);

    int32_t GetSize() const { return m_size; }

    // A buffer of at least n usable bytes (old bytes kept).
    char* GetBuffer(int32_t n);
    // A new buffer of exactly n usable bytes, zero-filled past the old bytes kept.
    void SetLength(int32_t n);
    // -1: the data ends at the first zero byte (or fills the buffer); otherwise n bytes.
    // A length beyond the buffer is taken as the whole buffer.
    void ReleaseBuffer(int32_t n = -1);

    // Exactly GetSize() bytes, zero bytes included.
    std::string ToString() const;
    const char* Data() const { return m_bytes.get(); }

    // Loading only: reads what was stored as a text (any of the archive's length forms,
    // the wide form taken as raw byte pairs). Storing writes nothing; owners store the
    // same data as a text.
    void Serialize(CArchive& ar);
    // What Serialize would read, as the text ToString answers then (empty for none),
    // without a buffer of its own.
    static std::string ReadText(CArchive& ar);

private:
    void Replace(std::unique_ptr<char[]> bytes, int32_t size);

    int32_t m_size = -1;
    std::unique_ptr<char[]> m_bytes;
};
