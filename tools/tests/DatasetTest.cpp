// sealrender --dataset as a user runs it: labels that parse and name the files they label, the
// same files for the same seed, shards that make the whole, and nonsense refused before anything
// is written.

#include "dataset/SceneDesigns.h"
#include "tools/tests/SealRenderProcess.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <map>
#include <set>
#include <sys/types.h>
#include <vector>

using namespace dataset;

using namespace sealrender_test;

namespace {

class DatasetTest : public SealRenderProcess {
  protected:
    // Every file of a folder and its bytes, by its path within.
    std::map<QString, QByteArray> Files(const QString& folder) {
        std::map<QString, QByteArray> files;
        QDirIterator it(Path(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files[QDir(Path(folder)).relativeFilePath(path)] = ReadAll(path);
        }
        return files;
    }
    QStringList Lines(const QString& path) {
        QStringList lines = QString::fromUtf8(ReadAll(Path(path))).split('\n');
        if (!lines.isEmpty() && lines.back().isEmpty()) {
            lines.removeLast();
        }
        return lines;
    }
};

TEST_F(DatasetTest, LabelsParseAndNameTheImagesTheyLabel) {
    const Outcome r = Start({"--dataset", "12", "--output-dir", Path("set"), "--seed", "3"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList det = Lines("set/det.txt");
    ASSERT_EQ(det.size(), 12);
    int curved = 0, labels = 0;
    std::map<QString, QSize> sizes;
    for (int i = 0; i < det.size(); ++i) {
        const QStringList fields = det[i].split('\t');
        ASSERT_EQ(fields.size(), 2) << det[i].toStdString();
        EXPECT_EQ(fields[0], QStringLiteral("images/%1.jpg").arg(i, 7, 10, QChar('0')));
        const QImage image(Path("set/" + fields[0]));
        ASSERT_FALSE(image.isNull()) << fields[0].toStdString();
        // Sizes as photographs and scans come: 256 to 1,024 a side.
        EXPECT_GE(std::min(image.width(), image.height()), 256);
        EXPECT_LE(std::max(image.width(), image.height()), 1024);
        sizes[fields[0]] = image.size();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(fields[1].toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << fields[1].toStdString();
        ASSERT_TRUE(doc.isArray());
        for (const QJsonValue& label : doc.array()) {
            const QJsonArray points = label[QStringLiteral("points")].toArray();
            EXPECT_FALSE(label[QStringLiteral("transcription")].toString().isEmpty());
            ASSERT_GE(points.size(), 4);
            curved += points.size() >= 14;
            ++labels;
            for (const QJsonValue& p : points) {
                // Within the image, also where a seal crosses its edge.
                EXPECT_GE(p[0].toDouble(), 0);
                EXPECT_LE(p[0].toDouble(), image.width());
                EXPECT_GE(p[1].toDouble(), 0);
                EXPECT_LE(p[1].toDouble(), image.height());
            }
        }
    }
    EXPECT_GE(labels, 20);
    EXPECT_GE(curved, 6);
    // Characters: one line an image, and a readable line's characters read its transcription,
    // each within the line's polygon.
    const QStringList chars = Lines("set/chars.jsonl");
    ASSERT_EQ(chars.size(), det.size());
    for (int i = 0; i < chars.size(); ++i) {
        const QJsonObject entry = QJsonDocument::fromJson(chars[i].toUtf8()).object();
        EXPECT_EQ(entry[QStringLiteral("image")].toString(), det[i].section('\t', 0, 0));
        const QJsonArray lines = QJsonDocument::fromJson(det[i].section('\t', 1).toUtf8()).array();
        std::vector<QString> read(static_cast<std::size_t>(lines.size()));
        for (const QJsonValue& c : entry[QStringLiteral("characters")].toArray()) {
            const int line = c[QStringLiteral("line")].toInt();
            ASSERT_LT(line, lines.size());
            read[static_cast<std::size_t>(line)] += c[QStringLiteral("text")].toString();
            const QJsonArray box = c[QStringLiteral("points")].toArray();
            ASSERT_EQ(box.size(), 4);
            QPointF middle;
            for (const QJsonValue& p : box) {
                middle += QPointF(p[0].toDouble(), p[1].toDouble()) / 4;
            }
            QPolygonF polygon;
            for (const QJsonValue& p : lines[line][QStringLiteral("points")].toArray()) {
                polygon << QPointF(p[0].toDouble(), p[1].toDouble());
            }
            // (A line partly beyond the page is cut at its edge: only readable lines, whose
            // characters are on the page, are held to this.)
            if (lines[line][QStringLiteral("transcription")].toString() != QLatin1String("###")) {
                EXPECT_TRUE(polygon.containsPoint(middle, Qt::OddEvenFill))
                    << chars[i].toStdString();
            }
        }
        for (qsizetype l = 0; l < lines.size(); ++l) {
            const QString text = lines[l][QStringLiteral("transcription")].toString();
            if (text != QLatin1String("###")) {
                EXPECT_EQ(read[static_cast<std::size_t>(l)], text) << "image " << i;
            }
        }
    }
    // COCO: every image, the seal and each line, ids unique, shapes well formed.
    const QJsonObject coco = QJsonDocument::fromJson(ReadAll(Path("set/coco.json"))).object();
    ASSERT_EQ(coco[QStringLiteral("images")].toArray().size(), 12);
    ASSERT_EQ(coco[QStringLiteral("categories")].toArray().size(), 2);
    std::set<qint64> imageIds, annotationIds;
    for (const QJsonValue& image : coco[QStringLiteral("images")].toArray()) {
        imageIds.insert(image[QStringLiteral("id")].toInteger());
        const QString file = image[QStringLiteral("file_name")].toString();
        EXPECT_TRUE(QFile::exists(Path("set/" + file)));
        EXPECT_EQ(
            QSize(image[QStringLiteral("width")].toInt(), image[QStringLiteral("height")].toInt()),
            sizes[file]);
    }
    const QJsonArray annotations = coco[QStringLiteral("annotations")].toArray();
    int seals = 0, lineAnnotations = 0;
    for (const QJsonValue& a : annotations) {
        EXPECT_TRUE(annotationIds.insert(a[QStringLiteral("id")].toInteger()).second);
        EXPECT_TRUE(imageIds.count(a[QStringLiteral("image_id")].toInteger()));
        const int category = a[QStringLiteral("category_id")].toInt();
        EXPECT_TRUE(category == 1 || category == 2);
        (category == 1 ? seals : lineAnnotations) += 1;
        const QJsonArray polygon = a[QStringLiteral("segmentation")].toArray()[0].toArray();
        EXPECT_GE(polygon.size(), 8);
        EXPECT_EQ(polygon.size() % 2, 0);
        EXPECT_GT(a[QStringLiteral("area")].toDouble(), 0);
        EXPECT_EQ(a[QStringLiteral("bbox")].toArray().size(), 4);
        EXPECT_EQ(a[QStringLiteral("iscrowd")].toInt(), 0);
        EXPECT_EQ(
            category == 2,
            !a[QStringLiteral("attributes")][QStringLiteral("transcription")].toString().isEmpty());
    }
    EXPECT_GE(seals, 12); // one an image, sometimes two
    EXPECT_EQ(lineAnnotations, labels);
    QSet<QString> used;
    for (const QString& line : Lines("set/rec.txt")) {
        const QStringList fields = line.split('\t');
        ASSERT_EQ(fields.size(), 2);
        EXPECT_FALSE(fields[1].isEmpty());
        EXPECT_NE(fields[1], QStringLiteral("###"));
        const QImage strip(Path("set/" + fields[0]));
        ASSERT_FALSE(strip.isNull()) << fields[0].toStdString();
        // Laid straight: the characters side by side (a grid's character alone in its column
        // stands as tall as the grid stretched it).
        if (fields[1].size() >= 2) {
            EXPECT_GT(strip.width(), strip.height()) << fields[0].toStdString();
        }
        for (const char32_t c : fields[1].toStdU32String()) {
            used.insert(QString::fromStdU32String(std::u32string(1, c)));
        }
    }
    // The dictionary: each character the readable lines use, once, in code point order.
    const QStringList dict = Lines("set/dict.txt");
    EXPECT_EQ(QSet<QString>(dict.begin(), dict.end()), used);
    EXPECT_TRUE(std::is_sorted(dict.begin(), dict.end(), [](const QString& a, const QString& b) {
        return a.toStdU32String() < b.toStdU32String();
    }));
}

TEST_F(DatasetTest, TheSameSeedMakesTheSameFilesAndMergedShardsMakeTheWhole) {
    const QStringList common{"--dataset", "9", "--seed", "77", "--image-size", "256"};
    ASSERT_EQ(Start(common + QStringList{"--output-dir", Path("a")}).status, 0);
    ASSERT_EQ(Start(common + QStringList{"--output-dir", Path("b")}).status, 0);
    const auto a = Files("a");
    EXPECT_EQ(a, Files("b"));
    for (const char* shard : {"0/3", "1/3", "2/3"}) {
        const Outcome r = Start(common + QStringList{"--output-dir", Path("c"), "--shard", shard});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }
    // Not yet merged: the shards' labels only.
    EXPECT_FALSE(QFile::exists(Path("c/det.txt")));
    const Outcome merged = Start({"--dataset-merge", Path("c")});
    ASSERT_EQ(merged.status, 0) << merged.err.toStdString();
    // Merged, the folder holds the single run's files byte for byte, beside the shards' own.
    auto c = Files("c");
    std::erase_if(c, [](const auto& entry) { return entry.first.contains(".shard-"); });
    EXPECT_EQ(c.size(), a.size());
    for (const auto& [name, bytes] : a) {
        ASSERT_TRUE(c.count(name)) << name.toStdString();
        EXPECT_EQ(c.at(name), bytes) << name.toStdString();
    }
    EXPECT_GE(a.size(), 9u + 8u);
    // A shard missing, or another run's, is said before anything is merged.
    ASSERT_TRUE(QFile::remove(Path("c/coco.shard-1-of-3.json")));
    const Outcome unfinished = Start({"--dataset-merge", Path("c")});
    EXPECT_EQ(unfinished.status, 2);
    EXPECT_TRUE(unfinished.err.contains("shard 1 of 3 is not finished"))
        << unfinished.err.toStdString();
    // Another seed, other images.
    ASSERT_EQ(
        Start({"--dataset", "2", "--seed", "78", "--image-size", "256", "--output-dir", Path("d")})
            .status,
        0);
    EXPECT_NE(Files("d")["images/0000000.jpg"], a.at("images/0000000.jpg"));
}

// A run stopped halfway, by a signal it may clean up after or by SIGKILL, leaves labels that
// name exactly the images that are complete; --resume then makes what an uninterrupted run
// makes, byte for byte, leaving no temporary file behind.
TEST_F(DatasetTest, AStoppedRunKeepsWhatIsCompleteAndResumesToTheSameFiles) {
    // Enough images that a run stopped after its first few is nowhere near its end, on
    // however many cores.
    const QStringList common{"--dataset", "400", "--seed", "9", "--image-size", "256"};
    ASSERT_EQ(Start(common + QStringList{"--output-dir", Path("whole")}).status, 0);
    const auto whole = Files("whole");
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal == SIGKILL ? "SIGKILL" : "SIGTERM");
        const QString out = QStringLiteral("stopped-%1").arg(signal);
        QProcess run;
        run.start(QStringLiteral(SEALRENDER), common + QStringList{"--output-dir", Path(out)});
        ASSERT_TRUE(run.waitForStarted());
        // Stopped once a few images are labelled: waits for that, not for a time.
        QElapsedTimer waited;
        waited.start();
        while (Lines(out + "/det.txt").size() < 8 && run.state() == QProcess::Running &&
               waited.elapsed() < 60000) {
            QThread::msleep(10);
        }
        ASSERT_EQ(run.state(), QProcess::Running) << "finished before it could be stopped";
        ::kill(static_cast<pid_t>(run.processId()), signal);
        ASSERT_TRUE(run.waitForFinished(30000));
        const QStringList det = Lines(out + "/det.txt");
        ASSERT_GE(det.size(), 8);
        ASSERT_LT(det.size(), 400);
        // Every label names a file that is there, whole (as the uninterrupted run's), and the
        // four label files name the same images.
        QSet<QString> images;
        for (const QString& line : det) {
            const QString image = line.section('\t', 0, 0);
            images.insert(image);
            EXPECT_EQ(ReadAll(Path(out + "/" + image)), whole.at(image)) << image.toStdString();
        }
        for (const QString& line : Lines(out + "/rec.txt")) {
            const QString strip = line.section('\t', 0, 0);
            EXPECT_TRUE(
                images.contains("images/" + strip.section('/', 1).section('_', 0, 0) + ".jpg"));
            EXPECT_EQ(ReadAll(Path(out + "/" + strip)), whole.at(strip)) << strip.toStdString();
        }
        for (const char* file : {"chars.jsonl", "coco.jsonl"}) {
            const QStringList lines = Lines(out + "/" + file);
            EXPECT_EQ(lines.size(), det.size()) << file;
            for (const QString& line : lines) {
                const QRegularExpressionMatch m =
                    QRegularExpression(QStringLiteral("images/\\d+\\.jpg")).match(line);
                EXPECT_TRUE(m.hasMatch() && images.contains(m.captured())) << file;
            }
        }
        const Outcome resumed = Start(common + QStringList{"--output-dir", Path(out), "--resume"});
        ASSERT_EQ(resumed.status, 0) << resumed.err.toStdString();
        EXPECT_EQ(Files(out), whole);
    }
    // Resuming with other options is refused.
    const Outcome other = Start({"--dataset", "400", "--seed", "10", "--image-size", "256",
                                 "--output-dir", Path("whole"), "--resume"});
    EXPECT_EQ(other.status, 2);
    EXPECT_TRUE(other.err.contains("--resume needs the options of the run"))
        << other.err.toStdString();
    // Where no run was, --resume begins one: a requeued job runs the same command each time.
    const Outcome none = Start(common + QStringList{"--output-dir", Path("fresh"), "--resume"});
    ASSERT_EQ(none.status, 0) << none.err.toStdString();
    EXPECT_EQ(Files("fresh"), whole);
}

// Labels kept to a recogniser's dictionary: none outside it, whatever the seal says.
TEST_F(DatasetTest, ACharacterSetKeepsEveryLabelWithinIt) {
    // Four fifths of GB 2312's first level, digits and capitals.
    QString known = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (std::size_t i = 0; i < CommonCharacters().size(); ++i) {
        if (i % 5 != 0) {
            known += QString::fromStdU32String(std::u32string(1, CommonCharacters()[i]));
        }
    }
    QFile keys(Path("keys.txt"));
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
    for (const QChar c : known) {
        keys.write(QString(c).toUtf8() + "\n");
    }
    keys.close();
    const Outcome r = Start({"--dataset", "24", "--seed", "5", "--image-size", "256", "--charset",
                             Path("keys.txt"), "--output-dir", Path("set")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    int readable = 0;
    for (const QString& line : Lines("set/det.txt")) {
        for (const QJsonValue& label :
             QJsonDocument::fromJson(line.section('\t', 1).toUtf8()).array()) {
            const QString text = label[QStringLiteral("transcription")].toString();
            if (text != QLatin1String("###")) {
                ++readable;
                for (const QChar c : text) {
                    EXPECT_TRUE(known.contains(c)) << text.toStdString();
                }
            }
        }
    }
    EXPECT_GE(readable, 24);
    for (const QString& c : Lines("set/dict.txt")) {
        EXPECT_TRUE(known.contains(c)) << c.toStdString();
    }
    // A file that is not a dictionary is refused before anything is made.
    QFile bad(Path("bad.txt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("有限\n公司\n");
    bad.close();
    const Outcome refused =
        Start({"--dataset", "2", "--charset", Path("bad.txt"), "--output-dir", Path("never")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains("more than one character on line 1"))
        << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("never")));
}

// The characters of both, in order, that an edit turning one into the other keeps.
int Kept(const QString& truth, const QString& read) {
    std::vector<int> d(static_cast<std::size_t>(read.size()) + 1);
    for (qsizetype j = 0; j <= read.size(); ++j) {
        d[static_cast<std::size_t>(j)] = static_cast<int>(j);
    }
    for (qsizetype i = 1; i <= truth.size(); ++i) {
        int diagonal = d[0];
        d[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= read.size(); ++j) {
            const int up = d[static_cast<std::size_t>(j)];
            d[static_cast<std::size_t>(j)] =
                std::min({up + 1, d[static_cast<std::size_t>(j - 1)] + 1,
                          diagonal + (truth[i - 1] != read[j - 1])});
            diagonal = up;
        }
    }
    return std::max(0, static_cast<int>(truth.size()) - d.back());
}

// An independent reader, Tesseract with its simplified Chinese, reads the strips of upright
// seals: they are cut out upright, unrolled in reading order and labelled with their text.
TEST_F(DatasetTest, AnOcrEngineReadsTheStripsAsTheyAreLabelled) {
    const Outcome r = Start({"--dataset", "60", "--augment", "none", "--seed", "1", "--image-size",
                             "480", "--output-dir", Path("set")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The columns of names laid in a grid (their characters one under another, or alone) are
    // set apart: a grid stretches its characters to fill their places, which this reader does
    // not know.
    QSet<QString> columns;
    for (const QString& line : Lines("set/chars.jsonl")) {
        const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString image =
            entry[QStringLiteral("image")].toString().section('/', 1).section('.', 0, 0);
        std::map<int, std::vector<QPointF>> middles;
        for (const QJsonValue& c : entry[QStringLiteral("characters")].toArray()) {
            QPointF middle;
            for (const QJsonValue& p : c[QStringLiteral("points")].toArray()) {
                middle += QPointF(p[0].toDouble(), p[1].toDouble()) / 4;
            }
            middles[c[QStringLiteral("line")].toInt()].push_back(middle);
        }
        for (const auto& [l, m] : middles) {
            bool down = true;
            for (std::size_t k = 1; k < m.size(); ++k) {
                down =
                    down && std::abs(m[k].y() - m[k - 1].y()) > std::abs(m[k].x() - m[k - 1].x());
            }
            if (down) {
                columns.insert(image + QStringLiteral("_%1").arg(l, 2, 10, QChar('0')));
            }
        }
    }
    int characters = 0, read = 0, strips = 0;
    for (const QString& line : Lines("set/rec.txt")) {
        const QStringList fields = line.split('\t');
        ASSERT_EQ(fields.size(), 2);
        if (columns.contains(fields[0].section('/', 1).section('.', 0, 0))) {
            continue;
        }
        // As a recogniser takes a line, 40 pixels high, with a margin of paper round it as the
        // reader expects a line on a page.
        const QImage strip =
            QImage(Path("set/" + fields[0])).scaledToHeight(40, Qt::SmoothTransformation);
        ASSERT_FALSE(strip.isNull());
        QImage page(strip.width() + 40, strip.height() + 40, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter(&page).drawImage(20, 20, strip);
        ASSERT_TRUE(page.save(Path("strip.png")));
        QProcess tesseract;
        tesseract.start("tesseract", {Path("strip.png"), "-", "-l", "chi_sim", "--psm", "7"});
        ASSERT_TRUE(tesseract.waitForFinished(60000)) << "tesseract (tesseract-ocr-chi-sim)";
        ASSERT_EQ(tesseract.exitCode(), 0) << tesseract.readAllStandardError().toStdString();
        QString text = QString::fromUtf8(tesseract.readAllStandardOutput());
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        characters += static_cast<int>(fields[1].size());
        read += Kept(fields[1], text);
        ++strips;
    }
    ASSERT_GE(strips, 30);
    // Tesseract 5 reads 87 % of these characters here (names of the whole common character
    // set, 480-pixel images; 90 % of names of 286 characters, 83 % when an oval's strip was
    // sampled evenly in angle and along its radii); a strip cut crooked, mirrored, turned or
    // labelled with another line's text would read next to nothing.
    EXPECT_GE(read, characters * 85 / 100) << read << " of " << characters << " characters read";
}

TEST_F(DatasetTest, NonsenseIsRefusedBeforeAnythingIsWritten) {
    const QStringList out{"--output-dir", "set"};
    const struct {
        QStringList args;
        const char* said;
    } cases[] = {
        {{"--dataset", "0"}, "--dataset takes how many images"},
        {{"--dataset", "-5"}, "--dataset takes how many images"},
        {{"--dataset", "ten"}, "--dataset takes how many images"},
        {{"--dataset", "4", "--shard", "3/3"}, "--shard takes I/K"},
        {{"--dataset", "4", "--shard", "-1/3"}, "--shard takes I/K"},
        {{"--dataset", "4", "--shard", "1"}, "--shard takes I/K"},
        {{"--dataset", "4", "--augment", "lots"}, "--augment takes none or default"},
        {{"--dataset", "4", "--image-size", "20"}, "--image-size takes"},
        {{"--dataset", "4", "--image-size", "64"}, "lines are too small to read"},
        {{"--dataset", "4", "--rotation", "200"}, "--rotation takes"},
        {{"--dataset", "100000000"}, "images need about"},
        {{"--dataset", "4", "--image-format", "gif"}, "--image-format takes jpg or png"},
        {{"--dataset", "4", "--main-text", "x"}, "takes no --main-text"},
        {{"--dataset", "4", "-o", "x.png"}, "takes no -o (its files go to --output-dir)"},
        {{"--shard", "0/2"}, "belongs to --dataset COUNT"},
    };
    for (const auto& c : cases) {
        const Outcome r = Start(c.args + out);
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
        EXPECT_TRUE(Entries().isEmpty()) << c.args.join(' ').toStdString();
    }
    const Outcome r = Start({"--dataset", "4"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("--dataset needs --output-dir")) << r.err.toStdString();
    EXPECT_TRUE(Entries().isEmpty());
}

} // namespace
