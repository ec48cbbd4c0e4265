#pragma once
// The one file writer every save and export uses. A file is either whole or as it was:
// nothing is ever half-written where a rename can prevent it, and no temporary file is left.
//
// How a path is written:
// - Symbolic links are followed to the file they name, also a link whose file does not exist
//   yet (that file is then created); the links stay as they are.
// - A regular file with one name, or none yet: the bytes go to a temporary file in the same
//   folder, are flushed to disk and renamed over it; the folder is flushed after. The new file
//   keeps the old one's mode and, where the process may set them, its owner and group.
// - Written in place, never by rename: anything that is not a regular file (a pipe, a
//   terminal, a device), anything reached through /proc or /dev/fd (a descriptor), and a
//   regular file with more than one hard link, so the links stay one file.
// - A folder that refuses new files, holding a file the process may write: that file is
//   written in place from the whole, already encoded bytes.
// Refused, with nothing touched:
// - a name with a NUL byte in it (EINVAL), an empty name (ENOENT), a folder (EISDIR);
// - a file without any write permission bit (EACCES), as a read-only file, even for a user
//   who could override it.
// The error is the system's reason, as strerror gives it, with its errno.

#include <cstdint>
#include <span>
#include <string>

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

// On SIGINT or SIGTERM, removes every temporary file a write in progress holds (on any
// thread), then ends the process by the same signal, so the shell sees 130 or 143.
// Installed once; later calls do nothing.
void RemoveTemporariesOnSignals();

// The file a path names once its symbolic links are followed (the path itself when it is no
// link). Lexical only where nothing exists yet. Used to tell whether two names are one file.
std::string ResolveLinks(const std::string& path);
