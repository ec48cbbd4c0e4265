// sealrender against input meant to hurt it: values that once ran for minutes, texts and files
// that once took gigabytes, a folder swapped for a link in the middle of a batch, a full disk
// under a file written in place, signals, numbers that were misread, and output that was lost
// while the tool said it succeeded. The built executable runs in a process of its own.

#include "tools/tests/SealRenderProcess.h"

#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace sealrender_test;

class HostileInput : public SealRenderProcess {
  protected:
    void Put(const QString& name, const QByteArray& bytes) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList Temporaries(const QString& sub = ".") const {
        return Entries(sub).filter(QStringLiteral(".sealmaker-"));
    }
    // Starts a batch of the design file and returns once a temporary file shows in the folder
    // (or after 10 s): the batch is then writing.
    pid_t StartBatchWritingInto(const QString& design, const QString& folder) {
        const std::string path = Path(design).toStdString();
        const char* argv[] = {SEALRENDER, "--design", path.c_str(), nullptr};
        pid_t child = 0;
        if (::posix_spawn(&child, SEALRENDER, nullptr, nullptr, const_cast<char**>(argv),
                          environ) != 0) {
            return -1;
        }
        for (int waited = 0; waited < 20000 && Temporaries(folder).isEmpty(); ++waited) {
            QThread::usleep(500);
        }
        return child;
    }
    // Waits until the child holds the folder open (a descriptor of it in /proc/PID/fd); false
    // when the child ends first.
    static bool HoldsOpen(pid_t child, const QString& folder) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        const QString fds = QStringLiteral("/proc/%1/fd").arg(child);
        while (true) {
            for (const QFileInfo& fd :
                 QDir(fds).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
                if (fd.symLinkTarget() == canonical) {
                    return true;
                }
            }
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) {
                return false; // ended (and reaped) before it opened the folder
            }
            QThread::usleep(200);
        }
    }
    // The exit status of a finished child, or -1 when it ended otherwise.
    static int ExitStatus(pid_t child) {
        int status = 0;
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status)
                                                                          : -1;
    }
};

// Wear on a tiny seal once piled 1,200 specks on a few pixels; cutting the outline by them
// ran for minutes (21 for the first case). Each now finishes well inside the 60 s that Start()
// waits.
TEST_F(HostileInput, WearOnATinySealFinishes) {
    const QStringList cases[] = {
        {"--seal-size", "0", "--wear", "100", "-o", "a.svg"},
        {"--seal-size", "5", "--wear", "100", "-o", "b.svg"},
        {"--seal-size", "10", "--wear", "100", "--scale", "2", "-o", "c.png"},
        {"--seal-size", "3", "--wear", "100", "-o", "d.pdf"},
        {"--shape", "ellipse", "--seal-height", "1", "--wear", "100", "-o", "e.svg"},
    };
    for (const QStringList& args : cases) {
        const Outcome r = Start(args);
        EXPECT_EQ(r.status, 0) << args.join(' ').toStdString() << r.err.toStdString();
    }
}

// Every text has a limit, named with its key, on the command line and in a design file.
TEST_F(HostileInput, TextsHaveALimitNamedByTheirKey) {
    const QString longText(20000, QChar(0x660E)); // 明
    for (const char* key : {"style", "main-text", "sub-text1", "sub-text2", "bottom-text"}) {
        const Outcome option =
            Start({"--no-validate", QStringLiteral("--") + key, longText, "-o", "a.png"});
        EXPECT_EQ(option.status, 2) << key;
        EXPECT_TRUE(option.err.contains(QStringLiteral("--%1: at most 256 characters").arg(key)))
            << option.err.toStdString();
        WriteJson("d.json", QJsonDocument(QJsonObject{{key, longText}, {"output", "a.png"}}));
        const Outcome file = Start({"--no-validate", "--design", Path("d.json")});
        EXPECT_EQ(file.status, 2) << key;
        EXPECT_TRUE(file.err.contains(QStringLiteral("key \"%1\": at most 256").arg(key)))
            << file.err.toStdString();
    }
    EXPECT_EQ(Entries(), QStringList{"d.json"});
    // 256 characters still draw.
    EXPECT_EQ(Start({"--bottom-text", QString(256, QChar(0x660E)), "-o", "a.png"}).status, 0);
}

