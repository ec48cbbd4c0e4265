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
// - A file written in place keeps its old content whole when the new one does not fit (a full
//   disk, a quota, a file size limit): the space is reserved and the bytes past the old end
//   are written before any old byte is overwritten.
// - Files are made, renamed and removed by name within their folder, opened once, so a
//   folder renamed or swapped for a link meanwhile cannot send them elsewhere.
// Refused, with nothing touched:
// - a name with a NUL byte in it (EINVAL), an empty name (ENOENT), a folder (EISDIR);
// - a file without any write permission bit (EACCES), as a read-only file, even for a user
//   who could override it.
// The error is the system's reason, as strerror gives it, with its errno.
// A pipe at the name is written once a process reads it: WriteFileAtomically waits for one;
// a batch does not (ENXIO, "a pipe that no process reads"), so that one pipe cannot hold up
// the batch's other files.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace output {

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

// Many files, each written as WriteFileAtomically writes one, with the flushes shared: a
// batch of thousands pays for one flush of each file system instead of one per file.
//
// Stage() does everything up to the rename at once: the checks, a temporary file beside the
// target with the old file's owner and mode, the bytes (not yet flushed). What is written in
// place is written, and flushed, at once. Commit() flushes each file system that holds a
// staged file (syncfs; a file system that refuses has its files flushed one by one), then
// renames every temporary file over its target, then flushes each folder once. A crash at
// any point leaves every target either as it was or whole. Staged files that were never
// committed are removed when the batch is destroyed, and by RemoveTemporariesOnSignals.
// Stage() and Commit() may be called from several threads.
class AtomicBatch {
  public:
    AtomicBatch();
    ~AtomicBatch();
    AtomicBatch(const AtomicBatch&) = delete;
    AtomicBatch& operator=(const AtomicBatch&) = delete;

    // tag identifies the file in Commit()'s failures. Returns false, with the reason, when
    // the file cannot be written; nothing is then staged.
    bool Stage(const std::string& path, std::span<const std::uint8_t> bytes, std::size_t tag,
               FileError* error);

    // Keeps every StageBeneath() inside one folder, opened here once: each output is reached
    // from that descriptor one name at a time, no link followed, and made, replaced and
    // removed by name within the folder that holds it. Whatever is renamed, removed or
    // linked while the batch runs (the folder itself, a folder within it, a planted link), no
    // file outside the folder is created, replaced or removed: a name that has become a link
    // fails with ELOOP.
    bool ConfineTo(const std::string& folder, FileError* error);
    // Where a name leads within the confining folder once its links are followed, looked up
    // from the open folder one name at a time, so a path renamed or swapped meanwhile cannot
    // lead elsewhere. The name is relative to the folder, or absolute and under the path the
    // folder was opened by (or that path with its links resolved); so are absolute links.
    struct Located {
        std::string relative; // within the folder: no link, no "..", no "."
        std::string identity; // "file DEV:INODE" when it exists, else "name " + relative
    };
    // Fails with EXDEV when the name leads outside the folder, EISDIR when it is the folder
    // itself, ELOOP after 40 links, EINVAL for a NUL or an empty name, EBADF before
    // ConfineTo(), and with the system's reason when a link cannot be read.
    bool Locate(const std::string& name, Located* located, FileError* error) const;
    // Stages a file by its path relative to the confining folder: no "..", not absolute
    // (EINVAL); EBADF before ConfineTo().
    bool StageBeneath(const std::string& relative, std::span<const std::uint8_t> bytes,
                      std::size_t tag, FileError* error);
    std::size_t Staged() const;
    // Names this batch's temporary files ".sealmaker-TAG-…" (letters, digits and dashes, at most
    // 24), so that a later run can tell them from another writer's and clear them once this
    // one has died. Untagged: ".sealmaker-…".
    void SetTemporaryTag(const std::string& tag);
    static std::string TemporaryPrefix(const std::string& tag);
    // Places what is staged; returns the tags and reasons of files that could not be.
    std::vector<std::pair<std::size_t, FileError>> Commit();

  private:
    struct Entry;
    struct Confinement;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Entry>> m_staged;
    std::unique_ptr<Confinement> m_confinement;
    std::string m_tag;
};

// Writes every byte to an open descriptor, going on after partial writes and interruptions;
// false with errno set when the descriptor refuses them. For files appended to as they grow.
bool WriteAllTo(int fd, std::span<const std::uint8_t> bytes);

// A file too large to hold in memory, written piece by piece and then placed as
// WriteFileAtomically places one: until Finish() the target is as it was, and the temporary
// file beside it is removed when the stream is destroyed unfinished (or by
// RemoveTemporariesOnSignals). Only a regular file with one name, or none yet, can be
// streamed: anything else is refused at Open() with EINVAL, before a byte is written.
class AtomicFileStream {
  public:
    AtomicFileStream();
    ~AtomicFileStream();
    AtomicFileStream(const AtomicFileStream&) = delete;
    AtomicFileStream& operator=(const AtomicFileStream&) = delete;

    bool Open(const std::string& path, FileError* error);
    bool Write(std::span<const std::uint8_t> bytes, FileError* error);
    bool Write(const std::string& text, FileError* error) {
        return Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, error);
    }
    // Flushes the bytes, renames the file over its target and flushes the folder.
    bool Finish(FileError* error);

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

// On every signal that would end the process (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1,
// SIGUSR2, SIGALRM, the timers, SIGIO, SIGPWR, the real-time signals), removes every temporary
// file a write in progress holds (on any thread), then ends the process by the same signal, so
// the shell sees 128 + its number. The same on a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGSYS, SIGTRAP), after which the fault does what it did before: dumps core, or is
// reported by a sanitizer. SIGPIPE and SIGXFSZ are ignored: a closed pipe or a file
// size limit fails the write that meets it (EPIPE, EFBIG) instead of killing the process.
// Installed once; later calls do nothing.
void RemoveTemporariesOnSignals();

// The file a path names once its symbolic links are followed (the path itself when it is no
// link). Lexical only where nothing exists yet. Used to tell whether two names are one file.
std::string ResolveLinks(const std::string& path);

} // namespace output
