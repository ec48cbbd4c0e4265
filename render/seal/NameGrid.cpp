#include "render/seal/NameGrid.h"

#include "render/seal/SealGeometry.h"
#include "render/surface/FontMapper.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <span>

namespace seal {

namespace {

constexpr int kReferenceEm = 1000; // the size a face's ink is measured at
constexpr int kLargestEm = 4000;   // the font mapper holds a stretched em to 4096
constexpr int kProbeWidth = 500;   // an lfWidth whose stretch tells the face's average width

// The ink of each of the text's characters in the font, remembered per thread for the last
// few dozen: a preview draws the same name pass after pass, and outlines are slow to measure.
const std::vector<TextMeasure>& CharacterInks(std::string_view text, const LOGFONT& font) {
    thread_local std::map<std::string, std::vector<TextMeasure>> remembered;
    std::string key(reinterpret_cast<const char*>(&font), sizeof font);
    key.append(text);
    if (const auto it = remembered.find(key); it != remembered.end()) {
        return it->second;
    }
    if (remembered.size() >= 64) {
        remembered.clear();
    }
    std::vector<TextMeasure> inks;
    for (const std::string& c : SplitCharacters(text)) {
        inks.push_back(MeasureText(font, CString(c.data(), static_cast<int>(c.size()))));
    }
    return remembered.emplace(std::move(key), std::move(inks)).first->second;
}

} // namespace

namespace {

// Compound surnames, as the Hundred Family Surnames and today's registers write them.
constexpr const char* kCompoundSurnames[] = {
    "欧阳", "司马", "诸葛", "上官", "东方", "皇甫", "令狐", "慕容", "尉迟", "长孙", "宇文", "司徒",
    "夏侯", "公孙", "端木", "西门", "南宫", "独孤", "呼延", "轩辕", "澹台", "公冶", "太史", "申屠",
    "淳于", "单于", "赫连", "万俟", "闻人", "东郭", "司空", "钟离", "宗政", "濮阳", "百里", "拓跋",
    "完颜", "第五", "左丘", "谷梁", "梁丘", "东门", "羊舌", "微生", "公羊", "仲孙", "叔孙", "乐正",
    "漆雕", "壤驷", "公良", "段干", "巫马", "亓官", "司寇", "子车", "颛孙", "鲜于", "闾丘", "公西",
    "夹谷", "宰父", "南门", "归海", "诸葛", "公户", "公玉", "公仪", "梁丘", "公伯", "谷利", "督者",
    "东里", "欧侯", "西乡", "北堂", "即墨", "哥舒", "慕容", "呼衍", "兀官"};

// How names customarily end on a seal, longest first.
constexpr const char* kEndings[] = {"之印信", "之印章", "之印", "印信", "私印",
                                    "之章",   "之玺",   "印",   "章"};

std::vector<std::string> InGb18030(std::span<const char* const> words) {
    std::vector<std::string> out;
    for (const char* w : words) {
        out.push_back(CString::FromUtf8(w).Bytes());
    }
    return out;
}

} // namespace

bool StartsWithCompoundSurname(std::string_view text) {
    static const std::vector<std::string> surnames = InGb18030(kCompoundSurnames);
    return std::any_of(surnames.begin(), surnames.end(),
                       [&](const std::string& s) { return text.starts_with(s); });
}

NameParts PartsOfName(std::string_view text) {
    static const std::vector<std::string> endings = InGb18030(kEndings);
    const int n = static_cast<int>(SplitCharacters(text).size());
    NameParts parts;
    if (n == 0) {
        return parts;
    }
    parts.surnameEnd = std::min(n, StartsWithCompoundSurname(text) ? 2 : 1);
    parts.endingStart = n;
    for (const std::string& e : endings) {
        if (text.size() > e.size() && text.ends_with(e)) {
            const int length = static_cast<int>(SplitCharacters(e).size());
            if (n - length >= parts.surnameEnd) {
                parts.endingStart = n - length;
            }
            break;
        }
    }
    return parts;
}

std::string CompletedName(std::string_view text, NameCompletion how) {
    const int n = static_cast<int>(SplitCharacters(text).size());
    const NameParts parts = PartsOfName(text);
    const bool compoundAndOne = n == 3 && parts.surnameEnd == 2;
    if (how == NameCompletion::None || parts.endingStart < n || (n != 2 && n != 3) ||
        (how == NameCompletion::CompoundSurname && !compoundAndOne)) {
        return std::string(text);
    }
    static const std::string two = CString::FromUtf8("之印").Bytes();
    static const std::string three = CString::FromUtf8("印").Bytes();
    return std::string(text) + (n == 2 ? two : three);
}

namespace {

// The ways to share n characters out: lines as even as they can be, the short ones first (the
// custom: a three-character name's surname alone on the right) or last. Five characters are
// cut in two lines, 2 + 3 or 3 + 2, whatever the frame: never 1 + 2 + 2, nor five in a line.
std::vector<std::vector<int>> Candidates(int n, bool compound) {
    std::vector<std::vector<int>> candidates;
    for (int count = 1; count <= n; ++count) {
        if (n == 5 && count != 2) {
            continue;
        }
        const int base = n / count;
        const int extra = n % count;
        for (const bool shortFirst : {true, false}) {
            std::vector<int> lines(static_cast<std::size_t>(count), base);
            for (int i = 0; i < extra; ++i) {
                ++lines[static_cast<std::size_t>(shortFirst ? count - 1 - i : i)];
            }
            if (compound && lines.front() < 2) {
                continue; // the compound surname stays in one line
            }
            if (std::find(candidates.begin(), candidates.end(), lines) == candidates.end()) {
                candidates.push_back(std::move(lines));
            }
        }
    }
    return candidates;
}

// A way's characters in their places: each line's characters' width and height, the gap, the
// block's size; and how much of the box their ink covers and how far they are stretched.
struct Arrangement {
    std::vector<int> lines;
    std::vector<double> widths;  // per line
    std::vector<double> heights; // per line
    double gap = 0;
    double coverage = 0;
    double stretch = 1; // height over width, as a share of the face's
    double shrink = 1;
    // How well the way fills the box: the ink's share of it, counted for less where the
    // characters differ much in size (a seal's characters look alike; a lone surname's greater
    // place is the custom, four characters of two sizes are not).
    double Score() const {
        double least = 1e300, most = 0;
        for (std::size_t k = 0; k < widths.size(); ++k) {
            least = std::min(least, widths[k] * heights[k]);
            most = std::max(most, widths[k] * heights[k]);
        }
        return most > 0 ? coverage * std::pow(least / most, 0.25) : 0;
    }
};

struct Limits {
    double aspect = 1;   // the face's height over width
    double flattest = 1; // the least stretch: never flatter than square (or the face)
    double leastGap = 0; // between characters, whatever their size
};

// Columns: each fills the height, its characters as wide as makes every column's stretched
// alike; the columns meet the box's sides unless that would stretch (or flatten) beyond the
// limits.
Arrangement Columns(std::vector<int> lines, double W, double H, const Limits& limits) {
    Arrangement a;
    a.lines = std::move(lines);
    const std::size_t c = a.lines.size();
    // The gap: a ninth of the narrowest character, found in a few rounds (the widths depend
    // on it; each round ninths the error).
    for (int round = 0; round < 6; ++round) {
        a.heights.assign(c, 0);
        a.widths.assign(c, 0);
        double lowest = 1e300;
        for (std::size_t k = 0; k < c; ++k) {
            a.heights[k] = std::max(0.0, (H - (a.lines[k] - 1) * a.gap) / a.lines[k]);
            lowest = std::min(lowest, a.heights[k]);
        }
        // A column of fewer characters is no taller than kMostAlike allows: its characters
        // stand in the middle of the height, with paper above and below.
        double sum = 0;
        for (std::size_t k = 0; k < c; ++k) {
            a.heights[k] = std::min(a.heights[k], lowest * std::sqrt(kMostAlike));
            sum += a.heights[k];
        }
        const double room = std::max(0.0, W - (static_cast<double>(c) - 1) * a.gap);
        double t = room > 0 ? sum / (limits.aspect * room) : kMaxStretch;
        double scale = 1; // of the heights, when even the most stretch leaves them too wide
        if (t > kMaxStretch) {
            scale = kMaxStretch / t;
            t = kMaxStretch;
        } else if (t < limits.flattest) {
            t = limits.flattest; // narrower than the box: room at its sides
        }
        double narrowest = 1e18;
        for (std::size_t k = 0; k < c; ++k) {
            a.heights[k] *= scale;
            a.widths[k] = a.heights[k] / (limits.aspect * t);
            narrowest = std::min(narrowest, a.widths[k]);
        }
        a.stretch = t;
        a.gap = std::max(kGridGapShare * narrowest, limits.leastGap);
    }
    double ink = 0;
    for (std::size_t k = 0; k < c; ++k) {
        ink += a.lines[k] * a.widths[k] * a.heights[k];
    }
    a.coverage = W > 0 && H > 0 ? ink / (W * H) : 0;
    return a;
}

// Rows: characters of one size, a row's height, as wide as the longest row allows.
Arrangement Rows(std::vector<int> lines, double W, double H, const Limits& limits) {
    Arrangement a;
    a.lines = std::move(lines);
    const double r = static_cast<double>(a.lines.size());
    const double longest = *std::max_element(a.lines.begin(), a.lines.end());
    double w = 0, h = 0;
    for (int round = 0; round < 6; ++round) {
        h = std::max(0.0, (H - (r - 1) * a.gap) / r);
        w = std::max(0.0, (W - (longest - 1) * a.gap) / longest);
        const double t = w > 0 ? h / (limits.aspect * w) : kMaxStretch;
        if (t > kMaxStretch) {
            h = kMaxStretch * limits.aspect * w; // rows lower than the box: room above and below
        } else if (t < limits.flattest) {
            w = h / (limits.aspect * limits.flattest); // rows narrower: room at the sides
        }
        a.gap = std::max(kGridGapShare * w, limits.leastGap);
    }
    a.widths.assign(a.lines.size(), w);
    a.heights.assign(a.lines.size(), h);
    a.stretch = w > 0 ? h / (limits.aspect * w) : 1;
    const double n = std::accumulate(a.lines.begin(), a.lines.end(), 0.0);
    a.coverage = W > 0 && H > 0 ? n * w * h / (W * H) : 0;
    return a;
}

// Characters of the size asked: the lines as they share the characters out, all of one size,
// shrunk together when the box cannot hold them.
Arrangement Asked(std::vector<int> lines, double W, double H, double w, double h, bool columns) {
    Arrangement a;
    a.lines = std::move(lines);
    const double count = static_cast<double>(a.lines.size());
    const double longest = *std::max_element(a.lines.begin(), a.lines.end());
    const double across = columns ? count : longest;
    const double down = columns ? longest : count;
    const double g = kGridGapShare * w;
    const double needW = across * w + (across - 1) * g;
    const double needH = down * h + (down - 1) * g;
    a.shrink = std::min({1.0, needW > 0 ? W / needW : 1.0, needH > 0 ? H / needH : 1.0});
    a.widths.assign(a.lines.size(), w * a.shrink);
    a.heights.assign(a.lines.size(), h * a.shrink);
    a.gap = g * a.shrink;
    a.coverage = a.shrink;
    return a;
}

// How many of the lines' breaks fall where the name's parts meet.
int BreaksAtParts(const std::vector<int>& lines, const NameParts& parts) {
    int at = 0;
    int position = 0;
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        position += lines[k];
        at += position == parts.surnameEnd || position == parts.endingStart;
    }
    return at;
}

} // namespace