// A file of millions of entries is refused in one line, and a batch of failing entries is
// summarised, not printed once per entry.
TEST_F(HostileInput, FloodsOfEntriesAndOfErrorsAreSummarised) {
    QByteArray many = "[";
    for (int i = 0; i < 200000; ++i) {
        many += i ? ",{}" : "{}";
    }
    Put("many.json", many + "]");
    const Outcome tooMany = Start({"--design", Path("many.json")});
    EXPECT_EQ(tooMany.status, 2);
    EXPECT_EQ(tooMany.err.count('\n'), 1) << tooMany.err.left(500).toStdString();
    EXPECT_TRUE(tooMany.err.contains("200000 designs, more than 100000"));

    QJsonArray failing;
    for (int i = 0; i < 500; ++i) {
        failing.append(QJsonObject{{"output", QString("seal%1.jpg").arg(i)}});
    }
    WriteJson("failing.json", QJsonDocument(failing));
    const Outcome r = Start({"--design", Path("failing.json")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.count('\n'), 21) << r.err.left(2000).toStdString();
    EXPECT_TRUE(r.err.contains("… and 480 more entries not written (500 in all)"));
}

// The largest image a job may make is refused before anything is drawn; vector outputs of the
// same size are not.
TEST_F(HostileInput, ImagesBeyondTheRasterLimitAreRefused) {
    const Outcome big = Start({"--diameter-mm", "786", "-o", "big.png"});
    EXPECT_EQ(big.status, 2);
    EXPECT_TRUE(big.err.contains("more than 8000")) << big.err.toStdString();
    EXPECT_EQ(Start({"--diameter-mm", "786", "-o", "big.pdf"}).status, 0);
    EXPECT_EQ(Start({"--diameter-mm", "786", "-o", "big.svg"}).status, 0);
}

// A folder of a batch's outputs swapped for a link to a folder outside, while the batch runs:
// nothing may land outside, and no temporary file is left anywhere.
TEST_F(HostileInput, ABatchStaysInItsFolderWhenTheFolderIsSwappedForALink) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("work/sub"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("outside"));
    QJsonArray batch;
    for (int i = 0; i < 3000; ++i) {
        batch.append(QJsonObject{{"output", QString("sub/e%1.png").arg(i, 5, 10, QChar('0'))}});
    }
    WriteJson("work/batch.json", QJsonDocument(batch));
    const pid_t child = StartBatchWritingInto("work/batch.json", "work/sub");
    ASSERT_GT(child, 0);
    // The swap: sub moves away and a link to ../outside takes its name.
    ASSERT_EQ(::rename(Path("work/sub").toLocal8Bit(), Path("work/moved").toLocal8Bit()), 0);
    ASSERT_EQ(::symlink("../outside", Path("work/sub").toLocal8Bit()), 0);
    EXPECT_EQ(ExitStatus(child), 1); // the entries after the swap were not written
    EXPECT_TRUE(Entries("outside").isEmpty()) << Entries("outside").size() << " files outside";
    EXPECT_TRUE(Temporaries("work/moved").isEmpty());
    EXPECT_TRUE(Temporaries("work").isEmpty());
}

