// What a dataset is made of, over COUNT scenes as `sealrender --dataset` draws them by default
// (seed 7 unless given): the share of "###" lines and why, the characters the readable lines
// use, the names' lengths, and how the forms, shapes, inks, turns, sizes and looks are shared
// out. Run: build/<dir>/bench/dataset_census [COUNT] [SEED]
#include "dataset/DatasetScene.h"
#include "render/surface/UsableCores.h"

#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace dataset;

namespace {

// Counts are stored negated so that an ascending sort puts the largest first and equal counts in
// name order: b=5, a=3 sorts as (-5, b), (-3, a) and prints 5, then 3. The divisor is at least 1,
// so an empty census prints no division by zero.
void Print(const char* title, const std::map<std::string, long>& counts, long total) {
    std::printf("%s\n", title);
    std::vector<std::pair<long, std::string>> sorted;
    for (const auto& [name, n] : counts) {
        sorted.emplace_back(-n, name);
    }
    std::sort(sorted.begin(), sorted.end());
    for (const auto& [n, name] : sorted) {
        std::printf("  %-24s %6ld  %5.1f %%\n", name.c_str(), -n, 100.0 * -n / std::max(1L, total));
    }
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const long count = argc > 1 ? std::stol(argv[1]) : 2000;
    const std::uint64_t seed = argc > 2 ? std::stoull(argv[2]) : 7;
    std::mutex m;
    std::map<std::string, long> hidden, kinds, inks, looks, sizes, turns, lengths, perImage;
    std::set<char32_t> characters;
    long lines = 0, readable = 0, seals = 0, images = 0, ringNames = 0;
    std::atomic<long> next = 0;
    // Each worker takes the next index from the shared atomic until count is reached, so every
    // scene from 0 to count - 1 is made once, whichever thread gets it.
    const auto work = [&] {
        for (long i = next++; i < count; i = next++) {
            const Scene scene = MakeScene(seed, static_cast<std::uint64_t>(i), SceneOptions{0, 0});
            // Taken only after the scene is made: drawing runs in parallel, and the lock covers
            // just the shared tallies.
            const std::lock_guard<std::mutex> lock(m);
            // A scene with a reason adds to no tally, so the images printed can be fewer than
            // COUNT.
            if (!scene.reason.empty()) {
                continue;
            }
            ++images;
            ++perImage[std::to_string(scene.seals.size()) + " seals"];
            const int side = std::max(scene.image.width(), scene.image.height());
            ++sizes[side < 400   ? "256-399"
                    : side < 600 ? "400-599"
                    : side < 800 ? "600-799"
                                 : "800-1024"];
            // Shares the map with the size ranges, so each image counts twice there and that
            // table's percentages add up to 200.
            sizes[scene.image.width() == scene.image.height() ? "(square)" : "(oblong)"]++;
            for (const Scene::Seal& s : scene.seals) {
                ++seals;
                ++kinds[s.kind];
                ++inks[s.ink];
                const double a = std::abs(s.angle);
                // Left and right turns fall together: -12 and 12 both count as 10-20. The last
                // range takes everything from 20 up.
                ++turns[a < 10 ? "0-10" : a < 20 ? "10-20" : "20-30"];
            }
            for (const std::string& look : scene.looks) {
                ++looks[look];
            }
            for (const SceneLine& line : scene.lines) {
                ++lines;
                // More than four outline points marks a name along the ring; a main text with four
                // or fewer is counted as a grid's column. Only ring names raise ringNames, the
                // divisor of the whole table, so the columns' percentage is relative to ring names
                // and can pass 100.
                if (line.key == "main-text" && line.polygon.size() > 4) {
                    const auto n = QString::fromStdString(line.text).size();
                    ++lengths[n <= 4    ? "02-04"
                              : n <= 8  ? "05-08"
                              : n <= 12 ? "09-12"
                              : n <= 16 ? "13-16"
                              : n <= 20 ? "17-20"
                              : n <= 30 ? "21-30"
                                        : "31-40"];
                    ++ringNames;
                } else if (line.key == "main-text") {
                    ++lengths["(a grid's column)"];
                }
                if (line.hidden.empty()) {
                    ++readable;
                    // UTF-32 makes a character beyond the basic plane one entry instead of two
                    // surrogates; the length above counts UTF-16 units, where it is two.
                    for (const char32_t c : QString::fromStdString(line.text).toStdU32String()) {
                        characters.insert(c);
                    }
                } else {
                    ++hidden[line.hidden];
                }
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < UsableCores(); ++t) {
        threads.emplace_back(work);
    }
    // The tallies are read below without the lock, which is sound only once every worker has
    // finished.
    for (std::thread& t : threads) {
        t.join();
    }
    std::printf("%ld images, %ld seals, %ld lines: %ld readable, %ld ### (%.1f %%)\n", images,
                seals, lines, readable, lines - readable,
                100.0 * (lines - readable) / std::max(1L, lines));
    std::printf("%zu different characters in the readable lines\n", characters.size());
    // Divided by all lines, not just the hidden ones, so the reasons add up to the ### share in
    // the first line.
    Print("### because", hidden, lines);
    Print("seals an image", perImage, images);
    Print("kinds (forms, shapes)", kinds, seals);
    Print("inks", inks, seals);
    Print("turned (degrees either way)", turns, seals);
    Print("image sizes (longer side)", sizes, images);
    Print("looks (of images; edge, faded, half-inked of seals)", looks, images);
    Print("names along the ring by length (share of those names); a grid's columns", lengths,
          ringNames);
    return 0;
}
