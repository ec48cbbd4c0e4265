#pragma once
// Writes a whole file so that nothing is ever half-written: the bytes go to a temporary file
// in the same folder, are flushed to disk, and the temporary file is renamed over the final
// name. On any failure an existing file keeps its old contents and no temporary file is left.
//
// - A file that exists but has no write permission bits is refused (EACCES), as a read-only
//   file is, even for a user who could override it.
// - A folder at the path is refused (EISDIR).
// - A path that names a device or other special file is written directly, since it cannot be
//   replaced (writing to /dev/full reports a full disk).
// The error is the system's reason, as strerror gives it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct FileError {
    int code = 0;       // errno
    std::string reason; // strerror(code)
};

// Writes the pieces in order. Returns true on success; on failure fills *error.
bool WriteFileAtomically(const std::string& path,
                         std::span<const std::span<const std::uint8_t>> pieces, FileError* error);
// The same for one buffer.
bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         FileError* error);
