#include "MillimetreDesign.h"

#include "DC.h"
#include "FontMapper.h"
#include "SealGeometry.h"

#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double U = kUnitsPerMillimetre;
constexpr int kReferenceEm = 1000; // the size a face's proportions are measured at
constexpr double kDefaultArcHeight = 6.0;
// The widest em a glyph may take (the font mapper holds a stretched em to 4096).
constexpr int kLargestEm = 4000;

int Round(double v) {
    return static_cast<int>(std::lround(std::clamp(v, -2e9, 2e9)));
}

struct Face {
    const CString* name;
    int weight;
};

LOGFONT FontOf(const Face& face, int em, int width) {
    LOGFONT lf{};
    lf.lfHeight = -em;
    lf.lfWidth = width;
    lf.lfWeight = face.weight;
    lf.lfCharSet = GB2312_CHARSET;
    const std::string_view name =
        codepage::TruncateAtCharBoundary(face.name->Bytes(), LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, name.data(), name.size());
    return lf;
}

// The ink of a text's characters set upright side by side: the highest top and the lowest
// bottom below the anchor, the widest character, and each character's ink and advance.
struct InkMeasures {
    double top = 0;
    double bottom = 0;
    double widest = 0;
    double tallest = 0;
    std::vector<TextMeasure> characters;
    double Height() const { return bottom - top; }
};

InkMeasures Measure(const std::vector<std::string>& characters, const LOGFONT& lf) {
    InkMeasures m;
    bool any = false;
    for (const std::string& c : characters) {
        const TextMeasure t = MeasureText(lf, CString(c.data(), c.size()));
        m.characters.push_back(t);
        if (t.ink.isEmpty()) {
            continue;
        }
        m.top = any ? std::min(m.top, t.ink.top()) : t.ink.top();
        m.bottom = any ? std::max(m.bottom, t.ink.bottom()) : t.ink.bottom();
        m.widest = std::max(m.widest, t.ink.width());
        m.tallest = std::max(m.tallest, t.ink.height());
        any = true;
    }
    return m;
}

// A font whose characters' ink is the height asked (or fits the box), and the widest
// character the width asked; with neither width nor box the face keeps its proportions.
struct FittedFont {
    int em = 0;
    int width = 0; // lfWidth; 0: natural
    InkMeasures ink;
};

struct FitRequest {
    std::optional<double> height;   // units
    std::optional<double> width;    // units
    std::optional<double> boxWidth; // fit within, keeping proportions, when height is empty
    std::optional<double> boxHeight;
};

FittedFont Fit(const CString& text, const Face& face, const FitRequest& r) {
    const std::vector<std::string> characters = SplitCharacters(text.Bytes());
    FittedFont f;
    const InkMeasures natural = Measure(characters, FontOf(face, kReferenceEm, 0));
    if (natural.tallest <= 0 || natural.widest <= 0) {
        f.em = std::clamp(Round(r.height.value_or(r.boxHeight.value_or(100))), 1, kLargestEm);
        f.ink = natural;
        return f;
    }
    double em = 0;
    if (r.height) {
        em = *r.height * kReferenceEm / natural.tallest;
    } else {
        const double tall = r.boxHeight.value_or(1e9) / natural.tallest;
        const double wide = r.width ? 1e9 : r.boxWidth.value_or(1e9) / natural.widest;
        em = std::min(tall, wide) * kReferenceEm;
    }
    f.em = std::clamp(Round(em), 1, kLargestEm);
    if (r.width) {
        const InkMeasures atSize = Measure(characters, FontOf(face, f.em, 0));
        // lfWidth scales glyphs by lfWidth / the face's average width at this em.
        constexpr int kProbe = 500;
        const double scale = ResolveFontOnce(FontOf(face, f.em, kProbe)).horizontalScale;
        const double average = scale > 0 ? kProbe / scale : 0;
        if (atSize.widest > 0 && average > 0) {
            f.width = std::max(1, Round(*r.width / atSize.widest * average));
        }
    }
    f.ink = Measure(characters, FontOf(face, f.em, f.width));
    return f;
}

struct Frame {
    int a = 0; // the renderer's half-axes (sealSize, sealHeight)
    int b = 0;
    int pen = 1;
    double InnerA() const { return a - 0.5 - pen / 2.0; }
    double InnerB() const { return b - 0.5 - pen / 2.0; }
};

