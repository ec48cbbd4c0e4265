#include "AtomicFile.h"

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
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Fail(FileError* error, int code) {
    if (error) {
        error->code = code;
        error->reason = std::strerror(code);
    }
    return false;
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

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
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

// Writes into the file that is there, whatever it is, and ends a regular file after the
// last byte. Used where a rename would break what the name stands for.
bool WriteInPlace(const std::string& path, std::span<const std::span<const std::uint8_t>> pieces,
                  FileError* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return Fail(error, errno);
    }
    const auto abandon = [&](int code) {
        ::close(fd);
        return Fail(error, code);
    };
    off_t total = 0;
    for (const auto& piece : pieces) {
        if (!WriteAll(fd, piece)) {
            return abandon(errno);
        }
        total += static_cast<off_t>(piece.size());
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (::ftruncate(fd, total) != 0 || ::fsync(fd) != 0) {
            return abandon(errno);
        }
    }
    if (::close(fd) != 0) {
        return Fail(error, errno);
    }
    return true;
}

// Temporary files of writes in progress, for the signal handler. A slot holds a name from
// just before its file is made until it is renamed or removed. The handler may only make
// async-signal-safe calls, so the names are plain arrays and the slots are claimed with
// atomics; once the handler has begun (g_dying), no write makes a new temporary file.
enum SlotState { kFree, kCreating, kCreated };
struct TemporarySlot {
    std::atomic<int> state = kFree;
    char name[4096] = {};
};
// Enough for a batch's staged files (see AtomicBatch) besides single writes; untouched slots
// cost no memory.
TemporarySlot g_temporaries[1024];
std::atomic<std::size_t> g_nextSlot = 0;
std::atomic<bool> g_dying = false;

class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& folder) {
        const std::string pattern = folder + "/.sealmaker-XXXXXX";
        constexpr std::size_t kSlots = std::size(g_temporaries);
        const std::size_t first = g_nextSlot.fetch_add(1) % kSlots; // spreads the search
        for (std::size_t i = 0; i < kSlots; ++i) {
            TemporarySlot& slot = g_temporaries[(first + i) % kSlots];
            int expected = kFree;
            if (pattern.size() < sizeof slot.name &&
                slot.state.compare_exchange_strong(expected, kCreating)) {
                std::memcpy(slot.name, pattern.c_str(), pattern.size() + 1);
                m_slot = &slot;
                return;
            }
        }
        m_fallback = pattern; // every slot busy: still written safely, just not cleaned up
    }
    ~TemporaryFile() {
        if (m_slot) {
            m_slot->state.store(kFree);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // mkstemp, unless the process is being ended by a signal.
    int Create() {
        if (g_dying.load()) {
            errno = EINTR;
            return -1;
        }
        const int fd = ::mkstemp(Name());
        if (m_slot) {
            m_slot->state.store(kCreated);
        }
        if (fd >= 0 && g_dying.load()) { // the handler may have looked before the file was made
            ::close(fd);
            ::unlink(Name());
            errno = EINTR;
            return -1;
        }
        return fd;
    }
    char* Name() { return m_slot ? m_slot->name : m_fallback.data(); }

  private:
    TemporarySlot* m_slot = nullptr;
    std::string m_fallback;
};

void RemoveTemporariesAndDie(int signal) {
    g_dying.store(true);
    for (TemporarySlot& slot : g_temporaries) {
        // A file being made on another thread is waited for (briefly: it may be this
        // thread's own, interrupted).
        for (int i = 0; i < 2000 && slot.state.load() == kCreating; ++i) {
            const timespec pause{0, 50000};
            ::nanosleep(&pause, nullptr);
        }
        if (slot.state.load() != kFree) {
            const std::size_t n = std::strlen(slot.name);
            // A name still ending in the pattern has no file yet.
            if (n > 6 && std::strcmp(slot.name + n - 6, "XXXXXX") != 0) {
                ::unlink(slot.name);
            }
        }
    }
    std::signal(signal, SIG_DFL);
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
    std::string file;
    std::string folder;
};

enum class Stage { Failed, Written, Staged };

// Everything of a write up to the rename: the checks, the temporary file with the old
// file's owner and mode, the bytes (flushed to disk when flush is set). Files that are
// written in place are written completely (Written).
Stage StageWrite(const std::string& path, std::span<const std::span<const std::uint8_t>> pieces,
                 bool flush, StagedFile* staged, FileError* error) {
    const auto failed = [&](int code) {
        Fail(error, code);
        return Stage::Failed;
    };
    const auto inPlace = [&](const std::string& file) {
        return WriteInPlace(file, pieces, error) ? Stage::Written : Stage::Failed;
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
        return inPlace(path);
    }
    const std::string& file = target.file;

    struct stat existing {};
    const bool exists = ::stat(file.c_str(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode)) {
            return failed(EISDIR);
        }
        if (!S_ISREG(existing.st_mode)) {
            return inPlace(file);
        }
        if ((existing.st_mode & 0222) == 0 || ::access(file.c_str(), W_OK) != 0) {
            return failed(EACCES);
        }
        if (existing.st_nlink > 1) {
            return inPlace(file);
        }
    } else if (errno != ENOENT) {
        return failed(errno);
    }

    const std::string folder = FolderOf(file);
    const mode_t umask = ProcessUmask();
    auto temp = std::make_unique<TemporaryFile>(folder);
    const int fd = temp->Create();
    if (fd < 0) {
        const int code = errno;
        if (exists && (code == EACCES || code == EPERM)) {
            // The folder takes no new file, but the file itself may be written.
            return inPlace(file);
        }
        return failed(code);
    }
    const auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(temp->Name());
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
    } else if (::fchmod(fd, 0666 & ~umask) != 0) {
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
        ::unlink(temp->Name());
        return failed(code);
    }
    *staged = {std::move(temp), file, folder};
    return Stage::Staged;
}

