#include "NameGrid.h"

#include "FontMapper.h"
#include "SealGeometry.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr int kReferenceEm = 1000; // the size a face's ink is measured at
constexpr int kLargestEm = 4000;   // the font mapper holds a stretched em to 4096
constexpr int kProbeWidth = 500;   // an lfWidth whose stretch tells the face's average width

// Lines of `count` characters: as many lines as the square root asks, the characters spread
// evenly, the lines read first holding fewer.
std::vector<int> EvenLines(int count) {
    const int lines = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    std::vector<int> held(static_cast<std::size_t>(lines), count / lines);
    const int extra = count % lines;
    for (int i = lines - extra; i < lines; ++i) {
        ++held[static_cast<std::size_t>(i)];
    }
    return held;
}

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

std::vector<int> GridLines(int count, TextDirection) {
    if (count <= 0) {
        return {};
    }
    return EvenLines(count);
}

std::vector<InkBox> LayoutNameGrid(std::string_view text, double left, double top, double right,
                                   double bottom, TextDirection direction,
                                   const NameGridSizes& sizes) {
    const std::vector<std::string> characters = SplitCharacters(text);
    const int n = static_cast<int>(characters.size());
    std::vector<InkBox> boxes;
    if (n == 0) {
        return boxes;
    }
    const bool columns = direction == TextDirection::Columns;
    const std::vector<int> lines = GridLines(n, direction);
    const int count = static_cast<int>(lines.size());
    const int longest = *std::max_element(lines.begin(), lines.end());
    // Across the lines and along them, in the box's terms.
    const int across = columns ? count : longest;
    const int down = columns ? longest : count;
    const double W = std::max(0.0, right - left);
    const double H = std::max(0.0, bottom - top);
    const double aspect = sizes.aspect > 0 ? sizes.aspect : 1;
    // Filling, a character a little taller than square may widen to square (at most by
    // kMaxWiden), so that the grid meets the box on all four sides; none grows wider still.
    const double flattest = std::max(aspect / kMaxWiden, std::min(aspect, 1.0));
    const double s = kGridGapShare;

    // The characters' width: the largest that fits across, and down at the flattest allowed.
    const double widest =
        std::min(W / (across + (across - 1) * s), H / (down * flattest + (down - 1) * s));
    double w = widest;
    double h = aspect * w;
    if (sizes.inkWidth || sizes.inkHeight) {
        w = sizes.inkWidth.value_or(sizes.inkHeight.value_or(0) / aspect);
        h = sizes.inkHeight.value_or(aspect * w);
        w = std::max(0.0, w);
        h = std::max(0.0, h);
        // Too large for the box: both shrink together.
        const double g = s * w;
        const double needW = across * w + (across - 1) * g;
        const double needH = down * h + (down - 1) * g;
        const double shrink =
            std::min({1.0, needW > 0 ? W / needW : 1.0, needH > 0 ? H / needH : 1.0});
        w *= shrink;
        h *= shrink;
    }
    const double g = s * w;
    const bool filling = !sizes.inkWidth && !sizes.inkHeight;
    const double cx = left + W / 2;
    const double cy = top + H / 2;

    if (columns) {
        const double blockWidth = count * w + (count - 1) * g;
        const double blockHeight = filling ? H : longest * h + (longest - 1) * g;
        int k = 0;
        for (int c = 0; c < count; ++c) {
            const int held = lines[static_cast<std::size_t>(c)];
            // A short column's characters take taller places when the grid fills the box.
            double ch = h;
            if (filling) {
                ch = std::min((blockHeight - (held - 1) * g) / held, h * kMaxStretch);
            }
            const double columnHeight = held * ch + (held - 1) * g;
            const double colRight = cx + blockWidth / 2 - c * (w + g);
            double y = cy - columnHeight / 2;
            for (int i = 0; i < held; ++i, ++k) {
                boxes.push_back(
                    {characters[static_cast<std::size_t>(k)], colRight - w, y, colRight, y + ch});
                y += ch + g;
            }
        }
    } else {
        if (filling) { // the rows fill the box's height
            h = std::clamp((H - (count - 1) * g) / count, flattest * w, aspect * w * kMaxStretch);
        }
        const double blockHeight = count * h + (count - 1) * g;
        int k = 0;
        for (int r = 0; r < count; ++r) {
            const int held = lines[static_cast<std::size_t>(r)];
            const double rowWidth = held * w + (held - 1) * g;
            double x = cx - rowWidth / 2;
            const double y = cy - blockHeight / 2 + r * (h + g);
            for (int i = 0; i < held; ++i, ++k) {
                boxes.push_back({characters[static_cast<std::size_t>(k)], x, y, x + w, y + h});
                x += w + g;
            }
        }
    }
    return boxes;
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
