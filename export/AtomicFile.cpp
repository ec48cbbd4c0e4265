#include "AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

bool WriteDirect(const std::string& path, std::span<const std::span<const std::uint8_t>> pieces,
                 FileError* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return Fail(error, errno);
    }
    for (const auto& piece : pieces) {
        if (!WriteAll(fd, piece)) {
            const int code = errno;
            ::close(fd);
            return Fail(error, code);
        }
    }
    if (::close(fd) != 0) {
        return Fail(error, errno);
    }
    return true;
}

} // namespace

bool WriteFileAtomically(const std::string& path,
                         std::span<const std::span<const std::uint8_t>> pieces, FileError* error) {
    if (path.empty()) {
        return Fail(error, ENOENT);
    }
    mode_t mode = 0666;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            return Fail(error, EISDIR);
        }
        if (!S_ISREG(existing.st_mode)) {
            return WriteDirect(path, pieces, error);
        }
        if ((existing.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) {
            return Fail(error, EACCES);
        }
        mode = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        return Fail(error, errno);
    }

    const std::string folder = FolderOf(path);
    std::string temp = folder + "/.sealmaker-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return Fail(error, errno);
    }
    const auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(temp.c_str());
        return Fail(error, code);
    };
    if (existing.st_mode == 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(fd, mode) != 0) {
        return abandon(errno);
    }
    for (const auto& piece : pieces) {
        if (!WriteAll(fd, piece)) {
            return abandon(errno);
        }
    }
    if (::fsync(fd) != 0) {
        return abandon(errno);
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        return Fail(error, code);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        return Fail(error, code);
    }
    // Make the rename itself durable.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         FileError* error) {
    return WriteFileAtomically(path, std::span(&bytes, 1), error);
}
