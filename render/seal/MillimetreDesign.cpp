#include "render/seal/MillimetreDesign.h"

#include "render/seal/RingName.h"
#include "render/seal/SealGeometry.h"
#include "render/surface/DC.h"
#include "render/surface/FontMapper.h"

#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace seal {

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
    // Measured at the reference size and scaled (MillimetreDesign::quickRingTrials): an
    // unhinted face's outlines scale with the size, but for its rounding to 1/64 of a pixel.
    bool scaled = false;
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

// How much wider than at the reference size a face's outlines are at em and lfWidth width, and
// how much higher.
QPointF ScaleFrom(const Face& face, int em, int width) {
    const double high = static_cast<double>(em) / kReferenceEm;
    return {width == 0 ? high : high * ResolveFontOnce(FontOf(face, em, width)).horizontalScale,
            high};
}

// The ink at em and width: measured there, or the reference size's scaled.
InkMeasures MeasureAt(const std::vector<std::string>& characters, const Face& face, int em,
                      int width) {
    if (!face.scaled || em == kReferenceEm) {
        return Measure(characters, FontOf(face, em, width));
    }
    InkMeasures m = Measure(characters, FontOf(face, kReferenceEm, 0));
    const QPointF k = ScaleFrom(face, em, width);
    for (TextMeasure& t : m.characters) {
        t.ink = QRectF(t.ink.x() * k.x(), t.ink.y() * k.y(), t.ink.width() * k.x(),
                       t.ink.height() * k.y());
        t.advance *= k.x();
    }
    m.top *= k.y(), m.bottom *= k.y(), m.tallest *= k.y();
    m.widest *= k.x();
    return m;
}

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
        const InkMeasures atSize = MeasureAt(characters, face, f.em, 0);
        // lfWidth scales glyphs by lfWidth / the face's average width at this em.
        constexpr int kProbe = 500;
        const double scale = ResolveFontOnce(FontOf(face, f.em, kProbe)).horizontalScale;
        const double average = scale > 0 ? kProbe / scale : 0;
        if (atSize.widest > 0 && average > 0) {
            f.width = std::max(1, Round(*r.width / atSize.widest * average));
        }
    }
    f.ink = MeasureAt(characters, face, f.em, f.width);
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

// Each character's ink, upright about its anchor, as convex polygons.
std::vector<Polygon> InksOf(const CString& text, const LOGFONT& lf) {
    return CharacterInks(text.Bytes(), lf);
}

// The same at em and width: taken there, or the reference size's scaled (a scaled face's).
std::vector<Polygon> InksAt(const CString& text, const Face& face, int em, int width) {
    if (!face.scaled || em == kReferenceEm) {
        return InksOf(text, FontOf(face, em, width));
    }
    std::vector<Polygon> inks = InksOf(text, FontOf(face, kReferenceEm, 0));
    const QPointF k = ScaleFrom(face, em, width);
    for (Polygon& ink : inks) {
        for (QPointF& p : ink) {
            p = QPointF(p.x() * k.x(), p.y() * k.y());
        }
    }
    return inks;
}

struct Line {
    int size = 0;
    int width = 0;
    int anchorY = 0; // canvas
    std::optional<double> tracking;
    std::optional<CellLine> cells;
    // Its ink about the seal's centre (empty text: none), as a box and character by character.
    double left = 0, right = 0, top = 0, bottom = 0;
    bool inked = false;
    std::vector<Polygon> inks;
    Polygon Box() const { return {{left, top}, {right, top}, {right, bottom}, {left, bottom}}; }
};

