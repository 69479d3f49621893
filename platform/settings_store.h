#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// The machine's product key: settings that belong to the machine rather than to one
// user live under it (and under its sub-keys) in the machine settings file.
inline constexpr const char* kMachineProductKey = "\\LocalMachine\\SOFTWARE\\Kelvara\\Control\\";

enum class ESettingType { Number, Text, ExpandText, Binary };

// One named value of a key: a 32-bit number, a text, a text whose %NAME% environment
// references are expanded when it is read, or bytes.
struct SSettingValue {
    ESettingType type = ESettingType::Text;
    uint32_t number = 0;
    std::string data; // the text, or the bytes of a binary value

    static SSettingValue Number(uint32_t value);
    static SSettingValue Text(std::string text);
    static SSettingValue ExpandText(std::string text);
    static SSettingValue Binary(const std::vector<uint8_t>& bytes);

    bool operator==(const SSettingValue&) const = default;
};

// Replaces each %NAME% whose NAME is set in the environment by its value; references to
// unset names and a lone "%" stay as they are.
std::string ExpandEnvironmentText(std::string_view text);

// A settings file of keys (backslash-separated paths, matched without regard to ASCII
// case) holding named values.
//
// Every write takes an advisory lock on a lock file beside the settings file, re-reads
// the file, applies its one change and replaces the file atomically (temporary file,
// fsync, rename), so threads and processes writing at once lose nothing. Reads take
// no lock: the file is only ever replaced whole. A file that cannot be parsed, or that is
// no regular file (a folder, a FIFO), is moved aside under a new name (never
// overwritten), an alert names where it went, and the store carries on as if it were
// empty.
class CSettingsStore {
public:
    // The store kept in `filePath`; its folder is created on the first write.
    explicit CSettingsStore(std::string filePath);
    ~CSettingsStore();
    CSettingsStore(const CSettingsStore&) = delete;
    CSettingsStore& operator=(const CSettingsStore&) = delete;

    // The process-wide stores "machine.conf" and "user.conf" in ConfigFolder(),
    // settled on first use.
    static CSettingsStore& Machine();
    static CSettingsStore& User();

    // $KELVARA_CONFIG, else $XDG_CONFIG_HOME/kelvara, else ~/.config/kelvara;
    // ends with "/".
    static std::string ConfigFolder();

    // The value, or nothing when the key or the value does not exist (or the file
    // cannot be read). Reading never creates a file or folder.
    std::optional<SSettingValue> Read(std::string_view key, std::string_view name);

    // Sets one value, creating the key when missing; false when it could not be stored
    // (a key path with control characters, a file-system failure).
    bool Write(std::string_view key, std::string_view name, const SSettingValue& value);

    const std::string& FilePath() const { return m_path; }

    struct SKeyData;
    struct SContents;

private:
    // Identity of the file last parsed into the cache: a replaced file is a new inode.
    struct SFileStamp {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        int64_t mtimeNs = 0;
        int64_t ctimeNs = 0;
        bool operator==(const SFileStamp&) const = default;
    };

    static SFileStamp StampOf(const struct stat& st);

    enum class ELoad { Ok, Missing, Unreadable, Bad };
    ELoad LoadFile(SContents& out, SFileStamp& stamp) const;
    // Moves the file aside if it is still the one found bad; false when it could not be.
    // `alert` receives what to report, posted by the caller once no lock is held.
    bool MoveAside(const SFileStamp& badStamp, std::string& alert);
    // Fills `alert` with the report of a file that exists but cannot be read (error is
    // the errno), unless that was reported already and the file has not been read since.
    void ReportUnreadable(int error, std::string& alert);
    std::optional<SSettingValue> ReadLocked(const std::string& key, std::string_view name,
                                            std::string& alert);
    bool WriteLocked(const std::string& key, std::string_view name, const SSettingValue& value,
                     std::string& alert);

    std::string m_path;
    std::mutex m_mutex; // serialises this process's threads; guards the cache
    std::unique_ptr<SContents> m_cache;
    std::optional<SFileStamp> m_cacheStamp;
    std::optional<SFileStamp> m_unmovable; // a bad file that could not be moved aside
    bool m_unreadableReported = false;     // guarded by m_mutex
};
