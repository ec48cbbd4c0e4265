#include "tools/SealRenderCli.h"
#include "render/surface/UsableCores.h"

#include "dataset/DatasetFiles.h"
#include "dataset/SealDataset.h"
#include "design/KeyRules.h"
#include "design/RenderJob.h"
#include "export/AtomicFile.h"
#include "export/JobLayout.h"
#include "export/NameNotes.h"
#include "export/PictureFiles.h"
#include "export/SealOutput.h"
#include "export/TextFaces.h"
#include "render/surface/GdiTrace.h"
#include "tools/ToolOptions.h"
#include "tools/UsageText.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace seal;

using namespace design;

using namespace output;

namespace cli {

namespace {

struct CommandLine {
    std::vector<std::pair<std::string, std::string>> options; // key without dashes, value
    std::string design;
    std::string saveDesign;
    std::string outputDir;
    std::vector<std::pair<std::string, std::string>> dataset; // --dataset and its options
    std::string datasetMerge;                                 // --dataset-merge DIR
    bool validate = true;
    bool strict = false;                        // a layout warning is an error
    std::chrono::milliseconds timeLimit{60000}; // per seal; 0: none
    bool trace = false;
    bool help = false;
    bool version = false;
};

// The argument that brought up an unknown option name, as the user typed it.
std::string ArgumentFor(const QStringList& args, const QString& name) {
    for (const QString& arg : args.mid(1)) {
        if (arg == QLatin1String("--")) {
            break;
        }
        const QString bare =
            arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1).section('=', 0, 0);
        if (arg.startsWith('-') && (bare == name || bare.startsWith(name))) {
            return arg.toStdString();
        }
    }
    return (name.size() == 1 ? "-" : "--") + name.toStdString();
}

// Qt's parser on the tool's own copy of the arguments: --name=value and --name value, -o FILE
// and -oFILE, "--" ending the options. The options keep the order they were given in.
std::optional<std::string> Parse(const std::vector<std::string>& arguments, CommandLine& cl) {
    QStringList args{QStringLiteral("sealrender")};
    for (const std::string& a : arguments) {
        args << QString::fromStdString(a);
    }
    // --complete-name alone is the customary completion; --complete-name none (or customary,
    // auto) says which. The parser takes a value, so the bare flag is given its word.
    for (qsizetype i = 1; i < args.size() && args[i] != QLatin1String("--"); ++i) {
        static const std::vector<std::string> words =
            design::ChoiceValues(*design::FindDesignKey("complete-name"));
        if (args[i] == QLatin1String("--complete-name") &&
            (i + 1 == args.size() ||
             std::find(words.begin(), words.end(), args[i + 1].toStdString()) == words.end())) {
            args.insert(++i, QStringLiteral("customary"));
        }
    }
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const auto add = [&](const QStringList& names, bool value) {
        parser.addOption(
            QCommandLineOption(names, QString(), value ? QStringLiteral("v") : QString()));
    };
    for (const std::string& key : KnownKeys()) {
        if (key != "output") {
            add({QString::fromStdString(key)}, TakesValue(key) || key == "complete-name");
        }
    }
    add({"o", "output"}, true);
    for (const ToolOption& option : ToolOptions()) {
        QStringList names;
        if (!option.alias.empty()) {
            names << QString::fromLatin1(option.alias.data(), option.alias.size());
        }
        names << QString::fromLatin1(option.name.data(), option.name.size());
        add(names, option.takesValue);
    }
    if (!parser.parse(args)) {
        if (!parser.unknownOptionNames().isEmpty()) {
            return "unknown option \"" + ArgumentFor(args, parser.unknownOptionNames().front()) +
                   "\" (see --help)";
        }
        static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
        const QRegularExpressionMatch m = missing.match(parser.errorText());
        return m.hasMatch() ? m.captured(1).toStdString() + " needs a value"
                            : parser.errorText().toStdString();
    }
    // One name after the options is the output: "-- -seal.png" for a name with a dash.
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1 || (positional.size() == 1 && parser.isSet(QStringLiteral("o")))) {
        return "unexpected argument \"" + positional.back().toStdString() + "\" (see --help)";
    }
    std::map<QString, qsizetype> taken; // how many values of each option are used up
    for (QString name : parser.optionNames()) {
        if (name == QLatin1String("o")) {
            name = QStringLiteral("output");
        } else if (name == QLatin1String("h")) {
            name = QStringLiteral("help");
        } else if (name == QLatin1String("V")) {
            name = QStringLiteral("version");
        }
        const std::string key = name.toStdString();
        std::string value;
        const QStringList values = parser.values(name);
        if (!values.isEmpty()) {
            value = values.value(taken[name]++).toStdString();
        }
        if (key == "help") {
            cl.help = true;
        } else if (key == "version") {
            cl.version = true;
        } else if (key == "no-validate") {
            cl.validate = false;
        } else if (key == "strict") {
            cl.strict = true;
        } else if (key == "trace") {
            cl.trace = true;
        } else if (key == "design") {
            cl.design = value;
        } else if (key == "save-design") {
            cl.saveDesign = value;
        } else if (key == "time-limit") {
            int seconds = 0;
            const std::from_chars_result read =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (read.ec != std::errc() || read.ptr != value.data() + value.size() || seconds < 0 ||
                seconds > 86400) {
                return "--time-limit takes whole seconds from 0 (no limit) to 86400";
            }
            cl.timeLimit = std::chrono::seconds(seconds);
        } else if (key == "dataset-merge") {
            if (value.empty()) {
                return std::string("--dataset-merge needs the dataset's folder");
            }
            cl.datasetMerge = value;
        } else if (dataset::IsDatasetOption(key)) {
            cl.dataset.emplace_back(key, value);
        } else if (key == "output-dir") {
            if (value.empty()) {
                return std::string("--output-dir needs a folder's name");
            }
            cl.outputDir = value;
        } else {
            cl.options.emplace_back(key, value);
        }
    }
    if (positional.size() == 1) {
        cl.options.emplace_back("output", positional.front().toStdString());
    }
    return std::nullopt;
}

