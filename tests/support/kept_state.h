#pragma once
// Process-wide state that a test changes for a while and then puts back as it found it, so
// that the cases after it, in whatever order they run, meet what they would have met alone.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

// Sets an environment variable (or, given nothing, unsets it) for the object's life, then
// puts back the value it had, or unsets it again.
class CKeptEnvironment {
public:
    CKeptEnvironment(std::string name, const std::optional<std::string>& value) : m_name(std::move(name)) {
        if (const char* old = std::getenv(m_name.c_str())) m_old = old;
        Set(value);
    }
    ~CKeptEnvironment() { Set(m_old); }
    CKeptEnvironment(const CKeptEnvironment&) = delete;
    CKeptEnvironment& operator=(const CKeptEnvironment&) = delete;

    void Set(const std::optional<std::string>& value) const {
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Sets a file aside for the object's life: the holder starts without it, and afterwards the
// file holds again what it held (or is gone again, if there was none), whatever the holder
// wrote meanwhile. It comes back as a new file, written beside it and renamed over it, as
// the program's own stores replace theirs, so that a reader that knows a file by its
// identity reads it again.
class CKeptFile {
public:
    explicit CKeptFile(std::string path) : m_path(std::move(path)) {
        if (std::ifstream in{m_path, std::ios::binary}) {
            std::ostringstream bytes;
            bytes << in.rdbuf();
            m_bytes = bytes.str();
        }
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    ~CKeptFile() {
        std::error_code ec;
        if (!m_bytes) {
            std::filesystem::remove(m_path, ec);
            return;
        }
        std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ec);
        const std::string beside = m_path + ".kept";
        std::ofstream(beside, std::ios::binary | std::ios::trunc) << *m_bytes;
        std::filesystem::rename(beside, m_path, ec);
    }
    CKeptFile(const CKeptFile&) = delete;
    CKeptFile& operator=(const CKeptFile&) = delete;

private:
    std::string m_path;
    std::optional<std::string> m_bytes;
};