NameGridLayout LayoutNameGrid(std::string_view text, double left, double top, double right,
                              double bottom, TextDirection direction, const NameGridSizes& sizes) {
    const std::vector<std::string> characters = SplitCharacters(text);
    const int n = static_cast<int>(characters.size());
    NameGridLayout layout;
    if (n == 0) {
        return layout;
    }
    const bool columns = direction == TextDirection::Columns;
    const double W = std::max(0.0, right - left);
    const double H = std::max(0.0, bottom - top);
    Limits limits;
    limits.aspect = sizes.aspect > 0 ? sizes.aspect : 1;
    // Filling, a character a little taller than square may widen to square (at most by
    // kMaxWiden), so that the grid meets the box on all four sides; none grows wider still.
    limits.flattest = std::max(1 / kMaxWiden, std::min(1.0, 1 / limits.aspect));
    limits.leastGap = std::max(0.0, sizes.leastGap);
    const bool asked = sizes.inkWidth || sizes.inkHeight;
    double askedW = 0, askedH = 0;
    if (asked) {
        askedW =
            std::max(0.0, sizes.inkWidth.value_or(sizes.inkHeight.value_or(0) / limits.aspect));
        askedH = std::max(0.0, sizes.inkHeight.value_or(limits.aspect * askedW));
    }

    // The best way: the box best filled (Score); among ways that fill it as well (within a
    // fiftieth), breaks where the name's parts meet, then the least stretch, then the custom's
    // order.
    const NameParts parts = PartsOfName(text);
    std::optional<Arrangement> best;
    int bestBreaks = 0;
    for (std::vector<int>& lines : Candidates(n, parts.surnameEnd == 2)) {
        Arrangement a = asked     ? Asked(lines, W, H, askedW, askedH, columns)
                        : columns ? Columns(lines, W, H, limits)
                                  : Rows(lines, W, H, limits);
        const int breaks = BreaksAtParts(a.lines, parts);
        if (!best) {
            best = std::move(a);
            bestBreaks = breaks;
            continue;
        }
        const double score = a.Score();
        const double bestScore = best->Score();
        const double slack = 0.02 * std::max(bestScore, score);
        const bool better =
            score > bestScore + slack ||
            (std::abs(score - bestScore) <= slack &&
             (breaks > bestBreaks ||
              (breaks == bestBreaks &&
               std::abs(std::log(a.stretch)) < std::abs(std::log(best->stretch)) - 1e-9)));
        if (better) {
            best = std::move(a);
            bestBreaks = breaks;
        }
    }
    const Arrangement& a = *best;
    layout.lines = a.lines;
    layout.shrink = a.shrink;
    const double cx = left + W / 2;
    const double cy = top + H / 2;
    const double g = a.gap;
    int k = 0;
    if (columns) {
        double blockWidth = (static_cast<double>(a.lines.size()) - 1) * g;
        for (const double w : a.widths) {
            blockWidth += w;
        }
        double colRight = cx + blockWidth / 2;
        for (std::size_t c = 0; c < a.lines.size(); ++c) {
            const int held = a.lines[c];
            const double w = a.widths[c];
            const double h = a.heights[c];
            double y = cy - (held * h + (held - 1) * g) / 2;
            for (int i = 0; i < held; ++i, ++k) {
                layout.boxes.push_back(
                    {characters[static_cast<std::size_t>(k)], colRight - w, y, colRight, y + h});
                y += h + g;
            }
            colRight -= w + g;
        }
    } else {
        const double h = a.heights.front();
        const double w = a.widths.front();
        const double blockHeight =
            static_cast<double>(a.lines.size()) * h + (static_cast<double>(a.lines.size()) - 1) * g;
        for (std::size_t r = 0; r < a.lines.size(); ++r) {
            const int held = a.lines[r];
            double x = cx - (held * w + (held - 1) * g) / 2;
            const double y = cy - blockHeight / 2 + static_cast<double>(r) * (h + g);
            for (int i = 0; i < held; ++i, ++k) {
                layout.boxes.push_back(
                    {characters[static_cast<std::size_t>(k)], x, y, x + w, y + h});
                x += w + g;
            }
        }
    }
    return layout;
}