// Writes to standard output and tells whether it all arrived; says why not when it did not.
template <class Write>
bool WroteAll(std::ostream& out, const char* what, std::ostream& err, Write write) {
    errno = 0;
    write();
    out.flush();
    if (out.good()) {
        return true;
    }
    err << "sealrender: cannot write " << what << " to standard output"
        << (errno ? std::string(": ") + std::strerror(errno) : std::string()) << '\n';
    return false;
}

// A refusal's reason in English, with the dialog's prompt after it for the dialog's own checks.
std::string Reason(const design::Refusal& refusal) {
    return refusal.prompt.empty() ? refusal.english : refusal.english + " (" + refusal.prompt + ")";
}

// Applies the command line over a job; the message names the option. A unit or a form goes
// first: it decides what the other values mean.
std::optional<std::string> ApplyCommandLine(RenderJob& job, const CommandLine& cl) {
    for (const bool unitKeys : {true, false}) {
        for (const auto& [key, value] : cl.options) {
            if (IsUnitKey(key) != unitKeys) {
                continue;
            }
            if (key == "no-star") {
                job.settings.m_bShowStar = 0;
                continue;
            }
            if (auto reason = ApplyOption(job, key, value)) {
                return "--" + key + ": " + Reason(*reason);
            }
            job.origin[key] = "--" + key;
        }
    }
    return std::nullopt;
}

// Applies a design entry; the message names the file, the entry (in an array) and the key.
// The form, then the unit, before the rest.
std::optional<std::string> ApplyDesign(RenderJob& job, const QJsonObject& entry,
                                       const std::string& where) {
    for (const QString& name : KeysInApplyOrder(entry)) {
        const std::string key = name.toStdString();
        if (auto reason = ApplyJson(job, key, entry.value(name))) {
            return where + "key \"" + key + "\": " + Reason(*reason);
        }
        job.origin[key] = where + "key \"" + key + "\"";
    }
    return std::nullopt;
}

// Where a key of a job was given, as a message names it once: the option ("--scale"), or the
// file, entry and key it came from ("seals.json: entry 2: key \"scale\""). A key the job was
// not given is named as the entry would give it (where: a batch entry's place, or empty).
std::string PlaceOfKey(const RenderJob& job, const std::string& key, const std::string& where) {
    if (const auto it = job.origin.find(key); it != job.origin.end()) {
        return it->second;
    }
    return where.empty() ? "--" + key : where + "key \"" + key + "\"";
}

// A refusal about a job, its place said once: "PLACE: reason".
std::string Said(const RenderJob& job, const design::Refusal& refusal, const std::string& where) {
    if (refusal.key.empty()) {
        return where + Reason(refusal);
    }
    return PlaceOfKey(job, refusal.key, where) + ": " + Reason(refusal);
}