// A line set in cells: the digits' sizes decide the font, whatever letters the line holds.
std::optional<Line> CellLineFor(const CString& text, const Face& face, const LineMeasures& m) {
    const std::vector<std::string> characters = SplitCharacters(text.Bytes());
    const std::size_t n = characters.size();
    const FittedFont flat =
        Fit(CString("17"), face, {m.height * U, std::nullopt, std::nullopt, std::nullopt});
    const LOGFONT natural = FontOf(face, flat.em, 0);
    const double digitAdvance = MeasureText(natural, CString("0")).advance;
    if (n == 0 || flat.ink.tallest <= 0 || !(digitAdvance > 0)) {
        return std::nullopt; // a face without digits: an ordinary line
    }
    const double advance = m.width ? *m.width * U : digitAdvance;
    Line line;
    line.size = -flat.em;
    line.width = std::max(1, Round(AverageCharWidth(natural) * advance / digitAdvance));
    // Each character as the renderer draws it: its advance made the cell's.
    const LOGFONT base = FontOf(face, flat.em, line.width);
    const double average = AverageCharWidth(base);
    std::vector<QRectF> inks;
    double top = 0, bottom = 0;
    for (const std::string& c : characters) {
        const CString character(c.data(), static_cast<int>(c.size()));
        TextMeasure t = MeasureText(base, character);
        if (std::abs(t.advance - advance) > 0.01 * advance && t.advance > 0) {
            t = MeasureText(
                FontOf(face, flat.em, std::max(1, Round(average * advance / t.advance))),
                character);
        }
        if (!t.ink.isEmpty()) {
            top = inks.empty() ? t.ink.top() : std::min(top, t.ink.top());
            bottom = inks.empty() ? t.ink.bottom() : std::max(bottom, t.ink.bottom());
        }
        inks.push_back(t.ink);
    }
    const double y =
        m.top ? 100 + *m.top * U - top : 100 + m.middle.value_or(0) * U - (top + bottom) / 2;
    line.anchorY = Round(y);
    const double ends = (inks.front().width() + inks.back().width()) / 2;
    double pitch = advance + m.spacing * U;
    if (n > 1 && m.length) {
        pitch = (*m.length * U - ends) / static_cast<double>(n - 1);
    }
    line.cells = CellLine{pitch, advance};
    const double reach = pitch * (static_cast<double>(n) - 1) / 2;
    line.left = -reach - inks.front().width() / 2;
    line.right = reach + inks.back().width() / 2;
    line.top = line.anchorY - 100 + top;
    line.bottom = line.anchorY - 100 + bottom;
    line.inked = true;
    return line;
}

Line LineFor(const CString& text, const Face& face, const LineMeasures& m) {
    if (m.cells) {
        if (std::optional<Line> cells = CellLineFor(text, face, m)) {
            return *cells;
        }
    }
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
    // Its ink across: the characters' advances laid end to end about the centre, as the line
    // is drawn (in one run, or one by one with the tracking between them).
    double total = 0;
    for (const TextMeasure& t : c) {
        total += t.advance;
    }
    total += line.tracking.value_or(0) * (static_cast<double>(n) - 1);
    double x = -total / 2;
    const std::vector<Polygon>& hulls = CharacterInks(text.Bytes(), FontOf(face, f.em, f.width));
    for (std::size_t i = 0; i < n; ++i) {
        if (!c[i].ink.isEmpty()) {
            const double middle = x + c[i].advance / 2;
            if (i < hulls.size() && hulls[i].size() >= 3) {
                Polygon placed = hulls[i];
                for (QPointF& p : placed) {
                    p += QPointF(middle, line.anchorY - 100);
                }
                line.inks.push_back(std::move(placed));
            }
            line.left = line.inked ? std::min(line.left, middle + c[i].ink.left())
                                   : middle + c[i].ink.left();
            line.right = line.inked ? std::max(line.right, middle + c[i].ink.right())
                                    : middle + c[i].ink.right();
            line.inked = true;
        }
        x += c[i].advance + line.tracking.value_or(0);
    }
    line.top = line.anchorY - 100 + f.ink.top;
    line.bottom = line.anchorY - 100 + f.ink.bottom;
    return line;
}

