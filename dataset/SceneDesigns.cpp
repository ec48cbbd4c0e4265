/*
 * Draws random seals from a stream of numbers and holds the set of characters that labels may use.
 * SceneRandom turns a seed and an index into the stream, and RandomSeal spends it in a fixed
 * order: the kind of seal, its form or free design, its texts, then wear and cut. Each draw moves
 * the stream on, so adding, dropping or reordering one shifts all that follow. CharacterSet keeps
 * its characters sorted, on which lookup and digest rest; names are drawn with regard to it,
 * inscriptions and numbers without.
 */
#include "dataset/SceneDesigns.h"

#include "render/seal/TaxpayerNumber.h"

#include <QFile>
#include <algorithm>

using namespace seal;

using namespace design;

namespace dataset {

// The product is taken before the exclusive or, so under one seed two different indices cannot
// start from the same state.
SceneRandom::SceneRandom(std::uint64_t seed, std::uint64_t index)
    : m_state(seed * 0x9E3779B97F4A7C15ull ^ (index + 0x632BE59BD9B4E019ull)) {
    Next();
    Next();
}

double SceneRandom::Uniform(double lo, double hi) {
    // The top 53 bits over 2^53 give a fraction from 0 to just under 1, which a double holds
    // exactly.
    return lo + (hi - lo) * static_cast<double>(Next() >> 11) / 9007199254740992.0;
}

int SceneRandom::Int(int lo, int hi) {
    // hi must not be below lo: with hi = lo - 1 the divisor would be 0. Int(0, 9) on a draw of 27
    // gives 7.
    return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
}

bool SceneRandom::Chance(double p) {
    return Uniform(0, 1) < p;
}

// Sorted for the binary search in Has, and without duplicates, so that Digest depends neither on
// the file's order nor on repeats.
CharacterSet::CharacterSet(const std::u32string& characters) : m_sorted(characters) {
    std::sort(m_sorted.begin(), m_sorted.end());
    m_sorted.erase(std::unique(m_sorted.begin(), m_sorted.end()), m_sorted.end());
}

// error must point to a string: every failure writes to it, and success leaves it alone.
std::optional<CharacterSet> CharacterSet::Load(const std::string& path, std::string* error) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        *error =
            "cannot read the character set \"" + path + "\": " + file.errorString().toStdString();
        return std::nullopt;
    }
    // 16,777,216 bytes, checked before readAll takes the whole file into memory.
    constexpr qint64 kLargest = 16 << 20;
    if (file.size() > kLargest) {
        *error = "the character set \"" + path + "\" is larger than 16 MB";
        return std::nullopt;
    }
    std::u32string characters;
    int number = 0;
    for (QByteArray line : file.readAll().split('\n')) {
        // Empty lines count too, so the number in the message is the line's place in the file.
        ++number;
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        // Counted in code points: a character beyond 16 bits is one here, where a QString would
        // count two.
        const std::u32string c = QString::fromUtf8(line).toStdU32String();
        if (c.empty()) {
            continue;
        }
        if (c.size() > 1) {
            *error = "the character set \"" + path + "\" holds more than one character on line " +
                     std::to_string(number) + " (it takes one character a line)";
            return std::nullopt;
        }
        characters += c;
    }
    if (characters.empty()) {
        *error = "the character set \"" + path + "\" holds no character";
        return std::nullopt;
    }
    return CharacterSet(characters);
}

bool CharacterSet::Has(char32_t c) const {
    return std::binary_search(m_sorted.begin(), m_sorted.end(), c);
}

// Empty text passes, as it has no character to miss.
bool CharacterSet::HasAll(const QString& text) const {
    for (const char32_t c : text.toStdU32String()) {
        if (!Has(c)) {
            return false;
        }
    }
    return true;
}

std::uint64_t CharacterSet::Digest() const {
    std::uint64_t h = 0xcbf29ce484222325ull; // FNV-1a
    for (const char32_t c : m_sorted) {
        // Each step folds in a whole code point, not a byte.
        h = (h ^ c) * 0x100000001b3ull;
    }
    return h;
}

QString CreditCode(SceneRandom& random) {
    static const char kAlphabet[] = "0123456789ABCDEFGHJKLMNPQRTUWXY";
    // Registration office (9: industry and commerce), kind (1: company), region, then the
    // organisation code.
    QString code = QStringLiteral("91");
    code += QString::number(random.Int(110000, 659000));
    // Two characters and a six-digit region leave nine to draw; the check character, worked out
    // from all 17, makes 18. The alphabet has 31 characters, hence the index up to 30.
    while (code.size() < 17) {
        code += QChar(kAlphabet[random.Int(0, 30)]);
    }
    return code + CreditCodeCheckCharacter(code);
}

