#include "render/seal/LayoutCheck.h"

#include "render/seal/NameGrid.h"
#include "render/seal/SealGeometry.h"
#include "render/seal/SealRenderer.h"
#include "render/surface/Picture.h"
#include "render/surface/WordHash.h"

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <tuple>
#include <type_traits>
#include <unordered_map>

namespace seal {

namespace {

using Element = CSealRenderer::Element;

// The pixels the elements are compared in: a square of this side holding the image and the
// frame with room around them, fine enough to tell a hair of paper from a touch.
constexpr int kSide = 200;
// Pixels two inks must share to count as meeting (an antialiased touch shares none or one).
constexpr int kMeeting = 3;
// The most pixels one operation's ink is drawn into; ink beyond lies far off every image.
constexpr int kLargestInk = 4096;

struct Window {
    double scale = 1; // pixels per canvas unit
    double offset = 0;
};

// One drawing operation's ink in the window's pixels (anywhere, not only inside the square):
// a pixel is ink when the operation covers at least half of it.
constexpr int kBlock = 8; // pixels a side of a block: its ink is one 64-bit mask

int BlockOf(int pixel) {
    return pixel >= 0 ? pixel / kBlock : -((-pixel + kBlock - 1) / kBlock);
}

// One drawing operation's ink in the window's pixels (anywhere, not only inside the square):
// a pixel is ink when the operation covers at least half of it. Held as blocks of the window's
// grid, each a mask of its 8 x 8 pixels (bit 8 * row + column), over the blocks its ink spans.
struct Ink {
    bool any = false;
    int inkLeft = 0, inkTop = 0, inkRight = -1, inkBottom = -1; // inclusive
    int blockLeft = 0, blockTop = 0, blocksWide = 0, blocksHigh = 0;
    std::vector<std::uint64_t> blocks;
    std::uint64_t Block(int bx, int by) const {
        bx -= blockLeft;
        by -= blockTop;
        return bx >= 0 && by >= 0 && bx < blocksWide && by < blocksHigh
                   ? blocks[static_cast<std::size_t>(by) * blocksWide + bx]
                   : 0;
    }
    // Calls f(x, y) for every pixel of ink, until it returns true; whether it did.
    template <typename F> bool AnyPixel(F f) const {
        for (int by = 0; by < blocksHigh; ++by) {
            for (int bx = 0; bx < blocksWide; ++bx) {
                for (std::uint64_t m = blocks[static_cast<std::size_t>(by) * blocksWide + bx]; m;
                     m &= m - 1) {
                    const int bit = std::countr_zero(m);
                    if (f((blockLeft + bx) * kBlock + bit % kBlock,
                          (blockTop + by) * kBlock + bit / kBlock)) {
                        return true;
                    }
                }
            }
        }
        return false;
    }
};

// Where an operation can leave ink, in window pixels, before it is drawn: a shape within its
// coordinates and half its pen, a text within its ink turned about its anchor.
QRectF DeviceBounds(const DrawOp& op, const Window& w) {
    const auto shape = [&](QRectF canvas) {
        const double pen = op.pen.lopnStyle == PS_NULL ? 0 : std::max(op.pen.lopnWidth.x, 1);
        canvas = canvas.normalized().adjusted(-pen, -pen, pen + 1, pen + 1);
        return QRectF(w.scale * canvas.left() + w.offset, w.scale * canvas.top() + w.offset,
                      w.scale * canvas.width(), w.scale * canvas.height());
    };
    const std::array<int, 6>& n = op.numbers;
    switch (op.kind) {
    case DrawOp::Kind::Rectangle:
    case DrawOp::Kind::Ellipse:
    case DrawOp::Kind::RoundRect:
    case DrawOp::Kind::RoundRectOuter:
        return shape(QRectF(QPointF(n[0], n[1]), QPointF(n[2], n[3])));
    case DrawOp::Kind::Path:
        return op.path ? shape(op.path->boundingRect()) : QRectF();
    case DrawOp::Kind::Polygon:
    case DrawOp::Kind::PolyPolygon: {
        QPolygonF polygon;
        for (const POINT& p : op.points) {
            polygon << QPointF(p.x, p.y);
        }
        return shape(polygon.boundingRect());
    }
    case DrawOp::Kind::TextOut: {
        // The ink upright about the anchor at the font's size, turned by the escapement, with
        // a margin for where the drawing's own placement rounds.
        LOGFONT upright = op.font;
        upright.lfEscapement = 0;
        const QRectF ink =
            MeasureText(upright, CString(op.text.data(), static_cast<int>(op.text.size()))).ink;
        if (ink.isEmpty()) {
            return {};
        }
        QRectF around = ink.adjusted(-ink.width(), -ink.height(), ink.width(), ink.height());
        if ((op.textAlign & 6) != 6) { // not centred: the text may start at the anchor or end there
            around = around.united(around.translated(ink.width() * 2, 0))
                         .united(around.translated(-ink.width() * 2, 0));
        }
        const QTransform turn = QTransform().rotate(-(op.font.lfEscapement / 10.0));
        const QRectF turned = turn.mapRect(around).translated(n[0], n[1]);
        return QRectF(w.scale * turned.left() + w.offset, w.scale * turned.top() + w.offset,
                      w.scale * turned.width(), w.scale * turned.height());
    }
    }
    return {};
}

Ink Draw(const DrawOp& op, const Window& w) {
    Ink ink;
    const QRectF bounds = DeviceBounds(op, w);
    if (!bounds.isValid() || bounds.isEmpty()) {
        return ink;
    }
    const auto clampInt = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
    // Whole blocks around the bounds, so the image's pixels fall on the blocks' grid.
    const int bx0 = BlockOf(std::max(clampInt(std::floor(bounds.left())) - 2, -kLargestInk));
    const int by0 = BlockOf(std::max(clampInt(std::floor(bounds.top())) - 2, -kLargestInk));
    const int bx1 = BlockOf(std::min(clampInt(std::ceil(bounds.right())) + 2, kSide + kLargestInk));
    const int by1 =
        BlockOf(std::min(clampInt(std::ceil(bounds.bottom())) + 2, kSide + kLargestInk));
    if (bx1 < bx0 || by1 < by0) {
        return ink;
    }
    const int left = bx0 * kBlock, top = by0 * kBlock;
    const int width = (bx1 - bx0 + 1) * kBlock, height = (by1 - by0 + 1) * kBlock;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        CDC dc;
        PainterTarget target;
        target.painter = &painter;
        target.scale = w.scale;
        // Whole pixels moved: the same coverage as in the window itself.
        target.offsetX = w.offset - left;
        target.offsetY = w.offset - top;
        dc.CreatePainterDC(target);
        op.DrawOn(dc);
        dc.DeleteDC();
    }
    ink.blockLeft = bx0;
    ink.blockTop = by0;
    ink.blocksWide = bx1 - bx0 + 1;
    ink.blocksHigh = by1 - by0 + 1;
    ink.blocks.assign(static_cast<std::size_t>(ink.blocksWide) * ink.blocksHigh, 0);
    for (int y = 0; y < height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(row[x]) < 128) {
                continue;
            }
            ink.blocks[static_cast<std::size_t>(y / kBlock) * ink.blocksWide + x / kBlock] |=
                std::uint64_t{1} << ((y % kBlock) * kBlock + x % kBlock);
            const int px = left + x, py = top + y;
            if (!ink.any) {
                ink.inkLeft = ink.inkRight = px;
                ink.inkTop = py;
                ink.any = true;
            }
            ink.inkLeft = std::min(ink.inkLeft, px);
            ink.inkRight = std::max(ink.inkRight, px);
            ink.inkBottom = py;
        }
    }
    if (!ink.any) {
        ink.blocks.clear();
    }
    return ink;
}