// The checks a job passes before anything is drawn: the dialog's (when validating), an image
// that can be made, and options that fit the output's format. Each message names its place
// once; where is a batch entry's place (empty for a single seal). A job with an output is
// resolved here, once, into what it will be (resolved): the layout check and the drawing take
// that.
std::optional<std::string> CheckJob(const RenderJob& job, bool validate, const std::string& where,
                                    std::optional<ResolvedOutput>* resolved = nullptr) {
    if (validate) {
        if (auto failure = Validate(job)) {
            return Said(job, *failure, where);
        }
    }
    design::Refusal refusal;
    std::optional<OutputFormat> format;
    if (!job.output.empty()) {
        format = FormatFor(job, &refusal);
        if (!format) {
            return Said(job, refusal, where);
        }
    }
    // Another key is named as the entry gives it: by its key alone beside the entry's place.
    const auto nameOf = [&](const std::string& key) {
        const std::string place = PlaceOfKey(job, key, where);
        return !where.empty() && place.rfind(where, 0) == 0 ? place.substr(where.size()) : place;
    };
    if (auto broken = design::CheckKeyRules(job, format ? ExtensionOf(*format) : "", nameOf)) {
        return Said(job, *broken, where);
    }
    if (job.output.empty()) {
        if (!GeometryFor(job, &refusal)) {
            return Said(job, refusal, where);
        }
        return std::nullopt;
    }
    std::optional<ResolvedOutput> output = ResolveOutput(job, &refusal);
    if (!output) {
        return Said(job, refusal, where);
    }
    if (resolved) {
        *resolved = std::move(output);
    }
    return std::nullopt;
}

// Where an output named in a design file goes: a path within the folder the batch writes in.
struct ConfinedOutput {
    std::string relative; // within the folder, links resolved
    std::string identity; // the same file, whatever its name (AtomicBatch::Located)
};

// The identity of an existing file, as AtomicBatch::Locate gives it.
std::string FileIdentity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    }
    return {};
}

// The folder a design file's relative names are taken from.
std::string DesignFolder(const CommandLine& cl) {
    std::error_code ec;
    return std::filesystem::absolute(cl.design, ec).parent_path().string();
}

// Says where the elements of a job collide, as warnings; with --strict the first is the job's
// failure (the rest are said before it).
std::optional<std::string> LayoutWarnings(const RenderJob& job,
                                          const std::optional<ResolvedOutput>& output, bool strict,
                                          const std::string& where, std::ostream& err) {
    const std::vector<LayoutWarning> warnings =
        output ? CheckLayout(job, *output) : CheckLayout(job);
    for (std::size_t i = strict ? 1 : 0; i < warnings.size(); ++i) {
        err << "sealrender: " << where << "warning: " << Describe(warnings[i]) << '\n';
    }
    if (strict && !warnings.empty()) {
        return where + "--strict: " + Describe(warnings.front());
    }
    return std::nullopt;
}

// Whether the job's output was named by a design file (and so must stay in its folder): -o
// on the command line is the user's own, "-" no file at all.
bool OutputNamedInDesign(const RenderJob& job) {
    const auto origin = job.origin.find("output");
    return !job.output.empty() && job.output != "-" && origin != job.origin.end() &&
           origin->second.rfind("--", 0) != 0;
}

// The folder a design file's outputs are confined to: its own, or --output-dir.
std::string OutputFolder(const CommandLine& cl) {
    return cl.outputDir.empty() ? DesignFolder(cl) : cl.outputDir;
}

