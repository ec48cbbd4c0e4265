#include "render/surface/FontMapper.h"

#include "render/surface/CString.h"
#include "res/FontAliases.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

struct FaceMeasures {
    double unitsPerEm = 1000;
    double winAscent = 880;
    double winDescent = 120;
    double averageWidth = 500; // font units
};

int ReadU16(const QByteArray& table, int offset) {
    if (table.size() < offset + 2) {
        return 0;
    }
    return (static_cast<unsigned char>(table[offset]) << 8) |
           static_cast<unsigned char>(table[offset + 1]);
}

int ReadS16(const QByteArray& table, int offset) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(ReadU16(table, offset)));
}

FaceMeasures MeasureFace(const QFont& font) {
    QFont probe(font);
    probe.setPixelSize(1000);
    const QRawFont raw = QRawFont::fromFont(probe);
    FaceMeasures m;
    if (!raw.isValid()) {
        return m;
    }
    m.unitsPerEm = raw.unitsPerEm() > 0 ? raw.unitsPerEm() : 1000;
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray hhea = raw.fontTable("hhea");
    m.winAscent = ReadU16(os2, 74);
    m.winDescent = ReadU16(os2, 76);
    if (m.winAscent + m.winDescent <= 0) {
        m.winAscent = ReadS16(hhea, 4);
        m.winDescent = -ReadS16(hhea, 6);
    }
    if (m.winAscent + m.winDescent <= 0) {
        m.winAscent = raw.ascent() * m.unitsPerEm / 1000.0;
        m.winDescent = raw.descent() * m.unitsPerEm / 1000.0;
    }
    const QList<quint32> one = raw.glyphIndexesForString(QStringLiteral("一"));
    if (!one.isEmpty() && one.front() != 0) {
        // A full-width character is twice the average width, as the seal's widths assume.
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(one);
        m.averageWidth = advances.front().x() * m.unitsPerEm / 1000.0 / 2.0;
    } else {
        m.averageWidth = ReadS16(os2, 2);
    }
    if (m.averageWidth <= 0) {
        m.averageWidth = m.unitsPerEm / 2;
    }
    return m;
}

// The families loaded from files, by face name, and the families the system had before any
// file was loaded. Both only grow; every change moves the generation on, and what was derived
// from the families before (the lists below, the fonts each thread remembers) is derived anew.
struct FileFaces {
    std::mutex mutex;
    std::map<QString, QString> familyOfFace;
    std::map<QString, QString> faceOfFamily;
    QStringList systemFamilies; // lower case
    bool systemKnown = false;
    std::atomic<unsigned> generation{0};
};

FileFaces& Files() {
    static FileFaces files;
    return files;
}

// Call with the mutex held.
void KnowSystemFamilies(FileFaces& files) {
    if (!files.systemKnown) {
        for (const QString& family : QFontDatabase::families()) {
            files.systemFamilies << family.toLower();
        }
        files.systemKnown = true;
    }
}

// Whether a face names a family that only a font file brought.
bool OnlyFromAFile(const QString& face) {
    FileFaces& files = Files();
    const std::lock_guard<std::mutex> lock(files.mutex);
    if (files.faceOfFamily.empty()) {
        return false;
    }
    for (const auto& [family, fileFace] : files.faceOfFamily) {
        if (family.compare(face, Qt::CaseInsensitive) == 0) {
            return !files.systemFamilies.contains(face.toLower());
        }
    }
    return false;
}

FaceMeasures MeasuresFor(const QFont& font) {
    static std::mutex mutex;
    static std::map<std::pair<QString, bool>, FaceMeasures> cache;
    static unsigned generation = 0;
    const auto key = std::make_pair(font.family(), font.bold());
    const std::lock_guard<std::mutex> lock(mutex);
    // A family named before a file brought it was measured in the face that drew instead.
    if (generation != Files().generation.load()) {
        cache.clear();
        generation = Files().generation.load();
    }
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.emplace(key, MeasureFace(font)).first;
    }
    return it->second;
}

// Qt tries the listed families before their substitutes: the face first, its aliases next,
// the CJK fallback last. Looked up once per face, as every character makes a font.
// A face from a file lists its family, the fallback, and then its own name, which no font has:
// the list then differs from that of a design naming the family without the file, and so does
// every font Qt remembers for it. A family only a file brought is left out of other lists.
QStringList FamiliesFor(const QString& face, const QString& fallback) {
    static std::mutex mutex;
    static std::map<QString, QStringList> cache;
    static unsigned generation = 0;
    const std::lock_guard<std::mutex> lock(mutex);
    if (generation != Files().generation.load()) {
        cache.clear();
        generation = Files().generation.load();
    }
    auto it = cache.find(face);
    if (it == cache.end()) {
        QStringList families;
        if (const QString family = FamilyOfFileFace(face); !family.isEmpty()) {
            families << family << fallback << face;
        } else {
            for (const QString& candidate : QStringList{face} + QFont::substitutes(face)) {
                if (!OnlyFromAFile(candidate)) {
                    families << candidate;
                }
            }
            families << fallback;
        }
        it = cache.emplace(face, families).first;
    }
    return it->second;
}

QString FaceName(const LOGFONT& lf) {
    const std::size_t length = strnlen(lf.lfFaceName, LF_FACESIZE - 1);
    return CString(lf.lfFaceName, length).ToQString();
}

} // namespace