// The batch's folder itself swapped for a link to a folder outside while the entries are
// still being looked at, before anything is written: every output still lands in the folder
// the batch began with. Both ways of naming that folder: the design file's own, --output-dir.
TEST_F(HostileInput, ABatchSwappedWhileItsEntriesAreCheckedStaysInItsFolder) {
    for (const bool outputDir : {false, true}) {
        SCOPED_TRACE(outputDir ? "--output-dir" : "the design file's folder");
        QTemporaryDir scratch;
        const QString w = scratch.filePath("w"), outside = scratch.filePath("outside");
        ASSERT_TRUE(QDir().mkpath(w) && QDir().mkpath(outside));
        QFile victim(outside + "/o19999.png");
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("VICTIM");
        victim.close();
        QJsonArray batch;
        for (int i = 0; i < 20000; ++i) {
            batch.append(QJsonObject{{"output", QString("o%1.png").arg(i)}});
        }
        const QString design = outputDir ? Path("d.json") : w + "/d.json";
        QFile file(design);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(batch).toJson(QJsonDocument::Compact));
        file.close();
        const std::string designPath = design.toStdString(), folder = w.toStdString();
        std::vector<const char*> argv = {SEALRENDER, "--design", designPath.c_str()};
        if (outputDir) {
            argv.insert(argv.end(), {"--output-dir", folder.c_str()});
        }
        argv.push_back(nullptr);
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, SEALRENDER, nullptr, nullptr,
                                const_cast<char**>(argv.data()), environ),
                  0);
        // The swap comes once the program holds the folder open, however long it takes to
        // start on a loaded machine; checking 20,000 entries then takes seconds.
        ASSERT_TRUE(HoldsOpen(child, w)) << "the program never opened " << w.toStdString();
        ASSERT_EQ(::rename(w.toLocal8Bit(), (w + ".real").toLocal8Bit()), 0);
        ASSERT_EQ(::symlink("outside", w.toLocal8Bit()), 0);
        ExitStatus(child);
        const QStringList landed =
            QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(landed, QStringList{"o19999.png"}) << landed.size() << " files outside";
        EXPECT_EQ(ReadAll(outside + "/o19999.png"), QByteArray("VICTIM"));
        // What was written went where the batch began.
        const QStringList moved =
            QDir(w + ".real").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_TRUE(moved.filter(".sealmaker-").isEmpty());
        EXPECT_GE(moved.size(), 20000);
    }
}

// A link planted under the name of a later entry's output, pointing outside, is not followed.
TEST_F(HostileInput, ALinkPlantedUnderAnOutputsNameIsNotFollowed) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("work"));
    Put("victim.txt", "precious");
    QJsonArray batch;
    for (int i = 0; i < 400; ++i) {
        batch.append(QJsonObject{{"output", QString("e%1.png").arg(i)}});
    }
    WriteJson("work/batch.json", QJsonDocument(batch));
    const pid_t child = StartBatchWritingInto("work/batch.json", "work");
    ASSERT_GT(child, 0);
    ::symlink("../victim.txt", Path("work/e399.png").toLocal8Bit());
    ExitStatus(child);
    EXPECT_EQ(ReadAll(Path("victim.txt")), QByteArray("precious"));
    EXPECT_TRUE(Temporaries("work").isEmpty());
}