// An output named in a design file is taken from the file's folder, or from --output-dir, and
// must stay inside that folder once ".." and links are resolved: a design file from elsewhere
// must not reach a user's other files. The batch has opened the folder before any entry is
// looked at (AtomicBatch::ConfineTo); every name is found and written through it, so nothing
// done to the paths meanwhile can move an output out.
std::optional<std::string> ConfineDesignOutput(RenderJob& job, const CommandLine& cl,
                                               const AtomicBatch& batch,
                                               const std::string& designIdentity,
                                               const std::string& where,
                                               std::optional<ConfinedOutput>* confined) {
    if (!OutputNamedInDesign(job)) {
        return std::nullopt;
    }
    const std::string inside =
        cl.outputDir.empty() ? "the design file's folder" : "--output-dir \"" + cl.outputDir + "\"";
    AtomicBatch::Located located;
    FileError error;
    if (!batch.Locate(job.output, &located, &error)) {
        switch (error.code) {
        case EISDIR:
            return where + "key \"output\": \"" + job.output + "\" is " + inside +
                   " itself; name a file in it";
        case EXDEV:
            return where + "key \"output\": \"" + job.output + "\" lies outside " + inside +
                   (cl.outputDir.empty() ? " (give --output-dir to choose where outputs go)" : "");
        default:
            return where + "key \"output\": \"" + job.output + "\": " + error.reason;
        }
    }
    if (located.identity == designIdentity) {
        return where + "key \"output\": \"" + job.output + "\" is the design file itself";
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path named(job.output);
    job.output = (named.is_absolute() ? named : fs::absolute(OutputFolder(cl), ec) / named)
                     .lexically_normal()
                     .string();
    *confined = ConfinedOutput{located.relative, located.identity};
    return std::nullopt;
}

// Renders a confined output and writes it through its folder; the reason when it could not.
std::optional<std::string> RenderBeneath(const RenderJob& job, const ResolvedOutput& output,
                                         const std::string& relative, AtomicBatch& batch,
                                         std::size_t tag) {
    std::vector<std::uint8_t> bytes;
    if (auto problem = RenderToBytes(job, output, &bytes)) {
        return problem->english;
    }
    FileError error;
    if (!batch.StageBeneath(relative, bytes, tag, &error)) {
        return error.reason;
    }
    return std::nullopt;
}

// Holds the images being drawn at once within a memory budget: a large one waits until the
// others are done instead of adding to them.
class MemoryBudget {
  public:
    explicit MemoryBudget(std::size_t bytes) : m_total(bytes), m_left(bytes) {}
    std::size_t Take(std::size_t bytes) {
        bytes = std::min(bytes, m_total);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_freed.wait(lock, [&] { return m_left >= bytes; });
        m_left -= bytes;
        return bytes;
    }
    void Give(std::size_t bytes) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_left += bytes;
        }
        m_freed.notify_all();
    }

  private:
    const std::size_t m_total;
    std::size_t m_left;
    std::mutex m_mutex;
    std::condition_variable m_freed;
};

// The messages of a batch's failures: the first ones in full, then how many more.
void ReportFailures(const std::vector<std::string>& failures, std::ostream& err) {
    constexpr std::size_t kShown = 20;
    for (std::size_t i = 0; i < std::min(failures.size(), kShown); ++i) {
        err << "sealrender: " << failures[i] << '\n';
    }
    if (failures.size() > kShown) {
        err << "sealrender: … and " << failures.size() - kShown << " more entries not written ("
            << failures.size() << " in all)\n";
    }
}