// The star's ink: the pentagon through its points about the centre.
Polygon StarInk(int radius) {
    Polygon star;
    for (int i = 0; i < 5; ++i) {
        const double a = i * 2 * std::numbers::pi / 5;
        star.push_back({radius * std::sin(a), -radius * std::cos(a)});
    }
    return ConvexHull(std::move(star));
}

// How close characters and the seal's parts may come, and how far a name narrows and shrinks
// before it is too long to cut: a ruler finds at least 0.3 mm of paper between neighbours.
constexpr double kNeighbourPaper = 0.35 * U;
constexpr double kOtherPaper = 0.5 * U;
constexpr double kNarrowestShare = 0.5;
constexpr double kLegibleWidth = 1.5 * U;

// The name along a round or oval ring: the font fitted to the room, and its placement.
struct RingName {
    FittedFont font;
    CurvePlacement placement;
};

std::optional<TextTooLong> FitNameToRing(const MillimetreDesign& d, const CString& text,
                                         const Face& face, const Frame& frame,
                                         std::vector<Polygon> others,
                                         std::optional<LineUnderStar> line, RingName& out) {
    FitRequest asked{d.main.height.value_or(kDefaultArcHeight) * U,
                     d.main.width ? *d.main.width * U : std::optional<double>(), std::nullopt,
                     std::nullopt};
    out.font = Fit(text, face, asked);
    std::vector<Polygon> inks = InksAt(text, face, out.font.em, out.font.width);
    const std::vector<bool> ownWidth = CharactersOfTheirOwnWidth(text.Bytes());
    double span = d.main.span;
    std::optional<TextTooLong> tooLong;
    if (!(span > 0)) {
        const int n = static_cast<int>(inks.size());
        RingRoom room;
        room.edgeA = frame.InnerA();
        room.edgeB = frame.InnerB();
        room.gap = d.main.gap * U;
        room.naturalSpan = d.nameSpan.For(n);
        room.widestSpan = std::max(d.nameSpan.most, room.naturalSpan);
        room.neighbourPaper = kNeighbourPaper;
        room.otherPaper = kOtherPaper;
        room.narrowestShare = kNarrowestShare;
        room.legibleWidth = kLegibleWidth;
        room.others = std::move(others);
        room.line = line;
        room.ownWidth = ownWidth;
        room.quickTrials = d.quickRingTrials;
        const RingFit fit = FitRingName(room, inks);
        if (!fit.fits) {
            // The most of this name's characters the ring takes, each count in its own span.
            const int most = MostCharactersThatFit(
                [&](int count) {
                    RingRoom shorter = room;
                    shorter.naturalSpan = d.nameSpan.For(count);
                    shorter.widestSpan = std::max(d.nameSpan.most, shorter.naturalSpan);
                    return shorter;
                },
                inks);
            if (most >= 1) {
                tooLong = TextTooLong{"main-text", n, most};
            }
        }
        span = fit.fits ? fit.spanDegrees : room.naturalSpan;
        if (fit.fits && (fit.widthScale < 1 || fit.heightScale < 1)) {
            asked.height = out.font.ink.tallest * fit.heightScale;
            asked.width = out.font.ink.widest * fit.widthScale;
            out.font = Fit(text, face, asked);
            inks = InksAt(text, face, out.font.em, out.font.width);
        }
    }
    out.placement =
        PlaceAlongEdge(frame.InnerA(), frame.InnerB(), d.main.gap * U, span, ArcSide::Top, inks,
                       ownWidth, d.quickRingTrials ? CellSpacing::ByExtents : CellSpacing::ByInk);
    return tooLong;
}

} // namespace

double SpanRule::For(int characters) const {
    return std::clamp(perCharacter * std::max(characters, 1), min, max);
}