// Renames a staged file over its target; the temporary file is gone either way.
bool Place(StagedFile& staged, FileError* error) {
    if (::rename(staged.temp->Name(), staged.file.c_str()) != 0) {
        const int code = errno;
        ::unlink(staged.temp->Name());
        return Fail(error, code);
    }
    return true;
}

void FlushFolder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

bool WriteFileAtomically(const std::string& path,
                         std::span<const std::span<const std::uint8_t>> pieces, FileError* error) {
    StagedFile staged;
    switch (StageWrite(path, pieces, true, &staged, error)) {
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
    FlushFolder(staged.folder); // makes the rename itself durable
    return true;
}

struct AtomicBatch::Entry {
    StagedFile staged;
    std::size_t tag = 0;
};

AtomicBatch::AtomicBatch() = default;

AtomicBatch::~AtomicBatch() {
    for (const auto& entry : m_staged) {
        ::unlink(entry->staged.temp->Name());
    }
}

bool AtomicBatch::Stage(const std::string& path, std::span<const std::uint8_t> bytes,
                        std::size_t tag, FileError* error) {
    auto entry = std::make_unique<Entry>();
    entry->tag = tag;
    const std::span<const std::uint8_t> pieces[] = {bytes};
    switch (StageWrite(path, pieces, false, &entry->staged, error)) {
    case ::Stage::Failed:
        return false;
    case ::Stage::Written:
        return true;
    case ::Stage::Staged:
        break;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_staged.push_back(std::move(entry));
    return true;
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
    struct Folder {
        int fd = -1;          // -1: could not be opened
        bool flushed = false; // its file system's flush succeeded
        bool renamedInto = false;
    };
    std::map<std::string, Folder> folders;
    std::map<dev_t, bool> flushedDevices;
    for (const auto& entry : entries) {
        const auto [it, added] = folders.emplace(entry->staged.folder, Folder{});
        if (!added) {
            continue;
        }
        Folder& folder = it->second;
        folder.fd = ::open(it->first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (folder.fd >= 0 && ::fstat(folder.fd, &st) == 0) {
            const auto [device, first] = flushedDevices.emplace(st.st_dev, false);
            if (first) {
                device->second = ::syncfs(folder.fd) == 0;
            }
            folder.flushed = device->second;
        }
    }
    for (auto& entry : entries) {
        FileError error;
        StagedFile& staged = entry->staged;
        Folder& folder = folders[staged.folder];
        if (!folder.flushed) {
            const int fd = ::open(staged.temp->Name(), O_RDONLY | O_CLOEXEC);
            const bool synced = fd >= 0 && ::fsync(fd) == 0;
            const int code = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            if (!synced) {
                ::unlink(staged.temp->Name());
                failures.emplace_back(entry->tag, FileError{code, std::strerror(code)});
                continue;
            }
        }
        if (!Place(staged, &error)) {
            failures.emplace_back(entry->tag, error);
            continue;
        }
        folder.renamedInto = true;
    }
    entries.clear(); // every temporary file is renamed or removed: their slots are free
    for (const auto& [name, folder] : folders) {
        if (folder.fd >= 0) {
            if (folder.renamedInto) {
                ::fsync(folder.fd); // makes the renames durable
            }
            ::close(folder.fd);
        }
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
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndDie;
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
    });
}