// While a batch runs on a terminal: one line, rewritten in place, with the count, the rate and
// the time left. Returns when every entry is done.
void ShowProgress(const std::atomic<std::size_t>& done, std::size_t total, std::ostream& err) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (;;) {
        const std::size_t now = done.load();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double rate = seconds > 0 ? now / seconds : 0;
        char line[128];
        std::snprintf(
            line, sizeof line, "\r%zu/%zu designs, %.0f/s, %s left   ", now, total, rate,
            rate > 0 ? (std::to_string(static_cast<long long>((total - now) / rate + 0.5)) + " s")
                           .c_str()
                     : "? s");
        err << line << std::flush;
        if (now >= total) {
            err << '\n';
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// An entry of a batch: its job, where its output goes and what became of it.
struct BatchEntry {
    RenderJob job;
    std::string relative; // the output within the batch's folder
    std::optional<std::string> failure;
    std::optional<ResolvedOutput> output; // what its image will be, resolved once
    std::vector<LayoutWarning> warnings;  // found as the entry is drawn
    std::chrono::milliseconds fitting{0}; // of the time it may take, what its fit took
};

// What the command line sets applies to every entry: a bad value is one mistake, said once.
std::optional<std::string> CheckBatchCommandLine(const CommandLine& cl, const DesignFile& design) {
    for (const auto& [key, value] : cl.options) {
        if (key == "output") {
            return std::string("-o takes a single design; a batch's outputs come from its entries");
        }
    }
    if (design.entries.empty()) {
        return cl.design + ": the array holds no designs; nothing written";
    }
    RenderJob probe;
    std::optional<std::string> problem = ApplyCommandLine(probe, cl);
    if (!problem) {
        problem = CheckJob(probe, cl.validate, "");
    }
    return problem;
}

// What every entry of a batch is checked against together: outputs written once, notes said
// once.
struct BatchChecks {
    AtomicBatch& batch;
    std::string designIdentity;
    std::map<std::string, std::size_t> firstWriter; // output's identity -> entry
    std::set<std::string> notes;                    // about faces, said once for the batch
};

// Reads entry i of the batch with the command line over it, and checks and fits it as far as
// it can be without drawing: a failure names the entry.
void PrepareEntry(BatchEntry& e, std::size_t i, const QJsonObject& entry, const CommandLine& cl,
                  BatchChecks& checks) {
    AtomicBatch& batch = checks.batch;
    const std::string& designIdentity = checks.designIdentity;
    const std::string where = cl.design + ": entry " + std::to_string(i + 1) + ": ";
    e.failure = ApplyDesign(e.job, entry, where);
    if (!e.failure) {
        e.failure = ApplyCommandLine(e.job, cl);
    }

    if (!e.failure && e.job.output.empty()) {
        e.failure = where + "no \"output\"";
    }
    if (!e.failure && e.job.output == "-") {
        e.failure = where + "standard output takes a single design";
    }
    std::optional<ConfinedOutput> confined;
    if (!e.failure) {
        e.failure = ConfineDesignOutput(e.job, cl, batch, designIdentity, where, &confined);
    }
    // The font files first: a millimetre design measures the faces they bring.
    if (!e.failure) {
        if (auto problem = LoadFontFiles(e.job, {DesignFolder(cl)})) {
            e.failure = Said(e.job, *problem, where);
        } else if (auto picture = LoadCentreImage(e.job, {DesignFolder(cl)})) {
            e.failure = Said(e.job, *picture, where);
        }
    }
    if (!e.failure) {
        // A millimetre design's fit is part of the time its seal may take.
        const auto started = std::chrono::steady_clock::now();
        const RenderDeadline fitting(cl.timeLimit);
        const auto problem = ResolveMillimetres(e.job);
        if (RenderDeadline::Passed()) {
            e.failure = where + TookTooLong().english + " (--time-limit)";
        } else if (problem) {
            e.failure = Said(e.job, *problem, where);
        }
        e.fitting = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
    }
    if (!e.failure) {
        e.failure = CheckJob(e.job, cl.validate, where, &e.output);
    }
    if (!e.failure) {
        for (std::string& note : FaceNotes(e.job)) {
            checks.notes.insert(std::move(note));
        }
        if (const std::optional<NameNote> note = NameNoteOf(e.job)) {
            checks.notes.insert("note: " + note->english +
                                " (--complete-name none cuts it as typed)");
        }
    }
    if (!e.failure) {
        e.relative = confined->relative;
        const auto [it, first] = checks.firstWriter.emplace(confined->identity, i);
        if (!first) {
            e.failure = where + "\"" + e.job.output + "\" is already the output of entry " +
                        std::to_string(it->second + 1);
        }
    }
}

// Draws the prepared entries on every core and writes them through the batch; a failure is
// kept on its entry.
void DrawEntries(std::vector<BatchEntry>& entries, const CommandLine& cl, AtomicBatch& batch,
                 std::ostream& err, bool progress) {
    // Every core takes the next entry until none is left. Files are staged and placed a group
    // at a time: one flush of the disk per group instead of one per file, and every file
    // still either whole or as it was whatever happens.
    constexpr std::size_t kGroup = 512;
    // Images are drawn side by side while they fit the budget of the largest one alone.
    MemoryBudget budget(kBatchImageBytes);
    std::mutex failuresMutex;
    const auto fail = [&](std::size_t i, const std::string& reason) {
        const std::lock_guard<std::mutex> lock(failuresMutex);
        entries[i].failure = cl.design + ": entry " + std::to_string(i + 1) + ": cannot write \"" +
                             entries[i].job.output + "\": " + reason;
    };
    const auto commit = [&] {
        for (const auto& [i, error] : batch.Commit()) {
            fail(i, error.reason);
        }
    };
    std::mutex layoutsMutex;
    std::map<std::string, std::vector<LayoutWarning>> layouts;
    const auto CheckLayoutOnce = [&](const RenderJob& job, const ResolvedOutput& output) {
        const OutputGeometry& g = output.geometry;
        std::string key = QJsonDocument(DesignOf(job.settings, job.extras))
                              .toJson(QJsonDocument::Compact)
                              .toStdString() +
                          " " + std::to_string(g.scale) + " " + std::to_string(g.side) + "x" +
                          std::to_string(g.Height()) + " " + std::to_string(g.offset);
        for (const auto& [fontKey, file] : job.fontFiles) {
            key += " " + fontKey + "=" + file; // a file's face is written as its family
        }
        {
            const std::lock_guard<std::mutex> lock(layoutsMutex);
            if (const auto it = layouts.find(key); it != layouts.end()) {
                return it->second;
            }
        }
        std::vector<LayoutWarning> warnings = CheckLayout(job, output);
        if (RenderDeadline::Passed()) {
            return warnings; // cut short: not what the design gives
        }
        const std::lock_guard<std::mutex> lock(layoutsMutex);
        layouts.emplace(key, warnings);
        return warnings;
    };
    // The entries drawn as paths first, then those drawn by the pixel rules, each on threads of
    // their own (see DrawsAsPaths): every entry is then the image sealrender draws for it alone.
    std::vector<std::size_t> order;
    std::vector<std::size_t> byPixels;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        (DrawsAsPaths(entries[i].job) ? order : byPixels).push_back(i);
    }
    const std::size_t drawnAsPaths = order.size();
    order.insert(order.end(), byPixels.begin(), byPixels.end());
    std::atomic<std::size_t> next = 0; // in order
    std::atomic<std::size_t> done = 0;
    const auto work = [&](std::size_t end) {
        for (std::size_t k = next++; k < end; k = next++) {
            const std::size_t i = order[k];
            BatchEntry& e = entries[i];
            // The layout is checked here, on every core, as each entry is drawn; entries that
            // differ only in their output are checked once.
            // Checked and drawn in the time the seal may take, less what its fit took.
            const RenderDeadline deadline(
                cl.timeLimit.count() > 0
                    ? std::max(std::chrono::milliseconds(1), cl.timeLimit - e.fitting)
                    : cl.timeLimit);
            if (!e.failure) {
                e.warnings = CheckLayoutOnce(e.job, *e.output);
                if (RenderDeadline::Passed()) {
                    e.warnings.clear();
                    fail(i, TookTooLong().english + " (--time-limit)");
                } else if (cl.strict && !e.warnings.empty()) {
                    const std::lock_guard<std::mutex> lock(failuresMutex);
                    e.failure = cl.design + ": entry " + std::to_string(i + 1) +
                                ": --strict: " + Describe(e.warnings.front());
                }
            }
            if (!e.failure) {
                const std::size_t cost = budget.Take(ImageBytesFor(e.job, e.output->geometry));
                const auto reason = RenderBeneath(e.job, *e.output, e.relative, batch, i);
                budget.Give(cost);
                if (reason) {
                    fail(i, *reason + (RenderDeadline::Passed() ? " (--time-limit)" : ""));
                }
                if (batch.Staged() >= kGroup) {
                    commit();
                }
            }
            ++done;
        }
    };
    const unsigned cores = UsableCores();
    const auto phase = [&](std::size_t begin, std::size_t end) {
        next = begin;
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < std::min<std::size_t>(cores, end - begin); ++t) {
            threads.emplace_back(work, end);
        }
        for (std::thread& t : threads) {
            t.join();
        }
    };
    std::thread phases([&] {
        phase(0, drawnAsPaths);
        phase(drawnAsPaths, order.size());
    });
    if (progress) {
        ShowProgress(done, entries.size(), err);
    }
    phases.join();
    commit();
}