// Each operation's ink is drawn once per thread and window and remembered for the last few
// thousand: a batch of seals that differ in their names draws the rest of the seal, and most
// characters in their places, once.
class InkMemory {
  public:
    bool Full() const { return m_inks.size() > kRemembered; }
    void Clear() { m_inks.clear(); }
    const Ink& Of(const DrawOp& op, const Window& w) {
        WordHash h;
        h.PutValue(op.Key());
        h.PutValue(w.scale);
        h.PutValue(w.offset);
        const std::uint64_t key = h.Value();
        const auto it = m_inks.find(key);
        if (it != m_inks.end()) {
            return it->second;
        }
        return m_inks.emplace(key, Draw(op, w)).first->second;
    }

  private:
    static constexpr std::size_t kRemembered = 4096;
    std::unordered_map<std::uint64_t, Ink> m_inks;
};

InkMemory& Memory() {
    thread_local InkMemory memory;
    return memory;
}

// An element's inks, one per operation that left any, and the place in reading order of the
// character each draws on its own (-1: none).
struct Drawn {
    std::vector<const Ink*> inks;
    std::vector<int> glyphs;
    int left = 0, top = 0, right = -1, bottom = -1;
    bool any = false;
    void Add(const Ink* ink, int glyph) {
        left = any ? std::min(left, ink->inkLeft) : ink->inkLeft;
        top = any ? std::min(top, ink->inkTop) : ink->inkTop;
        right = any ? std::max(right, ink->inkRight) : ink->inkRight;
        bottom = any ? std::max(bottom, ink->inkBottom) : ink->inkBottom;
        any = true;
        inks.push_back(ink);
        glyphs.push_back(glyph);
    }
    // Every other character drawn on its own: those in even (or odd) places.
    // The character drawn in that place alone.
    Drawn Glyph(int index) const {
        Drawn one;
        for (std::size_t i = 0; i < inks.size(); ++i) {
            if (glyphs[i] == index) {
                one.Add(inks[i], glyphs[i]);
            }
        }
        return one;
    }
    Drawn EveryOther(int parity) const {
        Drawn half;
        for (std::size_t i = 0; i < inks.size(); ++i) {
            if (glyphs[i] >= 0 && glyphs[i] % 2 == parity) {
                half.Add(inks[i], glyphs[i]);
            }
        }
        return half;
    }
};

