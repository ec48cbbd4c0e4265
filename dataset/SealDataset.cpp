/*
 * Makes a dataset of seal images with their labels, or one shard of it, and can take up a run that
 * was interrupted. Options are first parsed one at a time into a DatasetOptions; the run then
 * checks them, compares or writes the manifest, recovers earlier labels and opens the label files.
 * Workers draw the scenes, stage the encoded files in a shared batch and hand over finished label
 * text. The calling thread alone commits the batch and then appends labels, in order of the
 * images' places in the shard, whatever order the workers finish in. The COCO file and the
 * dictionary are written at the end.
 */
#include "dataset/SealDataset.h"
#include "render/surface/UsableCores.h"

#include "dataset/DatasetFiles.h"
#include "dataset/DatasetScene.h"
#include "export/AtomicFile.h"
#include "export/PngEncoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

using namespace output;

namespace dataset {

namespace {

// With this limit the COCO ids, an image's index times 1000 plus a little, stay near 10^11, which
// a long long and a JSON number both hold exactly.
constexpr long long kMostImages = 100'000'000;

// True only if the entire text is one decimal number: "12x", " 12", "+12", an empty text and a
// number too large for a long long are refused. `value` may have been written even so ("12x"
// leaves 12), so use it only after true.
bool ReadWhole(const std::string& text, long long* value) {
    const std::from_chars_result r =
        std::from_chars(text.data(), text.data() + text.size(), *value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && !text.empty();
}

// Padded to seven digits, so that files sort by number: 42 gives 0000042. Larger numbers are not
// cut; 12345678 keeps its eight digits.
std::string Numbered(long long index) {
    char name[32];
    std::snprintf(name, sizeof name, "%07lld", index);
    return name;
}

// An empty result means that the image could not be encoded, and `stage` reports it so. `quality`
// counts for JPEG only.
std::vector<std::uint8_t> Encode(const QImage& image, const std::string& format, int quality) {
    if (format == "png") {
        return EncodePng(image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    if (!writer.write(image)) {
        return {};
    }
    return {bytes.begin(), bytes.end()};
}

// Coordinates to a tenth of a pixel, which keeps the labels short: 12.345 becomes 123.45, is
// rounded to 123 and gives 12.3.
double Tenths(double v) {
    return std::round(v * 10) / 10;
}

QJsonArray Points(const std::vector<QPointF>& points) {
    QJsonArray out;
    for (const QPointF& p : points) {
        out.append(QJsonArray{Tenths(p.x()), Tenths(p.y())});
    }
    return out;
}

// JSON without line breaks; a newline inside a text is escaped. The label files hold one record
// per line, so this is what keeps a record whole.
std::string Compact(const QJsonDocument& doc) {
    return doc.toJson(QJsonDocument::Compact).toStdString();
}

// One image's detection label: its lines as PaddleOCR's JSON list.
std::string DetectionLabel(const Scene& scene) {
    QJsonArray lines;
    // Lines marked ### are listed here too, although they get no strip for recognition: a detector
    // still has to be told where they are.
    for (const SceneLine& line : scene.lines) {
        lines.append(QJsonObject{
            {QStringLiteral("transcription"), QString::fromStdString(line.transcription)},
            {QStringLiteral("points"), Points(line.polygon)}});
    }
    return Compact(QJsonDocument(lines));
}

// One image's characters: a JSON line with each character's box and the line it belongs to.
std::string CharactersLabel(const std::string& image, const Scene& scene) {
    QJsonArray characters;
    for (std::size_t l = 0; l < scene.lines.size(); ++l) {
        for (const TextCharacter& c : scene.lines[l].characters) {
            characters.append(
                QJsonObject{{QStringLiteral("text"), QString::fromStdString(c.text)},
                            {QStringLiteral("points"), Points({c.box.begin(), c.box.end()})},
                            {QStringLiteral("line"), static_cast<int>(l)}});
        }
    }
    return Compact(
        QJsonDocument(QJsonObject{{QStringLiteral("image"), QString::fromStdString(image)},
                                  {QStringLiteral("characters"), characters}}));
}

// COCO's flat polygon, its area and its box.
QJsonObject CocoShape(const std::vector<QPointF>& polygon) {
    // The area is the shoelace sum over each edge from vertex j to vertex i, where j starts at the
    // last vertex and so closes the polygon. A 10 by 4 rectangle sums to 80 and halves to 40; the
    // sign depends on the direction of travel, hence the absolute value. Area and box are taken
    // from the unrounded points. An empty polygon never enters the loop and leaves a meaningless
    // box, which the caller must discard.
    QJsonArray flat;
    double area = 0, x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const QPointF p = polygon[i];
        flat.append(Tenths(p.x()));
        flat.append(Tenths(p.y()));
        area += polygon[j].x() * p.y() - p.x() * polygon[j].y();
        x0 = std::min(x0, p.x()), y0 = std::min(y0, p.y());
        x1 = std::max(x1, p.x()), y1 = std::max(y1, p.y());
    }
    return {{QStringLiteral("segmentation"), QJsonArray{flat}},
            {QStringLiteral("area"), Tenths(std::abs(area) / 2)},
            {QStringLiteral("bbox"),
             QJsonArray{Tenths(x0), Tenths(y0), Tenths(x1 - x0), Tenths(y1 - y0)}},
            {QStringLiteral("iscrowd"), 0}};
}

// One image's line of coco.jsonl: {"image":ENTRY,"annotations":[the seals, then each line]},
// ids from its index.
std::string CocoLine(const std::string& image, long long index, const Scene& scene) {
    const QJsonObject entry{{QStringLiteral("id"), index},
                            {QStringLiteral("file_name"), QString::fromStdString(image)},
                            {QStringLiteral("width"), scene.image.width()},
                            {QStringLiteral("height"), scene.image.height()}};
    QJsonArray annotations;
    // Ids are counted from the image's index in the whole dataset, so they need no agreement
    // between shards: image 7 has 7001, 7002 and so on. They stay unique for up to a thousand
    // annotations an image.
    long long id = index * 1000;
    const auto add = [&](const std::vector<QPointF>& polygon, int category,
                         const std::string& transcription) {
        QJsonObject a = CocoShape(polygon);
        // The area has been rounded to tenths by now, so one below 0.05 also counts as nothing.
        // The test comes before an id is taken, which leaves no gaps in the numbering.
        if (polygon.size() < 3 || a[QStringLiteral("area")].toDouble() <= 0) {
            return; // wholly beyond the page's edge
        }
        a[QStringLiteral("id")] = ++id;
        a[QStringLiteral("image_id")] = index;
        a[QStringLiteral("category_id")] = category;
        if (!transcription.empty()) {
            a[QStringLiteral("attributes")] = QJsonObject{
                {QStringLiteral("transcription"), QString::fromStdString(transcription)}};
        }
        annotations.append(a);
    };
    // Category 1 is a seal's outline and has no transcription; category 2 is a line of text and
    // carries its own.
    for (const std::vector<QPointF>& outline : scene.outlines) {
        add(outline, 1, "");
    }
    for (const SceneLine& line : scene.lines) {
        add(line.polygon, 2, line.transcription);
    }
    // Joined by hand because a QJsonObject writes its keys in sorted order, which would put
    // "annotations" before "image".
    return "{\"image\":" + Compact(QJsonDocument(entry)) +
           ",\"annotations\":" + Compact(QJsonDocument(annotations)) + "}";
}

// What a run is: a run taken up again must be the same run.
QJsonObject Manifest(const DatasetOptions& o, const CharacterSet* charset) {
    // The seed is kept as text, since a JSON number read as a double cannot hold every 64-bit
    // value. The character set is told by a digest of its content, so the file may move but not
    // change. The shard is not listed: all shards of one run write the same manifest.
    return {
        {QStringLiteral("count"), o.count},
        {QStringLiteral("seed"), QString::number(o.seed)},
        {QStringLiteral("augment"), o.augment ? QStringLiteral("default") : QStringLiteral("none")},
        {QStringLiteral("image-size"), o.imageSize},
        {QStringLiteral("image-format"), QString::fromStdString(o.imageFormat)},
        {QStringLiteral("rotation"), o.rotation},
        {QStringLiteral("charset"),
         charset ? QString::number(charset->Digest(), 16) : QStringLiteral("any")},
        {QStringLiteral("labels"), 2}};
}

std::string CocoInfo(const DatasetOptions& o) {
    return Compact(QJsonDocument(QJsonObject{
        {QStringLiteral("description"), QStringLiteral("seal OCR training data, sealrender")},
        {QStringLiteral("seed"), QString::number(o.seed)},
        {QStringLiteral("count"), o.count}}));
}

// About how many bytes an image takes with its strips and labels, blocks included.
double BytesPerImage(const DatasetOptions& o) {
    // Where no side is set (0), 640 by 600 pixels are assumed. A JPEG of side 640 has 409600
    // pixels, hence 122880 bytes encoded; with a factor of 1.3 for the strips and 19384 bytes for
    // blocks and labels that makes about 179 KB.
    const double pixels = o.imageSize > 0 ? double(o.imageSize) * o.imageSize : 640.0 * 600;
    const double encoded = o.imageFormat == "png" ? pixels * 2.2 : pixels * 0.3;
    return encoded * 1.3 + 4 * 4096 + 3000;
}

// Steps of 1000, not 1024, and one decimal from KB upwards: 179128 gives "179.1 KB". The last unit
// takes whatever is left, however large.
std::string Size(double bytes) {
    const char* units[] = {"bytes", "KB", "MB", "GB", "TB", "PB"};
    int u = 0;
    while (bytes >= 1000 && u < 5) {
        bytes /= 1000, ++u;
    }
    char text[64];
    std::snprintf(text, sizeof text, u == 0 ? "%.0f %s" : "%.1f %s", bytes, units[u]);
    return text;
}

// A missing or unreadable file gives an empty text, as does one over 1 MiB. RunDataset takes an
// empty manifest to mean that there is no run to take up.
std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > (1 << 20) ? std::string() : text;
}

// One image made: its files staged, its labels ready once they are in place.
struct Made {
    // Set only after the image and all its strips are staged. A result that is not ok is still
    // handed over, because the labelling thread goes from place to place and would wait forever at
    // one that never came.
    bool ok = false;
    ImageLabels labels;
};

} // namespace

// The names must match the branches of ApplyDatasetOption: one listed only here would come back
// from there as an unknown option.
bool IsDatasetOption(const std::string& name) {
    for (const char* known : {"dataset", "seed", "shard", "augment", "image-size", "image-format",
                              "rotation", "charset", "resume"}) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

// Returns nothing on success, otherwise the message for the user. Each value is checked before it
// is stored, so a refused one leaves `o` as it was.
std::optional<std::string> ApplyDatasetOption(DatasetOptions& o, const std::string& name,
                                              const std::string& value) {
    long long n = 0;
    if (name == "dataset") {
        if (!ReadWhole(value, &n) || n <= 0 || n > kMostImages) {
            return "--dataset takes how many images to make, 1 to " + std::to_string(kMostImages);
        }
        o.count = n;
    } else if (name == "seed") {
        // Read as a signed number, so the largest seed accepted here is 2^63 - 1.
        if (!ReadWhole(value, &n) || n < 0) {
            return std::string("--seed takes a whole number from 0");
        }
        o.seed = static_cast<std::uint64_t>(n);
    } else if (name == "shard") {
        const std::size_t slash = value.find('/');
        long long i = -1, k = 0;
        // The test for the slash comes first, as the substrings after it rely on its position.
        // "2/8" gives shard 2 of 8; "8/8" is refused because shards count from 0, and "1/2/3"
        // because "2/3" is not a number.
        if (slash == std::string::npos || !ReadWhole(value.substr(0, slash), &i) ||
            !ReadWhole(value.substr(slash + 1), &k) || k < 1 || k > 1'000'000 || i < 0 || i >= k) {
            return "--shard takes I/K: the shard I of K shards, I from 0 to K-1 (\"" + value +
                   "\" is not one)";
        }
        o.shard = static_cast<int>(i);
        o.shards = static_cast<int>(k);
    } else if (name == "augment") {
        if (value != "none" && value != "default") {
            return "--augment takes none or default";
        }
        o.augment = value == "default";
    } else if (name == "image-size") {
        if (!ReadWhole(value, &n) || n < 256 || n > 4096) {
            return std::string("--image-size takes the images' side in pixels, 256 to 4096 (a "
                               "smaller image's lines are too small to read)");
        }
        o.imageSize = static_cast<int>(n);
    } else if (name == "image-format") {
        if (value != "jpg" && value != "png") {
            return std::string("--image-format takes jpg or png");
        }
        o.imageFormat = value;
    } else if (name == "rotation") {
        if (!ReadWhole(value, &n) || n < 0 || n > 180) {
            return std::string("--rotation takes the most degrees a seal is turned either way, "
                               "0 to 180");
        }
        o.rotation = static_cast<double>(n);
    } else if (name == "charset") {
        if (value.empty()) {
            return std::string("--charset takes a character dictionary file, one character a line");
        }
        // Only the path is stored; whether the file can be read shows when RunDataset loads it.
        o.charset = value;
    } else if (name == "resume") {
        // A plain switch: its value is not looked at.
        o.resume = true;
    } else {
        return "unknown dataset option --" + name;
    }
    return std::nullopt;
}

// Returns 0 when everything was made, 2 when the options cannot be carried out as given (a missing
// count or folder, an unreadable character set, another run's manifest, too little disk space),
// and 1 when a folder, file or image failed. Messages go to `err`.
int RunDataset(const DatasetOptions& o, std::ostream& err, bool progress) {
    if (o.count <= 0) {
        err << "sealrender: --dataset takes how many images to make\n";
        return 2;
    }
    if (o.outputDir.empty()) {
        err << "sealrender: --dataset needs --output-dir, the folder the dataset is written in\n";
        return 2;
    }
    // Lives until the function returns, because the scene options hold a pointer to it that the
    // workers use.
    std::optional<CharacterSet> charset;
    if (!o.charset.empty()) {
        std::string error;
        charset = CharacterSet::Load(o.charset, &error);
        if (!charset) {
            err << "sealrender: " << error << '\n';
            return 2;
        }
    }
    namespace fs = std::filesystem;
    const std::string manifestPath = (fs::path(o.outputDir) / "dataset.json").string();
    const std::string manifest =
        Compact(QJsonDocument(Manifest(o, charset ? &*charset : nullptr))) + "\n";
    // --resume where no run was begins one, so that a job requeued after preemption can run
    // the same command every time.
    const std::string before = o.resume ? ReadSmallFile(manifestPath) : std::string();
    const bool resume = o.resume && !before.empty();
    if (resume) {
        // Comparing the bytes is enough, as QJsonObject writes its keys in a fixed order. `before`
        // is not empty here, so cutting off its final newline for the message cannot underflow.
        if (before != manifest) {
            err << "sealrender: --resume needs the options of the run it takes up: \""
                << manifestPath << "\" says " << before.substr(0, before.size() - 1)
                << ", these are " << manifest.substr(0, manifest.size() - 1) << '\n';
            return 2;
        }
    }
    // This shard's images, by their place in it: index shard + k × shards.
    const long long total = (o.count - o.shard + o.shards - 1) / o.shards;
    {
        // The disk that will hold the folder: the nearest folder that exists already.
        fs::path there = fs::absolute(o.outputDir);
        std::error_code ec;
        // Climbs until a folder exists or the root is reached, whose parent is itself; without
        // that last test a missing root would loop forever.
        while (!fs::exists(there, ec) && there.has_parent_path() && there != there.parent_path()) {
            there = there.parent_path();
        }
        const long long free = FreeBytes(there.string());
        const double needed = BytesPerImage(o) * static_cast<double>(total);
        // A negative number of free bytes means it is not known, and the run goes ahead without
        // this check.
        if (free >= 0 && needed > static_cast<double>(free)) {
            err << "sealrender: " << total << " images need about " << Size(needed) << ", but \""
                << o.outputDir << "\" has " << Size(static_cast<double>(free))
                << " free; make fewer, or shard them over several disks\n";
            return 2;
        }
    }
    std::error_code ec;
    for (const char* sub : {"images", "rec"}) {
        // A folder that is there already is no error, so a resumed run and other shards writing to
        // the same folder pass.
        fs::create_directories(fs::path(o.outputDir) / sub, ec);
        if (ec) {
            err << "sealrender: cannot make \"" << (fs::path(o.outputDir) / sub).string()
                << "\": " << ec.message() << '\n';
            return 1;
        }
    }
    AtomicBatch batch;
    {
        FileError error;
        if (!batch.ConfineTo(o.outputDir, &error)) {
            err << "sealrender: cannot open \"" << o.outputDir << "\": " << error.reason << '\n';
            return 1;
        }
    }
    // This shard's temporary files are named as its own: a run that died left them.
    const std::string tag = "d" + std::to_string(o.shard) + "of" + std::to_string(o.shards);
    batch.SetTemporaryTag(tag);
    // Limited to this shard's prefix, so the files of other shards at work in the same folder are
    // left alone. It has to come before the first staging, as this run's own temporary files carry
    // the same prefix.
    ClearStaleTemporaries(o.outputDir, AtomicBatch::TemporaryPrefix(tag));
    const LabelNames names = LabelNamesFor(o.shard, o.shards);
    Recovered recovered;
    if (resume) {
        // Finds where the shard's labels stop. recovered.next is the first place still to be made,
        // and the workers, the labelling and the progress all start from it.
        if (auto problem = RecoverLabels(o.outputDir, names, o.shard, o.shards, &recovered)) {
            err << "sealrender: " << *problem << '\n';
            return 1;
        }
    } else {
        // Written before the first image, so that a run stopped early already has the manifest
        // that --resume compares.
        FileError error;
        if (!WriteFileAtomically(
                manifestPath,
                std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()),
                &error)) {
            err << "sealrender: cannot write \"" << manifestPath << "\": " << error.reason << '\n';
            return 1;
        }
    }
    LabelAppender labels;
    if (auto problem = labels.Open(o.outputDir, names, !resume)) {
        err << "sealrender: " << *problem << '\n';
        return 1;
    }

    std::vector<std::string> failures;
    // Guards `failures`, which both the workers and this thread add to. It is read without the
    // lock only after the workers are done.
    std::mutex failing;
    const auto fail = [&](const std::string& what) {
        const std::lock_guard<std::mutex> lock(failing);
        failures.push_back(what);
    };
    // Hands one file to the batch and records any failure itself, so a caller only has to give up
    // on false. The image's index goes along as the tag by which Commit reports a file it could
    // not place. Workers call this while this thread commits, so the batch has to bear both at
    // once.
    const auto stage = [&](const std::string& name, const std::vector<std::uint8_t>& bytes,
                           long long index) {
        FileError error;
        if (bytes.empty()) {
            fail(name + ": the image cannot be encoded");
            return false;
        }
        if (!batch.StageBeneath(name, bytes, static_cast<std::size_t>(index), &error)) {
            fail("cannot write \"" + name + "\": " + error.reason);
            return false;
        }
        return true;
    };
    SceneOptions scene;
    scene.width = scene.height = o.imageSize;
    scene.augment = o.augment;
    scene.rotation = o.rotation;
    scene.charset = charset ? &*charset : nullptr;
    const std::string ext = "." + o.imageFormat;
    // Makes one image on a worker's thread. The scene gets only the seed, the index in the whole
    // dataset and the shared options, not the shard or the thread. An early return leaves `ok`
    // false: files already staged are still placed, but no label line is written for them.
    const auto make = [&](long long index) {
        Made made;
        made.labels.index = index;
        const Scene s = MakeScene(o.seed, static_cast<std::uint64_t>(index), scene);
        if (!s.reason.empty()) {
            fail("image " + Numbered(index) + ": " + s.reason);
            return made;
        }
        const std::string image = "images/" + Numbered(index) + ext;
        if (!stage(image, Encode(s.image, o.imageFormat, s.jpegQuality), index)) {
            return made;
        }
        for (std::size_t l = 0; l < s.lines.size(); ++l) {
            const SceneLine& line = s.lines[l];
            if (line.transcription == "###" || line.strip.isNull()) {
                continue; // nothing to read
            }
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "_%02zu", l);
            const std::string strip = "rec/" + Numbered(index) + suffix + ext;
            if (!stage(strip, Encode(line.strip, o.imageFormat, s.jpegQuality), index)) {
                return made;
            }
            made.labels.rec += strip + '\t' + line.transcription + '\n';
        }
        // Filled in only now, when every strip has been staged. Each ends its own line, so that
        // LabelAppender can be given complete records.
        made.labels.det = image + '\t' + DetectionLabel(s) + '\n';
        made.labels.chars = CharactersLabel(image, s) + '\n';
        made.labels.cocoLine = CocoLine(image, index, s) + '\n';
        made.ok = true;
        return made;
    };

