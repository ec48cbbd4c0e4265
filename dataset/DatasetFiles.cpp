#include "dataset/DatasetFiles.h"

#include "export/AtomicFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace output;

namespace dataset {

namespace fs = std::filesystem;

namespace {

std::string Within(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

std::string Reason(const std::string& what, int code) {
    return what + ": " + std::strerror(code);
}

// Reads a file a line at a time (without its newline); a last line without one is `torn`.
class LineReader {
  public:
    explicit LineReader(const std::string& path) : m_in(path, std::ios::binary) {}
    bool Exists() const { return m_in.is_open(); }
    bool Next(std::string* line, bool* torn = nullptr) {
        if (!m_in.is_open() || !std::getline(m_in, *line)) {
            return false;
        }
        if (torn) {
            *torn = m_in.eof(); // getline met the end before a newline
        }
        return true;
    }

  private:
    std::ifstream m_in;
};

// The bytes of a file's lines whose index is at most `last`, which come first (the files hold
// images in increasing index); a torn last line is never kept.
off_t PrefixUpTo(const std::string& path, long long last) {
    LineReader lines(path);
    std::string line;
    bool torn = false;
    off_t kept = 0;
    while (lines.Next(&line, &torn) && !torn && IndexOfLine(line) <= last) {
        kept += static_cast<off_t>(line.size() + 1);
    }
    return kept;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

} // namespace

LabelNames LabelNamesFor(int shard, int shards) {
    const std::string tag =
        shards == 1 ? "" : ".shard-" + std::to_string(shard) + "-of-" + std::to_string(shards);
    return {"det" + tag + ".txt",    "rec" + tag + ".txt",   "chars" + tag + ".jsonl",
            "coco" + tag + ".jsonl", "coco" + tag + ".json", "dict" + tag + ".txt"};
}

long long IndexOfLine(const std::string& line) {
    std::size_t at = line.find("images/");
    std::size_t skip = 7;
    const std::size_t rec = line.find("rec/");
    if (rec != std::string::npos && (at == std::string::npos || rec < at)) {
        at = rec;
        skip = 4;
    }
    if (at == std::string::npos) {
        return -1;
    }
    long long index = 0;
    std::size_t i = at + skip, digits = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 18; ++i, ++digits) {
        index = index * 10 + (line[i] - '0');
    }
    return digits == 0 ? -1 : index;
}

LabelAppender::~LabelAppender() {
    for (int fd : m_fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

std::optional<std::string> LabelAppender::Open(const std::string& folder, const LabelNames& names,
                                               bool fresh) {
    const std::string* files[4] = {&names.rec, &names.chars, &names.cocoLines, &names.det};
    for (int i = 0; i < 4; ++i) {
        const std::string path = Within(folder, *files[i]);
        m_fds[i] = ::open(
            path.c_str(),
            O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (fresh ? O_TRUNC : 0), 0666);
        if (m_fds[i] < 0) {
            return Reason("cannot write \"" + path + "\"", errno);
        }
    }
    return std::nullopt;
}

std::optional<std::string> LabelAppender::Append(const std::vector<ImageLabels>& images) {
    std::string texts[4];
    for (const ImageLabels& image : images) {
        texts[0] += image.rec;
        texts[1] += image.chars;
        texts[2] += image.cocoLine;
        texts[3] += image.det;
    }
    for (int i = 0; i < 4; ++i) {
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(texts[i].data()),
                              texts[i].size());
        if (!WriteAllTo(m_fds[i], bytes) || ::fdatasync(m_fds[i]) != 0) {
            return Reason("cannot write the labels", errno);
        }
    }
    return std::nullopt;
}

std::optional<std::string> RecoverLabels(const std::string& folder, const LabelNames& names,
                                         int shard, int shards, Recovered* recovered) {
    *recovered = {};
    // det is written last: the images it names in increasing index, each of this shard and in
    // place, are labelled in every file.
    long long last = -1;
    {
        LineReader det(Within(folder, names.det));
        std::string line;
        bool torn = false;
        while (det.Next(&line, &torn) && !torn) {
            const long long index = IndexOfLine(line);
            const std::size_t tab = line.find('\t');
            if (index <= last || index % shards != shard || tab == std::string::npos ||
                !Exists(Within(folder, line.substr(0, tab)))) {
                break;
            }
            last = index;
        }
    }
    // An image whose strip is missing is made again, with all that follows it.
    {
        LineReader rec(Within(folder, names.rec));
        std::string line;
        bool torn = false;
        while (last >= 0 && rec.Next(&line, &torn) && !torn) {
            const long long index = IndexOfLine(line);
            if (index > last) {
                break;
            }
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos || !Exists(Within(folder, line.substr(0, tab)))) {
                last = index - 1;
            }
        }
    }
    for (const std::string* name : {&names.rec, &names.chars, &names.cocoLines, &names.det}) {
        const std::string path = Within(folder, *name);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            continue; // not written yet
        }
        const off_t keep = PrefixUpTo(path, last);
        if (st.st_size != keep && ::truncate(path.c_str(), keep) != 0) {
            return Reason("cannot cut back \"" + path + "\"", errno);
        }
    }
    LineReader det(Within(folder, names.det));
    std::string line;
    while (det.Next(&line)) {
        ++recovered->complete;
    }
    recovered->next = last < shard ? 0 : (last - shard) / shards + 1;
    return std::nullopt;
}

int ClearStaleTemporaries(const std::string& folder, const std::string& prefix) {
    int removed = 0;
    const auto now = fs::file_time_type::clock::now();
    for (const std::string sub : {"", "images", "rec"}) {
        std::error_code ec;
        for (const fs::directory_entry& entry :
             fs::directory_iterator(fs::path(folder) / sub, ec)) {
            const std::string name = entry.path().filename().string();
            std::error_code statError;
            if (name.rfind(".sealmaker-", 0) != 0 || !entry.is_regular_file(statError) ||
                entry.is_symlink(statError)) {
                continue;
            }
            const auto modified = entry.last_write_time(statError);
            const bool ours = name.rfind(prefix, 0) == 0;
            if (!statError && (ours || now - modified > std::chrono::minutes(10)) &&
                fs::remove(entry.path(), statError)) {
                ++removed;
            }
        }
    }
    return removed;
}

std::optional<std::string> WriteCocoJson(const std::string& folder, const LabelNames& names,
                                         const std::string& infoJson) {
    // Each line is {"image":IMAGE,"annotations":[…]}: the images first, then the annotations.
    static const std::string kImage = "{\"image\":", kAnnotations = ",\"annotations\":[";
    const std::string source = Within(folder, names.cocoLines);
    const std::string target = Within(folder, names.coco);
    AtomicFileStream out;
    FileError error;
    const auto failed = [&] { return "cannot write \"" + target + "\": " + error.reason; };
    if (!out.Open(target, &error) ||
        !out.Write("{\"info\":" + infoJson + ",\"licenses\":[],\"images\":[", &error)) {
        return failed();
    }
    for (const bool annotations : {false, true}) {
        LineReader lines(source);
        std::string line, chunk;
        bool first = true;
        while (lines.Next(&line)) {
            const std::size_t split = line.find(kAnnotations);
            if (line.rfind(kImage, 0) != 0 || split == std::string::npos || line.size() < 2) {
                return "\"" + source + "\" holds a line that is not an image's COCO entry";
            }
            const std::string part =
                annotations ? line.substr(split + kAnnotations.size(),
                                          line.size() - 2 - (split + kAnnotations.size()))
                            : line.substr(kImage.size(), split - kImage.size());
            if (part.empty()) {
                continue;
            }
            chunk += first ? "" : ",";
            chunk += part;
            first = false;
            if (chunk.size() > (1 << 20)) {
                if (!out.Write(chunk, &error)) {
                    return failed();
                }
                chunk.clear();
            }
        }
        chunk += annotations ? "]," : "],\"annotations\":[";
        if (!out.Write(chunk, &error)) {
            return failed();
        }
    }
    static const std::string kCategories =
        "\"categories\":[{\"id\":1,\"name\":\"seal\",\"supercategory\":\"seal\"},"
        "{\"id\":2,\"name\":\"text_line\",\"supercategory\":\"text\"}]}";
    if (!out.Write(kCategories, &error) || !out.Finish(&error)) {
        return failed();
    }
    return std::nullopt;
}

std::optional<std::string> WriteDictionary(const std::string& folder, const LabelNames& names) {
    std::set<char32_t> used;
    LineReader lines(Within(folder, names.rec));
    std::string line;
    while (lines.Next(&line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        for (const char32_t c : QString::fromUtf8(line.substr(tab + 1)).toStdU32String()) {
            used.insert(c);
        }
    }
    std::string text;
    for (const char32_t c : used) {
        text += QString::fromStdU32String(std::u32string(1, c)).toStdString() + '\n';
    }
    FileError error;
    const std::string target = Within(folder, names.dict);
    if (!WriteFileAtomically(
            target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
            &error)) {
        return "cannot write \"" + target + "\": " + error.reason;
    }
    return std::nullopt;
}

namespace {

// Joins the shards' copies of one label file by index into the whole's.
std::optional<std::string> MergeLines(const std::string& folder,
                                      const std::vector<std::string>& shards,
                                      const std::string& whole) {
    std::vector<std::unique_ptr<LineReader>> readers;
    std::vector<std::string> heads(shards.size());
    std::vector<long long> indices(shards.size(), -1);
    const auto advance = [&](std::size_t s) {
        indices[s] = readers[s]->Next(&heads[s]) ? IndexOfLine(heads[s]) : -1;
        if (indices[s] < 0) {
            indices[s] = -1;
        }
    };
    for (std::size_t s = 0; s < shards.size(); ++s) {
        readers.push_back(std::make_unique<LineReader>(Within(folder, shards[s])));
        advance(s);
    }
    AtomicFileStream out;
    FileError error;
    const std::string target = Within(folder, whole);
    if (!out.Open(target, &error)) {
        return "cannot write \"" + target + "\": " + error.reason;
    }
    std::string chunk;
    for (;;) {
        std::size_t best = shards.size();
        for (std::size_t s = 0; s < shards.size(); ++s) {
            if (indices[s] >= 0 && (best == shards.size() || indices[s] < indices[best])) {
                best = s;
            }
        }
        if (best == shards.size()) {
            break;
        }
        chunk += heads[best];
        chunk += '\n';
        if (chunk.size() > (1 << 20)) {
            if (!out.Write(chunk, &error)) {
                return "cannot write \"" + target + "\": " + error.reason;
            }
            chunk.clear();
        }
        advance(best);
    }
    if (!out.Write(chunk, &error) || !out.Finish(&error)) {
        return "cannot write \"" + target + "\": " + error.reason;
    }
    return std::nullopt;
}

} // namespace

int MergeDataset(const std::string& folder, std::ostream& err) {
    // The shards there: det.shard-I-of-K.txt, all of one K.
    static const std::regex kShard(R"(det\.shard-(\d+)-of-(\d+)\.txt)");
    std::map<int, std::set<int>> byCount;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        std::smatch m;
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, m, kShard) && m[1].length() < 8 && m[2].length() < 8) {
            byCount[std::stoi(m[2].str())].insert(std::stoi(m[1].str()));
        }
    }
    if (ec) {
        err << "sealrender: cannot read \"" << folder << "\": " << ec.message() << '\n';
        return 1;
    }
    if (byCount.size() != 1) {
        err << "sealrender: --dataset-merge needs the label files of one run's shards in \""
            << folder << "\" (det.shard-I-of-K.txt, …); "
            << (byCount.empty() ? "there are none" : "there are shards of several runs") << '\n';
        return 2;
    }
    const int shards = byCount.begin()->first;
    const std::set<int>& present = byCount.begin()->second;
    for (int i = 0; i < shards; ++i) {
        // A shard is complete once its COCO file is written, the last of its files.
        if (!present.count(i) || !Exists(Within(folder, LabelNamesFor(i, shards).coco))) {
            err << "sealrender: shard " << i << " of " << shards << " is "
                << (present.count(i) ? "not finished (no " + LabelNamesFor(i, shards).coco + ")"
                                     : "missing")
                << "; run it (with --resume if it was stopped) before merging\n";
            return 2;
        }
    }
    const LabelNames whole = LabelNamesFor(0, 1);
    std::vector<LabelNames> parts;
    for (int i = 0; i < shards; ++i) {
        parts.push_back(LabelNamesFor(i, shards));
    }
    const auto names = [&](std::string LabelNames::*file) {
        std::vector<std::string> all;
        for (const LabelNames& p : parts) {
            all.push_back(p.*file);
        }
        return all;
    };
    std::optional<std::string> problem;
    for (std::string LabelNames::*file :
         {&LabelNames::det, &LabelNames::rec, &LabelNames::chars, &LabelNames::cocoLines}) {
        if (!problem) {
            problem = MergeLines(folder, names(file), whole.*file);
        }
    }
    if (!problem) {
        // The whole's COCO info: the run's, as its manifest says.
        std::ifstream in(Within(folder, "dataset.json"), std::ios::binary);
        const std::string manifest((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        const QJsonObject run =
            QJsonDocument::fromJson(QByteArray::fromStdString(manifest)).object();
        if (run.isEmpty()) {
            err << "sealrender: \"" << Within(folder, "dataset.json")
                << "\" is missing or unreadable: it says what run the shards belong to\n";
            return 2;
        }
        const QJsonObject info{
            {QStringLiteral("description"), QStringLiteral("seal OCR training data, sealrender")},
            {QStringLiteral("seed"), run[QStringLiteral("seed")]},
            {QStringLiteral("count"), run[QStringLiteral("count")]}};
        problem = WriteCocoJson(folder, whole,
                                QJsonDocument(info).toJson(QJsonDocument::Compact).toStdString());
    }
    if (!problem) {
        problem = WriteDictionary(folder, whole);
    }
    if (problem) {
        err << "sealrender: " << *problem << '\n';
        return 1;
    }
    return 0;
}

long long FreeBytes(const std::string& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) {
        return -1;
    }
    return static_cast<long long>(st.f_bavail) * static_cast<long long>(st.f_frsize);
}

} // namespace dataset