struct Recorded {
    Drawn drawn;
    double gridShrink = 1;
    double gridSmallest = 0;
    int texts = 0; // TextOut operations: none when the element had no room to draw its text
};

// renderer: the job's seal, without wear (wear takes ink away; it never adds a collision).
Recorded Record(CSealRenderer& renderer, Element element, const Window& w) {
    thread_local std::vector<DrawOp> ops;
    ops.clear();
    CDC dc;
    dc.CreateRecordingDC(&ops);
    renderer.DrawElementOn(dc, element);
    dc.DeleteDC();
    Recorded r;
    r.gridShrink = renderer.LastGridShrink();
    r.gridSmallest = renderer.LastGridSmallest();
    for (const DrawOp& op : ops) {
        r.texts += op.kind == DrawOp::Kind::TextOut;
        const Ink& ink = Memory().Of(op, w);
        if (ink.any) {
            r.drawn.Add(&ink, op.glyph);
        }
    }
    return r;
}

struct Box {
    int left, top, right, bottom; // inclusive
};

bool Overlap(const Ink& a, const Ink& b, Box* both) {
    both->left = std::max(a.inkLeft, b.inkLeft);
    both->top = std::max(a.inkTop, b.inkTop);
    both->right = std::min(a.inkRight, b.inkRight);
    both->bottom = std::min(a.inkBottom, b.inkBottom);
    return both->left <= both->right && both->top <= both->bottom;
}

// Whether two elements' inks share kMeeting pixels: only blocks where the boxes of their
// operations' inks meet are looked at, each as two masks.
bool Meet(const Drawn& a, const Drawn& b) {
    if (!a.any || !b.any) {
        return false;
    }
    std::vector<std::pair<int, int>> blocks;
    for (const Ink* i : a.inks) {
        for (const Ink* j : b.inks) {
            Box both{};
            if (Overlap(*i, *j, &both)) {
                for (int by = BlockOf(both.top); by <= BlockOf(both.bottom); ++by) {
                    for (int bx = BlockOf(both.left); bx <= BlockOf(both.right); ++bx) {
                        blocks.emplace_back(bx, by);
                    }
                }
            }
        }
    }
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    int shared = 0;
    for (const auto& [bx, by] : blocks) {
        std::uint64_t inA = 0, inB = 0;
        for (const Ink* ink : a.inks) {
            inA |= ink->Block(bx, by);
        }
        if (!inA) {
            continue;
        }
        for (const Ink* ink : b.inks) {
            inB |= ink->Block(bx, by);
        }
        shared += std::popcount(inA & inB);
        if (shared >= kMeeting) {
            return true;
        }
    }
    return false;
}

// Whether characters two or more places apart share ink: a text gone round onto itself.
bool RunsRound(const Drawn& text) {
    int count = 0;
    for (int glyph : text.glyphs) {
        count = std::max(count, glyph + 1);
    }
    std::vector<Drawn> glyphs;
    for (int i = 0; i < count; ++i) {
        glyphs.push_back(text.Glyph(i));
    }
    for (int i = 0; i < count; ++i) {
        for (int j = i + 2; j < count; ++j) {
            const Drawn& a = glyphs[static_cast<std::size_t>(i)];
            const Drawn& b = glyphs[static_cast<std::size_t>(j)];
            if (a.any && b.any && a.left <= b.right && b.left <= a.right && a.top <= b.bottom &&
                b.top <= a.bottom && Meet(a, b)) {
                return true;
            }
        }
    }
    return false;
}