// The outline runs half a unit inside the half-axis and the pen reaches half its width either
// side of it (FrameOuterBox): the half-axis whose outer ink reaches half the length.
int HalfAxisFor(double outerLength, int pen) {
    return Round((outerLength * U - pen) / 2 + 0.5);
}

// The distance from a point inside the ellipse of half-axes a, b to its edge: the nearest of
// a coarse ring of samples, then narrowed down around it.
double DistanceToEdge(QPointF p, double a, double b) {
    constexpr int kSamples = 256;
    const auto distance = [&](double t) {
        return std::hypot(a * std::cos(t) - p.x(), b * std::sin(t) - p.y());
    };
    double bestT = 0;
    double best = distance(0);
    for (int i = 1; i < kSamples; ++i) {
        const double t = i * 2 * std::numbers::pi / kSamples;
        if (const double d = distance(t); d < best) {
            best = d;
            bestT = t;
        }
    }
    double lo = bestT - 2 * std::numbers::pi / kSamples;
    double hi = bestT + 2 * std::numbers::pi / kSamples;
    for (int i = 0; i < 40; ++i) {
        const double m1 = lo + (hi - lo) / 3;
        const double m2 = hi - (hi - lo) / 3;
        (distance(m1) < distance(m2) ? hi : lo) = (distance(m1) < distance(m2) ? m2 : m1);
    }
    return std::min(best, distance((lo + hi) / 2));
}

// The nearest any glyph's ink comes to the frame's inner edge, the text laid out as placed.
double ClosestApproach(const CString& text, const LOGFONT& lf, const CurvePlacement& placement,
                       ArcSide side) {
    const std::vector<PlacedGlyph> glyphs = LayoutCurveText(text.Bytes(), placement, side);
    const double a = placement.edgeA;
    const double b = placement.edgeB;
    double nearest = 1e18;
    std::vector<QPointF> points;
    for (const PlacedGlyph& glyph : glyphs) {
        const QPainterPath outline = TextOutline(lf, CString(glyph.bytes));
        const QTransform place = QTransform()
                                     .translate(glyph.x - 100.0, glyph.y - 100.0)
                                     .rotate(-glyph.escapement / 10.0);
        points.clear();
        double outermost = 0;
        for (const QPolygonF& polygon : outline.toSubpathPolygons(place)) {
            for (const QPointF& point : polygon) {
                points.push_back(point);
                outermost =
                    std::max(outermost, std::pow(point.x() / a, 2) + std::pow(point.y() / b, 2));
            }
        }
        // Only the outline's outer part can come nearest the edge: the points within a margin
        // of the outermost one as the ellipse measures them (a tenth covers any depth of text
        // on a seal), each then measured exactly.
        for (const QPointF& point : points) {
            if (std::pow(point.x() / a, 2) + std::pow(point.y() / b, 2) >= outermost - 0.1) {
                nearest = std::min(nearest, DistanceToEdge(point, a, b));
            }
        }
    }
    return nearest;
}

CurvePlacement ArcPlacement(const Frame& frame, const ArcTextMeasures& m, const InkMeasures& ink,
                            ArcSide side, const CString& text, const LOGFONT& lf) {
    CurvePlacement p;
    p.edgeA = frame.InnerA();
    p.edgeB = frame.InnerB();
    p.spanDegrees = m.span;
    const double middle = (ink.top + ink.bottom) / 2;
    if (side == ArcSide::Top) {
        // The glyphs hang inwards from their anchors: the highest ink top meets the gap.
        p.anchorInset = m.gap * U - ink.top;
        p.middleInset = p.anchorInset + middle;
    } else {
        // Their tops face the centre: the lowest ink bottom meets the gap.
        p.anchorInset = m.gap * U + ink.bottom;
        p.middleInset = p.anchorInset - middle;
    }
    // Equal gaps between the characters' ink, wherever the border curves.
    std::vector<std::vector<QPointF>> inks;
    for (const std::string& c : SplitCharacters(text.Bytes())) {
        std::vector<QPointF> points;
        for (const QPolygonF& polygon :
             TextOutline(lf, CString(c.data(), static_cast<int>(c.size()))).toSubpathPolygons()) {
            points.insert(points.end(), polygon.begin(), polygon.end());
        }
        inks.push_back(ConvexHull(std::move(points)));
    }
    p.offsets = EvenInkOffsets(p, side, inks);
    const double spacedAt = p.middleInset;
    // The corners of a wide character reach nearer a curved border than its middle does: move
    // the text in until its nearest ink keeps the gap, as a ruler finds it.
    for (int i = 0; i < 4; ++i) {
        const double nearest = ClosestApproach(text, lf, p, side);
        if (nearest > 1e17) {
            break;
        }
        const double shortBy = m.gap * U - nearest;
        if (std::abs(shortBy) < 0.2) {
            break;
        }
        p.anchorInset += shortBy;
        p.middleInset += shortBy;
    }
    // Moved in or out by more than a hundredth of a millimetre: space the ink again there.
    if (std::abs(p.middleInset - spacedAt) > 1) {
        p.offsets = EvenInkOffsets(p, side, inks);
    }
    return p;
}