// A pipe under an output's name: with no reader it is refused at once and the batch's other
// outputs are written; with a reader, it gets the image.
TEST_F(HostileInput, APipeAtAnOutputsNameHoldsUpNothing) {
    ASSERT_EQ(::mkfifo(Path("e1.png").toLocal8Bit(), 0644), 0);
    ASSERT_EQ(::mkfifo(Path("e3.png").toLocal8Bit(), 0644), 0);
    const int reader = ::open(Path("e3.png").toLocal8Bit(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    QJsonArray batch;
    for (int i = 0; i < 5; ++i) {
        batch.append(QJsonObject{{"output", QString("e%1.png").arg(i)}});
    }
    WriteJson("d.json", QJsonDocument(batch));
    const Outcome r = Start({"--design", Path("d.json")});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("entry 2: cannot write \"" + Path("e1.png") +
                               "\": a pipe that no process reads"))
        << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    for (const char* written : {"e0.png", "e2.png", "e4.png"}) {
        EXPECT_TRUE(ReadAll(Path(written)).startsWith("\x89PNG")) << written;
    }
    EXPECT_TRUE(Temporaries().isEmpty());
    QByteArray piped(1 << 16, '\0'); // a default seal's PNG fits the pipe's buffer
    const ssize_t n = ::read(reader, piped.data(), piped.size());
    ::close(reader);
    ASSERT_GT(n, 0);
    piped.truncate(static_cast<int>(n));
    const QByteArray written = ReadAll(Path("e0.png"));
    if (piped != written) {
        // Say how they differ: the sizes, where they part, and how the other outputs compare.
        qsizetype at = 0;
        while (at < piped.size() && at < written.size() && piped[at] == written[at]) {
            ++at;
        }
        ADD_FAILURE() << "the pipe got " << piped.size() << " bytes, e0.png holds "
                      << written.size() << "; they part at byte " << at << "; e2.png is "
                      << (ReadAll(Path("e2.png")) == written ? "" : "not ") << "e0.png, e4.png is "
                      << (ReadAll(Path("e4.png")) == written ? "" : "not ")
                      << "e0.png, the pipe's bytes are "
                      << (piped == ReadAll(Path("e2.png")) ? "" : "not ")
                      << "e2.png's; decoded, the pipe's image is "
                      << (QImage::fromData(piped) == QImage::fromData(written) ? "" : "not ")
                      << "e0.png's";
    }
}

// A seal that costs more than --time-limit is stopped soon after the limit and named, whether
// alone or in a batch; the cheap entries of the batch are written. The costly design takes
// seconds to draw in full (256 characters cut intaglio, at scale 2).
TEST_F(HostileInput, ASealTooCostlyToDrawIsStoppedAndNamed) {
    const QString costly = QString("明湖星辰").repeated(64);
    QJsonArray batch{QJsonObject{{"output", "cheap.png"}},
                     QJsonObject{{"output", "costly.png"},
                                 {"bottom-text", costly},
                                 {"bottom-text-width", 100},
                                 {"cut", "intaglio"},
                                 {"scale", 2}},
                     QJsonObject{{"output", "cheap.svg"}}};
    WriteJson("d.json", QJsonDocument(batch));
    const Outcome r = Start({"--design", Path("d.json"), "--time-limit", "1"});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("entry 2: cannot write \"" + Path("costly.png") +
                               "\": drawing it took longer than 1 s, the time a seal may take "
                               "(--time-limit)"))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("costly.png")));
    EXPECT_TRUE(ReadAll(Path("cheap.png")).startsWith("\x89PNG"));
    EXPECT_TRUE(ReadAll(Path("cheap.svg")).contains("<svg"));
    EXPECT_TRUE(Temporaries().isEmpty());

    const Outcome alone =
        Start({"--bottom-text", costly, "--bottom-text-width", "100", "--cut", "intaglio",
               "--scale", "2", "--time-limit", "1", "-o", Path("alone.pdf")});
    EXPECT_EQ(alone.status, 1);
    EXPECT_TRUE(alone.err.contains("took longer than 1 s")) << alone.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("alone.pdf")));

    for (const char* bad : {"-1", "1.5", "x", "86401"}) {
        const Outcome refused = Start({"--time-limit", bad, "-o", Path("x.png")});
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_TRUE(refused.err.contains("--time-limit takes whole seconds")) << bad;
    }
}