namespace {

// The face each text is measured with: its own, or the seal's, at its own or customary
// weight; measured coarsely when the design asks for quick trials.
struct FaceChooser {
    const MillimetreDesign& d;
    const SealSettings& s;
    Face operator()(const TextStyle& style, int weight) const {
        return Face{style.face.IsEmpty() ? &s.m_strStyle : &style.face,
                    style.weight.value_or(weight), d.quickRingTrials};
    }
};

// The frame, its inner ring and the star, in the settings' units.
Frame SetFrame(const MillimetreDesign& d, SealSettings& s, SealExtras& x) {
    Frame frame;
    frame.pen = std::max(1, Round(d.border * U));
    frame.a = HalfAxisFor(d.width, frame.pen);
    frame.b =
        x.shape == SealShape::Circle ? frame.a : HalfAxisFor(d.height.value_or(d.width), frame.pen);
    s.m_nSealSize = frame.a;
    x.sealHeight = x.shape == SealShape::Circle ? std::nullopt : std::optional<int>(frame.b);
    x.borderWidth = frame.pen;
    x.cornerRadius = std::max(0, Round(d.cornerRadius * U - frame.pen / 2.0));
    x.outerCornerRadius = d.cornerRadius > 0
                              ? std::optional<int>(std::max(1, Round(d.cornerRadius * U)))
                              : std::nullopt;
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
    x.securityLineWidth = std::max(1, Round(d.securityLineWidth * U));
    x.microTextHeight = std::max(1, Round(d.microTextHeight * U));
    x.microTextRadius = d.microTextRadius ? std::max(0, Round(*d.microTextRadius * U)) : 0;
    x.centreImageSize = d.centreImageSize ? std::max(1, Round(*d.centreImageSize * U)) : 0;
    return frame;
}

// A grid's places: inside a rectangle's border, or the largest square inside a round or oval
// frame, the text's gap inside the border.
void SetGrid(const MillimetreDesign& d, const Frame& frame, SealExtras& x) {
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
    // Paper an engraver can leave between two cut characters, with the ink's rounding.
    g.leastGap = kLeastGridGapMm * U;
    if (d.main.height) {
        g.inkHeight = *d.main.height * U;
    }
    if (d.main.width) {
        g.inkWidth = *d.main.width * U;
    }
    x.mainTextGrid = g;
    x.mainTextCurve.reset();
}

// A grid seal has no room under a star: its lines stand one above the other at the bottom of
// the frame, the lowest the text's gap inside the border, a gap between them, and the grid
// keeps above them. Returns the first line too long to be cut.
std::optional<TextTooLong> StackLinesUnderGrid(const MillimetreDesign& d, const Frame& frame,
                                               const SealSettings& s, const SealExtras& x,
                                               const FaceChooser& faceOf, LineMeasures& sub1,
                                               LineMeasures& sub2,
                                               std::optional<LineMeasures>& bottomLine) {
    std::optional<TextTooLong> tooLong;
    double floor = (frame.InnerB() - d.main.gap * U) / U; // mm below the centre line
    // Each line fits between the border's sides, the text's gap inside them: narrower
    // first, down to half its height, then lower, down to what can still be cut.
    const double room = 2 * (frame.InnerA() - d.main.gap * U);
    const auto stack = [&](const CString& text, const Face& face, LineMeasures& m,
                           const char* key) {
        if (text.IsEmpty()) {
            return;
        }
        m.top = 0.0;
        m.middle.reset();
        const double wide = [&] {
            const Line line = LineFor(text, face, m);
            return line.right - line.left;
        }();
        if (room > 0 && wide > room) {
            const FittedFont f =
                Fit(text, face,
                    {m.height * U, m.width ? *m.width * U : std::optional<double>(), std::nullopt,
                     std::nullopt});
            const double share = room / wide;
            const double narrowest =
                f.ink.widest > 0 ? std::min(1.0, kNarrowestShare * f.ink.tallest / f.ink.widest)
                                 : 1.0;
            const double lower = share >= narrowest ? 1.0 : share / narrowest;
            m.width = f.ink.widest * std::max(share, narrowest) * lower / U;
            m.height *= lower;
            if (m.height * U < kLegibleWidth && !tooLong) {
                // As many characters as fit at the smallest size that can be cut.
                const int n = static_cast<int>(SplitCharacters(text.Bytes()).size());
                const double smallest = kLegibleWidth / (m.height * U);
                tooLong = TextTooLong{key, n, std::max(1, static_cast<int>(n * lower / smallest))};
            }
        }
        const FittedFont f = Fit(text, face,
                                 {m.height * U, m.width ? *m.width * U : std::optional<double>(),
                                  std::nullopt, std::nullopt});
        m.top = floor - f.ink.Height() / U;
        floor = *m.top - d.main.gap;
    };
    // Lines the design places itself keep their places.
    if (!d.bottomTop && !x.bottomText.IsEmpty()) {
        LineMeasures m;
        m.height = d.bottom.height.value_or(2.5);
        m.width = d.bottom.width;
        stack(x.bottomText, faceOf(x.bottomTextStyle, FW_NORMAL), m, "bottom-text");
        bottomLine = m;
    }
    if (!sub2.placed) {
        stack(s.m_strSubText2, faceOf(x.subText2Style, FW_NORMAL), sub2, "sub-text2");
    }
    if (!sub1.placed) {
        stack(s.m_strSubText1, faceOf(x.subText1Style, FW_BOLD), sub1, "sub-text1");
    }
    return tooLong;
}

// The lower text: as a line across where it has one, else along the bottom of the ring. Its
// ink joins the parts the name keeps clear of.
void SetLowerText(const MillimetreDesign& d, const Frame& frame, SealExtras& x,
                  const Face& bottomFace, const std::optional<LineMeasures>& bottomLine,
                  std::vector<Polygon>& others) {
    if (bottomLine) {
        const Line line = LineFor(x.bottomText, bottomFace, *bottomLine);
        x.bottomTextSize = line.size;
        x.bottomTextWidth = line.width;
        x.bottomTextLineTop = line.anchorY - 100;
        x.bottomTextTracking = line.tracking;
        x.bottomTextCurve.reset();
        if (line.inked) {
            others.push_back(line.Box());
        }
    } else {
        const FittedFont f = Fit(x.bottomText, bottomFace,
                                 {d.bottom.height.value_or(2.5) * U,
                                  d.bottom.width ? *d.bottom.width * U : std::optional<double>(),
                                  std::nullopt, std::nullopt});
        x.bottomTextSize = -f.em;
        x.bottomTextWidth = f.width;
        const std::vector<Polygon> inks = InksAt(x.bottomText, bottomFace, f.em, f.width);
        x.bottomTextCurve = PlaceAlongEdge(frame.InnerA(), frame.InnerB(), d.bottom.gap * U,
                                           d.bottom.span, ArcSide::Bottom, inks);
        x.bottomTextLineTop.reset();
        x.bottomTextTracking.reset();
        const CurveTrack track(frame.InnerA(), frame.InnerB(), x.bottomTextCurve->middleInset,
                               ArcSide::Bottom);
        const auto poses = track.Poses(*x.bottomTextCurve, static_cast<int>(inks.size()));
        for (std::size_t k = 0; k < inks.size(); ++k) {
            if (inks[k].size() >= 3) {
                others.push_back(PlacePolygon(inks[k], poses[k]));
            }
        }
    }
}

// The name along the ring, clear of the other parts, and the line under the star placed
// between the star and the name. Returns the name's refusal when it is longer than the ring
// takes.
std::optional<TextTooLong> SetRingName(const MillimetreDesign& d, const Frame& frame,
                                       SealSettings& s, SealExtras& x, const Face& mainFace,
                                       const Face& sub1Face, std::vector<Polygon>& others,
                                       LineMeasures& sub1, Line& line1) {
    std::optional<TextTooLong> tooLong;
    // A line under the star that the design does not place stands midway between the star
    // and the name when the name comes nearer to it than the star does.
    std::optional<LineUnderStar> under;
    // The star's lowest points, 36 degrees either side of straight down: a line below them.
    if (line1.inked && !line1.inks.empty() && !sub1.placed && s.m_bShowStar && s.m_nStarSize > 0 &&
        line1.top > s.m_nStarSize * std::cos(std::numbers::pi / 5)) {
        under = LineUnderStar{line1.inks, StarPieces(s.m_nStarSize)};
    }
    if (line1.inked && !under) {
        others.push_back(line1.Box());
    }
    RingName name;
    if (auto ring = FitNameToRing(d, s.m_strMainText, mainFace, frame, others, under, name)) {
        tooLong = ring;
    }
    s.m_nCharHeight = -name.font.em;
    s.m_strMainWidth = name.font.width;
    x.mainTextCurve = name.placement;
    x.mainTextGrid.reset();
    if (under) {
        const std::vector<Polygon> inks =
            InksAt(s.m_strMainText, mainFace, name.font.em, name.font.width);
        const CurveTrack track(name.placement.edgeA, name.placement.edgeB,
                               name.placement.middleInset, ArcSide::Top);
        const auto poses = track.Poses(name.placement, static_cast<int>(inks.size()));
        std::vector<Polygon> placed;
        for (std::size_t k = 0; k < inks.size(); ++k) {
            if (inks[k].size() >= 3) {
                placed.push_back(PlacePolygon(inks[k], poses[k]));
            }
        }
        sub1.top = (line1.top + BalancedRise(*under, placed)) / U;
        sub1.middle.reset();
        line1 = LineFor(s.m_strSubText1, sub1Face, sub1);
    }
    return tooLong;
}

} // namespace

