// sealrender as a user runs it: the built executable in a process of its own, with its real
// argument vector, standard streams, files, links and signals.

#include "tools/tests/SealRenderProcess.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; the signal test copies the environment from it.
extern char** environ;

namespace {

using namespace sealrender_test;

// ---------------------------------------------------------------------------------------
// Every argument reaches the tool, none is taken by Qt.

struct OptionCase {
    const char* option;
    const char* value; // nullptr for a switch
    const char* key;
    // The JSON type counts as well as the value: 12 does not equal "12", and a key absent from the
    // saved design equals none of the expected values.
    QJsonValue expected;
};

class OptionReachesSettings : public SealRenderProcess,
                              public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionReachesSettings, AsTheSavedDesignShows) {
    const OptionCase& c = GetParam();
    // The checks are off because some values are refused with them on, such as the colour 7. What
    // matters here is only that the value arrives unchanged.
    QStringList args{"--no-validate", QString::fromUtf8(c.option)};
    if (c.value) {
        args << QString::fromUtf8(c.value);
    }
    EXPECT_EQ(SavedDesign(args).value(c.key), c.expected) << c.option;
}

// Texts such as -reverse, -platform and -session are spelled like options that a Qt application
// takes out of its argument list. Given as values they must arrive as plain text, and -3 must
// arrive as a negative number rather than as an option.
INSTANTIATE_TEST_SUITE_P(
    EveryOption, OptionReachesSettings,
    ::testing::Values(OptionCase{"--style", "隶书", "style", "隶书"},
                      OptionCase{"--main-text", "-reverse", "main-text", "-reverse"},
                      OptionCase{"--main-text", "-platform", "main-text", "-platform"},
                      OptionCase{"--main-width", "12", "main-width", 12},
                      OptionCase{"--seal-size", "70", "seal-size", 70},
                      OptionCase{"--star-size", "30", "star-size", 30},
                      OptionCase{"--char-spacing", "15", "char-spacing", 15},
                      OptionCase{"--char-height", "20", "char-height", 20},
                      OptionCase{"--text-inset", "5", "text-inset", 5},
                      OptionCase{"--no-star", nullptr, "star", false},
                      OptionCase{"--color", "blue", "color", "blue"},
                      OptionCase{"--color", "7", "color", 7},
                      OptionCase{"--sub-text1", "-session", "sub-text1", "-session"},
                      OptionCase{"--sub-text1-size", "20", "sub-text1-size", 20},
                      OptionCase{"--sub-text1-width", "7", "sub-text1-width", 7},
                      OptionCase{"--sub-text1-offset", "-3", "sub-text1-offset", -3},
                      OptionCase{"--sub-text2", "-style", "sub-text2", "-style"},
                      OptionCase{"--sub-text2-size", "12", "sub-text2-size", 12},
                      OptionCase{"--sub-text2-width", "5", "sub-text2-width", 5},
                      OptionCase{"--sub-text2-offset", "4", "sub-text2-offset", 4}));

// The last command line is complete and valid up to its final argument, so the empty folder at the
// end also shows that the whole line is read before a.png is written.
TEST_F(SealRenderProcess, QtsOwnOptionsAreUnknownHere) {
    for (const QStringList& args : {QStringList{"-platform", "xcb"}, QStringList{"-reverse"},
                                    QStringList{"-session", "x"}, QStringList{"-plugin", "foo"},
                                    QStringList{"--style", "隶书", "-o", "a.png", "-reverse"}}) {
        const Outcome r = Start(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("unknown option")) << r.err.toStdString();
    }
    EXPECT_TRUE(Entries().isEmpty());
}

// ---------------------------------------------------------------------------------------
// Design files: only regular files of a sane size are read.

TEST_F(SealRenderProcess, ADesignFileMustBeARegularFile) {
    // Opening a FIFO for reading blocks until a writer appears, and none does here. A tool that
    // opened it without checking first would hang until Start gives up and returns -1.
    ASSERT_EQ(::mkfifo(Path("fifo.json").toLocal8Bit().constData(), 0600), 0);
    // truncate needs an existing file, so an empty one is made first; the temporary QFile closes
    // it at the end of the statement.
    ASSERT_TRUE(QFile(Path("big.json")).open(QIODevice::WriteOnly));
    // One byte over the limit: 64 * 1048576 + 1 = 67108865. Growing the file this way writes no
    // data, so it stays quick.
    ASSERT_EQ(::truncate(Path("big.json").toLocal8Bit().constData(), (64LL << 20) + 1), 0);
    struct Case {
        QString file;
        QString says;
    };
    for (const Case& c :
         {Case{"/dev/zero", "not a regular file"}, Case{"/dev/urandom", "not a regular file"},
          Case{Path("fifo.json"), "not a regular file"}, Case{dir.path(), "not a regular file"},
          Case{Path("big.json"), "larger than 64 MB"}}) {
        const Outcome r = Start({"--design", c.file, "-o", "seal.png"});
        EXPECT_EQ(r.status, 2) << c.file.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(Path("seal.png")));
}

// ---------------------------------------------------------------------------------------
// Output names.