SealPart PartOf(Element e) {
    switch (e) {
    case Element::Border:
        return SealPart::Border;
    case Element::InnerRing:
        return SealPart::InnerRing;
    case Element::MainText:
        return SealPart::MainText;
    case Element::SubText1:
        return SealPart::SubText1;
    case Element::SubText2:
        return SealPart::SubText2;
    case Element::BottomText:
        return SealPart::BottomText;
    case Element::Star:
        return SealPart::Star;
    case Element::SecurityLines: // fine lines meant to cross, never checked
    case Element::MicroText:
        return SealPart::Border;
    }
    return SealPart::Border;
}

// Two texts along the ring sharing it: ink of each at the same angle from the centre, where
// their rings of ink overlap (a lower text wound up among the name's characters, whose ink
// need not touch). a and b are the frame's half-axes in window pixels.
bool ShareTheRing(const Drawn& one, const Drawn& other, double a, double b) {
    if (!one.any || !other.any || !(a > 0) || !(b > 0)) {
        return false;
    }
    const double centre = kSide / 2.0;
    struct Polar {
        double radius, angle, half; // radius as a share of the frame's, angle in degrees
    };
    const auto polar = [&](const Drawn& d) {
        std::vector<Polar> points;
        for (const Ink* ink : d.inks) {
            ink->AnyPixel([&](int x, int y) {
                const double dx = x + 0.5 - centre;
                const double dy = y + 0.5 - centre;
                const double r = std::hypot(dx / a, dy / b);
                const double along = std::max(std::hypot(dx, dy), 1.0);
                points.push_back({r, std::atan2(dx, -dy) * 180 / std::numbers::pi,
                                  0.75 / along * 180 / std::numbers::pi});
                return false;
            });
        }
        return points;
    };
    const std::vector<Polar> p = polar(one);
    const std::vector<Polar> q = polar(other);
    const auto range = [](const std::vector<Polar>& v) {
        double lo = 1e9, hi = -1e9;
        for (const Polar& x : v) {
            lo = std::min(lo, x.radius);
            hi = std::max(hi, x.radius);
        }
        return std::pair{lo, hi};
    };
    const auto [p0, p1] = range(p);
    const auto [q0, q1] = range(q);
    const double lo = std::max(p0, q0), hi = std::min(p1, q1);
    if (lo > hi) {
        return false;
    }
    constexpr int kBins = 3600; // a tenth of a degree
    const auto bin = [](double degrees) {
        return (static_cast<int>(std::floor((degrees + 180) * 10)) % kBins + kBins) % kBins;
    };
    std::vector<std::uint8_t> taken(kBins, 0);
    for (const Polar& x : p) {
        if (x.radius >= lo && x.radius <= hi) {
            for (int k = bin(x.angle - x.half), end = bin(x.angle + x.half);; k = (k + 1) % kBins) {
                taken[static_cast<std::size_t>(k)] = 1;
                if (k == end) {
                    break;
                }
            }
        }
    }
    int shared = 0;
    for (const Polar& x : q) {
        if (x.radius >= lo && x.radius <= hi && taken[static_cast<std::size_t>(bin(x.angle))]) {
            if (++shared >= kMeeting) {
                return true;
            }
        }
    }
    return false;
}

// Whether any of the element's ink lies beyond the frame's outer edge (by more than a pixel).
bool Outside(const Drawn& d, const FrameBox& frame, bool rectangle, const Window& w) {
    const double cx = (frame.left + frame.right) / 2;
    const double cy = (frame.top + frame.bottom) / 2;
    const double rx = frame.Width() / 2 + 1 / w.scale;
    const double ry = frame.Height() / 2 + 1 / w.scale;
    const auto inside = [&](double px, double py) {
        const double u = (px - w.offset) / w.scale - cx;
        const double v = (py - w.offset) / w.scale - cy;
        return rectangle ? std::abs(u) <= rx && std::abs(v) <= ry
                         : (u / rx) * (u / rx) + (v / ry) * (v / ry) <= 1;
    };
    for (const Ink* ink : d.inks) {
        // A box whose corners are inside holds no ink outside: the frame is convex.
        if (inside(ink->inkLeft, ink->inkTop) && inside(ink->inkRight + 1, ink->inkTop) &&
            inside(ink->inkLeft, ink->inkBottom + 1) &&
            inside(ink->inkRight + 1, ink->inkBottom + 1)) {
            continue;
        }
        if (ink->AnyPixel([&](int x, int y) { return !inside(x + 0.5, y + 0.5); })) {
            return true;
        }
    }
    return false;
}

bool HasInkToDraw(const CString& text) {
    for (const std::string& c : SplitCharacters(text.Bytes())) {
        if (c != " " && c != "\xA1\xA1" && c != "\t") {
            return true;
        }
    }
    return false;
}

} // namespace

