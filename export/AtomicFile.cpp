#include "export/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace output {

namespace {

bool Fail(FileError* error, int code) {
    if (error) {
        error->code = code;
        error->reason = std::strerror(code);
    }
    return false;
}

using Pieces = std::span<const std::span<const std::uint8_t>>;

off_t TotalSize(Pieces pieces) {
    off_t total = 0;
    for (const auto& piece : pieces) {
        total += static_cast<off_t>(piece.size());
    }
    return total;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the bytes [from, to) of the pieces, taken as one run, at those offsets of the file.
bool WriteRange(int fd, Pieces pieces, off_t from, off_t to) {
    off_t at = 0;
    for (const auto& piece : pieces) {
        const off_t end = at + static_cast<off_t>(piece.size());
        off_t lo = std::max(at, from);
        const off_t hi = std::min(end, to);
        while (lo < hi) {
            const ssize_t n =
                ::pwrite(fd, piece.data() + (lo - at), static_cast<std::size_t>(hi - lo), lo);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            lo += n;
        }
        at = end;
    }
    return true;
}

bool RunsOutOfSpace(int code) {
    return code == ENOSPC || code == EDQUOT || code == EFBIG;
}

// Writes into an open file, whatever it is, and ends a regular file after the last byte; the
// descriptor is closed. Used where a rename would break what the name stands for.
//
// A regular file's old bytes are touched only once the new ones are sure to fit: the blocks
// are reserved first, and whatever lies past the old end is written before anything within
// it, so a full disk or a file size limit leaves the old content whole.
bool WriteInPlace(int fd, Pieces pieces, FileError* error) {
    const auto abandon = [&](int code) {
        ::close(fd);
        return Fail(error, code);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return abandon(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        for (const auto& piece : pieces) {
            if (!WriteAll(fd, piece)) {
                return abandon(errno);
            }
        }
        return ::close(fd) == 0 || Fail(error, errno);
    }
    const off_t total = TotalSize(pieces);
    const off_t old = st.st_size;
    // Not every file system reserves: there the order of the writes still protects the old
    // bytes wherever overwriting a block needs no new one.
    if (total > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, total) != 0 && RunsOutOfSpace(errno)) {
        return abandon(errno);
    }
    if (total > old && !WriteRange(fd, pieces, old, total)) {
        const int code = errno;
        if (::ftruncate(fd, old) == 0) {
            // Give back what the reservation took beyond the old end.
            ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, old, total - old);
        }
        return abandon(code);
    }
    if (!WriteRange(fd, pieces, 0, std::min(old, total)) || ::ftruncate(fd, total) != 0 ||
        ::fsync(fd) != 0) {
        return abandon(errno);
    }
    return ::close(fd) == 0 || Fail(error, errno);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsDescriptorPath(const std::string& path) {
    return path.rfind("/proc/", 0) == 0 || path.rfind("/dev/fd/", 0) == 0;
}

// Where a path leads once its symbolic links are followed.
struct Target {
    std::string file;        // the last name in the chain: the file itself
    bool descriptor = false; // the chain passes through /proc or /dev/fd
    int error = 0;           // ELOOP for a cycle, or why a link could not be read
};

Target Follow(const std::string& path) {
    Target t{path};
    for (int hop = 0; hop < 40; ++hop) {
        if (IsDescriptorPath(t.file)) {
            t.descriptor = true; // its "link" names an open file, maybe not by any path
            return t;
        }
        struct stat st {};
        if (::lstat(t.file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return t;
        }
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
        const ssize_t n = ::readlink(t.file.c_str(), target.data(), target.size());
        if (n < 0) {
            t.error = errno;
            return t;
        }
        target.resize(static_cast<std::size_t>(n));
        t.file = target.front() == '/' ? target : FolderOf(t.file) + "/" + target;
    }
    t.error = ELOOP;
    return t;
}

mode_t ProcessUmask() {
    // umask can only be read by setting it; done once, before any thread of ours writes.
    static const mode_t mask = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

// An open folder that files are made, renamed and removed in by name, so that nothing done
// to the path it was reached by can move them elsewhere. Shared by every file staged in it.
struct FolderHandle {
    int fd = -1; // O_PATH: enough to make, rename and remove names, needs no read permission
    explicit FolderHandle(int descriptor) : fd(descriptor) {}
    ~FolderHandle() { ::close(fd); }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
};
using Folder = std::shared_ptr<const FolderHandle>;

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Temporary files of writes in progress, for the signal handler. A slot holds a folder and a
// name from just before its file is made until it is renamed or removed. The handler may only
// make async-signal-safe calls, so the names are plain arrays and the slots are claimed with
// atomics; once the handler has begun (g_dying), no write makes a new temporary file.
enum SlotState { kFree, kCreating, kCreated };
struct TemporarySlot {
    std::atomic<int> state = kFree;
    int folder = -1;
    char name[48] = {}; // empty while no file of this name is ours
};
// Enough for a batch's staged files (see AtomicBatch) besides single writes.
TemporarySlot g_temporaries[1024];
std::atomic<std::size_t> g_nextSlot = 0;
std::atomic<bool> g_dying = false;

constexpr char kTemporaryPrefix[] = ".sealmaker-";
constexpr std::size_t kMostTagCharacters = 24;

// A new, unique name beside the target: ".sealmaker-", the writer's tag and a dash when it
// has one, and six random letters or digits.
void NewTemporaryName(char (&name)[48], const char* tag) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}() ^ static_cast<unsigned>(::getpid())};
    std::memcpy(name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1);
    char* p = name + sizeof kTemporaryPrefix - 1;
    for (const char* t = tag; t && *t && p < name + 11 + kMostTagCharacters; ++t) {
        *p++ = *t;
    }
    if (tag && *tag) {
        *p++ = '-';
    }
    for (int i = 0; i < 6; ++i) {
        *p++ = kLetters[random() % (sizeof kLetters - 1)];
    }
    *p = '\0';
}

class TemporaryFile {
  public:
    explicit TemporaryFile(Folder folder, std::string tag = {})
        : m_folder(std::move(folder)), m_tag(std::move(tag)) {
        constexpr std::size_t kSlots = std::size(g_temporaries);
        const std::size_t first = g_nextSlot.fetch_add(1) % kSlots; // spreads the search
        for (std::size_t i = 0; i < kSlots; ++i) {
            TemporarySlot& slot = g_temporaries[(first + i) % kSlots];
            int expected = kFree;
            if (slot.state.compare_exchange_strong(expected, kCreating)) {
                slot.name[0] = '\0';
                slot.folder = m_folder->fd;
                m_slot = &slot;
                return;
            }
        }
        // Every slot busy: still written safely, just not cleaned up on a signal.
    }
    ~TemporaryFile() {
        if (m_slot) {
            m_slot->state.store(kFree);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // A new file of a new name in the folder, unless the process is being ended by a signal.
    int Create() {
        if (g_dying.load()) {
            errno = EINTR;
            return -1;
        }
        char* name = m_slot ? m_slot->name : m_name;
        int fd = -1;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char candidate[48];
            NewTemporaryName(candidate, m_tag.c_str());
            fd = ::openat(m_folder->fd, candidate,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                std::memcpy(name, candidate, sizeof candidate);
                break;
            }
            if (errno != EEXIST) {
                break;
            }
        }
        const int code = errno;
        if (m_slot) {
            m_slot->state.store(kCreated);
        }
        if (fd >= 0 && g_dying.load()) { // the handler may have looked before the file was made
            ::close(fd);
            Remove();
            errno = EINTR;
            return -1;
        }
        errno = code;
        return fd;
    }
    const char* Name() const { return m_slot ? m_slot->name : m_name; }
    int FolderFd() const { return m_folder->fd; }
    const Folder& SharedFolder() const { return m_folder; }
    void Remove() {
        if (Name()[0] != '\0') {
            ::unlinkat(m_folder->fd, Name(), 0);
        }
        Forget();
    }
    // The file is renamed or gone: the name is no longer ours.
    void Forget() { (m_slot ? m_slot->name : m_name)[0] = '\0'; }

  private:
    Folder m_folder; // outlives the slot, which holds its descriptor
    TemporarySlot* m_slot = nullptr;
    char m_name[48] = {};
    std::string m_tag;
};

void RemoveTemporaries() {
    g_dying.store(true);
    for (TemporarySlot& slot : g_temporaries) {
        // A file being made on another thread is waited for (briefly: it may be this
        // thread's own, interrupted).
        for (int i = 0; i < 2000 && slot.state.load() == kCreating; ++i) {
            const timespec pause{0, 50000};
            ::nanosleep(&pause, nullptr);
        }
        if (slot.state.load() != kFree && slot.name[0] != '\0') {
            ::unlinkat(slot.folder, slot.name, 0);
        }
    }
}

void RemoveTemporariesAndDie(int signal) {
    RemoveTemporaries();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// What a fault did before ours was installed: the default (a core dump), or a sanitizer's
// report. Written once, before the handler can run.
struct sigaction g_beforeFault[NSIG];

// A fault (a bad address, an abort, an illegal instruction, …): the temporary files go, then
// the fault takes its course as if this handler were not there. The signal is blocked while
// the handler runs; raised again, it is delivered once the handler returns, and a fault of
// the program's own happens again when the instruction is retried.
void RemoveTemporariesAndFault(int signal) {
    RemoveTemporaries();
    ::sigaction(signal, &g_beforeFault[signal], nullptr);
    std::raise(signal);
}

} // namespace

std::string ResolveLinks(const std::string& path) {
    const Target t = Follow(path);
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(t.file, ec);
    if (ec) {
        return t.file;
    }
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, ec);
    return (ec ? absolute.lexically_normal() : canonical).string();
}

namespace {

// A file's new contents, complete in a temporary file beside it, not yet in its place.
struct StagedFile {
    std::unique_ptr<TemporaryFile> temp;
    std::string leaf; // the target's name in the temporary file's folder
};

enum class Stage { Failed, Written, Staged };

Stage WrittenInPlace(int fd, Pieces pieces, FileError* error) {
    if (fd < 0) {
        Fail(error, errno);
        return Stage::Failed;
    }
    return WriteInPlace(fd, pieces, error) ? Stage::Written : Stage::Failed;
}

// How a file that is written in place is opened: a pipe that nobody reads either waits for
// its reader (a single write the user asked for) or fails at once, so that one pipe cannot
// hold up every other file of a batch.
enum class Reader { WaitFor, DoNotWait };

// Returns the descriptor, or -1 with *error filled.
int OpenInPlace(int folder, const char* name, int flags, Reader reader, FileError* error) {
    flags |= O_WRONLY | O_CLOEXEC | O_NOCTTY;
    const int fd = ::openat(folder, name, reader == Reader::WaitFor ? flags : flags | O_NONBLOCK);
    if (fd < 0) {
        const int code = errno;
        Fail(error, code);
        if (code == ENXIO && reader == Reader::DoNotWait && error) {
            error->reason = "a pipe that no process reads";
        }
        return -1;
    }
    if (reader == Reader::WaitFor) {
        return fd;
    }
    // Written as any other file from here: a reader that is slow is waited for.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Everything of a write up to the rename, by name within an open folder: the checks, the
// temporary file with the old file's owner and mode, the bytes (flushed to disk when flush is
// set). Files that are written in place are written completely (Written). The name itself is
// never followed: a link there now was put there after the path was looked at.
Stage StageAt(const Folder& folder, const std::string& leaf, Pieces pieces, bool flush,
              Reader reader, StagedFile* staged, FileError* error, const std::string& tag = {}) {
    const auto failed = [&](int code) {
        Fail(error, code);
        return Stage::Failed;
    };
    const auto inPlace = [&] {
        const int fd = OpenInPlace(folder->fd, leaf.c_str(), O_NOFOLLOW, reader, error);
        return fd < 0 ? Stage::Failed : WrittenInPlace(fd, pieces, error);
    };
    if (leaf.empty() || leaf == "." || leaf == "..") {
        return failed(EISDIR);
    }
    struct stat existing {};
    const bool exists = ::fstatat(folder->fd, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists) {
        if (S_ISLNK(existing.st_mode)) {
            return failed(ELOOP);
        }
        if (S_ISDIR(existing.st_mode)) {
            return failed(EISDIR);
        }
        if (!S_ISREG(existing.st_mode)) {
            return inPlace();
        }
        if ((existing.st_mode & 0222) == 0 || ::faccessat(folder->fd, leaf.c_str(), W_OK, 0) != 0) {
            return failed(EACCES);
        }
        if (existing.st_nlink > 1) {
            return inPlace();
        }
    } else if (errno != ENOENT) {
        return failed(errno);
    }

    auto temp = std::make_unique<TemporaryFile>(folder, tag);
    const int fd = temp->Create();
    if (fd < 0) {
        const int code = errno;
        if (exists && (code == EACCES || code == EPERM)) {
            // The folder takes no new file, but the file itself may be written.
            return inPlace();
        }
        return failed(code);
    }
    const auto abandon = [&](int code) {
        ::close(fd);
        temp->Remove();
        return failed(code);
    };
    if (exists) {
        // Owner first: changing it clears set-id bits, which the mode then restores.
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            [[maybe_unused]] const int ignored =
                ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
        }
        if (::fchmod(fd, existing.st_mode & 07777) != 0) {
            return abandon(errno);
        }
    } else if (::fchmod(fd, 0666 & ~ProcessUmask()) != 0) {
        return abandon(errno);
    }
    for (const auto& piece : pieces) {
        if (!WriteAll(fd, piece)) {
            return abandon(errno);
        }
    }
    if (flush && ::fsync(fd) != 0) {
        return abandon(errno);
    }
    if (::close(fd) != 0) {
        const int code = errno;
        temp->Remove();
        return failed(code);
    }
    *staged = {std::move(temp), leaf};
    return Stage::Staged;
}

// The same for a path: its links are followed to the file they name, and the folder that
// holds that file is opened.
Stage StagePath(const std::string& path, Pieces pieces, bool flush, Reader reader,
                StagedFile* staged, FileError* error) {
    const auto failed = [&](int code) {
        Fail(error, code);
        return Stage::Failed;
    };
    if (path.empty()) {
        return failed(ENOENT);
    }
    if (path.find('\0') != std::string::npos) {
        return failed(EINVAL); // the system would see only the name's beginning
    }
    const Target target = Follow(path);
    if (target.error) {
        return failed(target.error);
    }
    if (target.descriptor) {
        const int fd = OpenInPlace(AT_FDCWD, path.c_str(), 0, reader, error);
        return fd < 0 ? Stage::Failed : WrittenInPlace(fd, pieces, error);
    }
    const int fd = ::open(FolderOf(target.file).c_str(), kFolderFlags);
    if (fd < 0) {
        return failed(errno);
    }
    return StageAt(std::make_shared<FolderHandle>(fd), LeafOf(target.file), pieces, flush, reader,
                   staged, error);
}

// Renames a staged file over its target; the temporary file is gone either way.
bool Place(StagedFile& staged, FileError* error) {
    TemporaryFile& temp = *staged.temp;
    if (::renameat(temp.FolderFd(), temp.Name(), temp.FolderFd(), staged.leaf.c_str()) != 0) {
        const int code = errno;
        temp.Remove();
        return Fail(error, code);
    }
    temp.Forget();
    return true;
}

// A descriptor of the folder that reading calls take (fsync, syncfs); -1 where the folder
// may not be read.
int Readable(int folder) {
    return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void FlushFolder(int folder) {
    const int dir = Readable(folder);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

bool WriteAllTo(int fd, std::span<const std::uint8_t> bytes) {
    return WriteAll(fd, bytes);
}

bool WriteFileAtomically(const std::string& path, Pieces pieces, FileError* error) {
    StagedFile staged;
    switch (StagePath(path, pieces, true, Reader::WaitFor, &staged, error)) {
    case Stage::Failed:
        return false;
    case Stage::Written:
        return true;
    case Stage::Staged:
        break;
    }
    if (!Place(staged, error)) {
        return false;
    }
    FlushFolder(staged.temp->FolderFd()); // makes the rename itself durable
    return true;
}

struct AtomicFileStream::State {
    StagedFile staged;
    int fd = -1;
};

AtomicFileStream::AtomicFileStream() = default;

AtomicFileStream::~AtomicFileStream() {
    if (m_state && m_state->staged.temp) {
        if (m_state->fd >= 0) {
            ::close(m_state->fd);
        }
        m_state->staged.temp->Remove();
    }
}

bool AtomicFileStream::Open(const std::string& path, FileError* error) {
    if (m_state) {
        return Fail(error, EBUSY);
    }
    if (path.empty()) {
        return Fail(error, ENOENT);
    }
    if (path.find('\0') != std::string::npos || IsDescriptorPath(path)) {
        return Fail(error, EINVAL);
    }
    const Target target = Follow(path);
    if (target.error) {
        return Fail(error, target.error);
    }
    const int folderFd = ::open(FolderOf(target.file).c_str(), kFolderFlags);
    if (folderFd < 0) {
        return Fail(error, errno);
    }
    const Folder folder = std::make_shared<FolderHandle>(folderFd);
    const std::string leaf = LeafOf(target.file);
    if (leaf.empty() || leaf == "." || leaf == "..") {
        return Fail(error, EISDIR);
    }
    struct stat existing {};
    const bool exists = ::fstatat(folder->fd, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && (S_ISDIR(existing.st_mode))) {
        return Fail(error, EISDIR);
    }
    if (exists && (!S_ISREG(existing.st_mode) || existing.st_nlink > 1)) {
        return Fail(error, EINVAL);
    }
    if (exists &&
        ((existing.st_mode & 0222) == 0 || ::faccessat(folder->fd, leaf.c_str(), W_OK, 0) != 0)) {
        return Fail(error, EACCES);
    }
    auto state = std::make_unique<State>();
    state->staged = {std::make_unique<TemporaryFile>(folder), leaf};
    state->fd = state->staged.temp->Create();
    if (state->fd < 0) {
        const int code = errno;
        state->staged.temp.reset();
        return Fail(error, code);
    }
    const mode_t mode = exists ? existing.st_mode & 07777 : 0666 & ~ProcessUmask();
    if (::fchmod(state->fd, mode) != 0) {
        const int code = errno;
        ::close(state->fd);
        state->staged.temp->Remove();
        return Fail(error, code);
    }
    m_state = std::move(state);
    return true;
}

bool AtomicFileStream::Write(std::span<const std::uint8_t> bytes, FileError* error) {
    if (!m_state || m_state->fd < 0) {
        return Fail(error, EBADF);
    }
    return WriteAll(m_state->fd, bytes) || Fail(error, errno);
}

bool AtomicFileStream::Finish(FileError* error) {
    if (!m_state || m_state->fd < 0) {
        return Fail(error, EBADF);
    }
    const int fd = std::exchange(m_state->fd, -1);
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return Fail(error, code);
    }
    if (::close(fd) != 0) {
        return Fail(error, errno);
    }
    if (!Place(m_state->staged, error)) {
        m_state->staged.temp.reset();
        return false;
    }
    FlushFolder(m_state->staged.temp->FolderFd());
    m_state->staged.temp.reset();
    return true;
}

struct AtomicBatch::Entry {
    StagedFile staged;
    std::size_t tag = 0;
};

struct AtomicBatch::Confinement {
    Folder root;
    // The paths the folder was opened by, as given (absolute) and with links resolved: an
    // absolute name under one of them is taken as the name within the folder.
    std::vector<std::filesystem::path> paths;
};

AtomicBatch::AtomicBatch() = default;

AtomicBatch::~AtomicBatch() {
    for (const auto& entry : m_staged) {
        entry->staged.temp->Remove();
    }
}

bool AtomicBatch::ConfineTo(const std::string& folder, FileError* error) {
    const int fd = ::open(folder.c_str(), kFolderFlags);
    if (fd < 0) {
        return Fail(error, errno);
    }
    std::error_code ec;
    std::vector<std::filesystem::path> paths{
        std::filesystem::absolute(folder, ec).lexically_normal(),
        std::filesystem::path(ResolveLinks(folder)).lexically_normal()};
    for (auto& path : paths) {
        if (path.has_filename() == false && path != path.root_path()) {
            path = path.parent_path(); // "a/b/" as "a/b"
        }
    }
    m_confinement = std::make_unique<Confinement>(
        Confinement{std::make_shared<FolderHandle>(fd), std::move(paths)});
    return true;
}

namespace {

// The names of a path within a folder that one of `roots` names; false when it is under none.
bool NamesUnder(const std::filesystem::path& absolute,
                const std::vector<std::filesystem::path>& roots, std::vector<std::string>* names) {
    const std::filesystem::path normal = absolute.lexically_normal();
    for (const auto& root : roots) {
        const std::filesystem::path relative = normal.lexically_relative(root);
        if (relative.empty() || *relative.begin() == "..") {
            continue;
        }
        names->clear();
        for (const auto& part : relative) {
            if (!part.empty() && part != ".") {
                names->push_back(part.string());
            }
        }
        return true;
    }
    return false;
}

} // namespace

bool AtomicBatch::Locate(const std::string& name, Located* located, FileError* error) const {
    if (!m_confinement) {
        return Fail(error, EBADF);
    }
    if (name.empty() || name.find('\0') != std::string::npos) {
        return Fail(error, EINVAL);
    }
    // The names still to walk, the next at the back; the folders walked, each open.
    std::vector<std::string> pending;
    const auto queue = [&](const std::string& path) {
        std::vector<std::string> names;
        if (!path.empty() && path.front() == '/') {
            if (!NamesUnder(path, m_confinement->paths, &names)) {
                return false;
            }
        } else {
            for (const auto& part : std::filesystem::path(path)) {
                if (!part.empty()) {
                    names.push_back(part.string());
                }
            }
        }
        pending.insert(pending.end(), names.rbegin(), names.rend());
        return true;
    };
    // The folders walked: a name, and the folder open (none for a folder that does not
    // exist: what lies beneath it is taken by name, for the write to refuse).
    std::vector<std::pair<std::string, Folder>> walked;
    const auto current = [&] {
        return walked.empty() ? m_confinement->root : walked.back().second;
    };
    if (!queue(name)) {
        return Fail(error, EXDEV);
    }
    std::string leaf; // the last name, once reached
    struct stat last {};
    bool exists = false;
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == "." || part == "/") {
            continue;
        }
        if (part == "..") {
            if (walked.empty()) {
                return Fail(error, EXDEV);
            }
            walked.pop_back();
            continue;
        }
        const bool final = pending.empty();
        const bool missing = !current();
        struct stat st {};
        if (missing || ::fstatat(current()->fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!missing && errno != ENOENT) {
                return Fail(error, errno);
            }
            if (final) {
                leaf = part;
                break;
            }
            walked.emplace_back(part, nullptr);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > 40) {
                return Fail(error, ELOOP);
            }
            std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
            const ssize_t n =
                ::readlinkat(current()->fd, part.c_str(), target.data(), target.size());
            if (n < 0) {
                return Fail(error, errno);
            }
            target.resize(static_cast<std::size_t>(n));
            if (!target.empty() && target.front() == '/') {
                walked.clear();
            }
            if (target.empty() || !queue(target)) {
                return Fail(error, target.empty() ? ENOENT : EXDEV);
            }
            continue;
        }
        if (final || !S_ISDIR(st.st_mode)) {
            if (!final) {
                return Fail(error, ENOTDIR);
            }
            leaf = part;
            last = st;
            exists = true;
            break;
        }
        const int fd = ::openat(current()->fd, part.c_str(), kFolderFlags | O_NOFOLLOW);
        if (fd < 0) {
            return Fail(error, errno);
        }
        walked.emplace_back(part, std::make_shared<FolderHandle>(fd));
    }
    if (leaf.empty()) { // the name ends in a folder
        if (walked.empty()) {
            return Fail(error, EISDIR); // the confining folder itself
        }
        leaf = walked.back().first;
        exists = walked.back().second && ::fstat(walked.back().second->fd, &last) == 0;
        walked.pop_back();
    }
    std::filesystem::path relative;
    for (const auto& [folder, handle] : walked) {
        relative /= folder;
    }
    relative /= leaf;
    located->relative = relative.string();
    located->identity =
        exists ? "file " + std::to_string(last.st_dev) + ":" + std::to_string(last.st_ino)
               : "name " + located->relative;
    return true;
}