InkSize MeasureInkSize(std::string_view text, const LOGFONT& font) {
    InkSize size;
    bool any = false;
    for (const TextMeasure& m : CharacterInks(text, font)) {
        if (m.ink.isEmpty()) {
            continue;
        }
        size.width = std::max(size.width, m.ink.width());
        size.height = std::max(size.height, m.ink.height());
        size.top = any ? std::min(size.top, m.ink.top()) : m.ink.top();
        size.bottom = any ? std::max(size.bottom, m.ink.bottom()) : m.ink.bottom();
        any = true;
    }
    return size;
}

std::vector<GridGlyph> FitGlyphsToBoxes(const std::vector<InkBox>& boxes, const LOGFONT& font) {
    std::vector<GridGlyph> glyphs;
    if (boxes.empty()) {
        return glyphs;
    }
    LOGFONT reference = font;
    reference.lfHeight = -kReferenceEm;
    reference.lfWidth = 0;
    reference.lfEscapement = 0;
    reference.lfOrientation = 0;
    // The whole text's ink at the reference size, so that its characters keep their sizes
    // relative to each other: the tallest fills a place's height, the widest its width.
    std::string text;
    for (const InkBox& box : boxes) {
        text += box.bytes;
    }
    const std::vector<TextMeasure>& measures = CharacterInks(text, reference);
    double tallest = 0, widest = 0;
    for (const TextMeasure& m : measures) {
        tallest = std::max(tallest, m.ink.height());
        widest = std::max(widest, m.ink.width());
    }
    LOGFONT probe = reference;
    probe.lfWidth = kProbeWidth;
    const double probeScale = ResolveFontOnce(probe).horizontalScale;
    const double averageAtReference = probeScale > 0 ? kProbeWidth / probeScale : 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const InkBox& box = boxes[i];
        GridGlyph glyph{box.bytes, 0, 0, (box.left + box.right) / 2, (box.top + box.bottom) / 2};
        if (tallest <= 0 || widest <= 0 || box.Height() <= 0 || box.Width() <= 0) {
            glyphs.push_back(glyph); // nothing to draw, or nowhere to draw it
            continue;
        }
        const double em =
            std::clamp(box.Height() / tallest * kReferenceEm, 1.0, double(kLargestEm));
        const double scaleY = em / kReferenceEm;
        // The stretch across that makes the widest character the place's width.
        const double stretch = box.Width() / (widest * scaleY);
        glyph.em = static_cast<int>(std::lround(em));
        if (std::abs(stretch - 1) > 0.005 && averageAtReference > 0) {
            glyph.width = static_cast<int>(
                std::lround(std::clamp(averageAtReference * scaleY * stretch, 1.0, 1e9)));
        }
        const double scaleX = scaleY * (glyph.width > 0 ? stretch : 1);
        const QRectF& ink = measures[i].ink;
        glyph.x -= ink.center().x() * scaleX;
        glyph.y -= ink.center().y() * scaleY;
        glyphs.push_back(glyph);
    }
    return glyphs;
}

} // namespace seal
