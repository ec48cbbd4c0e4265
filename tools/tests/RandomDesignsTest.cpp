// Seeded random designs through the built sealrender, for a bounded time: every design is
// drawn or refused with a message, and nothing crashes, hangs or trips the sanitizers (the
// sanitizer build runs this too). The seeds that once found a fault are kept in
// fixtures/random-design-seeds.txt and drawn first; a failing batch names the seed to keep.

#include "tools/tests/RandomDesigns.h"
#include "tools/tests/SealRenderProcess.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

using namespace sealrender_test;

class RandomDesigns : public SealRenderProcess {
  protected:
    // A batch of the seeds' designs, each with its own output; the reason it failed, if it did.
    std::optional<std::string> DrawBatch(const std::vector<std::uint32_t>& seeds) {
        QJsonArray batch;
        for (const std::uint32_t seed : seeds) {
            QJsonObject design = random_designs::Design(seed);
            design.insert("output",
                          QString("s%1.%2").arg(seed).arg(design.value("format").toString()));
            batch.append(design);
        }
        WriteJson("batch.json", QJsonDocument(batch));
        const Outcome r = Start({"--design", Path("batch.json"), "--time-limit", "20"});
        static const QRegularExpression sanitizer(
            QStringLiteral("runtime error:|AddressSanitizer|LeakSanitizer"));
        if (r.status < 0 || r.status > 2) {
            return "ended with status " + std::to_string(r.status) + ": " +
                   r.err.right(2000).toStdString();
        }
        if (sanitizer.match(r.err).hasMatch()) {
            return "sanitizer report: " + r.err.right(4000).toStdString();
        }
        return std::nullopt;
    }
};

std::vector<std::uint32_t> KeptSeeds() {
    std::vector<std::uint32_t> seeds;
    QFile file(QStringLiteral(SEAL_FIXTURES "/random-design-seeds.txt"));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            bool ok = false;
            const std::uint32_t seed = line.trimmed().split(' ').value(0).toUInt(&ok);
            if (ok && !line.startsWith('#')) {
                seeds.push_back(seed);
            }
        }
    }
    return seeds;
}

TEST_F(RandomDesigns, AreDrawnOrRefusedWithoutAFault) {
    // About a minute in the normal build; the sanitizer build covers fewer seeds in the time.
    const int seconds = qEnvironmentVariableIntValue("SEAL_RANDOM_DESIGN_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("SEAL_RANDOM_DESIGN_SECONDS")
                            : 60;
    constexpr std::size_t kBatch = 10; // well inside the minute a run of sealrender may take
    std::vector<std::uint32_t> queue = KeptSeeds();
    QElapsedTimer timer;
    timer.start();
    std::uint32_t next = 1;
    std::size_t drawn = 0;
    while (timer.elapsed() < seconds * 1000LL) {
        std::vector<std::uint32_t> seeds(queue.begin(),
                                         queue.begin() + std::min(queue.size(), kBatch));
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(seeds.size()));
        while (seeds.size() < kBatch) {
            seeds.push_back(next++);
        }
        if (DrawBatch(seeds)) {
            // Found: each seed alone, to name the ones to keep.
            for (const std::uint32_t seed : seeds) {
                if (const auto failure = DrawBatch({seed})) {
                    ADD_FAILURE() << "seed " << seed << " (keep it in "
                                  << "fixtures/random-design-seeds.txt): " << *failure;
                }
            }
        }
        drawn += seeds.size();
        for (const QString& name : Entries(".")) {
            QFile::remove(Path(name));
        }
    }
    EXPECT_GT(drawn, 0u);
    RecordProperty("designs", static_cast<int>(drawn));
}

// Every entry of a batch is the image sealrender draws for it alone, whatever the other entries
// drawn on the same threads: random designs, and a face drawn as paths between glyphs of it
// painted as pixels, again and again.
TEST_F(RandomDesigns, EachEntryOfABatchIsTheImageOfItsDesignAlone) {
    std::vector<QJsonObject> designs;
    for (int i = 0; i < 12; ++i) {
        designs.push_back(QJsonObject{{"transparent", true}, {"format", "png"}});
        designs.push_back(QJsonObject{{"sub-text1", "A"}, {"main-text", ""}, {"format", "png"}});
    }
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        designs.push_back(random_designs::Design(seed));
    }
    QJsonArray batch;
    for (std::size_t i = 0; i < designs.size(); ++i) {
        QJsonObject entry = designs[i];
        entry.insert("output", QString("b%1.%2").arg(i).arg(entry.value("format").toString()));
        batch.append(entry);
    }
    WriteJson("batch.json", QJsonDocument(batch));
    // No time limit: under the sanitizers a design could pass it in one run and not the other.
    Start({"--design", Path("batch.json"), "--time-limit", "0"});
    std::size_t compared = 0;
    for (std::size_t i = 0; i < designs.size(); ++i) {
        const QString extension = designs[i].value("format").toString();
        if (extension == "pdf") {
            continue; // a PDF records when it was made
        }
        QJsonObject alone = designs[i];
        alone.insert("output", QString("a%1.%2").arg(i).arg(extension));
        WriteJson("alone.json", QJsonDocument(alone));
        const Outcome r = Start({"--design", Path("alone.json"), "--time-limit", "0"});
        const QByteArray inBatch = ReadAll(Path(QString("b%1.%2").arg(i).arg(extension)));
        if (r.status != 0) {
            EXPECT_TRUE(inBatch.isEmpty()) << QJsonDocument(alone).toJson().toStdString();
            continue;
        }
        EXPECT_EQ(inBatch, ReadAll(Path(QString("a%1.%2").arg(i).arg(extension))))
            << QJsonDocument(designs[i]).toJson().toStdString();
        ++compared;
    }
    EXPECT_GE(compared, 30u);
}

} // namespace
