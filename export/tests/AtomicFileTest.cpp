// The file writer against links, devices, descriptors, pipes, hard links, other people's
// files, closed folders, folders in the way and a full file system: for each, the bytes of
// every file, the links, owners and modes, and that no temporary file is left.
// Cases that need an ordinary user drop to "nobody" in a child process when the tests run as
// root, and run as the current user otherwise.

#include "export/AtomicFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace output;

namespace {

constexpr uid_t kNobody = 65534;

bool IsRoot() {
    return ::geteuid() == 0;
}

std::span<const std::uint8_t> Bytes(const QByteArray& b) {
    return {reinterpret_cast<const std::uint8_t*>(b.constData()),
            static_cast<std::size_t>(b.size())};
}

// How a case's write runs.
struct Writer {
    bool asNobody = false;   // drop to nobody first (as root only)
    long fileSizeLimit = -1; // RLIMIT_FSIZE in bytes, to make the disk "full"
};

// Runs the write, in a child process when it needs limits or another user; returns errno.
int Write(const std::string& path, const QByteArray& bytes, const Writer& how) {
    if (!how.asNobody && how.fileSizeLimit < 0) {
        FileError error;
        return WriteFileAtomically(path, Bytes(bytes), &error) ? 0 : error.code;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (how.asNobody && IsRoot()) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0) {
                ::_exit(126);
            }
        }
        if (how.fileSizeLimit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(how.fileSizeLimit),
                               static_cast<rlim_t>(how.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        FileError error;
        ::_exit(WriteFileAtomically(path, Bytes(bytes), &error) ? 0 : error.code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

class AtomicFileTest : public ::testing::Test {
  protected:
    AtomicFileTest() {
        // Others must reach the folder for the cases run as nobody.
        ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    const char* C(const char* name) {
        m_scratch = Path(name);
        return m_scratch.c_str();
    }
    static QByteArray Read(const std::string& path) {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    void Put(const char* name, const QByteArray& bytes, mode_t mode = 0644) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        ::chmod(C(name), mode);
    }
    static struct stat Stat(const std::string& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st;
    }
    std::string LinkOf(const char* name) {
        char buffer[4096] = {};
        const ssize_t n = ::readlink(C(name), buffer, sizeof buffer - 1);
        return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
    }
    // Every entry of the folder, hidden ones included: a temporary would show here.
    QStringList Entries(const char* sub = ".") const {
        return QDir(dir.filePath(sub))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    QTemporaryDir dir;
    const QByteArray fresh = QByteArray("new seal bytes");

  private:
    std::string m_scratch;
};

TEST_F(AtomicFileTest, ALinkIsFollowedAndKept) {
    Put("real.png", "old", 0640);
    ASSERT_EQ(::symlink("real.png", C("seal.png")), 0);
    EXPECT_EQ(Write(Path("seal.png"), fresh, {}), 0);
    EXPECT_EQ(LinkOf("seal.png"), "real.png");
    EXPECT_EQ(Read(Path("real.png")), fresh);
    EXPECT_EQ(Stat(Path("real.png")).st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(), (QStringList{"real.png", "seal.png"}));
}

TEST_F(AtomicFileTest, ADanglingLinkGetsItsFile) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    ASSERT_EQ(::symlink("sub/made.png", C("seal.png")), 0);
    EXPECT_EQ(Write(Path("seal.png"), fresh, {}), 0);
    EXPECT_EQ(LinkOf("seal.png"), "sub/made.png");
    EXPECT_EQ(Read(Path("sub/made.png")), fresh);
    EXPECT_EQ(Entries(), (QStringList{"seal.png", "sub"}));
    EXPECT_EQ(Entries("sub"), QStringList{"made.png"});
}

TEST_F(AtomicFileTest, ALinkToADeviceWritesTheDevice) {
    ASSERT_EQ(::symlink("/dev/null", C("seal.png")), 0);
    EXPECT_EQ(Write(Path("seal.png"), fresh, {}), 0);
    EXPECT_EQ(LinkOf("seal.png"), "/dev/null");
    EXPECT_TRUE(S_ISCHR(Stat("/dev/null").st_mode));
    EXPECT_EQ(Entries(), QStringList{"seal.png"});
    // /dev/full reports the full disk it stands for.
    EXPECT_EQ(Write("/dev/full", fresh, {}), ENOSPC);
    EXPECT_TRUE(S_ISCHR(Stat("/dev/full").st_mode));
}

TEST_F(AtomicFileTest, ADescriptorOfAPipeIsWrittenNotReplaced) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string path = "/proc/self/fd/" + std::to_string(fds[1]);
    EXPECT_EQ(Write(path, fresh, {}), 0);
    ::close(fds[1]);
    char buffer[64] = {};
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    ::close(fds[0]);
    EXPECT_EQ(QByteArray(buffer, static_cast<int>(std::max<ssize_t>(n, 0))), fresh);
    EXPECT_TRUE(S_ISLNK(Stat("/dev/stdout").st_mode)); // the system's own link is untouched
}

TEST_F(AtomicFileTest, ADescriptorOfAFileWritesThatFileInPlace) {
    Put("out.png", "a much longer old content than the new one");
    const int fd = ::open(C("out.png"), O_WRONLY);
    ASSERT_GE(fd, 0);
    const ino_t inode = Stat(Path("out.png")).st_ino;
    EXPECT_EQ(Write("/dev/fd/" + std::to_string(fd), fresh, {}), 0);
    ::close(fd);
    EXPECT_EQ(Read(Path("out.png")), fresh);
    EXPECT_EQ(Stat(Path("out.png")).st_ino, inode);
    EXPECT_EQ(Entries(), QStringList{"out.png"});
}

TEST_F(AtomicFileTest, APipeInTheFileSystemIsWrittenNotReplaced) {
    ASSERT_EQ(::mkfifo(C("seal.fifo"), 0644), 0);
    QByteArray received;
    std::thread reader([&] {
        QFile fifo(dir.filePath("seal.fifo"));
        if (fifo.open(QIODevice::ReadOnly)) {
            received = fifo.readAll();
        }
    });
    EXPECT_EQ(Write(Path("seal.fifo"), fresh, {}), 0);
    reader.join();
    EXPECT_EQ(received, fresh);
    EXPECT_TRUE(S_ISFIFO(Stat(Path("seal.fifo")).st_mode));
    EXPECT_EQ(Entries(), QStringList{"seal.fifo"});
}

TEST_F(AtomicFileTest, HardLinksStayOneFile) {
    Put("a.png", "old");
    ASSERT_EQ(::link(C("a.png"), Path("b.png").c_str()), 0);
    EXPECT_EQ(Write(Path("a.png"), fresh, {}), 0);
    EXPECT_EQ(Read(Path("a.png")), fresh);
    EXPECT_EQ(Read(Path("b.png")), fresh);
    EXPECT_EQ(Stat(Path("a.png")).st_ino, Stat(Path("b.png")).st_ino);
    EXPECT_EQ(Stat(Path("a.png")).st_nlink, 2u);
    EXPECT_EQ(Entries(), (QStringList{"a.png", "b.png"}));
}

TEST_F(AtomicFileTest, AnotherOwnersFileKeepsItsOwnerAndMode) {
    if (!IsRoot()) {
        GTEST_SKIP() << "only root may write another user's private file";
    }
    Put("seal.png", "old", 0600);
    ASSERT_EQ(::chown(C("seal.png"), kNobody, kNobody), 0);
    EXPECT_EQ(Write(Path("seal.png"), fresh, {}), 0);
    const struct stat st = Stat(Path("seal.png"));
    EXPECT_EQ(Read(Path("seal.png")), fresh);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Entries(), QStringList{"seal.png"});
}

TEST_F(AtomicFileTest, AFolderClosedToNewFilesHasItsFileWrittenInPlace) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("closed"));
    Put("closed/seal.png", "an old image, longer than the new one", 0644);
    if (IsRoot()) {
        ASSERT_EQ(::chown(C("closed/seal.png"), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(C("closed"), 0555), 0);
    EXPECT_EQ(Write(Path("closed/seal.png"), fresh, {.asNobody = true}), 0);
    EXPECT_EQ(Read(Path("closed/seal.png")), fresh);
    EXPECT_EQ(Stat(Path("closed/seal.png")).st_mode & 07777, 0644u);
    EXPECT_EQ(Entries("closed"), QStringList{"seal.png"});
    // A new file cannot be made there at all.
    EXPECT_EQ(Write(Path("closed/other.png"), fresh, {.asNobody = true}), EACCES);
    EXPECT_EQ(Entries("closed"), QStringList{"seal.png"});
    ::chmod(C("closed"), 0755);
}

TEST_F(AtomicFileTest, AFolderInTheWayIsRefused) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("seal.png"));
    EXPECT_EQ(Write(Path("seal.png"), fresh, {}), EISDIR);
    EXPECT_TRUE(S_ISDIR(Stat(Path("seal.png")).st_mode));
    EXPECT_TRUE(Entries("seal.png").isEmpty());
    // Also behind a link.
    ASSERT_EQ(::symlink("seal.png", C("link.png")), 0);
    EXPECT_EQ(Write(Path("link.png"), fresh, {}), EISDIR);
}

TEST_F(AtomicFileTest, AFullFileSystemKeepsTheOldFile) {
    Put("seal.png", "old", 0644);
    const QByteArray large(1 << 20, 'x');
    EXPECT_EQ(Write(Path("seal.png"), large, {.fileSizeLimit = 4096}), EFBIG);
    EXPECT_EQ(Read(Path("seal.png")), QByteArray("old"));
    EXPECT_EQ(Entries(), QStringList{"seal.png"});
}

TEST_F(AtomicFileTest, AReadOnlyFileIsRefusedEvenToRoot) {
    Put("seal.png", "old", 0444);
    EXPECT_EQ(Write(Path("seal.png"), fresh, {}), EACCES);
    EXPECT_EQ(Read(Path("seal.png")), QByteArray("old"));
}

TEST_F(AtomicFileTest, ANameWithANulByteIsRefused) {
    const std::string name = Path("a") + std::string(1, '\0') + "b.png";
    EXPECT_EQ(Write(name, fresh, {}), EINVAL);
    EXPECT_TRUE(Entries().isEmpty());
}

TEST_F(AtomicFileTest, ANewFileFollowsTheUmask) {
    const mode_t mask = ::umask(027);
    ::umask(mask);
    EXPECT_EQ(Write(Path("seal.png"), fresh, {}), 0);
    EXPECT_EQ(Stat(Path("seal.png")).st_mode & 0777, 0666u & ~mask);
}

// A batch: files reach their names only when committed, from any number of threads, each
// with its old file's mode, and nothing temporary is left.
TEST_F(AtomicFileTest, ABatchPlacesItsFilesOnlyAtCommit) {
    Put("kept.bmp", "old", 0640);
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    AtomicBatch batch;
    const auto name = [&](int i) {
        return Path(i % 2 ? "sub" : ".") + "/seal" + std::to_string(i);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int i = t; i < 600; i += 2) {
                FileError error;
                EXPECT_TRUE(batch.Stage(name(i), Bytes(QByteArray::number(i)), i, &error));
                if (i == 301) {
                    EXPECT_TRUE(batch.Commit().empty()); // a group placed while others stage
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    FileError error;
    ASSERT_TRUE(batch.Stage(Path("kept.bmp"), Bytes(fresh), 1000, &error));
    EXPECT_EQ(Read(Path("kept.bmp")), "old");
    EXPECT_GT(batch.Staged(), 0u);
    EXPECT_TRUE(batch.Commit().empty());
    EXPECT_EQ(batch.Staged(), 0u);
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(Read(name(i)), QByteArray::number(i)) << i;
    }
    EXPECT_EQ(Read(Path("kept.bmp")), fresh);
    EXPECT_EQ(Stat(Path("kept.bmp")).st_mode & 07777, 0640u);
    EXPECT_EQ(Entries().filter(".sealmaker").size() + Entries("sub").filter(".sealmaker").size(),
              0);
}

TEST_F(AtomicFileTest, ABatchReportsEachFileThatCouldNotBePlacedByItsTag) {
    Put("kept.bmp", "old");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.bmp"));
    AtomicBatch batch;
    FileError error;
    EXPECT_FALSE(batch.Stage(Path("folder.bmp"), Bytes(fresh), 1, &error));
    EXPECT_EQ(error.code, EISDIR);
    ASSERT_TRUE(batch.Stage(Path("late.bmp"), Bytes(fresh), 2, &error));
    ASSERT_TRUE(batch.Stage(Path("kept.bmp"), Bytes(fresh), 3, &error));
    // A folder, with something in it, takes the name before the batch is placed.
    ASSERT_TRUE(QDir(dir.path()).mkpath("late.bmp/inside"));
    const auto failures = batch.Commit();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, 2u);
    EXPECT_NE(failures[0].second.code, 0);
    EXPECT_EQ(Read(Path("kept.bmp")), fresh);
    EXPECT_TRUE(Entries().filter(".sealmaker").isEmpty());
}

TEST_F(AtomicFileTest, ABatchNeverCommittedLeavesEverythingAsItWas) {
    Put("kept.bmp", "old");
    Put("linked.bmp", "old");
    ASSERT_EQ(::link(Path("linked.bmp").c_str(), Path("other-name.bmp").c_str()), 0);
    {
        AtomicBatch batch;
        FileError error;
        ASSERT_TRUE(batch.Stage(Path("kept.bmp"), Bytes(fresh), 0, &error));
        ASSERT_TRUE(batch.Stage(Path("new.bmp"), Bytes(fresh), 1, &error));
        // A file with two names is written in place, at once, as WriteFileAtomically does.
        ASSERT_TRUE(batch.Stage(Path("linked.bmp"), Bytes(fresh), 2, &error));
        EXPECT_EQ(Read(Path("other-name.bmp")), fresh);
    }
    EXPECT_EQ(Read(Path("kept.bmp")), "old");
    EXPECT_EQ(Entries(), (QStringList{"kept.bmp", "linked.bmp", "other-name.bmp"}));
}

// A file with two names is written in place; when the new bytes do not fit (here a file size
// limit, as a full disk) the old ones are still there, whole, under both names.
TEST_F(AtomicFileTest, AFileWrittenInPlaceThatDoesNotFitKeepsItsOldContent) {
    const QByteArray old(3000, 'o');
    Put("a.png", old);
    ASSERT_EQ(::link(C("a.png"), Path("b.png").c_str()), 0);
    EXPECT_EQ(Write(Path("a.png"), QByteArray(1 << 20, 'x'), {.fileSizeLimit = 8192}), EFBIG);
    EXPECT_EQ(Read(Path("a.png")), old);
    EXPECT_EQ(Read(Path("b.png")), old);
    // Shorter content still replaces it, and the file ends after it.
    EXPECT_EQ(Write(Path("a.png"), fresh, {.fileSizeLimit = 8192}), 0);
    EXPECT_EQ(Read(Path("b.png")), fresh);
}

// A confined batch reaches its files from the folder it opened, never through a link, and
// keeps writing into that folder when its path is taken by something else.
TEST_F(AtomicFileTest, AConfinedBatchFollowsNoLinkAndStaysInItsFolder) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("work/sub"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("outside"));
    Put("victim.png", "precious");
    ASSERT_EQ(::symlink("../outside", C("work/out")), 0);
    ASSERT_EQ(::symlink("../victim.png", C("work/planted.png")), 0);
    AtomicBatch batch;
    FileError error;
    ASSERT_TRUE(batch.ConfineTo(Path("work"), &error));
    struct Refused {
        const char* relative;
        int code;
    } const refused[] = {{"out/a.png", ELOOP},        {"planted.png", ELOOP}, {"../a.png", EINVAL},
                         {"sub/../../a.png", EINVAL}, {"/tmp/a.png", EINVAL}, {"sub", EISDIR},
                         {"missing/a.png", ENOENT}};
    for (const Refused& r : refused) {
        EXPECT_FALSE(batch.StageBeneath(r.relative, Bytes(fresh), 0, &error)) << r.relative;
        EXPECT_EQ(error.code, r.code) << r.relative;
    }
    ASSERT_TRUE(batch.StageBeneath("sub/a.png", Bytes(fresh), 1, &error));
    // The folder moves and a link to the outside takes its name before the commit.
    ASSERT_EQ(::rename(C("work"), Path("moved").c_str()), 0);
    ASSERT_EQ(::symlink("outside", C("work")), 0);
    ASSERT_TRUE(batch.StageBeneath("b.png", Bytes(fresh), 2, &error));
    EXPECT_TRUE(batch.Commit().empty());
    EXPECT_EQ(Read(Path("moved/sub/a.png")), fresh);
    EXPECT_EQ(Read(Path("moved/b.png")), fresh);
    EXPECT_TRUE(Entries("outside").isEmpty());
    EXPECT_EQ(Read(Path("victim.png")), "precious");
    EXPECT_TRUE(Entries("moved").filter(".sealmaker").isEmpty());
    AtomicBatch unconfined;
    EXPECT_FALSE(unconfined.StageBeneath("a.png", Bytes(fresh), 0, &error));
    EXPECT_EQ(error.code, EBADF);
}

TEST(ResolveLinks, TwoNamesOfOneFileResolveAlike) {
    QTemporaryDir dir;
    const std::string a = dir.filePath("a.png").toStdString();
    ASSERT_EQ(::symlink("a.png", dir.filePath("l.png").toLocal8Bit().constData()), 0);
    EXPECT_EQ(ResolveLinks(dir.filePath("l.png").toStdString()), ResolveLinks(a));
    EXPECT_EQ(ResolveLinks(dir.filePath("sub/../a.png").toStdString()), ResolveLinks(a));
}

} // namespace
