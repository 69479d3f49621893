#include "scripting/file_object.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/number_format.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "scripting/byte_conversions.h"
#include "scripting/file_errors.h"
#include "scripting/script_dialogs.h"

// One open file. The stream is null once the file is closed; every use checks it under
// the file's lock.
struct CFileObject::SOpenFile {
    std::mutex lock;
    FILE* stream = nullptr;
    std::string path;
    bool text = false;
    uint32_t handle = 0;
    // The last transfer was a write: a read must reposition the stream first, and the
    // other way round (the stream's buffer serves one direction at a time).
    bool writing = false;
};

namespace {

using SOpenFile = CFileObject::SOpenFile;

// "Invalid Parameter Specified"
constexpr int kIdsInvalidParameter = 60930;
// The filter text is cut to this many characters.
constexpr size_t kFileDialogFilterLength = 125;
constexpr int kIdsMoveFailed = 8215;
constexpr int kIdsCopyFailed = 8216;
constexpr int kIdsDiskSpaceFailed = 8217;
constexpr int kIdsRemoveDirectoryFailed = 8218;
constexpr int kIdsMakeDirectoryFailed = 8219;

// Binary reads go through a buffer of at most this many bytes at a time.
constexpr size_t kReadChunk = 65536;

int FileFail(int cause, std::string& error) {
    FormatFileError(cause, &error);
    return 0;
}

int ErrnoFail(std::string& error) { return FileFail(FileErrorCauseFromErrno(errno), error); }

// How giving a file a new name ended.
enum class EPlaced { kDone, kTargetExists, kOtherFileSystem, kFailed };

EPlaced PlacedAfter(int error) {
    return error == EEXIST ? EPlaced::kTargetExists : error == EXDEV ? EPlaced::kOtherFileSystem : EPlaced::kFailed;
}

// Gives the file `from` the name `to` on the same file system, never replacing what is at
// `to`: a rename that refuses an existing target; where the file system has no such
// rename, a hard link and the removal of the old name; where it has no hard links either,
// a look and a plain rename, the one road that leaves a moment between the two.
EPlaced PlaceWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return EPlaced::kDone;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return PlacedAfter(errno);
    struct stat status {};
    if (::lstat(from.c_str(), &status) != 0) return EPlaced::kFailed;
    if (!S_ISDIR(status.st_mode)) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) == 0) return EPlaced::kDone;
            ::unlink(to.c_str());
            return EPlaced::kFailed;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) return PlacedAfter(errno);
    }
    if (::lstat(to.c_str(), &status) == 0) return EPlaced::kTargetExists;
    return ::rename(from.c_str(), to.c_str()) == 0 ? EPlaced::kDone : PlacedAfter(errno);
}

bool CopyBytes(int in, int out) {
    std::vector<char> buffer(kReadChunk);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
        }
    }
}