namespace {

constexpr Element kElements[] = {Element::Border,   Element::InnerRing, Element::MainText,
                                 Element::SubText1, Element::SubText2,  Element::BottomText,
                                 Element::Star};
constexpr std::size_t kParts = std::size(kElements);
constexpr std::size_t kMain = 2;
constexpr std::size_t kBottom = 5;

// What a check finds, part by part, before it is said in order.
struct Findings {
    bool meet[kParts][kParts] = {};
    bool shareRing = false;
    bool self[kParts] = {};
    bool runsRound = false;
    bool noRoom[kParts] = {};
    bool shrunk = false;
    bool tooSmall = false;
    bool outside[kParts] = {};
    bool edge[kParts] = {};
};

// Hashes the settings the seal's parts are drawn from: all of them, or all but those only the
// main text reads (a batch of seals that differ in their names shares the rest).
class SettingsHash {
  public:
    template <typename T>
    requires std::is_trivially_copyable_v<T>
    void Add(const T& v) { m_hash.PutValue(v); }
    void Add(const CString& s) {
        Add(s.Bytes().size());
        m_hash.Put(s.Bytes().data(), s.Bytes().size());
    }
    void Add(const TextStyle& t) {
        Add(t.face);
        Add(t.weight);
    }
    template <typename T> void Add(const std::optional<T>& o) {
        Add(o.has_value());
        if (o) {
            Add(*o);
        }
    }
    void Add(const CurvePlacement& p) {
        // Every field by name: one added to the struct fails to compile here until hashed.
        const auto& [edgeA, edgeB, anchorInset, middleInset, spanDegrees, offsets] = p;
        Add(edgeA);
        Add(edgeB);
        Add(anchorInset);
        Add(middleInset);
        Add(spanDegrees);
        Add(offsets.size());
        m_hash.Put(offsets.data(), offsets.size() * sizeof(double));
    }
    std::uint64_t Value() const { return m_hash.Value(); }

  private:
    WordHash m_hash;
};

// Everything but what only the main text reads: its text, sizes, spacing, inset (which also
// places a grid), face, span, placements, direction and completion. Every field of both structs
// is named in the bindings below, in its order: a setting added to either fails to compile here
// until it is hashed, or named as one only the main text reads (the check would otherwise
// remember a part drawn from other settings).
std::uint64_t KeyOfTheRest(const SealSettings& s, const SealExtras& x) {
    const auto& [style, mainWidth, mainText, sealSize, starSize, charSpacing, charHeight, textInset,
                 showStar, colour, subText1, subText2Offset, subText1Offset, subText2,
                 subText2Width, subText2Size, subText1Size, subText1Width] = s;
    const auto& [bottomText, bottomTextSize, bottomTextWidth, bottomTextSpacing, bottomTextInset,
                 bottomTextSpan, borderWidth, innerRing, innerRingWidth, shape, sealHeight,
                 cornerRadius, outerCornerRadius, textDirection, completeName, colourOfChoice, cut,
                 mainTextSpan, wear, wearSeed, mainTextStyle, subText1Style, subText2Style,
                 bottomTextStyle, mainTextCurve, bottomTextCurve, mainTextGrid, subText1Tracking,
                 subText2Tracking, subText2Cells, bottomTextTracking, bottomTextLineTop,
                 securityLines, securityLineWidth, securitySeed, securityLinesOverText, microText,
                 microTextHeight, microTextRadius, centreImageFile, centreImage, centreImageSize,
                 centreImageKeepColours] = x;
    // Only the main text reads these; the check draws no wear (it takes ink away, never adds a
    // collision).
    static_cast<void>(std::tie(mainWidth, mainText, charSpacing, charHeight, textInset,
                               textDirection, completeName, mainTextSpan, wear, wearSeed,
                               mainTextStyle, mainTextCurve, mainTextGrid));
    // Nor are the security lines and the micro-text checked: fine lines meant to cross.
    static_cast<void>(std::tie(securityLines, securityLineWidth, securitySeed,
                               securityLinesOverText, microText, microTextHeight, microTextRadius,
                               centreImageFile));
    SettingsHash h;
    h.Add(style);
    h.Add(sealSize);
    h.Add(starSize);
    h.Add(showStar);
    h.Add(colour);
    h.Add(subText1);
    h.Add(subText2Offset);
    h.Add(subText1Offset);
    h.Add(subText2);
    h.Add(subText2Width);
    h.Add(subText2Size);
    h.Add(subText1Size);
    h.Add(subText1Width);
    h.Add(bottomText);
    h.Add(bottomTextSize);
    h.Add(bottomTextWidth);
    h.Add(bottomTextSpacing);
    h.Add(bottomTextInset);
    h.Add(bottomTextSpan);
    h.Add(borderWidth);
    h.Add(innerRing);
    h.Add(innerRingWidth);
    h.Add(shape);
    h.Add(sealHeight);
    h.Add(cornerRadius);
    h.Add(outerCornerRadius);
    h.Add(colourOfChoice);
    h.Add(cut);
    h.Add(subText1Style);
    h.Add(subText2Style);
    h.Add(bottomTextStyle);
    h.Add(bottomTextCurve);
    h.Add(subText1Tracking);
    h.Add(subText2Tracking);
    h.Add(subText2Cells ? subText2Cells->pitch : -1.0);
    h.Add(subText2Cells ? subText2Cells->advance : -1.0);
    h.Add(bottomTextTracking);
    h.Add(bottomTextLineTop);
    h.Add(centreImage ? centreImage->hash : 0);
    h.Add(centreImageSize);
    h.Add(centreImageKeepColours);
    return h.Value();
}

// The parts that are not the main text, their findings among themselves, remembered per thread
// for the last few hundred designs of the rest of the seal.
struct TheRest {
    Drawn drawn[kParts];
    int texts[kParts] = {};
    Findings findings;
};

class RestMemory {
  public:
    void Clear() { m_rest.clear(); }
    std::size_t Size() const { return m_rest.size(); }
    const TheRest* Find(std::uint64_t key) const {
        const auto it = m_rest.find(key);
        return it == m_rest.end() ? nullptr : &it->second;
    }
    const TheRest& Keep(std::uint64_t key, TheRest rest) {
        return m_rest.insert_or_assign(key, std::move(rest)).first->second;
    }