// The warnings of the first entries that have any, in order; then how many more.
void SayBatchWarnings(const std::vector<BatchEntry>& entries, const CommandLine& cl,
                      std::ostream& err) {
    constexpr std::size_t kWarnedEntries = 20;
    std::size_t warned = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const BatchEntry& e = entries[i];
        if (e.warnings.empty() || (cl.strict && e.failure)) {
            continue;
        }
        if (warned++ < kWarnedEntries) {
            for (const LayoutWarning& w : e.warnings) {
                err << "sealrender: " << cl.design << ": entry " << i + 1
                    << ": warning: " << Describe(w) << '\n';
            }
        }
    }
    if (warned > kWarnedEntries) {
        err << "sealrender: … and " << warned - kWarnedEntries
            << " more entries with layout warnings\n";
    }
}

int RunBatch(const CommandLine& cl, const DesignFile& design, std::ostream& err, bool progress) {
    if (auto problem = CheckBatchCommandLine(cl, design)) {
        err << "sealrender: " << *problem << '\n';
        return 2;
    }
    // Every output is found and written through the folder opened here, before any entry is
    // looked at.
    AtomicBatch batch;
    {
        FileError error;
        if (!batch.ConfineTo(OutputFolder(cl), &error)) {
            err << "sealrender: cannot open \"" << OutputFolder(cl) << "\": " << error.reason
                << '\n';
            return 1;
        }
    }
    BatchChecks checks{batch, FileIdentity(cl.design), {}, {}};
    std::vector<BatchEntry> entries(design.entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PrepareEntry(entries[i], i, design.entries[i], cl, checks);
    }
    for (const std::string& note : checks.notes) {
        err << "sealrender: " << note << '\n';
    }
    DrawEntries(entries, cl, batch, err, progress);
    SayBatchWarnings(entries, cl, err);
    std::vector<std::string> failures;
    for (const BatchEntry& e : entries) {
        if (e.failure) {
            failures.push_back(*e.failure);
        }
    }
    ReportFailures(failures, err);
    return failures.empty() ? 0 : 1;
}

