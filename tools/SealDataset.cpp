/*
 * Draws one shard of a numbered set of seal images on several threads and writes them with their
 * text strips and label files. ApplyDatasetOption checks and stores the options that RunDataset
 * then works from. Workers take image after image, stage the encoded files in a shared batch and
 * leave the label text in slots of their own, so the labels come out in index order whichever
 * thread finishes first. The label files are staged once the workers have ended and the images
 * have been committed. Failures are collected along the way and decide the exit status.
 */
#include "SealDataset.h"

#include "AtomicFile.h"
#include "DatasetScene.h"
#include "PngEncoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Also keeps the COCO ids small: the largest index, 99,999,999, times 1000 is far below 2^53, so a
// JSON reader that uses doubles still gets them exactly.
constexpr long long kMostImages = 100'000'000;

// True only if the entire text is one number in range: "12x", "+5", " 7" and "" all fail. *value
// may have changed even then ("12x" leaves 12), so use it only after true.
bool ReadWhole(const std::string& text, long long* value) {
    const std::from_chars_result r =
        std::from_chars(text.data(), text.data() + text.size(), *value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && !text.empty();
}

// Pads to at least seven digits, 12 giving 0000012, so that names sort by index. From 10,000,000
// on the names grow longer but stay distinct.
std::string Numbered(long long index) {
    char name[32];
    std::snprintf(name, sizeof name, "%07lld", index);
    return name;
}

// Any format but "png" is written as JPEG, and only there does quality count. An empty result
// means that the encoding failed; stage relies on this.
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

// One decimal, halves away from zero: 12.34 gives 12.3 and -0.25 gives -0.3.
double Tenths(double v) {
    return std::round(v * 10) / 10;
}

// One image's detection label: its lines as PaddleOCR's JSON list.
std::string DetectionLabel(const Scene& scene) {
    QJsonArray lines;
    for (const SceneLine& line : scene.lines) {
        QJsonArray points;
        for (const QPointF& p : line.polygon) {
            points.append(QJsonArray{Tenths(p.x()), Tenths(p.y())});
        }
        lines.append(QJsonObject{
            {QStringLiteral("transcription"), QString::fromStdString(line.transcription)},
            {QStringLiteral("points"), points}});
    }
    // Compact output has no line breaks, which det needs: it holds one image per line, its name
    // and this list parted by a tab.
    return QJsonDocument(lines).toJson(QJsonDocument::Compact).toStdString();
}

QJsonArray Points(const std::vector<QPointF>& points) {
    QJsonArray out;
    for (const QPointF& p : points) {
        out.append(QJsonArray{Tenths(p.x()), Tenths(p.y())});
    }
    return out;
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
    return QJsonDocument(QJsonObject{{QStringLiteral("image"), QString::fromStdString(image)},
                                     {QStringLiteral("characters"), characters}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// COCO's flat polygon, its area and its box.
QJsonObject CocoShape(const std::vector<QPointF>& polygon) {
    // Needs at least one point, or the box keeps its huge starting values; CocoOf passes only
    // polygons of three or more.
    QJsonArray flat;
    double area = 0, x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    // The shoelace formula: j trails i and starts at the last point, so the closing edge counts
    // too. The square (0,0), (10,0), (10,10), (0,10) sums to 0 + 0 + 100 + 100 = 200, and half of
    // that is the area, 100. The sign depends on the direction of the outline, hence the abs
    // below.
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

// One image's COCO entry and its annotations (the seal, then each line), ids from its index.
std::pair<QJsonObject, QJsonArray> CocoOf(const std::string& image, long long index,
                                          const Scene& scene) {
    const QJsonObject entry{{QStringLiteral("id"), index},
                            {QStringLiteral("file_name"), QString::fromStdString(image)},
                            {QStringLiteral("width"), scene.image.width()},
                            {QStringLiteral("height"), scene.image.height()}};
    QJsonArray annotations;
    // Image 12 numbers its annotations 12001, 12002 and so on, so shards made apart never share an
    // id as long as an image has at most 1000 of them.
    long long id = index * 1000;
    const auto add = [&](const std::vector<QPointF>& polygon, int category,
                         const std::string& transcription) {
        // Fewer than three points enclose no area; such a polygon is left out and uses up no id.
        if (polygon.size() < 3) {
            return;
        }
        QJsonObject a = CocoShape(polygon);
        a[QStringLiteral("id")] = ++id;
        a[QStringLiteral("image_id")] = index;
        a[QStringLiteral("category_id")] = category;
        if (!transcription.empty()) {
            a[QStringLiteral("attributes")] = QJsonObject{
                {QStringLiteral("transcription"), QString::fromStdString(transcription)}};
        }
        annotations.append(a);
    };
    for (const std::vector<QPointF>& outline : scene.outlines) {
        add(outline, 1, "");
    }
    for (const SceneLine& line : scene.lines) {
        add(line.polygon, 2, line.transcription);
    }
    return {entry, annotations};
}

// While the dataset is drawn on a terminal: one line, rewritten in place.
void ShowProgress(const std::atomic<long long>& done, long long total, std::ostream& err) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Read once for both the text and the test, so the last line printed shows the full count.
        // The loop ends only when done reaches total, which is why workers must count failed
        // images too. A shard without images prints 0/0 and returns at once.
        const long long now = done.load();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        char line[128];
        // The blanks at the end cover what a longer line before it left on the terminal.
        std::snprintf(line, sizeof line, "\r%lld/%lld images, %.0f/s   ", now, total,
                      seconds > 0 ? now / seconds : 0.0);
        err << line << std::flush;
        if (now >= total) {
            err << '\n';
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

} // namespace

// The names have to match the branches of ApplyDatasetOption, which answers any other name with an
// error.
bool IsDatasetOption(const std::string& name) {
    for (const char* known :
         {"dataset", "seed", "shard", "augment", "image-size", "image-format"}) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

// Gives the message for a bad value, or nothing on success. Each branch checks before it stores,
// so a refused value leaves o as it was.
std::optional<std::string> ApplyDatasetOption(DatasetOptions& o, const std::string& name,
                                              const std::string& value) {
    long long n = 0;
    if (name == "dataset") {
        if (!ReadWhole(value, &n) || n <= 0 || n > kMostImages) {
            return "--dataset takes how many images to make, 1 to " + std::to_string(kMostImages);
        }
        o.count = n;
    } else if (name == "seed") {
        // Read as a signed number, so the largest seed accepted is 2^63 - 1.
        if (!ReadWhole(value, &n) || n < 0) {
            return std::string("--seed takes a whole number from 0");
        }
        o.seed = static_cast<std::uint64_t>(n);
    } else if (name == "shard") {
        const std::size_t slash = value.find('/');
        // "2/8" gives shard 2 of 8. "8/8" is refused because shards count from 0, and "1/2/3"
        // because "2/3" is not a whole number.
        long long i = -1, k = 0;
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
        if (!ReadWhole(value, &n) || n < 64 || n > 4096) {
            return std::string("--image-size takes the images' side in pixels, 64 to 4096");
        }
        o.imageSize = static_cast<int>(n);
    } else if (name == "image-format") {
        if (value != "jpg" && value != "png") {
            return std::string("--image-format takes jpg or png");
        }
        o.imageFormat = value;
    } else {
        return "unknown dataset option --" + name;
    }
    return std::nullopt;
}

// Returns 0 if everything was written, 1 if anything failed and 2 if the options do not suffice to
// start. A failed image does not stop the others.
int RunDataset(const DatasetOptions& o, std::ostream& err, bool progress) {
    if (o.count <= 0) {
        err << "sealrender: --dataset takes how many images to make\n";
        return 2;
    }
    if (o.outputDir.empty()) {
        err << "sealrender: --dataset needs --output-dir, the folder the dataset is written in\n";
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const char* sub : {"images", "rec"}) {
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
        // From here on, stage takes names relative to the output folder, such as
        // images/0000012.jpg.
        if (!batch.ConfineTo(o.outputDir, &error)) {
            err << "sealrender: cannot open \"" << o.outputDir << "\": " << error.reason << '\n';
            return 1;
        }
    }
    // This shard's images, by their index in the whole dataset.
    std::vector<long long> indices;
    // Takes every o.shards-th index: with 10 images, shard 1 of 4 gets 1, 5 and 9. o.shards must
    // be at least 1 for the loop to end. A shard number not below the count gets no images.
    for (long long i = o.shard; i < o.count; i += o.shards) {
        indices.push_back(i);
    }
    // One slot for each image, sized before the threads start and not resized while they run. Each
    // slot is written by the one worker that drew its k, so no lock is needed.
    std::vector<std::string> det(indices.size()), rec(indices.size()), chars(indices.size());
    std::vector<std::pair<QJsonObject, QJsonArray>> coco(indices.size());
    std::vector<std::string> failures;
    std::mutex failing;
    const auto fail = [&](const std::string& what) {
        const std::lock_guard<std::mutex> lock(failing);
        failures.push_back(what);
    };
    // A file is tagged with its image's index; the labels with kLabels.
    constexpr std::size_t kLabels = static_cast<std::size_t>(-1);
    // Calls fail, which takes the failing mutex, so it must not be called with that one held.
    // Workers hold committing around it.
    const auto commit = [&] {
        for (const auto& [tag, error] : batch.Commit()) {
            fail((tag == kLabels
                      ? std::string("cannot write the labels")
                      : "cannot write a file of image " + Numbered(static_cast<long long>(tag))) +
                 ": " + error.reason);
        }
    };
    const std::string ext = "." + o.imageFormat;
    constexpr std::size_t kGroup = 512;
    std::atomic<std::size_t> next = 0;
    std::atomic<long long> done = 0;
    std::mutex committing;
    // Workers call this at the same time, without a lock here, so the batch itself has to stand
    // concurrent staging, also while another worker commits.
    const auto stage = [&](const std::string& name, const std::vector<std::uint8_t>& bytes,
                           std::size_t tag, bool mayBeEmpty = false) {
        FileError error;
        // Empty bytes are Encode's sign of failure. Label files pass mayBeEmpty, since a shard
        // without images has empty ones.
        if (bytes.empty() && !mayBeEmpty) {
            fail(name + ": the image cannot be encoded");
            return false;
        }
        if (!batch.StageBeneath(name, bytes, tag, &error)) {
            fail("cannot write \"" + name + "\": " + error.reason);
            return false;
        }
        return true;
    };
    const auto work = [&] {
        // The atomic increment hands each k to exactly one worker, and a slow image holds up only
        // its own thread.
        for (std::size_t k = next++; k < indices.size(); k = next++) {
            const long long index = indices[k];
            // MakeScene gets the index in the whole dataset, not k, so the number of shards does
            // not change what is asked of it.
            const Scene scene =
                MakeScene(o.seed, static_cast<std::uint64_t>(index), o.imageSize, o.augment);
            // The slots of this image stay empty, which keeps it out of all the labels.
            if (!scene.reason.empty()) {
                fail("image " + Numbered(index) + ": " + scene.reason);
                ++done;
                continue;
            }
            const std::string image = "images/" + Numbered(index) + ext;
            // Once a file cannot be encoded or staged, whole turns false: the remaining strips are
            // skipped and the image gets no labels. Files staged before that stay in the batch.
            bool whole = stage(image, Encode(scene.image, o.imageFormat, scene.jpegQuality),
                               static_cast<std::size_t>(index));
            std::string recLines;
            for (std::size_t l = 0; l < scene.lines.size() && whole; ++l) {
                const SceneLine& line = scene.lines[l];
                // Such a line still appears in the detection label with its polygon. Since l
                // counts on, strip numbers can have gaps, such as _00 and then _02.
                if (line.transcription == "###" || line.strip.isNull()) {
                    continue; // nothing to read, or no line to read it along
                }
                char suffix[32];
                std::snprintf(suffix, sizeof suffix, "_%02zu", l);
                const std::string strip = "rec/" + Numbered(index) + suffix + ext;
                whole = stage(strip, Encode(line.strip, o.imageFormat, scene.jpegQuality),
                              static_cast<std::size_t>(index));
                recLines += strip + '\t' + line.transcription + '\n';
            }
            if (whole) {
                det[k] = image + '\t' + DetectionLabel(scene) + '\n';
                rec[k] = recLines;
                chars[k] = CharactersLabel(image, scene) + '\n';
                coco[k] = CocoOf(image, index, scene);
            }
            // Committing in groups keeps the number of waiting files from growing with the
            // dataset. Several workers may see the limit reached at once; the mutex makes them
            // commit in turn.
            if (batch.Staged() >= kGroup) {
                const std::lock_guard<std::mutex> lock(committing);
                commit();
            }
            ++done;
        }
    };
    // hardware_concurrency may answer 0 when the number is unknown; without the max, no thread
    // would start and no image be drawn.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::min<std::size_t>(cores, indices.size()); ++t) {
        threads.emplace_back(work);
    }
    // Runs on the calling thread while the workers draw, and is the only writer to err during that
    // time.
    if (progress) {
        ShowProgress(done, static_cast<long long>(indices.size()), err);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // Takes the files left over from the last group. No lock is needed, as the workers have been
    // joined.
    commit();
    // The labels last, once their images are in place.
    const std::string suffix = o.shards == 1 ? ".txt"
                                             : ".shard-" + std::to_string(o.shard) + "-of-" +
                                                   std::to_string(o.shards) + ".txt";
    // Dropping the last four characters removes ".txt" to make room for another ending: shard 2 of
    // 8 writes det.shard-2-of-8.txt and chars.shard-2-of-8.jsonl, a single shard det.txt and
    // chars.jsonl.
    for (const auto& [name, parts] :
         {std::pair{"det" + suffix, &det},
          {"rec" + suffix, &rec},
          {"chars" + suffix.substr(0, suffix.size() - 4) + ".jsonl", &chars}}) {
        std::string text;
        for (const std::string& part : *parts) {
            text += part;
        }
        stage(name, std::vector<std::uint8_t>(text.begin(), text.end()), kLabels, true);
    }
    {
        QJsonArray images, annotations;
        for (const auto& [entry, theirs] : coco) {
            // An empty entry is the untouched slot of an image that failed.
            if (!entry.isEmpty()) {
                images.append(entry);
                for (const QJsonValue& a : theirs) {
                    annotations.append(a);
                }
            }
        }
        // The ids 1 and 2 must stay those that CocoOf gives to outlines and lines.
        const QJsonArray categories{
            QJsonObject{{QStringLiteral("id"), 1},
                        {QStringLiteral("name"), QStringLiteral("seal")},
                        {QStringLiteral("supercategory"), QStringLiteral("seal")}},
            QJsonObject{{QStringLiteral("id"), 2},
                        {QStringLiteral("name"), QStringLiteral("text_line")},
                        {QStringLiteral("supercategory"), QStringLiteral("text")}}};
        // The seed is written as a string because many JSON readers hold numbers as doubles, which
        // are exact only up to 2^53.
        const QJsonObject info{
            {QStringLiteral("description"), QStringLiteral("seal OCR training data, sealrender")},
            {QStringLiteral("seed"), QString::number(o.seed)},
            {QStringLiteral("count"), o.count},
            {QStringLiteral("shard"), QStringLiteral("%1/%2").arg(o.shard).arg(o.shards)}};
        const QByteArray json =
            QJsonDocument(QJsonObject{{QStringLiteral("info"), info},
                                      {QStringLiteral("licenses"), QJsonArray{}},
                                      {QStringLiteral("images"), images},
                                      {QStringLiteral("annotations"), annotations},
                                      {QStringLiteral("categories"), categories}})
                .toJson(QJsonDocument::Compact);
        stage("coco" + suffix.substr(0, suffix.size() - 4) + ".json",
              std::vector<std::uint8_t>(json.begin(), json.end()), kLabels, true);
    }
    commit();
    // Threads report failures in any order; sorting makes the output steady and, thanks to the
    // padded numbers, lists similar messages by image.
    std::sort(failures.begin(), failures.end());
    constexpr std::size_t kShown = 10;
    // With 13 failures, ten are printed and the line after them says 3 more.
    for (std::size_t i = 0; i < std::min(failures.size(), kShown); ++i) {
        err << "sealrender: " << failures[i] << '\n';
    }
    if (failures.size() > kShown) {
        err << "sealrender: … and " << failures.size() - kShown << " more\n";
    }
    return failures.empty() ? 0 : 1;
}
