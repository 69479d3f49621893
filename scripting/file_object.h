#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/exposer.h"

// "File": scripts open files and get numeric handles, read and write lines, bytes,
// fixed-interval records and delimited tables, move the file position, query names and
// sizes, list folders by wildcard and manage files and folders by name.
//
// The open-file list is guarded by its own lock; each open file's stream by the file's
// lock. Open files are shared-owned, so a Close on one thread never frees a stream that
// another thread is reading: the reader finds the file closed (handle not open).
class CFileObject : public CExposer {
public:
    CFileObject();
    // Closes every file still open, ignoring errors.
    ~CFileObject() override;

    // The member's call tip: its signature, its description after a line end and two
    // blanks, and a line with an example.
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;

    struct SOpenFile;

    // How many files are open (for tests and diagnostics).
    size_t GetOpenFileCount() const;

private:
    // The open file whose handle the number names (low 32 bits of its integer), or null.
    std::shared_ptr<SOpenFile> Find(double handle) const;
    uint32_t NextHandle();

    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<SOpenFile>> m_files;
    uint32_t m_nLastHandle = 0;

    friend struct SFileMembers;
};