TEST_F(SealRenderProcess, StandardOutputIsWrittenNotReplaced) {
    // The name /dev/stdout has no extension to tell the format, hence --format. The third argument
    // sends the child's standard output to seal.png.
    const Outcome r = Start({"-o", "/dev/stdout", "--format", "png"}, {}, Path("seal.png"));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QFile f(Path("seal.png"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("\x89PNG\r\n\x1a\n"));
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it. A tool that writes a temporary
    // file and renames it over the output name would have put a regular file in the link's place.
    ASSERT_EQ(::lstat("/dev/stdout", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Entries(), QStringList{"seal.png"});
}

TEST_F(SealRenderProcess, ANulInADesignsOutputIsRefused) {
    // The name is "a", a NUL and "b.png". Anything that handles it as a C string would stop at the
    // NUL and write a file called "a", which the check of the folder's entries would show.
    WriteJson("one.json",
              QJsonDocument(QJsonObject{{"output", QString("a") + QChar(0) + "b.png"}}));
    const Outcome r = Start({"--design", "one.json"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("NUL")) << r.err.toStdString();
    EXPECT_EQ(Entries(), QStringList{"one.json"});
}

// ---------------------------------------------------------------------------------------
// Batches.

TEST_F(SealRenderProcess, TwoEntriesWithOneOutputAreRefusedAfterTheFirst) {
    // The link is made before a.png exists, so it dangles at first and has a target only once
    // entry 1 is drawn.
    ASSERT_EQ(::symlink("a.png", Path("link.png").toLocal8Bit().constData()), 0);
    WriteJson("batch.json",
              QJsonDocument(QJsonArray{QJsonObject{{"output", "a.png"}},
                                       QJsonObject{{"output", "b.png"}, {"color", "blue"}},
                                       QJsonObject{{"output", "./sub/../a.png"}, {"color", "blue"}},
                                       QJsonObject{{"output", "link.png"}, {"color", "blue"}}}));
    // Without this folder "./sub/../a.png" could not be resolved by the file system, and entry 3
    // would fail for another reason than the one tested.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const Outcome r = Start({"--design", "batch.json"});
    // Status 1 rather than 2: the batch was accepted and some of its entries failed, while the
    // others were still drawn. Entries are counted from 1 in the messages.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("entry 3:") && r.err.contains("already the output of entry 1"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("entry 4:")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("entry 2:")) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(Path("b.png")));
}

TEST_F(SealRenderProcess, OneOutputForABatchIsRefused) {
    WriteJson("batch.json", QJsonDocument(QJsonArray{QJsonObject{{"output", "a.png"}},
                                                     QJsonObject{{"output", "b.png"}}}));
    // One name cannot serve two entries, so the command line as a whole is refused with 2, and not
    // even the outputs named in the entries are written.
    const Outcome r = Start({"--design", "batch.json", "-o", "all.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Entries(), QStringList{"batch.json"});
}

TEST_F(SealRenderProcess, DesignOutputsStayInTheDesignsFolder) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("designs/out"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("elsewhere"));
    // A relative link target is taken from the link's own folder, so designs/escape leads to the
    // elsewhere folder beside designs. Entry 4 therefore looks as if it stays inside while its
    // file would land outside.
    ASSERT_EQ(::symlink("../elsewhere", Path("designs/escape").toLocal8Bit().constData()), 0);
    WriteJson("designs/batch.json",
              QJsonDocument(QJsonArray{QJsonObject{{"output", "out/a.png"}},
                                       QJsonObject{{"output", "../elsewhere/b.png"}},
                                       QJsonObject{{"output", Path("elsewhere/c.png")}},
                                       QJsonObject{{"output", "escape/d.png"}}}));
    // Run from another folder: names are taken from the design file's folder.
    const Outcome r = Start({"--design", Path("designs/batch.json")}, Path("elsewhere"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(QFile::exists(Path("designs/out/a.png")));
    // This covers two mistakes at once: an entry that got out of the designs folder, and names
    // taken from the working directory, which is elsewhere in this run.
    EXPECT_TRUE(Entries("elsewhere").isEmpty());
    for (const char* entry : {"entry 2:", "entry 3:", "entry 4:"}) {
        EXPECT_TRUE(r.err.contains(entry)) << entry << r.err.toStdString();
    }
    EXPECT_TRUE(r.err.contains("lies outside the design file's folder")) << r.err.toStdString();

    // --output-dir chooses the folder, and confines to it.
    ASSERT_TRUE(QDir(dir.path()).mkpath("elsewhere/target/out"));
    // The target folder is made only after elsewhere was found empty, as it lies inside it. The
    // status is still 1, because "../elsewhere/b.png", for one, climbs out of elsewhere/target.
    const Outcome moved =
        Start({"--design", Path("designs/batch.json"), "--output-dir", Path("elsewhere/target")});
    EXPECT_EQ(moved.status, 1);
    EXPECT_TRUE(QFile::exists(Path("elsewhere/target/out/a.png"))) << moved.err.toStdString();
}

// The value comes from the command line and applies to all five entries, so reporting it entry by
// entry would give five lines. Exactly one newline on standard error means it was reported once
// for the batch.
TEST_F(SealRenderProcess, ABadCommandLineValueForABatchIsOneMessage) {
    QJsonArray batch;
    for (int i = 0; i < 5; ++i) {
        batch.append(QJsonObject{{"output", QString("s%1.png").arg(i)}});
    }
    WriteJson("batch.json", QJsonDocument(batch));
    for (const QStringList& bad :
         {QStringList{"--seal-size", "95"}, QStringList{"--seal-size", "x"},
          QStringList{"--diameter-mm", "1000", "--dpi", "4800"}}) {
        const Outcome r = Start(QStringList{"--design", "batch.json"} + bad);
        EXPECT_EQ(r.status, 2) << bad.join(' ').toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        // The first element is the option's name, and for the pair it is --diameter-mm, so the
        // message has to name that one.
        EXPECT_TRUE(r.err.contains(bad.front())) << r.err.toStdString();
    }
    EXPECT_EQ(Entries(), QStringList{"batch.json"});
}

TEST_F(SealRenderProcess, TransparencyForABmpEntryNamesTheEntryAndFile) {
    WriteJson("batch.json",
              QJsonDocument(QJsonArray{QJsonObject{{"output", "a.png"}, {"transparent", true}},
                                       QJsonObject{{"output", "b.bmp"}, {"transparent", true}}}));
    const Outcome r = Start({"--design", "batch.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("batch.json: entry 2: key \"transparent\": needs a PNG or SVG") &&
                r.err.contains("b.bmp\""))
        << r.err.toStdString();
}

// ---------------------------------------------------------------------------------------
// Values.

TEST_F(SealRenderProcess, AnyColourNumberDrawsPurpleWithoutTheChecks) {
    // With the checks on, a number outside the known colours is refused, both here and from the
    // design file below. The pairs of runs differ only in --no-validate.
    const Outcome checked = Start({"--color", "7", "--trace"});
    EXPECT_EQ(checked.status, 2);
    const Outcome drawn = Start({"--no-validate", "--color", "7", "--trace"});
    EXPECT_EQ(drawn.status, 0) << drawn.err.toStdString();
    // The same code that the name "purple" gives in SealRenderCliTest.
    EXPECT_TRUE(drawn.out.contains("SetTextColor 0x800080"));
    WriteJson("d.json", QJsonDocument(QJsonObject{{"color", -1}}));
    EXPECT_EQ(Start({"--design", "d.json", "--trace"}).status, 2);
    const Outcome fromFile = Start({"--no-validate", "--design", "d.json", "--trace"});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err.toStdString();
    EXPECT_TRUE(fromFile.out.contains("SetTextColor 0x800080"));
}

TEST_F(SealRenderProcess, RefusedValues) {
    struct Case {
        QStringList args;
        QString names;
    };
    for (const Case& c :
         {Case{{"--diameter-mm", "0x2A", "-o", "a.png"}, "--diameter-mm"},
          Case{{"--diameter-mm", "inf", "-o", "a.png"}, "--diameter-mm"},
          Case{{"--diameter-mm", "1000", "--dpi", "4800", "-o", "a.png"}, "--diameter-mm"},
          Case{{"--bits", "8", "-o", "a.png"}, "--bits"},
          Case{{"--bits", "8", "-o", "a.svg"}, "--bits"}}) {
        const Outcome r = Start(c.args);
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.names)) << r.err.toStdString();
        // The refusal must be about the value. A complaint about writing would mean the tool had
        // gone as far as the output before noticing.
        EXPECT_FALSE(r.err.contains("cannot write")) << r.err.toStdString();
    }
    EXPECT_TRUE(Entries().isEmpty());
    // An ordinary fraction is accepted, so the refusals above are not for the option as such. It
    // comes after the check for an empty folder because it writes a.png.
    EXPECT_EQ(Start({"--diameter-mm", "42.5", "-o", "a.png"}).status, 0);
}

// ---------------------------------------------------------------------------------------
// Signals: a batch stopped in the middle leaves no temporary file behind.

class SignalDuringBatch : public SealRenderProcess, public ::testing::WithParamInterface<int> {};

// Sends one signal to a running batch, then checks that the process was ended by that very signal
// and that no temporary file is left. Both matter: a process that cleans up and then calls exit
// would hide from a shell or script that it was interrupted.
TEST_P(SignalDuringBatch, RemovesTemporariesAndEndsByTheSignal) {
    QJsonArray batch;
    // Sixty large images keep the process busy long enough for the signal to arrive before the
    // batch is done.
    for (int i = 0; i < 60; ++i) {
        batch.append(QJsonObject{{"output", QString("seal%1.bmp").arg(i)}, {"scale", 8}});
    }
    WriteJson("batch.json", QJsonDocument(batch));
    // The child inherits the test's working directory, so the design is given by its full path.
    // The outputs still land in the temporary folder, since names are taken from the design file's
    // folder.
    const std::string design = Path("batch.json").toStdString();
    const char* argv[] = {SEALRENDER, "--design", design.c_str(), nullptr};
    // A fault ends the process as it would without the tool's handler: a sanitizer's handler,
    // where one runs, is kept out of the way, and no core is dumped here.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        // 13 is the length of "ASAN_OPTIONS=". The variable is left out of the copy because an
        // extended one is added below, and the name should appear once.
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) {
            environment.emplace_back(*e);
        }
    }
    // Settings already present are kept and the new ones follow them, so that the new ones win
    // where both set the same flag.
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                          ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                          "handle_abort=0:handle_sigtrap=0");
    std::vector<char*> envp;
    // The pointers are taken only after the last string was added: a growing vector moves its
    // strings, and pointers taken earlier would dangle.
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    // A child inherits the limit at the moment it is spawned, so it is lowered just before and put
    // back just after. Only the soft limit changes, because an unprivileged process cannot raise a
    // hard limit again.
    const rlimit noCore{0, core.rlim_max};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Start is of no use here: it waits for the end and reports a crash as -1, while this test
    // needs the process id and the number of the signal.
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, SEALRENDER, nullptr, nullptr, const_cast<char**>(argv), envp.data());
    ::setrlimit(RLIMIT_CORE, &core);
    ASSERT_EQ(spawned, 0);
    // Send the signal while a temporary file is being written, if one shows within 20 s.
    const auto hasTemporary = [&] {
        // The temporary names begin with a dot, so this works only because Entries lists hidden
        // files.
        for (const QString& name : Entries()) {
            if (name.startsWith(".sealmaker-")) {
                return true;
            }
        }
        return false;
    };
    // If none appears, the signal is sent all the same. Should the batch have ended by then, its
    // process id cannot have been reused, as it has not been waited for, and the check of
    // WIFSIGNALED fails.
    for (int waited = 0; waited < 20000 && !hasTemporary(); ++waited) {
        QThread::usleep(1000);
    }
    ::kill(child, GetParam());
    int status = 0;
    // Waiting comes before the last look at the folder, so the process can no longer add or remove
    // files while it is listed.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A tool that caught the signal and left through exit(130) would look the same in a shell but
    // fails here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    // A shell adds 128 to the signal's number: 2 for SIGINT gives 130 and 15 for SIGTERM gives
    // 143.
    EXPECT_EQ(WTERMSIG(status), GetParam()); // the shell shows 130 or 143
    EXPECT_FALSE(hasTemporary()) << Entries().join(' ').toStdString();
}