void InstallFontAliases() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const res::FontAlias& alias : res::FontAliases()) {
            QFont::insertSubstitution(QString::fromUtf8(alias.face),
                                      QString::fromUtf8(alias.family));
        }
    });
}

ResolvedFont ResolveFont(const LOGFONT& lf) {
    InstallFontAliases();
    static const QString fallback = QString::fromUtf8(res::CjkFallbackFamily());

    QString face = FaceName(lf);
    if (face.isEmpty()) {
        face = fallback;
    }
    ResolvedFont r;
    QFont font;
    font.setFamilies(FamiliesFor(face, fallback));
    font.setBold(lf.lfWeight > 550);
    font.setStyleStrategy(
        QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);

    const FaceMeasures m = MeasuresFor(font);
    const double cellUnits = m.winAscent + m.winDescent;
    const int height = lf.lfHeight == 0 ? 16 : lf.lfHeight;
    int em = 0;
    if (height > 0) {
        em = static_cast<int>(m.unitsPerEm * height / cellUnits);
        const auto cell = [&](int e) {
            return std::lround(e * m.winAscent / m.unitsPerEm) +
                   std::lround(e * m.winDescent / m.unitsPerEm);
        };
        if (cell(em) > height) {
            --em;
        }
    } else {
        em = height == INT32_MIN ? INT32_MAX : -height;
    }
    // Qt keeps pixel sizes to a sane range; nothing larger fits a 198-pixel image anyway.
    em = std::clamp(em, 1, 4096);
    font.setPixelSize(em);

    r.font = font;
    r.em = em;
    r.ascent = std::round(em * m.winAscent / m.unitsPerEm);
    r.cellHeight = static_cast<int>(r.ascent + std::round(em * m.winDescent / m.unitsPerEm));
    if (lf.lfWidth != 0) {
        const double averagePixels = m.averageWidth * em / m.unitsPerEm;
        r.horizontalScale = std::min(std::abs(static_cast<double>(lf.lfWidth)) / averagePixels,
                                     kMaxStretchedEm / em);
    }
    r.escapementDegrees = lf.lfEscapement / 10.0;
    return r;
}

double AverageCharWidth(const LOGFONT& lf) {
    if (lf.lfWidth != 0) {
        return std::abs(static_cast<double>(lf.lfWidth));
    }
    // A probe width's stretch tells the face's average at this size.
    constexpr int kProbe = 500;
    LOGFONT probe = lf;
    probe.lfWidth = kProbe;
    const double scale = ResolveFontOnce(probe).horizontalScale;
    return scale > 0 ? kProbe / scale : 0;
}

unsigned FontFilesGeneration() {
    return Files().generation.load();
}

ResolvedFont ResolveFontOnce(const LOGFONT& lf) {
    constexpr std::size_t kRemembered = 256;
    thread_local std::unordered_map<std::string, ResolvedFont> resolved;
    thread_local unsigned generation = 0;
    if (generation != Files().generation.load()) {
        resolved.clear();
        generation = Files().generation.load();
    }
    // Every field but the name's bytes after its terminator, which are never read.
    std::string key(reinterpret_cast<const char*>(&lf), offsetof(LOGFONT, lfFaceName));
    key.append(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE - 1));
    const auto it = resolved.find(key);
    if (it != resolved.end()) {
        return it->second;
    }
    if (resolved.size() >= kRemembered) {
        resolved.clear();
    }
    return resolved.emplace(std::move(key), ResolveFont(lf)).first->second;
}

QString FileFace(const QString& family) {
    FileFaces& files = Files();
    const std::lock_guard<std::mutex> lock(files.mutex);
    KnowSystemFamilies(files);
    if (const auto it = files.faceOfFamily.find(family); it != files.faceOfFamily.end()) {
        return it->second;
    }
    const QString face = QStringLiteral("@file:%1").arg(files.faceOfFamily.size() + 1);
    files.faceOfFamily.emplace(family, face);
    files.familyOfFace.emplace(face, family);
    ++files.generation;
    return face;
}

QString FamilyOfFileFace(const QString& face) {
    if (!face.startsWith(QLatin1String("@file:"))) {
        return {};
    }
    FileFaces& files = Files();
    const std::lock_guard<std::mutex> lock(files.mutex);
    const auto it = files.familyOfFace.find(face);
    return it == files.familyOfFace.end() ? QString() : it->second;
}

void KnowSystemFontsBeforeFiles() {
    FileFaces& files = Files();
    const std::lock_guard<std::mutex> lock(files.mutex);
    KnowSystemFamilies(files);
}

QString InstalledFamilyFor(const QString& face) {
    InstallFontAliases();
    if (const QString family = FamilyOfFileFace(face); !family.isEmpty()) {
        return family;
    }
    QStringList candidates{face};
    candidates += QFont::substitutes(face);
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : candidates) {
        if (OnlyFromAFile(family)) {
            continue;
        }
        for (const QString& name : installed) {
            if (name.compare(family, Qt::CaseInsensitive) == 0) {
                return name; // as the face spells it (substitutes come in lower case)
            }
        }
    }
    return {};
}

QString FallbackFamily() {
    return QString::fromUtf8(res::CjkFallbackFamily());
}