// A batch of the largest images stays under the 512 MB one image may take: two of them are
// never drawn side by side. Measured as the system counts the process's memory (its peak
// resident set), in the normal build: the sanitizers' own memory would blur it.
TEST_F(HostileInput, ABatchOfLargeImagesStaysUnder512Megabytes) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' shadow memory is not the tool's";
#else
    const QJsonObject official{
        {"form", "公章"}, {"main-text", "明湖星辰数码科技有限公司"}, {"dpi", 4600}};
    QJsonArray batch;
    for (int i = 0; i < 2; ++i) {
        QJsonObject png = official;
        png.insert("output", QString("official%1.png").arg(i));
        batch.append(png);
    }
    batch.append(QJsonObject{{"unit", "mm"},
                             {"width", 98},
                             {"dpi", 2000},
                             {"wear", 60},
                             {"cut", "intaglio"},
                             {"main-text", "明湖星辰数码科技有限公司"},
                             {"output", "worn.bmp"}});
    WriteJson("d.json", QJsonDocument(batch));
    const std::string design = Path("d.json").toStdString();
    const char* argv[] = {SEALRENDER, "--design", design.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(
        ::posix_spawn(&child, SEALRENDER, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    struct rusage usage {};
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ReadAll(Path("worn.bmp")).startsWith("BM"));
    const double megabytes = usage.ru_maxrss / 1024.0; // kilobytes on Linux
    EXPECT_LT(megabytes, 512) << "peak " << megabytes << " MB";
#endif
}

// Two hard links of one file are one output: the second entry is refused by name.
TEST_F(HostileInput, HardLinksOfOneFileAreOneOutput) {
    Put("a.png", "old");
    ASSERT_EQ(::link(Path("a.png").toLocal8Bit(), Path("b.png").toLocal8Bit()), 0);
    WriteJson("d.json", QJsonDocument(QJsonArray{QJsonObject{{"output", "a.png"}},
                                                 QJsonObject{{"output", "b.png"}}}));
    const Outcome r = Start({"--design", Path("d.json")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(
        r.err.contains("entry 2: \"" + Path("b.png") + "\" is already the output of entry 1"))
        << r.err.toStdString();
    EXPECT_TRUE(ReadAll(Path("a.png")).startsWith("\x89PNG"));
}

// A file written in place (it has two names) that does not fit keeps its old content whole,
// under a file size limit (as a full disk) and in a folder closed to new files.
TEST_F(HostileInput, AnInPlaceWriteThatDoesNotFitKeepsTheOldFile) {
    Put("old.png", QByteArray(3000, 'o'));
    ASSERT_EQ(::link(Path("old.png").toLocal8Bit(), Path("twin.png").toLocal8Bit()), 0);
    const QString command = QStringLiteral("ulimit -f 8; exec '%1' --scale 16 -o old.png")
                                .arg(QStringLiteral(SEALRENDER));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start("sh", {"-c", command});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit); // not killed by SIGXFSZ
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("File too large"));
    EXPECT_EQ(ReadAll(Path("old.png")), QByteArray(3000, 'o'));
    EXPECT_EQ(ReadAll(Path("twin.png")), QByteArray(3000, 'o'));
    EXPECT_EQ(QFileInfo(Path("old.png")).size(), 3000);
}

// Numbers are read whole, by one rule for options and design files, or refused by name.
TEST_F(HostileInput, NumbersAreReadWholeOrRefused) {
    struct Case {
        QStringList args;
        const char* names;
    };
    const Case refused[] = {
        {{"--wear-seed", "99999999999"}, "--wear-seed: takes a whole number from 0 to 2147483647"},
        {{"--wear-seed", QString(30, '0') + "5"}, nullptr},
        {{"--border-width", "3" + QString(30, ' ') + "9"}, "--border-width"},
        {{"--border-width", " 3"}, "--border-width"},
        {{"--wear", "5\n"}, "--wear"},
        {{"--color", "red\n"}, "--color"},
        {{"--color", "#ff0000\n"}, "--color"},
        {{"--diameter-mm", "40\n"}, "--diameter-mm"},
        {{"--seal-size", "2147483648"}, "--seal-size: takes a whole number from -2147483648"},
        {{"--no-validate", "--seal-size", "-2147483649"}, "--seal-size"},
        {{"--scale", "2.0"}, "--scale"},
    };
    for (const Case& c : refused) {
        const Outcome r = Start(c.args + QStringList{"-o", "a.png"});
        if (!c.names) { // leading zeros are still a number: seed 5
            EXPECT_EQ(r.status, 0) << r.err.toStdString();
            continue;
        }
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.names)) << r.err.toStdString();
    }
    // Design files: the same rules.
    const QByteArray files[] = {R"({"color": "#ff0000\n"})", R"({"wear-seed": 99999999999})",
                                R"({"seal-size": 2147483648})", R"({"border-width": 3.5})"};
    for (const QByteArray& json : files) {
        Put("d.json", json);
        const Outcome r = Start({"--design", Path("d.json"), "-o", "a.png"});
        EXPECT_EQ(r.status, 2) << json.toStdString();
    }
}