struct Line {
    int size = 0;
    int width = 0;
    int anchorY = 0; // canvas
    std::optional<double> tracking;
};

Line LineFor(const CString& text, const Face& face, const LineMeasures& m) {
    const FittedFont f = Fit(text, face,
                             {m.height * U, m.width ? *m.width * U : std::optional<double>(),
                              std::nullopt, std::nullopt});
    Line line;
    line.size = -f.em;
    line.width = f.width;
    const double y = m.top ? 100 + *m.top * U - f.ink.top
                           : 100 + m.middle.value_or(0) * U - (f.ink.top + f.ink.bottom) / 2;
    line.anchorY = Round(y);
    const auto& c = f.ink.characters;
    const std::size_t n = c.size();
    if (n > 1 && m.length) {
        // From the first character's ink to the last one's with no tracking, advances laid
        // end to end from the first one's left edge.
        double reach = 0;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            reach += c[i].advance;
        }
        reach += c[n - 1].advance / 2 + c[n - 1].ink.right();
        reach -= c[0].advance / 2 + c[0].ink.left();
        line.tracking = (*m.length * U - reach) / static_cast<double>(n - 1);
    } else if (n > 1 && m.spacing != 0) {
        line.tracking = m.spacing * U;
    }
    return line;
}

} // namespace