// Moves a regular file to another file system: its bytes, mode and times go into a new
// file beside the target, which then takes the target's name without replacing anything
// there, and last the original goes. Either the file is moved whole or nothing changed:
// any failure removes the copy, and a failure to remove the original removes the copy
// placed at the target too.
bool MoveAcrossFileSystems(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    struct stat status {};
    if (::fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(in);
        return false;
    }
    const size_t slash = to.rfind('/');
    std::string copy = (slash == std::string::npos ? std::string() : to.substr(0, slash + 1)) + ".move-XXXXXX";
    const int out = ::mkostemp(copy.data(), O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return false;
    }
    const timespec times[2] = {status.st_atim, status.st_mtim};
    bool copied = CopyBytes(in, out) && ::fchmod(out, status.st_mode & 07777) == 0 && ::futimens(out, times) == 0 &&
                  ::fsync(out) == 0;
    ::close(in);
    copied = ::close(out) == 0 && copied;
    if (!copied || PlaceWithoutReplacing(copy, to) != EPlaced::kDone) {
        ::unlink(copy.c_str());
        return false;
    }
    if (::unlink(from.c_str()) != 0) {
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

// Argument i; a missing or failing argument fails the member with the evaluation's error
// text, or "Invalid Parameter Specified" when the evaluation gave none.
bool Argument(CChannelSpecifier& spec, int i, CValue& value, std::string& error) {
    std::string evaluationError;
    if (spec.EvaluateIndex(i, 0, value, nullptr, nullptr, &evaluationError)) return true;
    if (evaluationError.empty()) SetErrorTextFromResource(kIdsInvalidParameter, error);
    else error = evaluationError;
    return false;
}

bool NumberArgument(CChannelSpecifier& spec, int i, int64_t& number, std::string& error) {
    CValue value;
    if (!Argument(spec, i, value, error)) return false;
    number = TruncateTo64(value.GetNumber());
    return true;
}

bool TextArgument(CChannelSpecifier& spec, int i, std::string& text, std::string& error) {
    CValue value;
    if (!Argument(spec, i, value, error)) return false;
    text = value.GetString();
    return true;
}

// An optional text argument: empty when missing.
std::string OptionalText(CChannelSpecifier& spec, int i) {
    CValue value;
    return spec.EvaluateIndex(i, 0, value) ? value.GetString() : std::string();
}

// The last component of a path.
std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// 32-bit wrap of an integer, as positions and offsets are kept.
int32_t Wrap32(int64_t number) { return static_cast<int32_t>(static_cast<uint32_t>(number)); }

// Reads one character of the file; in text mode a CR LF reads as LF, so files written on
// either platform read alike. The caller holds the file's lock, so the stream's own lock
// is not taken for each character.
int ReadCharacter(FILE* stream, bool text) {
    const int c = ::getc_unlocked(stream);
    if (c == '\r' && text) {
        const int next = ::getc_unlocked(stream);
        if (next == '\n') return '\n';
        if (next != EOF) std::ungetc(next, stream);
    }
    return c;
}

// The open-file list's members. Each takes the handle's file, locks it and checks that it
// is still open.
class CHandleUse {
public:
    CHandleUse() = default;
    explicit CHandleUse(std::shared_ptr<SOpenFile> file) : m_file(std::move(file)) {
        if (m_file) m_guard = std::unique_lock(m_file->lock);
    }
    // The open stream, or null (the handle is not open).
    FILE* Stream() const { return m_file ? m_file->stream : nullptr; }
    SOpenFile& File() const { return *m_file; }
    // The stream, repositioned where it stands when the direction of transfer changes.
    FILE* For(bool writing) const {
        if (m_file->writing != writing) std::fseek(m_file->stream, 0, SEEK_CUR);
        m_file->writing = writing;
        return m_file->stream;
    }
    const std::shared_ptr<SOpenFile>& Shared() const { return m_file; }

private:
    std::shared_ptr<SOpenFile> m_file;
    std::unique_lock<std::mutex> m_guard;
};

// Closes the stream of a locked file: 0 on success, else the cause. The stream is gone
// either way once the flush succeeded; a failed flush keeps the file open.
int CloseStream(SOpenFile& file, bool ignoreErrors) {
    if (!ignoreErrors && std::fflush(file.stream) != 0) return FileErrorCauseFromErrno(errno);
    const int closed = std::fclose(file.stream);
    file.stream = nullptr;
    return closed != 0 && !ignoreErrors ? FileErrorCauseFromErrno(errno) : 0;
}

} // namespace

// The script members, in the order they are registered.
struct SFileMembers {
    static CFileObject& Self(void* owner) { return *static_cast<CFileObject*>(owner); }

    // The handle argument's open file; false with F0015 when it is not open.
    static bool Use(CFileObject& self, CChannelSpecifier& spec, std::string& error, CHandleUse& use) {
        CValue handle;
        if (!Argument(spec, 0, handle, error)) return false;
        use = CHandleUse(self.Find(handle.GetNumber()));
        if (use.Stream()) return true;
        FormatFileError(kFileErrorHandleNotOpen, &error);
        return false;
    }

    static int Open(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
        CFileObject& self = Self(owner);
        std::string path;
        int64_t read = 0, write = 0, append = 0, text = 0;
        if (!TextArgument(spec, 0, path, error) || !NumberArgument(spec, 1, read, error) ||
            !NumberArgument(spec, 2, write, error) || !NumberArgument(spec, 3, append, error) ||
            !NumberArgument(spec, 4, text, error))
            return 0;
        int flags = O_CLOEXEC;
        const char* mode = "rb";
        if (!write) {
            flags |= O_RDONLY;
        } else {
            flags |= (read ? O_RDWR : O_WRONLY) | O_CREAT | (append ? 0 : O_TRUNC);
            mode = read ? "r+b" : "wb";
        }
        const int fd = ::open(path.c_str(), flags, 0666);
        if (fd < 0) return ErrnoFail(error);
        FILE* stream = ::fdopen(fd, mode);
        if (!stream) {
            const int cause = FileErrorCauseFromErrno(errno);
            ::close(fd);
            return FileFail(cause, error);
        }
        if (write && append && std::fseek(stream, 0, SEEK_END) != 0) {
            std::fclose(stream);
            return FileFail(kFileErrorBadSeek, error);
        }
        auto file = std::make_shared<SOpenFile>();
        file->stream = stream;
        file->text = text != 0;
        char* full = ::realpath(path.c_str(), nullptr);
        file->path = full ? full : path;
        std::free(full);
        {
            std::lock_guard guard(self.m_lock);
            file->handle = self.NextHandle();
            self.m_files.push_back(file);
        }
        value.SetNumber(file->handle);
        error.clear();
        return 1;
    }

    // Closes the handle's file and takes it off the list; a file whose buffers could not
    // be written stays open and listed.
    static int CloseHandle(CChannelSpecifier& spec, std::string& error, void* owner, bool ignoreErrors) {
        CFileObject& self = Self(owner);
        std::shared_ptr<SOpenFile> file;
        int cause = 0;
        {
            CHandleUse use;
            if (!Use(self, spec, error, use)) return 0;
            cause = CloseStream(use.File(), ignoreErrors);
            if (use.Stream()) return FileFail(cause, error);
            file = use.Shared();
        }
        {
            std::lock_guard guard(self.m_lock);
            std::erase(self.m_files, file);
        }
        if (cause != 0) return FileFail(cause, error);
        error.clear();
        return 1;
    }

    static int Close(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        return CloseHandle(spec, error, owner, false);
    }

    static int Abort(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        return CloseHandle(spec, error, owner, true);
    }

    // Closes in list order; a file that fails to close stops the loop and stays listed
    // with the ones after it, the ones closed before it are gone.
    static int CloseAll(CChannelSpecifier&, CValue&, std::string& error, void* owner, int) {
        CFileObject& self = Self(owner);
        std::vector<std::shared_ptr<SOpenFile>> files;
        {
            std::lock_guard guard(self.m_lock);
            files = self.m_files;
        }
        for (const std::shared_ptr<SOpenFile>& file : files) {
            int cause = 0;
            {
                std::lock_guard fileGuard(file->lock);
                if (file->stream) cause = CloseStream(*file, false);
                if (file->stream) return FileFail(cause, error);
            }
            std::lock_guard guard(self.m_lock);
            std::erase(self.m_files, file);
            if (cause != 0) return FileFail(cause, error);
        }
        return 1;
    }

    static int Read(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
        CHandleUse use;
        if (!Use(Self(owner), spec, error, use)) return 0;
        FILE* stream = use.For(false);
        std::string text;
        if (use.File().text) {
            for (int c = ReadCharacter(stream, true); c != EOF && c != '\n'; c = ReadCharacter(stream, true))
                text.push_back(static_cast<char>(c));
        } else {
            int64_t count = 0;
            if (!NumberArgument(spec, 1, count, error)) return 0;
            if (count < 0) return SetErrorTextFromResource(kIdsInvalidParameter, error);
            // Read in chunks, so that a large count never sizes a buffer beyond the file.
            while (count > 0) {
                const size_t want = static_cast<size_t>(std::min<int64_t>(count, kReadChunk));
                const size_t old = text.size();
                text.resize(old + want);
                const size_t got = std::fread(text.data() + old, 1, want, stream);
                text.resize(old + got);
                count -= static_cast<int64_t>(got);
                if (got < want) break;
            }
        }
        if (std::ferror(stream)) {
            std::clearerr(stream);
            return ErrnoFail(error);
        }
        value.SetString(text);
        error.clear();
        return 1;
    }

    static int ReadInter(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
        CHandleUse use;
        if (!Use(Self(owner), spec, error, use)) return 0;
        if (use.File().text) return FileFail(kFileErrorTextMode, error);
        int64_t offset = 0, interval = 0, size = 0, count = 0;
        if (!NumberArgument(spec, 1, offset, error) || !NumberArgument(spec, 2, interval, error) ||
            !NumberArgument(spec, 3, size, error) || !NumberArgument(spec, 4, count, error))
            return 0;
        if (size < 1 || size > INT32_MAX) return SetErrorTextFromResource(kIdsInvalidParameter, error);
        value.Clear();
        FILE* stream = use.For(false);
        std::vector<char> bytes(static_cast<size_t>(size));
        std::vector<double> numbers;
        uint32_t rows = 0;
        for (int64_t k = 0; count == 0 || k < count; ++k) {
            const int32_t position = Wrap32(Wrap32(offset) + int64_t{Wrap32(k)} * Wrap32(interval));
            if (position < 0 || std::fseek(stream, position, SEEK_SET) != 0) break;
            if (std::fread(bytes.data(), 1, bytes.size(), stream) < bytes.size()) break;
            for (char byte : bytes) numbers.push_back(static_cast<int8_t>(byte));
            ++rows;
            // Without a step the same record would be read for ever.
            if (interval == 0 && count == 0) break;
        }
        if (std::ferror(stream)) {
            std::clearerr(stream);
            return ErrnoFail(error);
        }
        if (rows) value.SetFromDoubleArrays(numbers, rows, static_cast<uint32_t>(size), 1);
        error.clear();
        return 1;
    }

    static int ReadDelim(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
        CHandleUse use;
        if (!Use(Self(owner), spec, error, use)) return 0;
        if (!use.File().text) return FileFail(kFileErrorBinaryMode, error);
        int64_t index = 0, lineLimit = 0;
        std::string delimiter, eol;
        if (!NumberArgument(spec, 1, index, error) || !TextArgument(spec, 2, delimiter, error) ||
            !TextArgument(spec, 3, eol, error) || !NumberArgument(spec, 4, lineLimit, error))
            return 0;
        CValue flag;
        const bool asText = spec.EvaluateIndex(5, 0, flag) && TruncateTo64(flag.GetNumber()) != 0;
        // Only a one-character text ever matches.
        const int delimiterChar = delimiter.size() == 1 ? static_cast<unsigned char>(delimiter[0]) : -1;
        const int eolChar = eol.size() == 1 ? static_cast<unsigned char>(eol[0]) : -1;

        std::vector<double> numbers;
        std::vector<std::string> texts;
        std::string field;
        int64_t fieldNumber = 0;
        uint32_t columns = 0;
        int64_t lines = 0;
        bool firstLine = true;
        bool pending = false;
        auto store = [&] {
            if (asText) texts.push_back(field);
            else numbers.push_back(TextToNumber(field));
        };
        auto endLine = [&] {
            if (firstLine) ++columns;
            firstLine = false;
            if (index >= 0 || fieldNumber < columns) store();
            ++lines;
            field.clear();
            fieldNumber = 0;
            pending = false;
        };
        FILE* stream = use.For(false);
        // Reading stops right after the last line returned, so a next call goes on there.
        while (lineLimit <= 0 || lines < lineLimit) {
            const int c = ReadCharacter(stream, true);
            if (c == EOF) {
                if (pending) endLine();
                break;
            }
            pending = true;
            if (c == eolChar) {
                endLine();
            } else if (c == delimiterChar) {
                if (index < 0) {
                    if (firstLine) ++columns;
                    if (fieldNumber < columns) {
                        store();
                        field.clear();
                    }
                }
                ++fieldNumber;
            } else if (fieldNumber == index || index < 0) {
                field.push_back(static_cast<char>(c));
            }
        }
        if (std::ferror(stream)) {
            std::clearerr(stream);
            return ErrnoFail(error);
        }
        value.Clear();
        const size_t stored = asText ? texts.size() : numbers.size();
        if (columns && stored) {
            const uint32_t rows = static_cast<uint32_t>((stored + columns - 1) / columns);
            const size_t total = size_t{rows} * columns;
            if (asText) {
                texts.resize(total);
                value.SetFromStringArray(texts, rows, columns, 1);
            } else {
                numbers.resize(total, kNaN);
                value.SetFromDoubleArrays(numbers, rows, columns, 1);
            }
        }
        error.clear();
        return 1;
    }

    static int Write(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        CHandleUse use;
        if (!Use(Self(owner), spec, error, use)) return 0;
        std::string text;
        if (!TextArgument(spec, 1, text, error)) return 0;
        if (use.File().text) {
            // Written as a zero-terminated text: it ends at the first zero byte.
            text.resize(std::char_traits<char>::length(text.c_str()));
            text.push_back('\n');
        }
        if (std::fwrite(text.data(), 1, text.size(), use.For(true)) < text.size()) return ErrnoFail(error);
        error.clear();
        return 1;
    }

    static int WriteDelim(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        CHandleUse use;
        if (!Use(Self(owner), spec, error, use)) return 0;
        if (!use.File().text) return FileFail(kFileErrorBinaryMode, error);
        CValue data;
        std::string delimiter, eol;
        if (!Argument(spec, 1, data, error) || !TextArgument(spec, 2, delimiter, error) ||
            !TextArgument(spec, 3, eol, error))
            return 0;
        if (delimiter.size() != 1 || eol.size() != 1) {
            error.clear();
            return 0;
        }
        data.Unroll();
        const bool texts = data.IsString();
        std::string row;
        for (uint32_t i = 0; i < data.GetNumRows(); ++i) {
            row.clear();
            for (uint32_t j = 0; j < data.GetNumCols(); ++j) {
                if (texts) {
                    std::string element;
                    if (data.GetStringAt(element, i, j, 0)) {
                        for (char c : element)
                            if (c != delimiter[0] && c != eol[0]) row.push_back(c);
                    }
                } else {
                    double number = 0;
                    if (data.GetNumberAt(number, i, j, 0)) row += FormatNumber(number);
                }
                if (j + 1 < data.GetNumCols()) row += delimiter;
            }
            row += eol;
            if (std::fwrite(row.data(), 1, row.size(), use.For(true)) < row.size()) return ErrnoFail(error);
        }
        error.clear();
        return 1;
    }

    static int Flush(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        CHandleUse use;
        if (!Use(Self(owner), spec, error, use)) return 0;
        if (std::fflush(use.Stream()) != 0) return ErrnoFail(error);
        error.clear();
        return 1;
    }

    static int SeekTo(CChannelSpecifier& spec, std::string& error, void* owner, int whence, bool takesOffset) {
        CHandleUse use;
        if (!Use(Self(owner), spec, error, use)) return 0;
        int64_t offset = 0;
        if (takesOffset && !NumberArgument(spec, 1, offset, error)) return 0;
        if (std::fseek(use.Stream(), Wrap32(offset), whence) != 0) return FileFail(kFileErrorBadSeek, error);
        error.clear();
        return 1;
    }

    static int Seek(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        return SeekTo(spec, error, owner, SEEK_SET, true);
    }
    static int SeekRelative(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        return SeekTo(spec, error, owner, SEEK_CUR, true);
    }
    static int SeekToBegin(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        return SeekTo(spec, error, owner, SEEK_SET, false);
    }
    static int SeekToEnd(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        return SeekTo(spec, error, owner, SEEK_END, false);
    }

    static int GetLength(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
        CHandleUse use;
        if (!Use(Self(owner), spec, error, use)) return 0;
        struct stat status {};
        if (std::fflush(use.Stream()) != 0 || ::fstat(::fileno(use.Stream()), &status) != 0) return ErrnoFail(error);
        value.SetNumber(static_cast<uint32_t>(status.st_size));
        error.clear();
        return 1;
    }

    static int SetLength(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        CHandleUse use;
        if (!Use(Self(owner), spec, error, use)) return 0;
        int64_t length = 0;
        if (!NumberArgument(spec, 1, length, error)) return 0;
        if (std::fflush(use.Stream()) != 0 || ::ftruncate(::fileno(use.Stream()), length) != 0)
            return ErrnoFail(error);
        error.clear();
        return 1;
    }

    static int GetPosition(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
        CHandleUse use;
        if (!Use(Self(owner), spec, error, use)) return 0;
        const long position = std::ftell(use.Stream());
        if (position < 0) return FileFail(kFileErrorBadSeek, error);
        value.SetNumber(static_cast<uint32_t>(position));
        error.clear();
        return 1;
    }

    // The name (0), title (1) or full path (2) of the handle's file.
    static int GetNameOf(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int which) {
        CHandleUse use;
        if (!Use(Self(owner), spec, error, use)) return 0;
        std::string text = which == 2 ? use.File().path : NameOf(use.File().path);
        if (which == 1) {
            const size_t dot = text.rfind('.');
            if (dot != std::string::npos && dot > 0) text.resize(dot);
        }
        value.SetString(text);
        error.clear();
        return 1;
    }
    static int GetFileName(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
        return GetNameOf(spec, value, error, owner, 0);
    }
    static int GetFileTitle(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
        return GetNameOf(spec, value, error, owner, 1);
    }
    static int GetFilePath(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
        return GetNameOf(spec, value, error, owner, 2);
    }

    static int Rename(CChannelSpecifier& spec, CValue&, std::string& error, void*, int) {
        std::string from, to;
        if (!TextArgument(spec, 0, from, error) || !TextArgument(spec, 1, to, error)) return 0;
        if (std::rename(from.c_str(), to.c_str()) != 0) return ErrnoFail(error);
        error.clear();
        return 1;
    }

    static int Delete(CChannelSpecifier& spec, CValue&, std::string& error, void*, int) {
        std::string path;
        if (!TextArgument(spec, 0, path, error)) return 0;
        if (::unlink(path.c_str()) != 0) return ErrnoFail(error);
        error.clear();
        return 1;
    }

    static int GetFileExists(CChannelSpecifier& spec, CValue& value, std::string& error, void*, int) {
        CValue path;
        struct stat status {};
        const bool exists = spec.EvaluateIndex(0, 0, path) && ::stat(path.GetString().c_str(), &status) == 0;
        value.SetNumber(exists ? 1 : 0);
        error.clear();
        return 1;
    }

    // Every entry of the pattern's folder that the pattern (the last component) matches,
    // in the order the folder lists them: the names, or with paths the folder and name.
    static int List(CChannelSpecifier& spec, CValue& value, std::string& error, bool paths) {
        std::string path;
        if (!TextArgument(spec, 0, path, error)) return 0;
        const size_t slash = path.rfind('/');
        std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        const std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
        std::string prefix = folder;
        if (prefix.empty() || prefix[0] != '/') {
            char* current = ::getcwd(nullptr, 0);
            if (current) prefix = std::string(current) + "/" + prefix;
            std::free(current);
        }
        std::vector<std::string> names;
        if (DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str())) {
            while (const dirent* entry = ::readdir(directory)) {
                if (::fnmatch(pattern.c_str(), entry->d_name, 0) == 0)
                    names.push_back(paths ? prefix + entry->d_name : entry->d_name);
            }
            ::closedir(directory);
        }
        value.Clear();
        if (!names.empty()) value.SetFromStringArray(names, static_cast<uint32_t>(names.size()), 1, 1);
        error.clear();
        return 1;
    }
    static int GetFileNameList(CChannelSpecifier& spec, CValue& value, std::string& error, void*, int) {
        return List(spec, value, error, false);
    }
    static int GetFilePathList(CChannelSpecifier& spec, CValue& value, std::string& error, void*, int) {
        return List(spec, value, error, true);
    }
    static int GetFileTitleList(CChannelSpecifier& spec, CValue& value, std::string& error, void*, int) {
        return List(spec, value, error, false);
    }

    // The dialogs need the GUI thread and the main window: elsewhere a call is refused
    // with the alert and fails without an error text. Cancel leaves an empty result.
    static int ShowFileDialog(CChannelSpecifier& spec, CValue& value, std::string& error, bool save) {
        SFileDialogRequest request;
        request.save = save;
        request.defaultFile = OptionalText(spec, 0);
        request.initialFolder = OptionalText(spec, 1);
        request.filter = OptionalText(spec, 2).substr(0, kFileDialogFilterLength);
        request.title = OptionalText(spec, 3);
        error.clear();
        const std::shared_ptr<CScriptDialogs> dialogs = GetMainWindowDialogs();
        if (!dialogs) return 0;
        std::string path;
        if (dialogs->FileDialog(request, path))
            value.SetString(path);
        else
            value.Clear();
        return 1;
    }

    static int FileOpenDialog(CChannelSpecifier& spec, CValue& value, std::string& error, void*, int) {
        return ShowFileDialog(spec, value, error, false);
    }

    static int FileSaveDialog(CChannelSpecifier& spec, CValue& value, std::string& error, void*, int) {
        return ShowFileDialog(spec, value, error, true);
    }

    static int MakeDirectory(CChannelSpecifier& spec, CValue&, std::string& error, void*, int) {
        std::string path;
        if (!TextArgument(spec, 0, path, error)) return 0;
        if (::mkdir(path.c_str(), 0777) != 0) return SetErrorTextFromResource(kIdsMakeDirectoryFailed, error);
        error.clear();
        return 1;
    }

    static int RemoveDirectory(CChannelSpecifier& spec, CValue&, std::string& error, void*, int) {
        std::string path;
        if (!TextArgument(spec, 0, path, error)) return 0;
        if (::rmdir(path.c_str()) != 0) return SetErrorTextFromResource(kIdsRemoveDirectoryFailed, error);
        error.clear();
        return 1;
    }

    static int GetDiskFreeSpace(CChannelSpecifier& spec, CValue& value, std::string& error, void*, int) {
        std::string path;
        if (!TextArgument(spec, 0, path, error)) return 0;
        struct statvfs volume {};
        if (::statvfs(path.c_str(), &volume) != 0) {
            value.Clear();
            return SetErrorTextFromResource(kIdsDiskSpaceFailed, error);
        }
        // The bytes free to the calling user, not to the superuser.
        value.SetNumber(static_cast<double>(volume.f_bavail) * static_cast<double>(volume.f_frsize));
        error.clear();
        return 1;
    }

    static int CopyFile(CChannelSpecifier& spec, CValue&, std::string& error, void*, int) {
        std::string from, to;
        if (!TextArgument(spec, 0, from, error) || !TextArgument(spec, 1, to, error)) return 0;
        CValue flag;
        const bool noOverwrite = spec.EvaluateIndex(2, 0, flag) && TruncateTo64(flag.GetNumber()) != 0;
        std::error_code code;
        const auto options = noOverwrite ? std::filesystem::copy_options::none
                                         : std::filesystem::copy_options::overwrite_existing;
        if (!std::filesystem::copy_file(from, to, options, code) || code)
            return SetErrorTextFromResource(kIdsCopyFailed, error);
        error.clear();
        return 1;
    }

    // A move never replaces an existing target. A file goes to another file system as a
    // copy that replaces the original; a folder moves within its file system only.
    static int MoveFile(CChannelSpecifier& spec, CValue&, std::string& error, void*, int) {
        std::string from, to;
        if (!TextArgument(spec, 0, from, error) || !TextArgument(spec, 1, to, error)) return 0;
        const EPlaced placed = PlaceWithoutReplacing(from, to);
        if (placed != EPlaced::kDone &&
            (placed != EPlaced::kOtherFileSystem || !MoveAcrossFileSystems(from, to)))
            return SetErrorTextFromResource(kIdsMoveFailed, error);
        error.clear();
        return 1;
    }
};