namespace {

const char16_t* const kInscriptions[] = {
    u"财务专用章", u"合同专用章", u"业务专用章", u"人事专用章", u"发票专用章", u"质检专用章",
    u"校对专用章", u"技术专用章", u"行政专用章", u"项目专用章", u"报关专用章", u"物资专用章"};
const char* const kFaces[] = {"宋体", "幼圆", "黑体", "楷体", "仿宋"};
// Each form, how often, and the longest name the scenes give it (within what it takes).
struct FormChoice {
    const char* name;
    int longest;
};
// An entry listed twice is drawn twice as often: 公章 comes up in 2 of 9 draws.
const FormChoice kCompanyForms[] = {
    {"公章", 38},       {"公章", 38},           {"公章40", 36},
    {"合同专用章", 33}, {"财务专用章", 33},     {"发票专用章", 31},
    {"发票专用章", 31}, {"合同专用章方22", 16}, {"财务专用章方25", 20}};
const char* const kNameForms[] = {"法定代表人名章方20", "法定代表人名章方25", "法定代表人名章圆25"};

QString Q(const char16_t* s) {
    return QString::fromUtf16(s);
}

CString Text(const QString& text) {
    return CString::FromQString(text);
}

// A form's seal, as the form starts it: its shape, star, faces and lengths.
void UseForm(RenderJob& job, const char* name) {
    // The name must be one FindSealForm knows, as the result is used at once. The job keeps a
    // pointer to the form, and callers set their texts after this call.
    const SealForm* form = FindSealForm(name);
    StartFromForm(*form, job.settings, job.extras);
    job.millimetres = form->design;
    job.form = form;
}

QString Digits(SceneRandom& random, int count) {
    QString code;
    for (int i = 0; i < count; ++i) {
        code += QChar(u'0' + random.Int(0, 9));
    }
    return code;
}

// A free seal's name around the ring with an inscription across and a star: in pixels for a
// short name (fitted to a span as wide as leaves its characters apart), or (circles) in
// millimetres for any length (the name fitted to the ring as the forms' names are).
void FreeSeal(RenderJob& job, SceneRandom& random, bool oval, const CharacterSet* charset) {
    // Ovals are always laid out in pixels and, as the test stops at oval, take no draw for the
    // choice.
    if (oval || random.Chance(0.5)) {
        const QString name = CompanyName(random, 12, charset);
        const int n = static_cast<int>(name.size());
        SealSettings& s = job.settings;
        s.m_strMainText = Text(name);
        // Eight characters at 20 each span 160; twelve at 22 would make 264 and are held to 250.
        job.extras.mainTextSpan = std::clamp(static_cast<int>(n * random.Uniform(17, 22)), 40, 250);
        s.m_nCharHeight = random.Int(20, 26);
        // Whole division: up to ten characters give 9, eleven 8, twelve 7. The max keeps an empty
        // name from dividing by zero.
        s.m_strMainWidth = std::clamp(90 / std::max(n, 1), 5, 9);
        s.m_strSubText1 = Text(Q(random.Pick(kInscriptions)));
        s.m_strSubText2 = CString();
        s.m_strStyle = CString::FromUtf8(random.Pick(kFaces));
        if (oval) {
            job.extras.shape = SealShape::Ellipse;
            job.extras.sealHeight = random.Int(60, 72);
            s.m_bShowStar = 0;
            s.m_nSubText1Offset = random.Int(-12, -4);
        }
        return;
    }
    job.millimetres = MillimetreDesign{};
    job.settings.m_strStyle = CString::FromUtf8(random.Pick(kFaces));
    job.millimetres->width = random.Int(36, 46);
    job.settings.m_strMainText = Text(CompanyName(random, 40, charset));
    job.settings.m_strSubText1 = Text(Q(random.Pick(kInscriptions)));
    job.settings.m_strSubText2 = CString();
}

} // namespace

RenderJob RandomSeal(SceneRandom& random, bool varied, const CharacterSet* charset) {
    RenderJob job;
    const int kind = random.Int(0, 9); // 0-5 a form, 6-7 a free circle, 8 an oval, 9 a name seal
    if (kind == 9) {
        UseForm(job, random.Pick(kNameForms));
        QString name = PersonName(random, charset);
        // Names of two and of three characters both come to four with their ending.
        if (name.size() <= 3 && random.Chance(0.5)) {
            name += name.size() == 2 ? QStringLiteral("之印") : QStringLiteral("印");
        }
        job.settings.m_strMainText = Text(name);
    } else if (kind <= 5) {
        const FormChoice& form = random.Pick(kCompanyForms);
        UseForm(job, form.name);
        job.settings.m_strMainText = Text(CompanyName(random, form.longest, charset));
        if (QString::fromUtf8(form.name).startsWith(u"发票")) {
            job.settings.m_strSubText2 = Text(CreditCode(random));
        } else if (random.Chance(0.5)) {
            job.extras.bottomText = Text(Digits(random, 13));
        }
    } else {
        FreeSeal(job, random, kind == 8, charset);
    }
    // Kept last, so that the same stream gives the same kind and texts whether varied is set or
    // not.
    if (varied) {
        if (random.Chance(0.5)) {
            // Mostly a little worn, now and then worn nearly away.
            const double u = random.Uniform(0, 1);
            // Squaring u crowds the values low: u = 0.5 gives 27, u = 0.9 gives 77, and the top is
            // 94.
            job.extras.wear = 5 + static_cast<int>(90 * u * u);
            job.extras.wearSeed = random.Int(0, 1000000);
        }
        if (random.Chance(0.08)) {
            job.extras.cut = SealCut::Intaglio;
        }
    }
    return job;
}

} // namespace dataset