// Output that could not be delivered is an error, whatever it is.
TEST_F(HostileInput, LostOutputIsAnError) {
    for (const QStringList& args : {QStringList{"--trace"}, QStringList{"-o", "-"},
                                    QStringList{"--help"}, QStringList{"--version"}}) {
        const Outcome r = Start(args, {}, "/dev/full");
        EXPECT_EQ(r.status, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("No space left on device")) << r.err.toStdString();
    }
    // A reader that goes away is a message and status 1, not a kill by SIGPIPE.
    QProcess bash;
    bash.start("bash", {"-c", QStringLiteral("'%1' --scale 16 -o - | head -c 1 > /dev/null; "
                                             "echo ${PIPESTATUS[0]}")
                                  .arg(QStringLiteral(SEALRENDER))});
    ASSERT_TRUE(bash.waitForFinished(60000));
    EXPECT_EQ(bash.readAllStandardOutput().trimmed(), QByteArray("1"));
    EXPECT_TRUE(bash.readAllStandardError().contains("Broken pipe"));
}

// Messages that once misled.
TEST_F(HostileInput, MessagesSayWhatIsWrong) {
    struct Case {
        QByteArray json;
        QStringList extra;
        const char* says;
        int status;
    };
    const Case cases[] = {
        {R"("x")", {}, "holds a string, not a design", 2},
        {"5", {}, "holds a number, not a design", 2},
        {"null", {}, "holds null, not a design", 2},
        {"[]", {}, "the array holds no designs", 2},
        {R"({"output": "."})", {}, "is the design file's folder itself", 2},
        {R"({"output": "d.json"})", {}, "is the design file itself", 2},
        {R"({"output": "a.png"})",
         {"--scale", "16", "--diameter-mm", "40"},
         "--scale: the size is set by --diameter-mm",
         2},
        {R"({"output": "a.png"})", {"--output-dir", ""}, "--output-dir needs a folder", 2},
        {R"([{"output": "sub/a.png"}])", {}, "entry 1: cannot write", 1},
        // A millimetre design is as wide as its width at its dpi, and a margin of 1 mm each side.
        {R"({"unit": "mm", "width": 60, "dpi": 4000, "output": "a.png"})",
         {},
         "key \"dpi\": the image would be 9764 pixels wide",
         2},

    };
    for (const Case& c : cases) {
        Put("d.json", c.json);
        const Outcome r = Start(QStringList{"--design", Path("d.json")} + c.extra);
        EXPECT_EQ(r.status, c.status) << c.json.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << c.json.toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(ReadAll(Path("d.json")), c.json); // never overwritten
    }
    // A font file's message names the design file once, with its key.
    Put("d.json", R"({"main-text-font-file": "none.ttf", "output": "a.png"})");
    const Outcome font = Start({"--design", Path("d.json")});
    EXPECT_EQ(font.status, 2);
    EXPECT_EQ(font.err.count(Path("d.json")), 1) << font.err.toStdString();
    EXPECT_TRUE(font.err.contains("key \"main-text-font-file\": \"none.ttf\": no such font file"))
        << font.err.toStdString();
    // "-" in a design file is standard output, as with -o.
    Put("d.json", R"({"output": "-"})");
    const Outcome out = Start({"--design", Path("d.json")});
    EXPECT_EQ(out.status, 0) << out.err.toStdString();
    EXPECT_TRUE(out.out.startsWith("\x89PNG"));
    // A script no face shapes is said once, not for every face tried.
    const Outcome script =
        Start({"--no-validate", "--main-text", "नमस्ते ខ្មែរ", "--scale", "2", "-o", "s.png"});
    EXPECT_EQ(script.status, 0);
    // (Layout warnings aside: the script's glyphs may well collide.)
    const QStringList notes = script.err.split('\n', Qt::SkipEmptyParts)
                                  .filter(QRegularExpression("^(?!sealrender: warning: )"));
    EXPECT_LE(notes.size(), 2) << script.err.toStdString();
    EXPECT_FALSE(script.err.contains("OpenType")) << script.err.toStdString();
}

} // namespace