  private:
    std::unordered_map<std::uint64_t, TheRest> m_rest;
};

RestMemory& Rests() {
    thread_local RestMemory rests;
    return rests;
}

bool Cut(const Drawn& d, int inside0, int inside1) {
    return d.any &&
           (d.left < inside0 || d.right >= inside1 || d.top < inside0 || d.bottom >= inside1);
}

// The warnings of a design's findings, said in one order, whatever was remembered.
std::vector<LayoutWarning> WarningsOf(const Findings& f) {
    std::vector<LayoutWarning> warnings;
    for (std::size_t i = 0; i < kParts; ++i) {
        for (std::size_t j = i + 1; j < kParts; ++j) {
            if (f.meet[i][j]) {
                warnings.push_back({PartOf(kElements[j]), PartOf(kElements[i])});
            }
        }
    }
    if (f.shareRing) {
        warnings.push_back({SealPart::BottomText, SealPart::MainText});
    }
    if (f.self[kMain]) {
        warnings.push_back({SealPart::MainText, SealPart::MainText});
    }
    if (f.runsRound) {
        warnings.push_back({SealPart::MainText, SealPart::RunsRound});
    }
    if (f.self[kBottom]) {
        warnings.push_back({SealPart::BottomText, SealPart::BottomText});
    }
    for (std::size_t i = 0; i < kParts; ++i) {
        if (f.noRoom[i]) {
            warnings.push_back({PartOf(kElements[i]), SealPart::NoRoom});
        }
    }
    if (f.shrunk) {
        warnings.push_back({SealPart::MainText, SealPart::SizeAsked});
    }
    if (f.tooSmall) {
        warnings.push_back({SealPart::MainText, SealPart::TooSmall});
    }
    for (std::size_t i = kMain; i < kParts; ++i) {
        if (f.outside[i]) {
            warnings.push_back({PartOf(kElements[i]), SealPart::Frame});
        }
    }
    for (std::size_t i = 0; i < kParts; ++i) {
        if (f.edge[i]) {
            warnings.push_back({PartOf(kElements[i]), SealPart::ImageEdge});
        }
    }
    return warnings;
}

} // namespace