std::optional<TextTooLong> ApplyMillimetres(const MillimetreDesign& d, SealSettings& s,
                                            SealExtras& x) {
    const Frame frame = SetFrame(d, s, x);
    const FaceChooser faceOf{d, s};
    const Face mainFace = faceOf(x.mainTextStyle, FW_BOLD);
    const bool grid = d.grid || x.shape == SealShape::Rectangle;
    std::optional<TextTooLong> tooLong;
    if (grid) {
        SetGrid(d, frame, x);
    }

    LineMeasures sub1 = d.subText1;
    LineMeasures sub2 = d.subText2;
    // The lower text as a line across: where the design puts it, or stacked under a grid.
    std::optional<LineMeasures> bottomLine;
    if (d.bottomTop) {
        bottomLine.emplace();
        bottomLine->height = d.bottom.height.value_or(2.5);
        bottomLine->width = d.bottom.width;
        bottomLine->top = d.bottomTop;
    }
    if (x.shape == SealShape::Rectangle) {
        tooLong = StackLinesUnderGrid(d, frame, s, x, faceOf, sub1, sub2, bottomLine);
    }
    const Face sub1Face = faceOf(x.subText1Style, FW_BOLD);
    Line line1 = LineFor(s.m_strSubText1, sub1Face, sub1);
    const Line line2 = LineFor(s.m_strSubText2, faceOf(x.subText2Style, FW_NORMAL), sub2);
    s.m_nSubText2Size = line2.size;
    s.m_nSubText2Width = line2.width;
    s.m_nSubText2Offset = line2.anchorY - 120;
    x.subText2Tracking = line2.tracking;
    x.subText2Cells = line2.cells;

    // The parts the name along the ring keeps clear of.
    std::vector<Polygon> others;
    if (s.m_bShowStar && s.m_nStarSize > 0) {
        others.push_back(StarInk(s.m_nStarSize));
    }
    if (line2.inked) {
        others.push_back(line2.Box());
    }
    SetLowerText(d, frame, x, faceOf(x.bottomTextStyle, FW_NORMAL), bottomLine, others);
    if (!grid) {
        if (auto ring = SetRingName(d, frame, s, x, mainFace, sub1Face, others, sub1, line1)) {
            tooLong = ring;
        }
    }
    s.m_nSubText1Size = line1.size;
    s.m_nSubText1Width = line1.width;
    s.m_nSubText1Offset = line1.anchorY - 120;
    x.subText1Tracking = line1.tracking;
    return tooLong;
}

} // namespace seal
