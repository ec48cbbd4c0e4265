// Every output of a table of designs, hashed and compared with fixtures/output-hashes.tsv: the
// trace line for line, the BMP at every depth and the SVG byte for byte, and the pixels of
// each PNG (a PNG may be compressed differently, its pixels never).
//
// The pixel-exact outputs are drawn in this process three times: with the text stamps cold,
// warm, and held to one at a time. What one pass leaves behind must never show in the next. The
// antialiased and vector outputs are drawn by the built tool, one process each, as a user gets
// them.
//
// SEAL_WRITE_OUTPUT_HASHES=FILE writes the table as this build draws it, for a deliberate
// change of the drawing.

#include "render/surface/TextStampCache.h"
#include "tools/SealRenderCli.h"
#include "tools/tests/PngPixels.h"
#include "tools/tests/SvgDrawing.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

// Arguments are separated by '|' in the file so that a text may hold spaces.
const char* const kDesigns[] = {
    "",
    "--style|宋体",
    "--style|隶书",
    // A real company's name in blue 隶书, closer than the default spacing: the scaled PNG of
    // such a design once changed in a few hundred edge pixels without a fixture to say so.
    "--style|隶书|--color|blue|--main-text|北京明湖星辰科技有限公司|--char-spacing|16",
    "--style|Noto Serif CJK SC|--sub-text2|Latin face ABC",
    "--main-text|一二三四五六七八九十甲乙丙丁戊己庚辛壬癸|--char-spacing|17",
    "--main-text|明A湖B星C|--sub-text1|Water水|--sub-text2|ABC xyz 1234",
    "--char-height|50|--main-width|40|--sub-text1-size|50|--sub-text1-width|30",
    "--char-height|0|--main-width|0|--sub-text1-width|0|--sub-text2-size|0",
    "--no-validate|--sub-text1-size|2|--sub-text1-width|1000",
    "--no-validate|--sub-text2-size|120|--sub-text2-width|0|--char-height|90",
    "--color|blue|--no-star",
    "--color|purple|--star-size|80",
    "--color|#336699|--star-size|0",
    "--seal-size|30|--char-spacing|50|--char-height|12",
    "--char-spacing|0",
    "--text-inset|0|--char-height|40|--seal-size|70",
    "--shape|ellipse|--seal-height|60|--bottom-text|91350100MA2XYZ123",
    "--shape|rectangle|--seal-height|50|--corner-radius|10|--main-text|张三之印",
    "--shape|rectangle|--seal-height|90|--text-direction|rows|--main-text|王五印信",
    "--inner-ring|6|--border-width|8|--bottom-text|2026",
    "--wear|60|--wear-seed|7",
    "--main-text-span|300|--main-text|明湖星辰数码工坊锦程",
    "--sub-text1||--sub-text2||--main-text|",
};

struct Output {
    const char* kind;
    const char* args; // '|'-separated, appended to the design's
    bool ownProcess;
};

const Output kOutputs[] = {
    {"trace", "--trace", false},
    {"bmp1", "--format|bmp|--bits|1|-o|-", false},
    {"bmp4", "--format|bmp|--bits|4|-o|-", false},
    {"bmp8", "--format|bmp|--bits|8|-o|-", false},
    {"bmp24", "--format|bmp|--bits|24|-o|-", false},
    {"png", "--format|png|-o|-", false},
    {"png-scale4", "--format|png|--scale|4|-o|-", true},
    {"png-transparent", "--format|png|--transparent|-o|-", true},
    {"svg", "--format|svg|-o|-", true},
};

std::vector<std::string> Split(const std::string& joined) {
    std::vector<std::string> parts;
    if (joined.empty()) {
        return parts;
    }
    std::size_t from = 0;
    for (;;) {
        const std::size_t bar = joined.find('|', from);
        parts.push_back(joined.substr(from, bar - from));
        if (bar == std::string::npos) {
            return parts;
        }
        from = bar + 1;
    }
}

// The hash of what the output says: a PNG's decoded pixels, an SVG's drawing, anything else's
// bytes.
std::string HashOf(const std::string& kind, const std::string& bytes) {
    QByteArray data = QByteArray::fromStdString(bytes);
    if (kind == "svg") {
        data = SvgDrawing(data);
    }
    if (kind.rfind("png", 0) == 0) {
        data = PngPixels(data);
        if (data.isEmpty()) {
            return "undecodable";
        }
    }
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
}

using Table = std::map<std::pair<std::string, std::string>, std::string>; // design, kind

std::string DrawInProcess(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = cli::RunSealRender(args, out, err);
    EXPECT_EQ(status, 0) << err.str();
    return out.str();
}

std::string DrawInOwnProcess(const std::vector<std::string>& args) {
    QStringList arguments;
    for (const std::string& a : args) {
        arguments << QString::fromStdString(a);
    }
    QProcess p;
    p.start(QStringLiteral(SEALRENDER), arguments);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

Table Draw(bool ownProcessOutputs) {
    Table table;
    for (const char* design : kDesigns) {
        for (const Output& output : kOutputs) {
            if (output.ownProcess != ownProcessOutputs) {
                continue;
            }
            std::vector<std::string> args = Split(design);
            for (const std::string& a : Split(output.args)) {
                args.push_back(a);
            }
            const std::string bytes =
                output.ownProcess ? DrawInOwnProcess(args) : DrawInProcess(args);
            table[{design, output.kind}] = HashOf(output.kind, bytes);
        }
    }
    return table;
}

Table Fixtures() {
    Table table;
    QFile file(QStringLiteral(SEAL_FIXTURES "/output-hashes.tsv"));
    if (!file.open(QIODevice::ReadOnly)) {
        return table;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 3) {
            table[{fields[0].toStdString(), fields[1].toStdString()}] = fields[2].toStdString();
        }
    }
    return table;
}

void ExpectFixtures(const Table& drawn, const char* when) {
    const Table expected = Fixtures();
    ASSERT_EQ(expected.size(), std::size(kDesigns) * std::size(kOutputs));
    std::size_t compared = 0;
    for (const auto& [key, hash] : expected) {
        const auto it = drawn.find(key);
        if (it == drawn.end()) {
            continue; // drawn in the other way
        }
        ++compared;
        EXPECT_EQ(it->second, hash) << when << ": design \"" << key.first << "\", " << key.second;
    }
    EXPECT_EQ(compared, drawn.size()) << "every output drawn has its fixture";
}

TEST(OutputHashes, PixelExactOutputsAsBeforeWhetherCachesAreColdWarmOrFull) {
    if (const char* path = std::getenv("SEAL_WRITE_OUTPUT_HASHES")) {
        QFile file(QString::fromLocal8Bit(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Table table = Draw(false);
        table.merge(Draw(true));
        for (const auto& [key, hash] : table) {
            file.write((key.first + '\t' + key.second + '\t' + hash + '\n').c_str());
        }
        return;
    }
    ClearTextStampCache();
    ExpectFixtures(Draw(false), "cold");
    ExpectFixtures(Draw(false), "warm");
    const std::size_t capacity = TextStampCacheCapacity();
    SetTextStampCacheCapacity(1); // every new stamp empties the cache
    ExpectFixtures(Draw(false), "full");
    SetTextStampCacheCapacity(capacity);
}

TEST(OutputHashes, ScaledAndVectorOutputsAsBefore) {
    if (std::getenv("SEAL_WRITE_OUTPUT_HASHES")) {
        return;
    }
    ExpectFixtures(Draw(true), "own process");
}

} // namespace
