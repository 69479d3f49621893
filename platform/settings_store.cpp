#include "platform/settings_store.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/alert_queue.h"

// File format, one item a line:
//   # comment            (also ";")
//   [Key\Path\Parts]     a key; parts are separated by backslashes
//   name=dword:0000002a  a 32-bit number in hex
//   name=sz:text         a text
//   name=expand:text     a text with %NAME% references, expanded when read
//   name=hex:0a1b        bytes
// In names and texts a backslash is written "\\" and control bytes as "\xHH"; in names
// "=" and a leading "[", "#" or ";" (or a blank at either end) are written "\xHH" too,
// so a line never needs trimming to be read back exactly.

struct CSettingsStore::SKeyData {
    std::string name; // as first written
    // folded value name -> (value name as written, value)
    std::map<std::string, std::pair<std::string, SSettingValue>> values;
};

struct CSettingsStore::SContents {
    std::map<std::string, SKeyData> keys; // folded key path -> key
};

namespace {

std::string Fold(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// Drops empty parts so "\\A\\B\\" and "A\\B" name the same key; nothing on a control
// byte, which the file format cannot hold in a key.
std::optional<std::string> NormaliseKey(std::string_view key) {
    std::string out;
    size_t i = 0;
    while (i <= key.size()) {
        size_t end = key.find('\\', i);
        if (end == std::string_view::npos) end = key.size();
        std::string_view part = key.substr(i, end - i);
        for (unsigned char c : part)
            if (IsControl(c)) return std::nullopt;
        if (!part.empty()) {
            if (!out.empty()) out += '\\';
            out += part;
        }
        i = end + 1;
    }
    return out;
}

const char kHex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned char c) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

void AppendEscapedByte(std::string& out, unsigned char c) {
    out += "\\x";
    AppendHexByte(out, c);
}

std::string EscapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (IsControl(c))
            AppendEscapedByte(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string EscapeName(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool first = i == 0, last = i + 1 == name.size();
        if (c == '\\')
            out += "\\\\";
        else if (IsControl(c) || c == '=' || (first && (c == '[' || c == '#' || c == ';')) ||
                 ((first || last) && c == ' '))
            AppendEscapedByte(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
                   HexDigit(text[i + 3]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<SSettingValue> ParseValue(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view type = text.substr(0, colon), data = text.substr(colon + 1);
    if (type == "dword") {
        if (data.empty() || data.size() > 8) return std::nullopt;
        uint32_t number = 0;
        for (char c : data) {
            const int d = HexDigit(c);
            if (d < 0) return std::nullopt;
            number = number * 16 + static_cast<uint32_t>(d);
        }
        return SSettingValue::Number(number);
    }
    if (type == "sz" || type == "expand") {
        auto unescaped = Unescape(data);
        if (!unescaped) return std::nullopt;
        return type == "sz" ? SSettingValue::Text(std::move(*unescaped))
                            : SSettingValue::ExpandText(std::move(*unescaped));
    }
    if (type == "hex") {
        if (data.size() % 2 != 0) return std::nullopt;
        SSettingValue value;
        value.type = ESettingType::Binary;
        for (size_t i = 0; i < data.size(); i += 2) {
            const int hi = HexDigit(data[i]), lo = HexDigit(data[i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            value.data += static_cast<char>(hi * 16 + lo);
        }
        return value;
    }
    return std::nullopt;
}

std::string FormatValue(const SSettingValue& value) {
    std::string out;
    switch (value.type) {
    case ESettingType::Number: {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "dword:%08x", value.number);
        out = buffer;
        break;
    }
    case ESettingType::Text:
        out = "sz:" + EscapeText(value.data);
        break;
    case ESettingType::ExpandText:
        out = "expand:" + EscapeText(value.data);
        break;
    case ESettingType::Binary:
        out = "hex:";
        for (unsigned char c : value.data)
            AppendHexByte(out, c);
        break;
    }
    return out;
}

bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

int64_t Nanoseconds(const timespec& ts) {
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// An exclusive advisory lock on "<file>.lock", held for the object's life. flock
// locks belong to the open file description, so every holder opens its own.
class CFileLock {
public:
    explicit CFileLock(const std::string& settingsPath) {
        const std::string path = settingsPath + ".lock";
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) return;
        int rc;
        do {
            rc = ::flock(m_fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~CFileLock() {
        if (m_fd >= 0) ::close(m_fd); // releases the lock
    }
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Renames without ever replacing an existing file; false (errno set) on failure.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system cannot rename without replacing: a hard link fails on an
    // existing name just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

std::string LocalTimestamp() {
    const time_t now = ::time(nullptr);
    struct tm parts {};
    ::localtime_r(&now, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &parts);
    return buffer;
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Moves a settings file that cannot be parsed to "<file>.bad-<local time>" (with a
// number appended when that name is taken); `alert` receives the text that says so.
// The caller holds the file's lock. False when it could not be moved.
bool MoveAsideHoldingLock(const std::string& path, std::string& alert) {
    const std::string base = path + ".bad-" + LocalTimestamp();
    std::string target = base;
    for (int n = 1; n <= 1000; ++n) {
        if (RenameNoReplace(path, target)) {
            alert = "The settings file \"" + path + "\" cannot be read; it was moved to \"" + target +
                    "\" and default settings are used.";
            return true;
        }
        if (errno != EEXIST) break;
        target = base + "-" + std::to_string(n);
    }
    alert = "The settings file \"" + path +
            "\" cannot be read and could not be moved aside; its settings are not used and it is "
            "left unchanged.";
    return false;
}

} // namespace

SSettingValue SSettingValue::Number(uint32_t value) {
    SSettingValue v;
    v.type = ESettingType::Number;
    v.number = value;
    return v;
}

SSettingValue SSettingValue::Text(std::string text) {
    SSettingValue v;
    v.type = ESettingType::Text;
    v.data = std::move(text);
    return v;
}

SSettingValue SSettingValue::ExpandText(std::string text) {
    SSettingValue v;
    v.type = ESettingType::ExpandText;
    v.data = std::move(text);
    return v;
}

SSettingValue SSettingValue::Binary(const std::vector<uint8_t>& bytes) {
    SSettingValue v;
    v.type = ESettingType::Binary;
    v.data.assign(bytes.begin(), bytes.end());
    return v;
}

std::string ExpandEnvironmentText(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        const size_t close = text.find('%', i + 1);
        if (close == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        const std::string name(text.substr(i + 1, close - i - 1));
        const char* value = nullptr;
        if (!name.empty() && name.find_first_of(std::string_view("=\0", 2)) == std::string::npos)
            value = std::getenv(name.c_str());
        if (value) {
            out += value;
            i = close + 1;
        } else {
            // Left as it is; the closing "%" may open the next reference.
            out.append(text.substr(i, close - i));
            i = close;
        }
    }
    return out;
}

CSettingsStore::SFileStamp CSettingsStore::StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

CSettingsStore::CSettingsStore(std::string filePath) : m_path(std::move(filePath)) {}

CSettingsStore::~CSettingsStore() = default;

CSettingsStore& CSettingsStore::Machine() {
    static CSettingsStore store(ConfigFolder() + "machine.conf");
    return store;
}

CSettingsStore& CSettingsStore::User() {
    static CSettingsStore store(ConfigFolder() + "user.conf");
    return store;
}

std::string CSettingsStore::ConfigFolder() {
    std::string folder;
    if (const char* config = std::getenv("KELVARA_CONFIG"); config && *config) {
        folder = config;
    } else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        folder = std::string(xdg) + "/kelvara";
    } else {
        std::string home;
        if (const char* h = std::getenv("HOME"); h && *h) {
            home = h;
        } else {
            struct passwd entry {};
            struct passwd* found = nullptr;
            std::vector<char> buffer(16384);
            if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
                found->pw_dir)
                home = found->pw_dir;
            else
                home = ".";
        }
        folder = home + "/.config/kelvara";
    }
    if (folder.back() != '/') folder += '/';
    return folder;
}

CSettingsStore::ELoad CSettingsStore::LoadFile(SContents& out, SFileStamp& stamp) const {
    // Anything but a regular file (a folder, a FIFO, a device) is no settings file: it is
    // set aside like a damaged one. It is refused before it is opened, and opening does
    // not wait, so a FIFO swapped in meanwhile cannot block the store.
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0) return errno == ENOENT ? ELoad::Missing : ELoad::Unreadable;
    stamp = StampOf(st);
    if (!S_ISREG(st.st_mode)) return ELoad::Bad;
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ELoad::Missing : ELoad::Unreadable;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return ELoad::Unreadable;
    }
    stamp = StampOf(st);
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return ELoad::Bad;
    }
    std::string raw;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            errno = error;
            return ELoad::Unreadable;
        }
        if (n == 0) break;
        raw.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);

    out.keys.clear();
    SKeyData* current = nullptr;
    size_t pos = 0;
    while (pos < raw.size()) {
        size_t end = raw.find('\n', pos);
        if (end == std::string::npos) end = raw.size();
        std::string_view line(raw.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (IsBlank(line) || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 2) return ELoad::Bad;
            auto key = NormaliseKey(line.substr(1, line.size() - 2));
            if (!key) return ELoad::Bad;
            auto [it, added] = out.keys.try_emplace(Fold(*key));
            if (added) it->second.name = *key;
            current = &it->second;
            continue;
        }
        const size_t equals = line.find('=');
        if (!current || equals == std::string_view::npos) return ELoad::Bad;
        auto name = Unescape(line.substr(0, equals));
        auto value = ParseValue(line.substr(equals + 1));
        if (!name || !value) return ELoad::Bad;
        const std::string folded = Fold(*name);
        current->values[folded] = {std::move(*name), std::move(*value)};
    }
    return ELoad::Ok;
}

void CSettingsStore::ReportUnreadable(int error, std::string& alert) {
    // Once until the file can be read again, not on every read.
    if (m_unreadableReported) return;
    m_unreadableReported = true;
    alert = "The settings file \"" + m_path + "\" cannot be read (" + std::strerror(error) +
            "); its settings are not used and it is left unchanged.";
}

bool CSettingsStore::MoveAside(const SFileStamp& badStamp, std::string& alert) {
    CFileLock lock(m_path);
    if (!lock.Held()) return false;
    // Under the lock, and only the very file found bad: another process may have
    // moved it already and written a good one in its place.
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0 || StampOf(st) != badStamp) return true;
    return MoveAsideHoldingLock(m_path, alert);
}

std::optional<SSettingValue> CSettingsStore::Read(std::string_view key, std::string_view name) {
    const auto normal = NormaliseKey(key);
    if (!normal) return std::nullopt;
    std::string alert;
    auto value = ReadLocked(*normal, name, alert);
    // Posted with no lock held: posting may itself read settings (the clock's first use).
    if (!alert.empty()) PostAlertText(alert, 0, 1);
    return value;
}

std::optional<SSettingValue> CSettingsStore::ReadLocked(const std::string& key, std::string_view name,
                                                        std::string& alert) {
    std::lock_guard guard(m_mutex);
    // A few rounds at most: the file may be replaced or moved aside while we look.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat st {};
        if (::stat(m_path.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                ReportUnreadable(errno, alert);
                return std::nullopt;
            }
            m_unreadableReported = false;
            m_cache = std::make_unique<SContents>();
            m_cacheStamp.reset();
            break;
        }
        if (m_cache && m_cacheStamp && *m_cacheStamp == StampOf(st)) break;
        auto contents = std::make_unique<SContents>();
        SFileStamp loaded;
        const ELoad result = LoadFile(*contents, loaded);
        if (result == ELoad::Unreadable) ReportUnreadable(errno, alert);
        if (result == ELoad::Ok) {
            m_unreadableReported = false;
            m_cache = std::move(contents);
            m_cacheStamp = loaded;
            break;
        }
        m_cache.reset();
        m_cacheStamp.reset();
        if (result == ELoad::Unreadable) return std::nullopt;
        if (result == ELoad::Bad && !MoveAside(loaded, alert)) {
            // It stays where it is and unused; remember it so that it is not tried
            // (and reported) again on every read.
            m_unmovable = loaded;
            m_cache = std::make_unique<SContents>();
            m_cacheStamp = loaded;
            break;
        }
    }
    if (!m_cache) return std::nullopt;
    const auto keyIt = m_cache->keys.find(Fold(key));
    if (keyIt == m_cache->keys.end()) return std::nullopt;
    const auto valueIt = keyIt->second.values.find(Fold(name));
    if (valueIt == keyIt->second.values.end()) return std::nullopt;
    return valueIt->second.second;
}

bool CSettingsStore::Write(std::string_view key, std::string_view name, const SSettingValue& value) {
    const auto normal = NormaliseKey(key);
    if (!normal) return false;
    std::string alert;
    bool written = false;
    {
        std::lock_guard guard(m_mutex);
        const std::filesystem::path file(m_path);
        if (file.has_parent_path()) {
            std::error_code ec;
            std::filesystem::create_directories(file.parent_path(), ec);
        }
        CFileLock lock(m_path);
        if (lock.Held()) written = WriteLocked(*normal, name, value, alert);
    }
    // Posted with no lock held: posting may itself read or write settings.
    if (!alert.empty()) PostAlertText(alert, 0, 1);
    return written;
}

bool CSettingsStore::WriteLocked(const std::string& key, std::string_view name, const SSettingValue& value,
                                 std::string& alert) {
    auto contents = std::make_unique<SContents>();
    SFileStamp loaded;
    struct stat existing {};
    const bool exists = ::stat(m_path.c_str(), &existing) == 0;
    switch (LoadFile(*contents, loaded)) {
    case ELoad::Ok:
    case ELoad::Missing:
        m_unreadableReported = false;
        break;
    case ELoad::Unreadable:
        ReportUnreadable(errno, alert);
        return false; // never replace what we could not read
    case ELoad::Bad:
        // The lock is ours already, so the file is moved here directly.
        if (m_unmovable == loaded) return false;
        if (!MoveAsideHoldingLock(m_path, alert)) {
            m_unmovable = loaded;
            return false; // never overwrite a file we could not move aside
        }
        contents = std::make_unique<SContents>();
        break;
    }

    auto [keyIt, addedKey] = contents->keys.try_emplace(Fold(key));
    if (addedKey) keyIt->second.name = key;
    auto& values = keyIt->second.values;
    const std::string folded = Fold(name);
    if (const auto it = values.find(folded);
        it != values.end() && it->second.first == name && it->second.second == value)
        return true; // already so: spare the file a rewrite
    values[folded] = {std::string(name), value};

    std::string text =
        "# Kelvara settings. Written by the program; a file that cannot be read is moved aside.\n";
    for (const auto& [folded, data] : contents->keys) {
        text += "\n[" + data.name + "]\n";
        for (const auto& [foldedName, entry] : data.values)
            text += EscapeName(entry.first) + "=" + FormatValue(entry.second) + "\n";
    }

    const std::string temp = m_path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (exists) ::fchmod(fd, existing.st_mode & 07777); // keep the permissions the file had
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), m_path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    const std::filesystem::path file(m_path);
    SyncFolder(file.has_parent_path() ? file.parent_path().string() : std::string("."));

    // No other writer can replace the file while we hold the lock, so its stamp now
    // belongs to exactly these contents.
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0) {
        m_cache = std::move(contents);
        m_cacheStamp = StampOf(st);
    } else {
        m_cache.reset();
        m_cacheStamp.reset();
    }
    return true;
}