    // Workers make images in order of their place in the shard, at most kAhead beyond the last
    // one labelled; this thread places them and appends their labels in that order.
    const unsigned cores = UsableCores();
    // Limits how many finished results and staged files pile up behind a slow image: 128 places
    // with 8 cores.
    const long long kAhead = 16LL * cores;
    // The next place to hand out. The atomic increment gives each place to exactly one worker.
    std::atomic<long long> next = recovered.next;
    // Changed by this thread alone and under `waiting`, as the workers compare against it there.
    // This thread may therefore read it without the lock.
    long long labelled = recovered.next; // places below this are labelled (or failed)
    // Results that are finished but not yet labelled, by place. An image done early waits here for
    // those before it.
    std::map<long long, Made> ready;
    std::mutex waiting;
    std::condition_variable changed;
    bool stopping = false;
    std::atomic<unsigned> working = 0;
    const auto work = [&] {
        for (long long k = next++; k < total; k = next++) {
            {
                std::unique_lock<std::mutex> lock(waiting);
                // The worker that holds the earliest open place always passes, since its place
                // equals `labelled`; so the window cannot block itself.
                changed.wait(lock, [&] { return k < labelled + kAhead || stopping; });
                if (stopping) {
                    break;
                }
            }
            // Turns a place in the shard into an index in the dataset: place 2 of shard 1 of 4 is
            // image 9. Done without the lock, so that the workers really draw in parallel.
            Made made = make(o.shard + k * o.shards);
            {
                const std::lock_guard<std::mutex> lock(waiting);
                ready.emplace(k, std::move(made));
            }
            changed.notify_all();
        }
        --working;
        changed.notify_all();
    };
    const long long left = total - recovered.next;
    // The workers run in Qt's global pool: Qt splits a large fill or image conversion across
    // that pool's threads unless it is asked from one of them, and with a worker on every core
    // already the split only costs (a tenth of the time went to waking and waiting).
    QThreadPool& pool = *QThreadPool::globalInstance();
    pool.setMaxThreadCount(std::max(pool.maxThreadCount(), static_cast<int>(cores)));
    // No more workers than images left. When a resumed run was already complete none starts, and
    // the loop below ends on its first pass.
    for (unsigned t = 0; t < std::min<long long>(cores, std::max(0LL, left)); ++t) {
        // Counted before the start, not by the worker itself: otherwise this thread could see 0
        // before the first worker runs and take the work for finished.
        ++working;
        pool.start(work);
    }
    const auto start = std::chrono::steady_clock::now();
    auto shown = start;
    // Shows at most five updates a second, except the last, which is always written when progress
    // is wanted. The rate counts only images of this run, not recovered ones. The carriage return
    // overwrites the line, and the trailing spaces cover what a longer one left.
    const auto show = [&](bool last) {
        const auto now = std::chrono::steady_clock::now();
        if (!progress || (!last && now - shown < std::chrono::milliseconds(200))) {
            return;
        }
        shown = now;
        const double seconds = std::chrono::duration<double>(now - start).count();
        char line[128];
        std::snprintf(line, sizeof line, "\r%lld/%lld images, %.0f/s   ", labelled, total,
                      seconds > 0 ? static_cast<double>(labelled - recovered.next) / seconds : 0.0);
        err << line << (last ? "\n" : "") << std::flush;
    };
    std::optional<std::string> labelProblem;
    for (;;) {
        std::vector<Made> run;
        {
            std::unique_lock<std::mutex> lock(waiting);
            // Waits until the next place in order is there and half the window is filled, so that
            // files are committed in groups: with 8 cores, 64 results. The limit of 250 ms lets
            // smaller groups through, keeps the progress moving and notices a worker's end
            // signalled just before the wait.
            changed.wait_for(lock, std::chrono::milliseconds(250), [&] {
                return working == 0 || (ready.count(labelled) &&
                                        ready.size() >= static_cast<std::size_t>(kAhead / 2));
            });
            // Takes only an unbroken row from `labelled` on: with 5, 6 and 8 ready and 5 due, it
            // takes 5 and 6, and 8 stays until 7 arrives. Raising `labelled` also moves the
            // workers' window on.
            for (auto it = ready.find(labelled); it != ready.end() && it->first == labelled;
                 it = ready.find(labelled)) {
                run.push_back(std::move(it->second));
                ready.erase(it);
                ++labelled;
            }
            // `run` must be empty too: the last results may have just been taken out of `ready`
            // and still need their commit and labels.
            if (run.empty() && working == 0 && ready.empty()) {
                break;
            }
        }
        // Their images and strips in place first, then their labels.
        std::map<long long, bool> unplaced;
        for (const auto& [tag, error] : batch.Commit()) {
            // The tag is the image's index in the dataset, as `stage` passed it, not its place in
            // the shard.
            const long long index = static_cast<long long>(tag);
            fail("cannot write a file of image " + Numbered(index) + ": " + error.reason);
            unplaced[index] = true;
        }
        std::vector<ImageLabels> complete;
        for (Made& made : run) {
            // An image that failed or has an unplaced file is left out of the labels; its place
            // still counts as passed, so the ones after it go on.
            if (made.ok && !unplaced.count(made.labels.index)) {
                complete.push_back(std::move(made.labels));
            }
        }
        // After one failed append no more labels are written, though files already staged are
        // still committed.
        if (!complete.empty() && !labelProblem) {
            labelProblem = labels.Append(complete);
            if (labelProblem) {
                fail(*labelProblem);
                const std::lock_guard<std::mutex> lock(waiting);
                // Set under the lock that the workers' wait uses, so a waiting worker cannot miss
                // it; a worker looks at it before it makes its next image.
                stopping = true;
            }
        }
        // Wakes the workers whose places have come into the window, and those that have to see
        // `stopping`.
        changed.notify_all();
        show(false);
    }
    // The workers use this function's local variables by reference, so none may still be running
    // when it returns.
    pool.waitForDone();
    show(true);
    // Both are made from the shard's label files, so they are skipped when those could not be
    // written in full. The dictionary is tried only after the COCO file succeeded.
    if (!labelProblem) {
        if (auto problem = WriteCocoJson(o.outputDir, names, CocoInfo(o))) {
            fail(*problem);
        } else if (auto dict = WriteDictionary(o.outputDir, names)) {
            fail(*dict);
        }
    }
    // Workers report failures in whatever order they come; sorting gives a stable list, and the
    // padded numbers put the images in order.
    std::sort(failures.begin(), failures.end());
    constexpr std::size_t kShown = 10;
    // Shows the first ten, so that a full disk does not print a line for every image; the rest are
    // only counted.
    for (std::size_t i = 0; i < std::min(failures.size(), kShown); ++i) {
        err << "sealrender: " << failures[i] << '\n';
    }
    if (failures.size() > kShown) {
        err << "sealrender: … and " << failures.size() - kShown << " more\n";
    }
    // A single failure makes the result 1, even though the other images and their labels remain in
    // place.
    return failures.empty() ? 0 : 1;
}

} // namespace dataset