std::vector<LayoutWarning> CheckLayout(const SealSettings& settings, const SealExtras& x,
                                       const LayoutView& view) {
    const std::optional<FrameBox> frame = FrameOuterBox(settings.m_nSealSize, x);
    if (!(view.scale > 0)) {
        return {};
    }
    // Inks and parts are forgotten together: the parts point at the inks.
    if (Memory().Full() || Rests().Size() > 512) {
        Memory().Clear();
        Rests().Clear();
    }
    // The image the job writes, in canvas units about the centre: a shape's canvas point c
    // lands on the output's pixel scale * (c + 0.5) + offset.
    const double imageLeft = -view.offset / view.scale - 0.5;
    const double imageRight = (view.side - view.offset) / view.scale - 0.5;
    // The window's scale: the image and the frame, with as much again around them.
    double reach = std::max({100 - imageLeft, imageRight - 100, frame ? frame->Reach() : 0.0});
    reach = std::max(reach * 1.25, 1.0);
    Window w;
    w.scale = kSide / (2 * reach);
    w.offset = kSide / 2.0 - w.scale * 100.5;
    // Ink beyond the image the job writes: a pixel of this window either way, so that ink that
    // reaches the edge exactly is not cut.
    const auto pixel = [&](double canvas) { return w.scale * (canvas + 0.5) + w.offset; };
    const int inside0 = static_cast<int>(std::floor(pixel(imageLeft))) - 1;
    const int inside1 = static_cast<int>(std::ceil(pixel(imageRight))) + 1;

    const bool rectangle = x.shape == SealShape::Rectangle;
    CSealRenderer renderer;
    static_cast<SealSettings&>(renderer) = settings;
    renderer.m_extras = x;
    renderer.m_extras.wear = 0; // wear takes ink away; it never adds a collision

    // The rest of the seal: drawn and checked once per design of it.
    SettingsHash restKey;
    restKey.Add(KeyOfTheRest(settings, x));
    restKey.Add(w.scale);
    restKey.Add(w.offset);
    restKey.Add(inside0);
    restKey.Add(inside1);
    const TheRest* rest = Rests().Find(restKey.Value());
    if (!rest) {
        TheRest fresh;
        // Drawn in the pass's order: each text fills the shared font record as it would.
        for (std::size_t i = 0; i < kParts; ++i) {
            if (i == kMain) {
                continue;
            }
            Recorded r = Record(renderer, kElements[i], w);
            fresh.drawn[i] = std::move(r.drawn);
            fresh.texts[i] = r.texts;
        }
        Findings& f = fresh.findings;
        for (std::size_t i = 0; i < kParts; ++i) {
            for (std::size_t j = i + 1; j < kParts; ++j) {
                // The inner ring keeps its gap from the border by construction.
                if (i != kMain && j != kMain && !(i == 0 && j == 1)) {
                    f.meet[i][j] = Meet(fresh.drawn[i], fresh.drawn[j]);
                }
            }
            if (i != kMain) {
                f.outside[i] = i > kMain && frame && Outside(fresh.drawn[i], *frame, rectangle, w);
                f.edge[i] = Cut(fresh.drawn[i], inside0, inside1);
            }
        }
        // A line across set in one run has no characters of its own: its characters meet only
        // when drawn closer than their advances, one by one.
        f.self[kBottom] =
            Meet(fresh.drawn[kBottom].EveryOther(0), fresh.drawn[kBottom].EveryOther(1));
        const CString* texts[] = {
            nullptr,       nullptr, nullptr, &settings.m_strSubText1, &settings.m_strSubText2,
            &x.bottomText, nullptr};
        for (std::size_t i = 0; i < kParts; ++i) {
            f.noRoom[i] = texts[i] && fresh.texts[i] == 0 && HasInkToDraw(*texts[i]);
        }
        rest = &Rests().Keep(restKey.Value(), std::move(fresh));
    }

    // The main text, drawn after the frame as the pass draws it, against the rest.
    Findings f = rest->findings;
    const Recorded name = Record(renderer, Element::MainText, w);
    const Drawn& main = name.drawn;
    for (std::size_t i = 0; i < kParts; ++i) {
        if (i < kMain) {
            f.meet[i][kMain] = Meet(rest->drawn[i], main);
        } else if (i > kMain) {
            f.meet[kMain][i] = Meet(main, rest->drawn[i]);
        }
    }
    const bool grid = rectangle || x.mainTextGrid;
    // The name along the ring and a lower text that winds up among its characters.
    const bool lowerAlongTheRing = !x.bottomTextLineTop && !rectangle;
    if (!grid && lowerAlongTheRing && !f.meet[kMain][kBottom]) {
        const double a = w.scale * settings.m_nSealSize;
        const double b =
            w.scale * (x.shape == SealShape::Circle ? settings.m_nSealSize
                                                    : x.sealHeight.value_or(settings.m_nSealSize));
        f.shareRing = ShareTheRing(main, rest->drawn[kBottom], a, b);
    }
    // Characters on their neighbours: every other one against the rest.
    f.self[kMain] = Meet(main.EveryOther(0), main.EveryOther(1));
    // A name along the ring longer than the ring: its last characters come round onto its
    // first ones, two or more places apart, which the neighbours' check does not compare.
    // Characters piled on their neighbours are said to run into each other, that alone.
    if (!grid && !f.self[kMain]) {
        f.runsRound = RunsRound(main);
    }
    const CString& typed = settings.m_strMainText;
    const CString cut = grid ? CString(CompletedName(typed.Bytes(), x.completeName)) : typed;
    f.noRoom[kMain] = name.texts == 0 && HasInkToDraw(cut);
    f.shrunk = name.gridShrink < 0.999 && main.any;
    // A grid's characters on paper: smaller than this cannot be cut, or read.
    constexpr double kLegibleMm = 1.5;
    if (view.millimetresPerUnit && name.gridSmallest > 0) {
        f.tooSmall = name.gridSmallest * *view.millimetresPerUnit < kLegibleMm;
    }
    f.outside[kMain] = frame && Outside(main, *frame, rectangle, w);
    f.edge[kMain] = Cut(main, inside0, inside1);

    std::vector<LayoutWarning> warnings = WarningsOf(f);
    if (x.centreImage) { // drawn in the star's place
        for (LayoutWarning& warning : warnings) {
            for (SealPart* part : {&warning.part, &warning.other}) {
                *part = *part == SealPart::Star ? SealPart::CentreImage : *part;
            }
        }
    }
    return warnings;
}