void ApplyMillimetres(const MillimetreDesign& d, SealSettings& s, SealExtras& x) {
    Frame frame;
    frame.pen = std::max(1, Round(d.border * U));
    frame.a = HalfAxisFor(d.width, frame.pen);
    frame.b =
        x.shape == SealShape::Circle ? frame.a : HalfAxisFor(d.height.value_or(d.width), frame.pen);
    s.m_nSealSize = frame.a;
    x.sealHeight = x.shape == SealShape::Circle ? std::nullopt : std::optional<int>(frame.b);
    x.borderWidth = frame.pen;
    x.cornerRadius = std::max(0, Round(d.cornerRadius * U - frame.pen / 2.0));
    if (d.innerRingGap && *d.innerRingGap > 0) {
        x.innerRingWidth = std::max(1, Round(d.innerRingWidth * U));
        // The renderer sets the ring's outline in by the gap and half the two pens, rounded
        // up: take that half unit back.
        const int pens = frame.pen + x.innerRingWidth;
        const double roundedUp = (pens + 1) / 2 - pens / 2.0;
        x.innerRing = std::max(1, Round(*d.innerRingGap * U - roundedUp));
    } else {
        x.innerRing = 0;
    }
    s.m_nStarSize = Round(d.starDiameter * U / 2);

    const Face mainFace{x.mainTextStyle.face.IsEmpty() ? &s.m_strStyle : &x.mainTextStyle.face,
                        x.mainTextStyle.weight.value_or(FW_BOLD)};
    if (d.grid || x.shape == SealShape::Rectangle) {
        double halfW = frame.InnerA() - d.main.gap * U;
        double halfH = frame.InnerB() - d.main.gap * U;
        if (x.shape != SealShape::Rectangle) {
            // Inside a round or oval frame: the largest square, gap inside the border.
            halfW = halfH =
                (std::min(frame.InnerA(), frame.InnerB()) - d.main.gap * U) / std::numbers::sqrt2;
        }
        GridPlacement g;
        g.left = 100 - halfW;
        g.right = 100 + halfW;
        g.top = 100 - halfH;
        g.bottom = 100 + halfH;
        g.margin = d.main.gap * U;
        if (d.main.height) {
            g.inkHeight = *d.main.height * U;
        }
        if (d.main.width) {
            g.inkWidth = *d.main.width * U;
        }
        x.mainTextGrid = g;
        x.mainTextCurve.reset();
    } else {
        const FittedFont f = Fit(s.m_strMainText, mainFace,
                                 {d.main.height.value_or(kDefaultArcHeight) * U,
                                  d.main.width ? *d.main.width * U : std::optional<double>(),
                                  std::nullopt, std::nullopt});
        s.m_nCharHeight = -f.em;
        s.m_strMainWidth = f.width;
        x.mainTextCurve = ArcPlacement(frame, d.main, f.ink, ArcSide::Top, s.m_strMainText,
                                       FontOf(mainFace, f.em, f.width));
        x.mainTextGrid.reset();
    }

    const auto faceOf = [&](const TextStyle& style, int weight) {
        return Face{style.face.IsEmpty() ? &s.m_strStyle : &style.face,
                    style.weight.value_or(weight)};
    };
    LineMeasures sub1 = d.subText1;
    LineMeasures sub2 = d.subText2;
    std::optional<double> bottomTop = d.bottomTop;
    if (x.shape == SealShape::Rectangle) {
        // A grid seal has no room under a star: its lines stand one above the other at the
        // bottom of the frame, the lowest the text's gap inside the border, a gap between
        // them, and the grid keeps above them.
        double floor = (frame.InnerB() - d.main.gap * U) / U; // mm below the centre line
        const auto stack = [&](const CString& text, const Face& face, double height,
                               std::optional<double> width) -> std::optional<double> {
            if (text.IsEmpty()) {
                return std::nullopt;
            }
            const FittedFont f = Fit(text, face,
                                     {height * U, width ? *width * U : std::optional<double>(),
                                      std::nullopt, std::nullopt});
            const double top = floor - f.ink.Height() / U;
            floor = top - d.main.gap;
            return top;
        };
        // Lines the design places itself keep their places.
        const MillimetreDesign defaults;
        const auto placedByDefault = [](const LineMeasures& m, const LineMeasures& standard) {
            return m.top == standard.top && m.middle == standard.middle;
        };
        if (!d.bottomTop) {
            if (auto top = stack(x.bottomText, faceOf(x.bottomTextStyle, FW_NORMAL),
                                 d.bottom.height.value_or(2.5), d.bottom.width)) {
                bottomTop = top;
            }
        }
        if (placedByDefault(sub2, defaults.subText2)) {
            if (auto top = stack(s.m_strSubText2, faceOf(x.subText2Style, FW_NORMAL), sub2.height,
                                 sub2.width)) {
                sub2.top = top;
                sub2.middle.reset();
            }
        }
        if (placedByDefault(sub1, defaults.subText1)) {
            if (auto top = stack(s.m_strSubText1, faceOf(x.subText1Style, FW_BOLD), sub1.height,
                                 sub1.width)) {
                sub1.top = top;
                sub1.middle.reset();
            }
        }
    }
    const Line line1 = LineFor(s.m_strSubText1, faceOf(x.subText1Style, FW_BOLD), sub1);
    s.m_nSubText1Size = line1.size;
    s.m_nSubText1Width = line1.width;
    s.m_nSubText1Offset = line1.anchorY - 120;
    x.subText1Tracking = line1.tracking;
    const Line line2 = LineFor(s.m_strSubText2, faceOf(x.subText2Style, FW_NORMAL), sub2);
    s.m_nSubText2Size = line2.size;
    s.m_nSubText2Width = line2.width;
    s.m_nSubText2Offset = line2.anchorY - 120;
    x.subText2Tracking = line2.tracking;

    const Face bottomFace = faceOf(x.bottomTextStyle, FW_NORMAL);
    if (bottomTop) {
        LineMeasures m;
        m.height = d.bottom.height.value_or(2.5);
        m.width = d.bottom.width;
        m.top = bottomTop;
        const Line line = LineFor(x.bottomText, bottomFace, m);
        x.bottomTextSize = line.size;
        x.bottomTextWidth = line.width;
        x.bottomTextLineTop = line.anchorY - 100;
        x.bottomTextTracking = line.tracking;
        x.bottomTextCurve.reset();
    } else {
        const FittedFont f = Fit(x.bottomText, bottomFace,
                                 {d.bottom.height.value_or(2.5) * U,
                                  d.bottom.width ? *d.bottom.width * U : std::optional<double>(),
                                  std::nullopt, std::nullopt});
        x.bottomTextSize = -f.em;
        x.bottomTextWidth = f.width;
        x.bottomTextCurve = ArcPlacement(frame, d.bottom, f.ink, ArcSide::Bottom, x.bottomText,
                                         FontOf(bottomFace, f.em, f.width));
        x.bottomTextLineTop.reset();
        x.bottomTextTracking.reset();
    }
}
