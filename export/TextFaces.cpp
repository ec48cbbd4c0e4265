/*
 * Turns the font files a job names into face names its texts draw with, and works out which
 * requested faces cannot be drawn as asked. LoadFontFiles locates each file, registers it with Qt
 * and writes the resulting face into the matching text's style in the job. FaceNotesOf reads those
 * styles, so it describes file faces only once LoadFontFiles has run on the same job; FaceNotes
 * puts its findings into English. The process-wide map from path to family is shared between calls
 * and guarded by a mutex.
 */
#include "export/TextFaces.h"

#include "export/AtomicFile.h"
#include "render/surface/FontMapper.h"
#include "res/FontAliases.h"

#include <QFontDatabase>
#include <QRawFont>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

using namespace seal;

using namespace design;

namespace output {

namespace {

// text and style refer into the job's settings and extras, so an Element must not outlive the job
// it was made from.
struct Element {
    const char* key; // the text's key
    const CString& text;
    const TextStyle& style;
    const char* styleKey;
};

std::vector<Element> ElementsOf(const RenderJob& job) {
    const SealSettings& s = job.settings;
    const SealExtras& x = job.extras;
    return {{"main-text", s.m_strMainText, x.mainTextStyle, "main-text-style"},
            {"sub-text1", s.m_strSubText1, x.subText1Style, "sub-text1-style"},
            {"sub-text2", s.m_strSubText2, x.subText2Style, "sub-text2-style"},
            {"bottom-text", x.bottomText, x.bottomTextStyle, "bottom-text-style"}};
}

// Matches by prefix, so "sub-text1-font-file" gives the style of sub-text1. A key with none of the
// three prefixes falls through to the bottom text's style.
TextStyle& StyleFor(RenderJob& job, const std::string& fontFileKey) {
    SealExtras& x = job.extras;
    if (fontFileKey.rfind("main-text", 0) == 0) {
        return x.mainTextStyle;
    }
    if (fontFileKey.rfind("sub-text1", 0) == 0) {
        return x.subText1Style;
    }
    if (fontFileKey.rfind("sub-text2", 0) == 0) {
        return x.subText2Style;
    }
    return x.bottomTextStyle;
}

// The family of a font file, loaded once per file for the whole process.
std::optional<QString> FamilyOfFile(const std::string& path, std::string* error) {
    static std::mutex mutex;
    static std::map<std::string, QString> loaded;
    // Held through the registration as well as the lookup, so two threads asking for the same new
    // file register it once.
    const std::lock_guard<std::mutex> lock(mutex);
    if (const auto it = loaded.find(path); it != loaded.end()) {
        return it->second;
    }
    KnowSystemFontsBeforeFiles();
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // A failure is not remembered: the next call for the same path tries to load it again.
    if (id < 0 || families.isEmpty()) {
        *error = "not a font file that can be read (TrueType, OpenType or a collection)";
        return std::nullopt;
    }
    // A collection may hold several families; the first one stands for the whole file.
    loaded.emplace(path, families.front());
    return families.front();
}

// Whether the family drawn for a face is that face, or one of its kind standing in for it.
bool StandsInAsTheSameKind(const QString& face, const QString& family) {
    // A face that is itself installed passes, whatever family was picked for it.
    if (family.compare(face, Qt::CaseInsensitive) == 0 || QFontDatabase::hasFamily(face)) {
        return true;
    }
    for (const res::FontAlias& alias : res::FontAliases()) {
        if (face == QString::fromUtf8(alias.face)) {
            return alias.sameKind;
        }
    }
    return true; // a substitute the system chose for a name it knows: not ours to judge
}

// The name a face is drawn by: the font record keeps 31 bytes of it.
QString RecordedFace(const CString& face) {
    // The cut falls between characters: with two bytes each, sixteen characters (32 bytes) become
    // fifteen (30 bytes), not fifteen and a half.
    const std::string_view bytes = codepage::TruncateAtCharBoundary(face.Bytes(), LF_FACESIZE - 1);
    return CString(bytes.data(), bytes.size()).ToQString();
}

} // namespace

// Returns the absolute path, or an empty string with *refusal set. It does not check that the file
// exists; LoadFontFiles does that.
std::string LocateNamedFile(const RenderJob& job, const std::string& key, const std::string& named,
                            const FontFolder& folder, design::Refusal* refusal) {
    namespace fs = std::filesystem;
    const auto origin = job.origin.find(key);
    // An origin beginning with "--" is an option, and a key without a recorded origin is treated
    // the same way: neither is confined to the folder, and a relative name is taken from the
    // current directory.
    const bool fromFile = origin != job.origin.end() && origin->second.rfind("--", 0) != 0;
    std::error_code ec;
    fs::path path(named);
    if (fromFile && !path.is_absolute()) {
        path = fs::path(folder.path) / path;
    }
    // Resolved before the comparison below, so that a link inside the folder is judged by where it
    // leads.
    const std::string resolved = ResolveLinks(fs::absolute(path, ec).string());
    if (fromFile) {
        const fs::path relative =
            fs::path(resolved).lexically_relative(fs::path(ResolveLinks(folder.path)));
        // With the folder /a/b, /a/c/f.ttf becomes ../c/f.ttf and is refused, while /a/b/x/f.ttf
        // becomes x/f.ttf and passes. Absolute names from a file are held to this too.
        if (folder.path.empty() || relative.empty() || *relative.begin() == "..") {
            *refusal =
                design::About(key, design::Because("\"" + named + "\" lies outside " + folder.name,
                                                   "“" + named + "”不在" + folder.nameZh + "里"));
            return {};
        }
    }
    return resolved;
}

// Stops at the first file refused; styles already changed for earlier keys keep their new face.
std::optional<design::Refusal> LoadFontFiles(RenderJob& job, const FontFolder& fontFolder) {
    namespace fs = std::filesystem;
    for (const auto& [key, named] : job.fontFiles) {
        const auto refuse = [&](std::string english, std::string chinese) {
            return design::About(key, design::Because(std::move(english), std::move(chinese)));
        };
        design::Refusal outside;
        const std::string resolved = LocateNamedFile(job, key, named, fontFolder, &outside);
        if (resolved.empty()) {
            return outside;
        }
        std::error_code ec;
        // The error_code overload does not throw: a path that cannot be examined is reported like
        // a missing file.
        if (!fs::is_regular_file(resolved, ec)) {
            return refuse("\"" + named + "\": no such font file", "字体文件“" + named + "”不存在");
        }
        std::string error;
        const std::optional<QString> family = FamilyOfFile(resolved, &error);
        if (!family) {
            return refuse("\"" + named + "\": " + error, "“" + named + "”不是可以读取的字体文件");
        }
        // Drawn under a face name of its own: only designs that bring the file draw with it.
        const CString face = CString::FromQString(FileFace(*family));
        // Replaces any face the style already named, so a font file wins over it.
        StyleFor(job, key).face = face;
    }
    return std::nullopt;
}

std::vector<FaceNote> FaceNotesOf(const RenderJob& job, bool withStandIns) {
    std::vector<FaceNote> notes;
    // Texts that share the job's face share the key "style", so a face that is not installed is
    // noted once rather than once per text.
    std::set<std::string> said;
    const QString fallback = FallbackFamily();
    for (const Element& e : ElementsOf(job)) {
        if (e.text.IsEmpty()) {
            continue;
        }
        const bool own = !e.style.face.IsEmpty();
        const QString face = RecordedFace(own ? e.style.face : job.settings.m_strStyle);
        if (face.isEmpty()) {
            continue; // no face asked for: the CJK face draws, as it always does
        }
        std::string key = own ? e.styleKey : "style";
        // Points the note at the font file's key, since that is what set the face.
        if (own && job.fontFiles.count(std::string(e.key) + "-font-file")) {
            key = std::string(e.key) + "-font-file";
        }
        // Notes show the file's real family name instead of the private face name it is drawn
        // under.
        const QString fromFile = FamilyOfFileFace(face);
        const QString shown = fromFile.isEmpty() ? face : fromFile;
        const std::string asked = key + " \"" + shown.toStdString() + "\"";
        const QString family = InstalledFamilyFor(face);
        if (family.isEmpty()) {
            if (said.insert(asked).second) {
                notes.push_back({FaceNote::Kind::NotInstalled, key, shown, fallback, {}, {}, {}});
            }
            // Without a family there are no glyphs to check, so such a face gets no note about
            // characters.
            continue;
        }
        // The insert comes last in the condition, so a note is marked as said only when it is
        // really added.
        if (withStandIns && fromFile.isEmpty() && !StandsInAsTheSameKind(shown, family) &&
            said.insert(asked + " stand-in").second) {
            notes.push_back({FaceNote::Kind::StandIn, key, shown, family, {}, {}, {}});
        }
        QFont font(family);
        font.setPixelSize(64);
        const QRawFont raw = QRawFont::fromFont(font);
        QString missing;
        const QString text = e.text.ToQString();
        // Goes by whole code points, so a rare character outside the basic plane is looked up as
        // one character, not as two surrogates. Each missing character is listed once, in the
        // order it first appears.
        for (const char32_t c : text.toUcs4()) {
            const QString one = QString::fromUcs4(&c, 1);
            if (!c || QChar::isSpace(c) || missing.contains(one)) {
                continue;
            }
            if (!raw.supportsCharacter(c)) {
                missing += one;
            }
        }
        // The text's key is part of what is remembered, so two texts lacking the same characters
        // each get a note.
        if (!missing.isEmpty() &&
            said.insert(asked + " " + missing.toStdString() + " " + e.key).second) {
            notes.push_back(
                {FaceNote::Kind::LacksCharacters, key, shown, fallback, family, missing, e.key});
        }
    }
    return notes;
}

std::vector<std::string> FaceNotes(const RenderJob& job) {
    std::vector<std::string> notes;
    for (const FaceNote& n : FaceNotesOf(job, false)) {
        const std::string asked = n.key + " \"" + n.asked.toStdString() + "\"";
        if (n.kind == FaceNote::Kind::NotInstalled) {
            notes.push_back(asked + ": no such face is installed; drawn with \"" +
                            n.drawnWith.toStdString() + "\"");
        } else if (n.kind == FaceNote::Kind::LacksCharacters) {
            notes.push_back(asked +
                            (n.family != n.asked ? " (\"" + n.family.toStdString() + "\")" : "") +
                            " has no " + n.missing.toStdString() + " of " + n.element +
                            "; they are drawn with \"" + n.drawnWith.toStdString() +
                            "\", or another installed face that has them");
        }
    }
    return notes;
}

} // namespace output