bool AtomicBatch::Stage(const std::string& path, std::span<const std::uint8_t> bytes,
                        std::size_t tag, FileError* error) {
    auto entry = std::make_unique<Entry>();
    entry->tag = tag;
    const std::span<const std::uint8_t> pieces[] = {bytes};
    const output::Stage stage =
        StagePath(path, pieces, false, Reader::DoNotWait, &entry->staged, error);
    if (stage == output::Stage::Staged) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_staged.push_back(std::move(entry));
    }
    return stage != output::Stage::Failed;
}

bool AtomicBatch::StageBeneath(const std::string& relative, std::span<const std::uint8_t> bytes,
                               std::size_t tag, FileError* error) {
    if (!m_confinement) {
        return Fail(error, EBADF);
    }
    if (relative.find('\0') != std::string::npos) {
        return Fail(error, EINVAL);
    }
    // One name at a time from the folder opened at the start, none of them followed if it
    // is a link: whatever is renamed or linked meanwhile, the walk stays inside.
    Folder folder = m_confinement->root;
    const std::filesystem::path path(relative);
    if (path.empty() || path.is_absolute()) {
        return Fail(error, EINVAL);
    }
    std::vector<std::string> names;
    for (const auto& part : path) {
        if (part == "..") {
            return Fail(error, EINVAL);
        }
        if (!part.empty() && part != ".") {
            names.push_back(part.string());
        }
    }
    if (names.empty()) {
        return Fail(error, EISDIR);
    }
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        const int fd = ::openat(folder->fd, names[i].c_str(), kFolderFlags | O_NOFOLLOW);
        if (fd < 0) {
            const int code = errno;
            struct stat st {};
            const bool link =
                ::fstatat(folder->fd, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode);
            return Fail(error, link ? ELOOP : code);
        }
        folder = std::make_shared<FolderHandle>(fd);
    }
    auto entry = std::make_unique<Entry>();
    entry->tag = tag;
    const std::span<const std::uint8_t> pieces[] = {bytes};
    const output::Stage stage = StageAt(folder, names.back(), pieces, false, Reader::DoNotWait,
                                        &entry->staged, error, m_tag);
    if (stage == output::Stage::Staged) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_staged.push_back(std::move(entry));
    }
    return stage != output::Stage::Failed;
}

