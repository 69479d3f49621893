#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Whole-file reads and replacements for documents. Both throw CFileException (with the
// system's error number) on failure.

// The bytes of the regular file at `path`. Anything else (a folder, a FIFO, a device) is
// refused before it is opened, and the open itself never waits, so a FIFO put in its
// place meanwhile is refused too instead of blocking the reader.
std::vector<uint8_t> ReadRegularFile(const std::string& path);

// Replaces the file at `path` with `bytes`, so that a reader (or a crash) sees the old
// contents or the new ones, never a mix. The bytes go to a temporary file of a name no
// other writer uses, in the same folder, which is synced (with the folder) and renamed
// over the file; file and folder are synced again after the rename. A symbolic link is
// followed: its final target is replaced and the link stays. An existing file keeps its
// permission bits (and, where the system allows, its owner); anything but a regular file
// there is refused. On failure the file is left as it was and no temporary file remains.
void ReplaceFileContents(const std::string& path, const std::vector<uint8_t>& bytes);