namespace {

// A member, its handler and its call tip: the signature, the description and an example
// (no tip when the signature is empty).
struct SFileMember {
    const char* name;
    MemberHandler handler;
    const char* signature;
    const char* description;
    const char* example;
};

constexpr SFileMember kFileMembers[] = {
    {"Open", &SFileMembers::Open, "Open(FileName, Read, Write, Append, Text)",
     "Opens the specified file and returns a handle to the file.",
     "handle = File.Open(\"/data/run.txt\", 1, 0, 0, 1)"},
    {"Close", &SFileMembers::Close, "Close(Handle)", "Closes the file with the given handle", "File.Close(handle)"},
    {"CloseAll", &SFileMembers::CloseAll, "", "", ""},
    {"Abort", &SFileMembers::Abort, "Abort(Handle)", "Close the file ignoring any errors.", "File.Abort(handle)"},
    {"Read", &SFileMembers::Read, "Read(Handle, number of characters)",
     "If the file is opened with Text = 0, reads the specified number of characters, otherwise reads until a "
     "newline character.",
     "line = File.Read(handle)"},
    {"ReadInter", &SFileMembers::ReadInter,
     "ReadInter(Handle, offset, interval, number of characters, number of intervals)",
     "If the file is opened with Text = 0, reads the specified number of characters starting at offset and then "
     "every interval for the specified number of intervals, or until EOF if number of intervals is 0.",
     "records = File.ReadInter(handle, 0, 16, 4, 0)"},
    {"ReadDelim", &SFileMembers::ReadDelim, "ReadDelim(Handle, index, parse by, eol character, number of lines, [string])",
     "If the file is opened with Text = 1, reads the specified item in a delimited string ended by the eol "
     "character, and then every line for the specified number of intervals, or until EOF if number of intervals "
     "is 0. [String] set to 1 specifies to return data as strings not numbers.",
     "table = File.ReadDelim(handle, -1, \",\", chr(10), 0)"},
    {"Write", &SFileMembers::Write, "Write(Handle, String)",
     "Writes the given string to the file.  If the file was open with Text = 1, then a newline is added "
     "automatically.",
     "File.Write(handle, \"text\")"},
    {"WriteDelim", &SFileMembers::WriteDelim, "WriteDelim(Handle, data, delimiter, eol character)",
     "Writes an array to file delimited in columns by the given delimiter and rows by the eol character.",
     "File.WriteDelim(handle, {{1, 2}, {3, 4}}, \",\", chr(10))"},
    {"Flush", &SFileMembers::Flush, "Flush(Handle)", "Writes any cached data to disk.", "File.Flush(handle)"},
    {"Seek", &SFileMembers::Seek, "Seek(Handle, Offset)",
     "Jumps to the offset position from the beginning of the file.", "File.Seek(handle, 100)"},
    {"SeekRelative", &SFileMembers::SeekRelative, "SeekRelative(Handle,Offset)",
     "Jumps to the offset position from the current location in the file.", "File.SeekRelative(handle, -10)"},
    {"SeekToBegin", &SFileMembers::SeekToBegin, "SeekToBegin(Handle)",
     "Jumps to the beginning of the file.  This is the same as Seek(Handle,0)", "File.SeekToBegin(handle)"},
    {"SeekToEnd", &SFileMembers::SeekToEnd, "SeekToEnd(Handle)", "Jumps to the end of the file.",
     "File.SeekToEnd(handle)"},
    {"GetLength", &SFileMembers::GetLength, "GetLength(Handle)", "Returns the number of bytes in the file",
     "size = File.GetLength(handle)"},
    {"SetLength", &SFileMembers::SetLength, "SetLength(handle, new length)",
     "Sets the file to the given length, truncating if necessary.", "File.SetLength(handle, 0)"},
    {"GetPosition", &SFileMembers::GetPosition, "GetPosition(Handle)", "Returns the current position in the file.",
     "where = File.GetPosition(handle)"},
    {"GetFileName", &SFileMembers::GetFileName, "GetFileName(Handle)",
     "Returns the file name of the specified file.", "name = File.GetFileName(handle)"},
    {"GetFileTitle", &SFileMembers::GetFileTitle, "GetFileTitle(Handle)",
     "Returns the file title of the specified file.", "title = File.GetFileTitle(handle)"},
    {"GetFilePath", &SFileMembers::GetFilePath, "GetFilePath(Handle)",
     "Returns the full file path of the specified file.", "path = File.GetFilePath(handle)"},
    {"Rename", &SFileMembers::Rename, "Rename(oldname, newname)", "Renames the oldname file to newname",
     "File.Rename(\"/data/a.txt\", \"/data/b.txt\")"},
    {"Delete", &SFileMembers::Delete, "Delete(filename)", "Deletes the specified file.",
     "File.Delete(\"/data/a.txt\")"},
    {"GetFileExists", &SFileMembers::GetFileExists, "GetFileExists(filename)",
     "Returns 1 if the filename exists, otherwise it returns 0.", "found = File.GetFileExists(\"/data/a.txt\")"},
    {"GetFileNameList", &SFileMembers::GetFileNameList, "GetFileNameList(path)",
     "Returns an array of strings with the names of the files at the given path and wildcard.",
     "names = File.GetFileNameList(\"/data/*.txt\")"},
    {"GetFilePathList", &SFileMembers::GetFilePathList, "GetFilePathList(path)",
     "Returns an array of strings with the paths of the files at the given path and wildcard.",
     "paths = File.GetFilePathList(\"/data/*.txt\")"},
    {"GetFileTitleList", &SFileMembers::GetFileTitleList, "GetFileTitleList(path)",
     "Returns an array of strings with the titles of the files at the given path and wildcard.",
     "titles = File.GetFileTitleList(\"/data/*.txt\")"},
    {"FileOpenDialog", &SFileMembers::FileOpenDialog, "FileOpenDialog([default file], [initial dir], [filter], [title])",
     "Displays the standard Windows open file dialog.", "path = File.FileOpenDialog(\"\", \"/data\", \"*.txt\")"},
    {"FileSaveDialog", &SFileMembers::FileSaveDialog, "FileSaveDialog([default file], [initial dir], [filter], [title])",
     "Displays the standard Windows save file dialog.", "path = File.FileSaveDialog(\"run.txt\")"},
    {"MakeDirectory", &SFileMembers::MakeDirectory, "MakeDirectory(directory name)", "Creates the given directory",
     "File.MakeDirectory(\"/data/runs\")"},
    {"RemoveDirectory", &SFileMembers::RemoveDirectory, "RemoveDirectory(directory name)",
     "Removes the specified directory", "File.RemoveDirectory(\"/data/runs\")"},
    {"GetDiskFreeSpace", &SFileMembers::GetDiskFreeSpace, "GetDiskFreeSpace(drive path)",
     "returns the number of bytes remaining of the specified drive.", "free = File.GetDiskFreeSpace(\"/data\")"},
    {"CopyFile", &SFileMembers::CopyFile, "CopyFile(oldpath, newpath, no overwrite)", "Copies oldpath file to newpath.",
     "File.CopyFile(\"/data/a.txt\", \"/backup/a.txt\", 0)"},
    {"MoveFile", &SFileMembers::MoveFile, "MoveFile(oldpath, newpath)", "Moves oldpath file to newpath.",
     "File.MoveFile(\"/data/a.txt\", \"/archive/a.txt\")"},
};

} // namespace