void AtomicBatch::SetTemporaryTag(const std::string& tag) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_tag.clear();
    for (const char c : tag) {
        if (m_tag.size() < kMostTagCharacters &&
            ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '-')) {
            m_tag += c;
        }
    }
}

std::string AtomicBatch::TemporaryPrefix(const std::string& tag) {
    return std::string(kTemporaryPrefix) + tag + (tag.empty() ? "" : "-");
}

std::size_t AtomicBatch::Staged() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_staged.size();
}

std::vector<std::pair<std::size_t, FileError>> AtomicBatch::Commit() {
    std::vector<std::unique_ptr<Entry>> entries;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        entries.swap(m_staged);
    }
    std::vector<std::pair<std::size_t, FileError>> failures;
    if (entries.empty()) {
        return failures;
    }
    // One flush per file system: every staged file's data reaches the disk before any
    // rename can. Where a file system cannot be flushed that way, its files are one by one.
    // Each open folder is looked at once, however many files it holds.
    struct FolderState {
        bool flushed = false; // its file system's flush succeeded
        std::pair<dev_t, ino_t> identity{};
        bool known = false;
    };
    std::map<dev_t, bool> flushedDevices;
    std::map<int, FolderState> folders; // by descriptor
    for (const auto& entry : entries) {
        const int folder = entry->staged.temp->FolderFd();
        const auto [it, added] = folders.emplace(folder, FolderState{});
        struct stat st {};
        if (!added || ::fstat(folder, &st) != 0) {
            continue;
        }
        const auto [device, first] = flushedDevices.emplace(st.st_dev, false);
        if (first) {
            const int readable = Readable(folder);
            device->second = readable >= 0 && ::syncfs(readable) == 0;
            if (readable >= 0) {
                ::close(readable);
            }
        }
        it->second = {device->second, {st.st_dev, st.st_ino}, true};
    }
    // The folders renamed into, each once (several descriptors may open one folder), kept
    // open until their flush.
    std::map<std::pair<dev_t, ino_t>, Folder> renamedInto;
    for (auto& entry : entries) {
        FileError error;
        StagedFile& staged = entry->staged;
        TemporaryFile& temp = *staged.temp;
        const FolderState& folder = folders[temp.FolderFd()];
        if (!folder.flushed) {
            const int fd =
                ::openat(temp.FolderFd(), temp.Name(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            const bool synced = fd >= 0 && ::fsync(fd) == 0;
            const int code = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            if (!synced) {
                temp.Remove();
                failures.emplace_back(entry->tag, FileError{code, std::strerror(code)});
                continue;
            }
        }
        if (!Place(staged, &error)) {
            failures.emplace_back(entry->tag, error);
            continue;
        }
        if (folder.known) {
            renamedInto.emplace(folder.identity, temp.SharedFolder());
        }
    }
    for (const auto& [identity, folder] : renamedInto) {
        FlushFolder(folder->fd); // makes the renames into it durable
    }
    return failures;
}

bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         FileError* error) {
    return WriteFileAtomically(path, std::span(&bytes, 1), error);
}

void RemoveTemporariesOnSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        ProcessUmask();
        // Every signal that would end the process without a word: the temporary files go
        // first.
        static constexpr int kEnding[] = {SIGHUP,  SIGINT,    SIGQUIT,   SIGTERM, SIGUSR1,
                                          SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU,
                                          SIGIO,   SIGSTKFLT, SIGPWR};
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndDie;
        sigemptyset(&action.sa_mask);
        for (const int signal : kEnding) {
            sigaddset(&action.sa_mask, signal);
        }
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
            sigaddset(&action.sa_mask, signal);
        }
        for (const int signal : kEnding) {
            ::sigaction(signal, &action, nullptr);
        }
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
            ::sigaction(signal, &action, nullptr);
        }
        // Faults: the files go, and the fault then does what it did before (dumps core, or
        // lets a sanitizer report). A stack of its own for the handler, so that a stack that
        // has run out on this thread does not keep it from running.
        static constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE,
                                          SIGABRT, SIGSYS, SIGTRAP};
        static std::vector<char> handlerStack(std::max<std::size_t>(SIGSTKSZ, 64 * 1024));
        stack_t alternate{};
        alternate.ss_sp = handlerStack.data();
        alternate.ss_size = handlerStack.size();
        ::sigaltstack(&alternate, nullptr);
        struct sigaction fault {};
        fault.sa_handler = RemoveTemporariesAndFault;
        fault.sa_flags = SA_ONSTACK;
        sigemptyset(&fault.sa_mask);
        for (const int signal : kFaults) {
            sigaddset(&fault.sa_mask, signal);
        }
        for (const int signal : kFaults) {
            ::sigaction(signal, &fault, &g_beforeFault[signal]);
        }
        // A reader gone or a file size limit reached is an error of the write that met it.
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGXFSZ, SIG_IGN);
    });
}

} // namespace output
