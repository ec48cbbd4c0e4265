/*
 * Turns the file name in a job into a decoded picture, or into a refusal that quotes the name as
 * it was given. The path is resolved and the file's kind and size are checked before a map shared
 * by the whole process is consulted, so these checks run again on each call. A mutex guards that
 * map but is not held while a file is read and decoded.
 */
#include "export/PictureFiles.h"

#include "export/AtomicFile.h"
#include "render/surface/Picture.h"

#include <QFile>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>

using namespace seal;

using namespace design;

namespace output {

namespace {

constexpr const char* kKey = "centre-image";

std::optional<design::Refusal> Refuse(std::string english, std::string chinese) {
    return design::About(kKey, design::Because(std::move(english), std::move(chinese)));
}

// Pictures read before, by where they are and what the file was when they were read.
struct Remembered {
    // Null when the picture was refused; refusal then holds the reason, so a bad file is
    // remembered as well as a good one.
    std::shared_ptr<const Picture> picture;
    PictureRefusal refusal;
};
using PictureKey = std::tuple<std::string, std::uintmax_t, long long>;

} // namespace

std::optional<design::Refusal> LoadCentreImage(RenderJob& job, const FontFolder& folder) {
    namespace fs = std::filesystem;
    SealExtras& x = job.extras;
    if (x.centreImageFile.empty()) {
        // Drops a picture left from an earlier load.
        x.centreImage.reset();
        return std::nullopt;
    }
    const std::string& named = x.centreImageFile;
    design::Refusal outside;
    const std::string resolved = LocateNamedFile(job, kKey, named, folder, &outside);
    if (resolved.empty()) {
        return outside;
    }
    std::error_code ec;
    if (!fs::is_regular_file(resolved, ec)) {
        return Refuse("\"" + named + "\": no such picture file", "图片文件“" + named + "”不存在");
    }
    const std::uintmax_t size = fs::file_size(resolved, ec);
    if (ec || size > static_cast<std::uintmax_t>(kMaxPictureBytes)) {
        return Refuse(
            "\"" + named + "\" is larger than " + std::to_string(kMaxPictureBytes >> 20) + " MiB",
            "图片文件“" + named + "”大于 " + std::to_string(kMaxPictureBytes >> 20) + " MiB");
    }
    const auto written = fs::last_write_time(resolved, ec);
    const PictureKey key{resolved, size,
                         static_cast<long long>(written.time_since_epoch().count())};
    static std::mutex mutex;
    static std::map<PictureKey, Remembered> read;
    Remembered found;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (const auto it = read.find(key); it != read.end()) {
            found = it->second;
        }
    }
    // Neither a picture nor a reason means the key was not in the map.
    if (!found.picture && found.refusal.english.empty()) {
        QFile file(QString::fromStdString(resolved));
        if (!file.open(QIODevice::ReadOnly)) {
            return Refuse("\"" + named + "\" cannot be read", "图片文件“" + named + "”无法读取");
        }
        // One byte past the limit at most, so a file that has grown since its size was taken
        // cannot fill the memory.
        const QByteArray bytes = file.read(kMaxPictureBytes + 1);
        found.picture = ReadPicture(bytes, &found.refusal);
        const std::lock_guard<std::mutex> lock(mutex);
        // The whole map is emptied at 64 entries; pictures held by jobs live on through their
        // shared pointers.
        if (read.size() >= 64) {
            read.clear();
        }
        read.emplace(key, found);
    }
    if (!found.picture) {
        return Refuse("\"" + named + "\": " + found.refusal.english,
                      "图片文件“" + named + "”：" + found.refusal.chinese);
    }
    x.centreImage = found.picture;
    return std::nullopt;
}

} // namespace output
