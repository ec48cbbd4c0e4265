// sealrender --dataset as a user runs it: labels that parse and name the files they label, the
// same files for the same seed, shards that make the whole, and nonsense refused before anything
// is written.

#include "SealRenderProcess.h"

#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <map>
#include <set>
#include <vector>

using namespace sealrender_test;

namespace {

class DatasetTest : public SealRenderProcess {
  protected:
    // Every file of a folder and its bytes, by its path within.
    std::map<QString, QByteArray> Files(const QString& folder) {
        std::map<QString, QByteArray> files;
        QDirIterator it(Path(folder), QDir::Files, QDirIterator::Subdirectories);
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
    for (int i = 0; i < det.size(); ++i) {
        const QStringList fields = det[i].split('\t');
        ASSERT_EQ(fields.size(), 2) << det[i].toStdString();
        EXPECT_EQ(fields[0], QStringLiteral("images/%1.jpg").arg(i, 7, 10, QChar('0')));
        const QImage image(Path("set/" + fields[0]));
        ASSERT_FALSE(image.isNull()) << fields[0].toStdString();
        EXPECT_EQ(image.size(), QSize(320, 320));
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
                // Within the image: the seal is turned and moved, never cut.
                EXPECT_GE(p[0].toDouble(), -2);
                EXPECT_LE(p[0].toDouble(), 322);
                EXPECT_GE(p[1].toDouble(), -2);
                EXPECT_LE(p[1].toDouble(), 322);
            }
        }
    }
    EXPECT_GE(labels, 20);
    EXPECT_GE(curved, 6);
    // Characters: one line an image, and a line's characters read its transcription, each
    // within the line's polygon.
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
            EXPECT_TRUE(polygon.containsPoint(middle, Qt::OddEvenFill)) << chars[i].toStdString();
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
        EXPECT_TRUE(QFile::exists(Path("set/" + image[QStringLiteral("file_name")].toString())));
        EXPECT_EQ(image[QStringLiteral("width")].toInt(), 320);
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
    for (const QString& line : Lines("set/rec.txt")) {
        const QStringList fields = line.split('\t');
        ASSERT_EQ(fields.size(), 2);
        EXPECT_FALSE(fields[1].isEmpty());
        const QImage strip(Path("set/" + fields[0]));
        ASSERT_FALSE(strip.isNull()) << fields[0].toStdString();
        EXPECT_GT(strip.width(), strip.height()) << fields[0].toStdString(); // laid straight
    }
}

TEST_F(DatasetTest, TheSameSeedMakesTheSameFilesAndShardsMakeTheWhole) {
    const QStringList common{"--dataset", "9", "--seed", "77", "--image-size", "200"};
    ASSERT_EQ(Start(common + QStringList{"--output-dir", Path("a")}).status, 0);
    ASSERT_EQ(Start(common + QStringList{"--output-dir", Path("b")}).status, 0);
    const auto a = Files("a");
    EXPECT_EQ(a, Files("b"));
    for (const char* shard : {"0/3", "1/3", "2/3"}) {
        const Outcome r = Start(common + QStringList{"--output-dir", Path("c"), "--shard", shard});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }
    const auto c = Files("c");
    std::size_t images = 0;
    for (const auto& [name, bytes] : a) {
        if (name.startsWith("images/") || name.startsWith("rec/")) {
            ++images;
            ASSERT_TRUE(c.count(name)) << name.toStdString();
            EXPECT_EQ(c.at(name), bytes) << name.toStdString();
        }
    }
    EXPECT_GE(images, 9u);
    for (const char* labels : {"det.txt", "rec.txt", "chars.jsonl"}) {
        const QString name = QString::fromLatin1(labels);
        QStringList whole = Lines("a/" + name);
        QStringList shards;
        for (int i = 0; i < 3; ++i) {
            shards += Lines(QStringLiteral("c/%1.shard-%2-of-3.%3")
                                .arg(name.section('.', 0, 0))
                                .arg(i)
                                .arg(name.section('.', 1)));
        }
        whole.sort();
        shards.sort();
        EXPECT_EQ(whole, shards) << labels;
    }
    // COCO: the shards' images and annotations are the whole's.
    const auto entries = [&](const QString& path, const char* key) {
        QStringList all;
        for (const QJsonValue& v :
             QJsonDocument::fromJson(ReadAll(Path(path))).object()[QLatin1String(key)].toArray()) {
            all << QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        }
        return all;
    };
    for (const char* key : {"images", "annotations"}) {
        QStringList whole = entries("a/coco.json", key);
        QStringList shards;
        for (int i = 0; i < 3; ++i) {
            shards += entries(QStringLiteral("c/coco.shard-%1-of-3.json").arg(i), key);
        }
        whole.sort();
        shards.sort();
        EXPECT_FALSE(whole.isEmpty());
        EXPECT_EQ(whole, shards) << key;
    }
    // Another seed, other images.
    ASSERT_EQ(
        Start({"--dataset", "2", "--seed", "78", "--image-size", "200", "--output-dir", Path("d")})
            .status,
        0);
    EXPECT_NE(Files("d")["images/0000000.jpg"], a.at("images/0000000.jpg"));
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
    const Outcome r =
        Start({"--dataset", "30", "--augment", "none", "--seed", "1", "--output-dir", Path("set")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    int characters = 0, read = 0, strips = 0;
    for (const QString& line : Lines("set/rec.txt")) {
        const QStringList fields = line.split('\t');
        ASSERT_EQ(fields.size(), 2);
        // A margin of paper round the strip, as the reader expects a line on a page.
        const QImage strip(Path("set/" + fields[0]));
        ASSERT_FALSE(strip.isNull());
        QImage page(strip.width() + 20, strip.height() + 20, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter(&page).drawImage(10, 10, strip);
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
    // Tesseract 5 reads 90 % of these characters here (83 % when an oval's strip was sampled
    // evenly in angle and along its radii); a strip cut crooked, mirrored, turned or labelled
    // with another line's text would read next to nothing.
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
        {{"--dataset", "4", "--image-format", "gif"}, "--image-format takes jpg or png"},
        {{"--dataset", "4", "--main-text", "x"}, "takes no --main-text"},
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