namespace {

const char* EnglishName(SealPart part) {
    switch (part) {
    case SealPart::Border:
        return "the border";
    case SealPart::InnerRing:
        return "the inner ring";
    case SealPart::MainText:
        return "the main text";
    case SealPart::SubText1:
        return "sub-text1";
    case SealPart::SubText2:
        return "sub-text2";
    case SealPart::BottomText:
        return "the lower text";
    case SealPart::Star:
        return "the star";
    case SealPart::CentreImage:
        return "the centre image";
    case SealPart::ImageEdge:
        return "the image's edge";
    case SealPart::Frame:
        return "the frame";
    case SealPart::NoRoom:
    case SealPart::SizeAsked:
    case SealPart::TooSmall:
    case SealPart::RunsRound:
        return "";
    }
    return "";
}

const char* ChineseName(SealPart part) {
    switch (part) {
    case SealPart::Border:
        return "边框";
    case SealPart::InnerRing:
        return "内圈";
    case SealPart::MainText:
        return "印章正文";
    case SealPart::SubText1:
        return "附文1";
    case SealPart::SubText2:
        return "附文2";
    case SealPart::BottomText:
        return "下弧文字";
    case SealPart::Star:
        return "五角星";
    case SealPart::CentreImage:
        return "中心图片";
    case SealPart::ImageEdge:
        return "图像边缘";
    case SealPart::Frame:
        return "边框";
    case SealPart::NoRoom:
    case SealPart::SizeAsked:
    case SealPart::TooSmall:
    case SealPart::RunsRound:
        return "";
    }
    return "";
}

} // namespace

std::string Describe(const LayoutWarning& w) {
    const std::string part = EnglishName(w.part);
    switch (w.other) {
    case SealPart::ImageEdge:
        return part + " is cut off by the image's edge";
    case SealPart::Frame:
        return part + " lies outside the frame";
    case SealPart::NoRoom:
        return part + " has no room and is not drawn";
    case SealPart::SizeAsked:
        return part + " is drawn smaller than asked: the frame cannot hold it";
    case SealPart::TooSmall:
        return part + "'s characters are too small to cut (under 1.5 mm)";
    case SealPart::RunsRound:
        return part + " runs all the way round the ring onto its own beginning";
    default:
        break;
    }
    if (w.part == w.other) {
        return part + "'s characters run into each other";
    }
    return part + " runs into " + EnglishName(w.other);
}

QString DescribeInChinese(const LayoutWarning& w) {
    const QString part = QString::fromUtf8(ChineseName(w.part));
    switch (w.other) {
    case SealPart::ImageEdge:
        return QStringLiteral("%1超出了图像边缘").arg(part);
    case SealPart::Frame:
        return QStringLiteral("%1在边框之外").arg(part);
    case SealPart::NoRoom:
        return QStringLiteral("%1没有位置，未画出").arg(part);
    case SealPart::SizeAsked:
        return QStringLiteral("%1比设定的小：边框容纳不下").arg(part);
    case SealPart::TooSmall:
        return QStringLiteral("%1的字太小，无法刻制（不足 1.5 毫米）").arg(part);
    case SealPart::RunsRound:
        return QStringLiteral("%1绕满了一圈，压住了自己的开头").arg(part);
    default:
        break;
    }
    if (w.part == w.other) {
        return QStringLiteral("%1的字互相重叠").arg(part);
    }
    return QStringLiteral("%1压住了%2").arg(part, QString::fromUtf8(ChineseName(w.other)));
}

} // namespace seal