// --dataset makes seals of its own: no seal of the command line or a design file goes with it.
int RunDatasetCommand(const CommandLine& cl, std::ostream& err, bool progress) {
    dataset::DatasetOptions options;
    bool counted = false;
    for (const auto& [name, value] : cl.dataset) {
        if (auto problem = dataset::ApplyDatasetOption(options, name, value)) {
            err << "sealrender: " << *problem << '\n';
            return 2;
        }
        counted = counted || name == "dataset";
    }
    if (!counted) {
        err << "sealrender: --" << cl.dataset.front().first
            << " belongs to --dataset COUNT, which is not given\n";
        return 2;
    }
    if (!cl.options.empty() || !cl.design.empty() || !cl.saveDesign.empty() || cl.trace) {
        const std::string other = !cl.design.empty()       ? "--design"
                                  : !cl.saveDesign.empty() ? "--save-design"
                                  : cl.trace               ? "--trace"
                                  : cl.options.front().first == "output"
                                      ? "-o (its files go to --output-dir)"
                                      : "--" + cl.options.front().first;
        err << "sealrender: --dataset draws seals of its own and takes no " << other << '\n';
        return 2;
    }
    options.outputDir = cl.outputDir;
    return dataset::RunDataset(options, err, progress);
}

} // namespace

int RunSealRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool errIsTerminal) {
    CommandLine cl;
    if (auto problem = Parse(args, cl)) {
        err << "sealrender: " << *problem << '\n';
        return 2;
    }
    if (cl.help) {
        return WroteAll(out, "the help", err, [&] { out << UsageText(); }) ? 0 : 1;
    }
    if (cl.version) {
        return WroteAll(out, "the version", err, [&] { out << "sealrender " SEAL_VERSION "\n"; })
                   ? 0
                   : 1;
    }

    if (!cl.datasetMerge.empty()) {
        if (!cl.dataset.empty() || !cl.options.empty() || !cl.design.empty() ||
            !cl.saveDesign.empty() || cl.trace || !cl.outputDir.empty()) {
            err << "sealrender: --dataset-merge joins a folder's shards and takes no other "
                   "option\n";
            return 2;
        }
        return dataset::MergeDataset(cl.datasetMerge, err);
    }
    if (!cl.dataset.empty()) {
        return RunDatasetCommand(cl, err, errIsTerminal);
    }

    std::optional<DesignFile> design;
    if (!cl.design.empty()) {
        design::Refusal error;
        design = LoadDesignFile(cl.design, &error);
        if (!design) {
            err << "sealrender: " << error.english << '\n';
            return 2;
        }
        if (design->isArray) {
            if (!cl.saveDesign.empty() || cl.trace) {
                err << "sealrender: --save-design and --trace take a single design, not an array\n";
                return 2;
            }
            return RunBatch(cl, *design, err, errIsTerminal);
        }
    }

    RenderJob job;
    if (design) {
        if (auto problem = ApplyDesign(job, design->entries.front(), cl.design + ": ")) {
            err << "sealrender: " << *problem << '\n';
            return 2;
        }
    }
    if (auto problem = ApplyCommandLine(job, cl)) {
        err << "sealrender: " << *problem << '\n';
        return 2;
    }
    // An output the design file names is found, and later written, through its folder,
    // opened once here.
    AtomicBatch batch;
    std::optional<ConfinedOutput> confined;
    if (design && OutputNamedInDesign(job)) {
        FileError error;
        if (!batch.ConfineTo(OutputFolder(cl), &error)) {
            err << "sealrender: cannot open \"" << OutputFolder(cl) << "\": " << error.reason
                << '\n';
            return 1;
        }
        if (auto problem = ConfineDesignOutput(job, cl, batch, FileIdentity(cl.design),
                                               cl.design + ": ", &confined)) {
            err << "sealrender: " << *problem << '\n';
            return 2;
        }
    }
    // The design as given, before a millimetre design's lengths become the settings'.
    const QJsonObject savedDesign = DesignOfJob(job);
    // The font files first: a millimetre design measures the faces they bring.
    if (auto problem = LoadFontFiles(job, {design ? DesignFolder(cl) : std::string(".")})) {
        err << "sealrender: " << Said(job, *problem, "") << '\n';
        return 2;
    }
    if (auto problem = LoadCentreImage(job, {design ? DesignFolder(cl) : std::string(".")})) {
        err << "sealrender: " << Said(job, *problem, "") << '\n';
        return 2;
    }
    // Fitted, checked and drawn in the time a seal may take.
    const RenderDeadline deadline(cl.timeLimit);
    // The output not written, and why (the time limit named when it was passed).
    const auto notWritten = [&](std::string reason) {
        if (RenderDeadline::Passed()) {
            reason += " (--time-limit)";
        }
        err << "sealrender: cannot write \"" << (job.output == "-" ? "standard output" : job.output)
            << "\": " << reason << '\n';
        return 1;
    };
    const auto tookTooLong = [&] { return notWritten(TookTooLong().english); };
    if (auto problem = ResolveMillimetres(job)) {
        if (RenderDeadline::Passed()) {
            return tookTooLong(); // the fit was cut short, not refused
        }
        err << "sealrender: " << Said(job, *problem, "") << '\n';
        return 2;
    }
    std::optional<ResolvedOutput> output;
    if (auto problem = CheckJob(job, cl.validate, "", &output)) {
        err << "sealrender: " << *problem << '\n';
        return 2;
    }
    for (const std::string& note : FaceNotes(job)) {
        err << "sealrender: " << note << '\n';
    }
    if (const std::optional<NameNote> note = NameNoteOf(job)) {
        err << "sealrender: note: " << note->english
            << " (--complete-name none cuts it as typed)\n";
    }
    if (auto problem = LayoutWarnings(job, output, cl.strict, "", err)) {
        if (RenderDeadline::Passed()) {
            return tookTooLong();
        }
        err << "sealrender: " << *problem << '\n';
        return 2;
    }
    if (job.output == "-" && cl.trace) {
        err << "sealrender: --trace and -o - both write to standard output\n";
        return 2;
    }
    if (job.output.empty() && !cl.trace && cl.saveDesign.empty()) {
        err << "sealrender: no output: give -o FILE, --trace or --save-design (see --help)\n";
        return 2;
    }

    if (!cl.saveDesign.empty()) {
        const QByteArray json = QJsonDocument(savedDesign).toJson(QJsonDocument::Indented);
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(json.constData()),
            static_cast<std::size_t>(json.size()));
        FileError error;
        if (!WriteFileAtomically(cl.saveDesign, bytes, &error)) {
            err << "sealrender: cannot write \"" << cl.saveDesign << "\": " << error.reason << '\n';
            return 1;
        }
    }
    if (cl.trace) {
        const bool traced = WroteAll(out, "the trace", err, [&] {
            SetGdiTrace(&out);
            RenderRaster(job); // the pixel-exact pass
            SetGdiTrace(nullptr);
        });
        if (!traced) {
            return 1;
        }
    }
    if (job.output.empty()) {
        return 0;
    }
    std::optional<std::string> reason;
    if (confined) {
        if (!(reason = RenderBeneath(job, *output, confined->relative, batch, 0))) {
            if (const auto failures = batch.Commit(); !failures.empty()) {
                reason = failures.front().second.reason;
            }
        }
    } else {
        reason = RenderToFile(job, *output, &out);
    }
    return reason ? notWritten(*reason) : 0;
}

} // namespace cli