CFileObject::CFileObject() {
    CkvObject::SetName("File");
    for (const SFileMember& member : kFileMembers)
        AddFunction(member.name, kNoMemberHelp, member.handler, this, 1, 0, 0, 1);
}

int CFileObject::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    const size_t index = static_cast<size_t>(spec.GetSegmentIndex());
    std::string segment;
    spec.GetNextSegment(segment);
    spec.SetSegmentIndex(static_cast<int>(index));
    for (const SFileMember& member : kFileMembers) {
        if (!IsSameName(segment, member.name) || !*member.signature) continue;
        text = std::string(member.signature) + "\n  " + member.description + "\n" + member.example;
        return 1;
    }
    return CExposer::GetMemberHelp(spec, text);
}

CFileObject::~CFileObject() {
    std::lock_guard guard(m_lock);
    for (const std::shared_ptr<SOpenFile>& file : m_files) {
        std::lock_guard fileGuard(file->lock);
        if (file->stream) CloseStream(*file, true);
    }
    m_files.clear();
}

size_t CFileObject::GetOpenFileCount() const {
    std::lock_guard guard(m_lock);
    return m_files.size();
}

std::shared_ptr<CFileObject::SOpenFile> CFileObject::Find(double handle) const {
    const auto low = static_cast<uint32_t>(TruncateTo64(handle));
    std::lock_guard guard(m_lock);
    for (const std::shared_ptr<SOpenFile>& file : m_files)
        if (file->handle == low) return file;
    return nullptr;
}

uint32_t CFileObject::NextHandle() {
    // Unique among the open files, never 0.
    for (;;) {
        if (++m_nLastHandle == 0) continue;
        bool used = false;
        for (const std::shared_ptr<SOpenFile>& file : m_files) used = used || file->handle == m_nLastHandle;
        if (!used) return m_nLastHandle;
    }
}