// Every signal that ends a process by default, but those that also dump core.
INSTANTIATE_TEST_SUITE_P(EndingSignals, SignalDuringBatch,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM,
                                           SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGRTMIN + 2));
// And every fault, which also dumps core.
INSTANTIATE_TEST_SUITE_P(Faults, SignalDuringBatch,
                         ::testing::Values(SIGSEGV, SIGILL, SIGSYS, SIGABRT, SIGBUS, SIGFPE,
                                           SIGTRAP));

} // namespace

namespace {

// ---------------------------------------------------------------------------------------
// The habits of other command-line tools.

struct SyntaxCase {
    // Has to write a.png, which the test reads and then removes.
    QStringList spelledOut;
    // May write a.png or, to show that "--" ends the options, -a.png.
    QStringList shorthand;
};

class SyntaxTest : public SealRenderProcess, public ::testing::WithParamInterface<SyntaxCase> {};

TEST_P(SyntaxTest, GivesTheSameFileAsTheSpelledOutForm) {
    const Outcome a = Start(GetParam().spelledOut);
    ASSERT_EQ(a.status, 0) << a.err.toStdString();
    const QByteArray expected = ReadAll(Path("a.png"));
    ASSERT_FALSE(expected.isEmpty());
    // Without this, a second run that wrote nothing would be compared with the first run's file
    // and pass.
    ASSERT_TRUE(QFile::remove(Path("a.png")));
    const Outcome b = Start(GetParam().shorthand);
    ASSERT_EQ(b.status, 0) << b.err.toStdString();
    const QString written = QFile::exists(Path("a.png")) ? Path("a.png") : Path("-a.png");
    // Byte equality asks more than the same picture: two runs with the same settings must produce
    // identical files.
    EXPECT_EQ(ReadAll(written), expected) << GetParam().shorthand.join(' ').toStdString();
}

// The forms are a value joined by "=", a value glued to -o, an output name given without an
// option, and "--" before a name that starts with a dash. With "=" the value may itself start with
// a dash, as in --sub-text1=-reverse.
INSTANTIATE_TEST_SUITE_P(Forms, SyntaxTest,
                         ::testing::Values(SyntaxCase{{"--main-text", "明湖", "--output", "a.png"},
                                                      {"--main-text=明湖", "-o", "a.png"}},
                                           SyntaxCase{{"--seal-size", "70", "--output", "a.png"},
                                                      {"--seal-size=70", "-oa.png"}},
                                           SyntaxCase{{"--color", "blue", "--output", "a.png"},
                                                      {"--color", "blue", "--output=a.png"}},
                                           SyntaxCase{
                                               {"--sub-text1", "-reverse", "--output", "a.png"},
                                               {"--sub-text1=-reverse", "a.png"}},
                                           SyntaxCase{{"--main-text", "明湖", "--output", "a.png"},
                                                      {"--main-text", "明湖", "--", "-a.png"}}));

TEST_F(SealRenderProcess, VersionAndHelp) {
    for (const char* flag : {"--version", "-V"}) {
        const Outcome r = Start({flag});
        EXPECT_EQ(r.status, 0);
        // The whole output is compared, so nothing else may be printed with the version.
        EXPECT_EQ(r.out, QByteArray("sealrender 2.0\n"));
    }
    const Outcome help = Start({"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("-h, --help"));
    EXPECT_TRUE(help.out.contains("-V, --version"));
    // 80 columns, an ideograph taking two.
    for (const QString& line : QString::fromUtf8(help.out).split('\n')) {
        int columns = 0;
        for (const QChar c : line) {
            // From U+2E80 upwards a character counts as two columns: a line of 30 ASCII characters
            // and 25 ideographs comes to 30 + 50 = 80 and just fits.
            columns += c.unicode() >= 0x2E80 ? 2 : 1;
        }
        EXPECT_LE(columns, 80) << line.toStdString();
    }
}

TEST_F(SealRenderProcess, StandardOutputTakesTheImage) {
    // No --format is given, so PNG is what a nameless output gets by default.
    const Outcome png = Start({"-o", "-"});
    ASSERT_EQ(png.status, 0) << png.err.toStdString();
    EXPECT_TRUE(png.out.startsWith("\x89PNG\r\n\x1a\n"));
    // Messages would not spoil the image on the other stream, but a successful run is expected to
    // print none.
    EXPECT_TRUE(png.err.isEmpty()) << png.err.toStdString();
    const Outcome bmp = Start({"--format", "bmp", "-o", "-"});
    ASSERT_EQ(bmp.status, 0);
    EXPECT_TRUE(bmp.out.startsWith("BM"));
    // 54 bytes of headers, then 198 rows of 594 bytes with 2 of padding: 118062, the same size as
    // the file in SealRenderCliTest. One extra byte, such as a trailing newline, would fail here.
    EXPECT_EQ(bmp.out.size(), 54 + 198 * (198 * 3 + 2));
    // The trace goes to standard output too, so the two together would mix text into the image.
    EXPECT_EQ(Start({"--trace", "-o", "-"}).status, 2);
    // A lone "-" must not be taken as the name of a file.
    EXPECT_TRUE(Entries().isEmpty());
}

TEST_F(SealRenderProcess, TheFormatComesFromTheNameOrFromFormat) {
    const Outcome jpg = Start({"-o", "a.jpg"});
    EXPECT_EQ(jpg.status, 2);
    EXPECT_TRUE(jpg.err.contains(".bmp, .png, .svg or .pdf")) << jpg.err.toStdString();
    EXPECT_EQ(Start({"-o", "noextension"}).status, 2);
    // A wrong --format is refused even though the name a.png would settle the format by itself.
    EXPECT_EQ(Start({"--format", "gif", "-o", "a.png"}).status, 2);
    // Checked before the next runs, which do write files.
    EXPECT_TRUE(Entries().isEmpty());
    // --format outweighs the extension: a.png holds SVG text.
    ASSERT_EQ(Start({"--format", "svg", "-o", "a.png"}).status, 0);
    EXPECT_TRUE(ReadAll(Path("a.png")).contains("<svg"));
    // The extension is recognised in capitals, and the file keeps the name as it was typed.
    ASSERT_EQ(Start({"-o", "A.BMP"}).status, 0);
    EXPECT_TRUE(ReadAll(Path("A.BMP")).startsWith("BM"));
}

TEST_F(SealRenderProcess, PdfPageHasTheSealsTrueSizeAndNoImage) {
    const Outcome r = Start({"--diameter-mm", "42", "-o", "seal.pdf"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QProcess info;
    info.start("pdfinfo", {Path("seal.pdf")});
    // Also fails when pdfinfo is not installed, so this test needs the Poppler tools on the path,
    // as do the other PDF tests.
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const QRegularExpressionMatch size =
        QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(text);
    ASSERT_TRUE(size.hasMatch()) << text.toStdString();
    // 42 mm and a margin of 1 mm each side, made up to whole points.
    EXPECT_EQ(size.captured(1).toDouble(), std::ceil(44 / 25.4 * 72));
    EXPECT_EQ(size.captured(2).toDouble(), std::ceil(44 / 25.4 * 72));
    EXPECT_TRUE(text.contains(QRegularExpression("Pages:\\s+1\\n")));

    QProcess images;
    images.start("pdfimages", {"-list", Path("seal.pdf")});
    ASSERT_TRUE(images.waitForFinished(20000));
    const QStringList lines =
        QString::fromUtf8(images.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // pdfimages prints a line of column titles and a line of dashes before the first image, so two
    // lines mean there is no image.
    EXPECT_EQ(lines.size(), 2) << lines.join('\n').toStdString(); // the header only

    // At 10 pixels a millimetre the ring spans 420 pixels, centred on the 125-point page.
    QProcess raster;
    // 254 dots an inch are 10 a millimetre. The page's 125 points become 125 / 72 * 254 = 440.97,
    // hence the 441 pixels expected below.
    raster.start("pdftoppm", {"-r", "254", "-png", "-singlefile", Path("seal.pdf"), Path("page")});
    ASSERT_TRUE(raster.waitForFinished(60000));
    const QImage page(Path("page.png"));
    ASSERT_EQ(page.size(), QSize(441, 441));
    int left = -1, right = -1;
    // Walks along row 220, the middle of 441 rows, and keeps the first and the last red pixel. The
    // star or text in between does not matter, as the ring is the outermost thing on the row.
    for (int x = 0; x < page.width(); ++x) {
        if (qRed(page.pixel(x, 220)) > 200 && qGreen(page.pixel(x, 220)) < 128) {
            left = left < 0 ? x : left;
            right = x;
        }
    }
    // 42 mm at 10 pixels each make 420; the tolerance leaves room for the smoothed edges of the
    // ring.
    EXPECT_NEAR(right - left + 1, 420, 3);
    EXPECT_NEAR((left + right) / 2.0, 220, 2);
}

// A seal sized in millimetres lies on the same paper in every format: its true size and 1 mm on
// each side, the raster and SVG to the pixel its placement allows, the PDF's page in whole
// points rounded outward.
TEST_F(SealRenderProcess, EveryFormatHasTheSamePaperAboutTheSeal) {
    const struct {
        QStringList args;
        double widthMm, heightMm; // the frame's
    } designs[] = {
        {{"--diameter-mm", "42", "--dpi", "600"}, 42, 42},
        {{"--diameter-mm", "38.5", "--dpi", "300"}, 38.5, 38.5},
        {{"--height-mm", "30", "--dpi", "600"}, 30, 30},
        {{"--form", "invoice", "--main-text", "杭州西湖龙井茶业有限公司", "--sub-text2",
          "91330106MA2CFX1234"},
         40,
         30},
        {{"--form", "official", "--main-text", "杭州西湖龙井茶业有限公司"}, 42, 42},
    };
    for (const auto& design : designs) {
        const QString name = design.args.join(' ');
        const double dpi = design.args.contains("300") ? 300 : 600;
        const double pixel = 25.4 / dpi;
        for (const QString format : {"png", "bmp", "svg", "pdf"}) {
            const QString file = Path("paper." + format);
            const Outcome r = Start(design.args + QStringList{"-o", file});
            ASSERT_EQ(r.status, 0) << name.toStdString() << ": " << r.err.toStdString();
            double width = 0, height = 0, slack = 0;
            if (format == "png" || format == "bmp") {
                const QImage image(file);
                ASSERT_FALSE(image.isNull()) << format.toStdString();
                width = image.width() * pixel;
                height = image.height() * pixel;
                slack = 1.01 * pixel;
            } else if (format == "svg") {
                const QRegularExpressionMatch size =
                    QRegularExpression(R"(<svg width="([\d.]+)mm" height="([\d.]+)mm")")
                        .match(QString::fromUtf8(ReadAll(file)));
                ASSERT_TRUE(size.hasMatch()) << name.toStdString();
                width = size.captured(1).toDouble();
                height = size.captured(2).toDouble();
                slack = 1.01 * pixel;
            } else {
                QProcess info;
                info.start("pdfinfo", {file});
                ASSERT_TRUE(info.waitForFinished(20000));
                const QRegularExpressionMatch size =
                    QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)")
                        .match(QString::fromUtf8(info.readAllStandardOutput()));
                ASSERT_TRUE(size.hasMatch()) << name.toStdString();
                width = size.captured(1).toDouble() * 25.4 / 72;
                height = size.captured(2).toDouble() * 25.4 / 72;
                // Rounded outward to whole points: never less than the margin.
                EXPECT_GE(width, design.widthMm + 2 - 1e-6) << name.toStdString();
                EXPECT_GE(height, design.heightMm + 2 - 1e-6) << name.toStdString();
                slack = 25.4 / 72;
            }
            EXPECT_NEAR(width, design.widthMm + 2, slack)
                << name.toStdString() << " " << format.toStdString();
            EXPECT_NEAR(height, design.heightMm + 2, slack)
                << name.toStdString() << " " << format.toStdString();
        }
    }
}

// SVG and PDF files are titled by their seal's name and form, and say which program made them.
TEST_F(SealRenderProcess, VectorFilesAreTitledByTheirSeal) {
    // With a form the title is the name followed by the form in full-width brackets. A blank name
    // leaves the form alone, and with neither a general word stands in. A control character turns
    // into a space and a run of spaces shrinks to one, while markup characters must survive
    // unchanged.
    const struct {
        QStringList args;
        QString title;
    } cases[] = {
        {{"--main-text", "明湖星辰"}, "明湖星辰"},
        {{"--main-text", "A<&>\"B\u0001C  D"}, "A<&>\"B C D"},
        {{"--main-text", " "}, "印章"},
        {{"--form", "公章", "--main-text", "杭州明湖星辰数码科技有限公司"},
         "杭州明湖星辰数码科技有限公司（公章）"},
        {{"--form", "发票专用章", "--main-text", " ", "--sub-text2", "913301060000000018"},
         "发票专用章"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        ASSERT_EQ(Start(c.args + QStringList{"-o", Path("seal.svg")}).status, 0);
        std::map<QString, QString> texts; // of the elements the document's element holds
        QXmlStreamReader svg(ReadAll(Path("seal.svg")));
        // The root is entered rather than skipped, so the loop goes on to its children and looks
        // no deeper.
        while (svg.readNextStartElement()) {
            if (svg.name() == QLatin1String("svg")) {
                continue;
            }
            const QString name = svg.name().toString();
            if (name == "title" || name == "desc") {
                // Gives the text with its entities resolved, so "&lt;" compares as "<", and moves
                // past the closing tag.
                texts[name] = svg.readElementText();
            } else {
                // Without skipping, the reader would go down into the element, and the loop would
                // end at the first closing tag it met there.
                svg.skipCurrentElement();
            }
        }
        // The loop also ends on malformed XML, so a title found before the error would not be
        // proof enough.
        EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
        EXPECT_EQ(texts["title"], c.title);
        EXPECT_EQ(texts["desc"], QStringLiteral("sealrender"));

        ASSERT_EQ(Start(c.args + QStringList{"-o", Path("seal.pdf")}).status, 0);
        QProcess info;
        // The encoding is set so that the Chinese titles are printed in UTF-8, as the next step
        // reads them.
        info.start("pdfinfo", {"-enc", "UTF-8", Path("seal.pdf")});
        ASSERT_TRUE(info.waitForFinished(20000));
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        EXPECT_TRUE(text.contains(
            QRegularExpression("Title:\\s+" + QRegularExpression::escape(c.title) + "\\n")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression("Creator:\\s+sealrender\\n")))
            << text.toStdString();
    }
}

TEST_F(SealRenderProcess, WithoutASessionStandardErrorStaysQuiet) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's own code prints a warning when this variable is missing, as it can be under cron or in
    // a container. The run uses its own QProcess because Start offers no way to change the
    // environment.
    env.remove("XDG_RUNTIME_DIR");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(SEALRENDER, {"-o", "seal.png"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardError(), QByteArray());
}

TEST_F(SealRenderProcess, ABatchShowsProgressOnATerminalOnly) {
    QJsonArray batch;
    for (int i = 0; i < 40; ++i) {
        batch.append(QJsonObject{{"output", QString("s%1.png").arg(i)}});
    }
    WriteJson("batch.json", QJsonDocument(batch));
    // Start connects standard error to a pipe, so this run must show no progress at all.
    const Outcome quiet = Start({"--design", "batch.json"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err.toStdString();

    // The same batch with standard error on a terminal.
    int master = -1;
    // The child gets the new terminal as all its standard streams, so the master side receives its
    // output and its errors together.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    // If the program cannot be started, _exit leaves without running the test program's exit
    // handlers in the copied process, and 127 fails the status check below.
    if (child == 0) {
        const std::string design = Path("batch.json").toStdString();
        ::execl(SEALRENDER, SEALRENDER, "--design", design.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    QByteArray shown;
    char buffer[4096];
    // Reads until the child has closed its side, which Linux reports on the master as an error
    // rather than an end of file. Waiting for the child first could block both: it would stall
    // once the terminal's buffer was full.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<int>(n));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    // The outputs of the quiet run are still there, so this also shows that existing files are
    // overwritten without complaint.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(shown.contains("\r")) << shown.toStdString();
    // The last state of the display must count the whole batch, not stop at the last update before
    // the end.
    EXPECT_TRUE(shown.contains("40/40 designs")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("/s,")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("left")) << shown.toStdString();
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------
// The newer keys are checked like the others: a clear message naming the key, status 2,
// nothing written.

struct BadKey {
    // Kept as raw text, so that the number or string reaches the tool exactly as written here.
    const char* json; // one design object
    const char* key;
};

class NewKeyChecks : public SealRenderProcess, public ::testing::WithParamInterface<BadKey> {};

TEST_P(NewKeyChecks, RefusedWithTheKeysName) {
    QFile f(Path("d.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().json);
    // Must come before Start: QFile buffers what it writes, and the child could otherwise find the
    // file empty.
    f.close();
    // The checks are switched off on purpose: --no-validate lets odd values of the older settings
    // through, but not these.
    const Outcome r = Start({"--no-validate", "--design", "d.json", "-o", "seal.png"});
    EXPECT_EQ(r.status, 2) << GetParam().json;
    EXPECT_TRUE(r.err.contains(QString("key \"%1\"").arg(GetParam().key))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("seal.png")));
}

// The cases cover a wrong JSON type (12 for a text, "7" or true for a number), a fraction where a
// whole number is due, numbers out of range such as 361 and -1, unknown words, and colours with
// five digits or with letters that are not hexadecimal.
INSTANTIATE_TEST_SUITE_P(
    Keys, NewKeyChecks,
    ::testing::Values(BadKey{R"({"bottom-text": 12})", "bottom-text"},
                      BadKey{R"({"bottom-text-size": 0})", "bottom-text-size"},
                      BadKey{R"({"bottom-text-spacing": "7"})", "bottom-text-spacing"},
                      BadKey{R"({"border-width": 31})", "border-width"},
                      BadKey{R"({"inner-ring": -1})", "inner-ring"},
                      BadKey{R"({"inner-ring-width": 2.5})", "inner-ring-width"},
                      BadKey{R"({"shape": "triangle"})", "shape"},
                      BadKey{R"({"seal-height": 91})", "seal-height"},
                      BadKey{R"({"corner-radius": true})", "corner-radius"},
                      BadKey{R"({"text-direction": "diagonal"})", "text-direction"},
                      BadKey{R"({"color": "#12345"})", "color"},
                      BadKey{R"({"color": "#GGGGGG"})", "color"},
                      BadKey{R"({"main-text-span": 361})", "main-text-span"},
                      BadKey{R"({"wear": 101})", "wear"},
                      BadKey{R"({"wear-seed": -1})", "wear-seed"}));

// A height belongs to an ellipse or a rectangle: with a circle it is refused by name, from the
// command line and from a design file, rather than squashing the ring under round text.
TEST_F(SealRenderProcess, AHeightForACircleIsRefusedByName) {
    const Outcome option = Start({"--seal-height", "40", "-o", "a.png"});
    EXPECT_EQ(option.status, 2);
    EXPECT_TRUE(option.err.contains(
        "--seal-height: applies to the shapes ellipse or rectangle only (this seal is a circle); "
        "give --shape ellipse or rectangle"))
        << option.err.toStdString();
    WriteJson("d.json", QJsonDocument(QJsonObject{{"seal-height", 40}, {"output", "a.png"}}));
    const Outcome file = Start({"--design", Path("d.json")});
    EXPECT_EQ(file.status, 2);
    EXPECT_TRUE(
        file.err.contains("key \"seal-height\": applies to the shapes ellipse or rectangle"))
        << file.err.toStdString();
    EXPECT_EQ(Entries(), QStringList{"d.json"});
    // The same height with a shape that has one, also when the shape comes from the file.
    EXPECT_EQ(Start({"--design", Path("d.json"), "--shape", "ellipse"}).status, 0);
}

TEST_F(SealRenderProcess, NewKeysRoundTripThroughADesignFile) {
    const QJsonObject saved =
        SavedDesign({"--shape", "ellipse", "--seal-height", "60", "--bottom-text", "3301060012345",
                     "--inner-ring", "6", "--color", "#1A3C9E", "--wear", "30", "--wear-seed", "9",
                     "--main-text-span", "200"});
    EXPECT_EQ(saved.value("shape"), "ellipse");
    EXPECT_EQ(saved.value("seal-height"), 60);
    EXPECT_EQ(saved.value("bottom-text"), "3301060012345");
    EXPECT_EQ(saved.value("inner-ring"), 6);
    // The colour was given in capitals and is saved in lower case.
    EXPECT_EQ(saved.value("color"), "#1a3c9e");
    EXPECT_EQ(saved.value("wear-seed"), 9);
    EXPECT_EQ(saved.value("main-text-span"), 200);
    // The saved file draws the same seal as the options it came from.
    ASSERT_EQ(Start({"--design", "saved.json", "-o", "a.png"}).status, 0);
    // The options are repeated without --save-design, so that this image does not depend on the
    // saved file.
    ASSERT_EQ(Start({"--shape", "ellipse", "--seal-height", "60", "--bottom-text", "3301060012345",
                     "--inner-ring", "6", "--color", "#1A3C9E", "--wear", "30", "--wear-seed", "9",
                     "--main-text-span", "200", "-o", "b.png"})
                  .status,
              0);
    // The wear is part of the comparison, so seed 9 has to give the same marks in both runs.
    EXPECT_EQ(ReadAll(Path("a.png")), ReadAll(Path("b.png")));
    // A classic design file holds none of the newer keys.
    const QJsonObject classic = SavedDesign({});
    EXPECT_FALSE(classic.contains("shape"));
    EXPECT_FALSE(classic.contains("wear"));
}

TEST_F(SealRenderProcess, NewElementsInPdfAreVectorToo) {
    const Outcome r = Start({"--shape", "ellipse", "--seal-height", "66", "--bottom-text",
                             "3301060012345", "--inner-ring", "5", "--wear", "25", "-o", "s.pdf"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QProcess images;
    images.start("pdfimages", {"-list", Path("s.pdf")});
    ASSERT_TRUE(images.waitForFinished(20000));
    // Counts newlines, one for the titles and one for the dashes; an image would add another. Wear
    // is included because it would be easy to draw as a bitmap.
    EXPECT_EQ(QString::fromUtf8(images.readAllStandardOutput()).count('\n'), 2); // header only
    QProcess fonts;
    fonts.start("pdffonts", {Path("s.pdf")});
    ASSERT_TRUE(fonts.waitForFinished(20000));
    // pdffonts prints the same two header lines, so the count shows that no font is used and the
    // text does not depend on the reader's machine.
    EXPECT_EQ(QString::fromUtf8(fonts.readAllStandardOutput()).count('\n'), 2); // text as paths
}

} // namespace
