#include "dataset/DatasetScene.h"

#include "dataset/SceneDesigns.h"
#include "dataset/SceneLooks.h"
#include "export/SealOutput.h"
#include "render/seal/SealGeometry.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

using namespace seal;

using namespace design;

using namespace output;

namespace dataset {

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180;

// The frame's outer edge: 64 points round an oval or circle, a rectangle's four corners.
std::vector<QPointF> Outline(const RenderJob& job, const OutputGeometry& g,
                             const QTransform& place) {
    const std::optional<FrameBox> box = FrameOuterBox(job.settings.m_nSealSize, job.extras);
    if (!box) {
        return {};
    }
    const auto device = [&](double x, double y) {
        return place.map(QPointF(g.scale * x + g.offset, g.scale * y + g.OffsetY()));
    };
    if (job.extras.shape == SealShape::Rectangle) {
        return {device(box->left, box->top), device(box->right, box->top),
                device(box->right, box->bottom), device(box->left, box->bottom)};
    }
    std::vector<QPointF> outline;
    const double cx = (box->left + box->right) / 2, cy = (box->top + box->bottom) / 2;
    for (int k = 0; k < 64; ++k) {
        const double a = k * 2 * 3.14159265358979323846 / 64;
        outline.push_back(
            device(cx + box->Width() / 2 * std::cos(a), cy + box->Height() / 2 * std::sin(a)));
    }
    return outline;
}

// A seal made for a scene and where it lies on the page.
struct Stamped {
    SceneSeal seal;
    QImage ink; // premultiplied, as laid on the page (worn, faded, bled)
    std::vector<TextLine> lines;
    QTransform place;   // the seal's image onto the page
    QTransform inverse; // the page onto the seal's image
};

// A random seal turned by angle, `share` of the page's shorter side wide, placed: centred
// (augment false), anywhere it stays whole however it is turned, or (offPage) with its middle
// anywhere on the page, partly beyond its edge; half the time (augment) in a mild perspective.
std::optional<Stamped> Stamp(SceneRandom& random, int width, int height, bool augment, double angle,
                             double share, bool offPage, const CharacterSet* charset,
                             const std::vector<QPointF>& taken) {
    const int side = std::min(width, height);
    // A square turned is wider than itself: on the page, it must still fit.
    const double turned =
        offPage ? 0 : std::abs(std::cos(angle * kDegree)) + std::abs(std::sin(angle * kDegree));
    std::optional<SceneSeal> seal;
    for (int attempt = 0; attempt < 8 && !seal; ++attempt) {
        seal = RandomSceneSeal(random, side, augment, share, charset, turned);
    }
    if (!seal) {
        return std::nullopt;
    }
    RenderJob& job = seal->job;
    const OutputGeometry& g = seal->geometry;
    DrawnSeal drawn = DrawWithLines(job, g);
    Stamped stamped{*seal, std::move(drawn.image), std::move(drawn.lines), QTransform(),
                    QTransform()};
    QTransform& place = stamped.place;
    if (augment) {
        const QRectF turned = QTransform().rotate(angle).mapRect(
            QRectF(-g.side / 2.0, -g.Height() / 2.0, g.side, g.Height()));
        if (offPage) {
            // The middle anywhere within a band about the page's edge: a quarter to nearly
            // half of the seal beyond it.
            const double reach =
                random.Uniform(0.05, 0.35) * std::min(turned.width(), turned.height());
            const int edge = random.Int(0, 3);
            const double along = random.Uniform(0.15, 0.85);
            const QPointF at = edge == 0   ? QPointF(along * width, reach)
                               : edge == 1 ? QPointF(width - reach, along * height)
                               : edge == 2 ? QPointF(along * width, height - reach)
                                           : QPointF(reach, along * height);
            place.translate(at.x(), at.y());
        } else {
            // Moved as far as keeps the turned seal within the image.
            const bool round = job.extras.shape != SealShape::Rectangle;
            const double roomX = std::max(0.0, (width - (round ? g.side : turned.width())) / 2 - 2);
            const double roomY =
                std::max(0.0, (height - (round ? g.Height() : turned.height())) / 2 - 2);
            // Seals pressed on one page mostly stand beside each other, overlapping at times:
            // of a few places drawn, the one farthest from the seals already there.
            QPointF best(width / 2.0, height / 2.0);
            double farthest = -1;
            for (int tries = taken.empty() ? 1 : 4; tries > 0; --tries) {
                const QPointF at(width / 2.0 + random.Uniform(-roomX, roomX),
                                 height / 2.0 + random.Uniform(-roomY, roomY));
                double nearest = 1e18;
                for (const QPointF& t : taken) {
                    nearest = std::min(nearest, QLineF(at, t).length());
                }
                if (nearest > farthest) {
                    farthest = nearest, best = at;
                }
            }
            place.translate(best.x(), best.y());
        }
        place.rotate(angle);
    } else {
        place.translate(width / 2.0, height / 2.0);
    }
    place.translate(-g.side / 2.0, -g.Height() / 2.0);
    if (augment && random.Chance(0.5)) {
        // A mild perspective, as a page photographed a little aslant: the seal's corners moved
        // by up to 4 % of its side, then (unless it is meant to cross the edge) the whole moved
        // back within the image if it left it.
        const QPolygonF square(QRectF(0, 0, g.side, g.Height()));
        QPolygonF aslant = square;
        const double reach = 0.04 * g.side;
        for (QPointF& corner : aslant) {
            corner += QPointF(random.Uniform(-reach, reach), random.Uniform(-reach, reach));
        }
        QTransform tilt;
        if (QTransform::quadToQuad(square, aslant, tilt)) {
            const QTransform tilted = tilt * place;
            const QRectF bounds = tilted.map(square).boundingRect();
            const auto back = [&](double low, double high, double extent) {
                return offPage             ? 0.0
                       : low < 2           ? 2 - low
                       : high > extent - 2 ? extent - 2 - high
                                           : 0.0;
            };
            place = tilted * QTransform::fromTranslate(back(bounds.left(), bounds.right(), width),
                                                       back(bounds.top(), bounds.bottom(), height));
        }
    }
    stamped.inverse = place.inverted();
    return stamped;
}

int AlphaAt(const QImage& image, QPointF p) {
    const int x = static_cast<int>(std::floor(p.x())), y = static_cast<int>(std::floor(p.y()));
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
        return 0;
    }
    return qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]);
}

// What hides a line's ink in the final image.
struct Hiders {
    int width = 0, height = 0;
    const std::vector<Stamped>* stamps = nullptr;
    const QImage* marks = nullptr; // print and handwriting, under or over the seals (alpha)
};

// How much of each character of a line of stamp `own` can be seen, and what hides the most.
struct Seen {
    double leastKept = 1;
    std::string hider;
};

Seen SeenOf(const TextLine& line, std::size_t own, const Hiders& h) {
    const Stamped& stamp = (*h.stamps)[own];
    const bool intaglio = stamp.seal.job.extras.cut == SealCut::Intaglio;
    constexpr int kSolid = 128;   // the character's own pixels that count: its strokes' cores
    constexpr int kHidden = 128;  // another seal's ink or a mark at half strength or more
    constexpr int kStrength = 55; // per cent of its own ink a character's pixel keeps to count
    long lost[4] = {0, 0, 0, 0};  // outside, worn or faded, another seal, marks
    Seen seen;
    for (const TextCharacter& c : line.characters) {
        long kept = 0, counted = 0;
        for (const InkDot& dot : c.ink) {
            if (dot.alpha < kSolid) {
                continue;
            }
            ++counted;
            const QPointF p(dot.x + 0.5, dot.y + 0.5);
            const QPointF at = stamp.place.map(p);
            if (at.x() < 0 || at.y() < 0 || at.x() >= h.width || at.y() >= h.height) {
                ++lost[0];
                continue;
            }
            // Relief: at least 40 % of the character's own ink must be there. Intaglio: the
            // character is paper left bare, read against the ink about it.
            bool inked = false;
            if (intaglio) {
                for (const QPointF d :
                     {QPointF(2, 0), QPointF(-2, 0), QPointF(0, 2), QPointF(0, -2)}) {
                    inked = inked || AlphaAt(stamp.ink, p + d) * 100 >= 255 * kStrength;
                }
            } else {
                inked = AlphaAt(stamp.ink, p) * 100 >= dot.alpha * kStrength;
            }
            if (!inked) {
                ++lost[1];
                continue;
            }
            bool covered = false;
            for (std::size_t s = 0; s < h.stamps->size() && !covered; ++s) {
                if (s != own) {
                    const Stamped& other = (*h.stamps)[s];
                    covered = AlphaAt(other.ink, other.inverse.map(at)) >= kHidden;
                }
            }
            if (covered) {
                ++lost[2];
                continue;
            }
            if (h.marks && AlphaAt(*h.marks, at) >= kHidden) {
                ++lost[3];
                continue;
            }
            ++kept;
        }
        if (counted > 0) {
            seen.leastKept =
                std::min(seen.leastKept, static_cast<double>(kept) / static_cast<double>(counted));
        }
        // Strokes that are not the character's, across its place even where they miss its
        // ink, read as part of it: print or handwriting over a fifth of its box, another seal's
        // ink over a third of it, and it cannot be read.
        constexpr int kSamples = 8;
        int marked = 0, inked = 0;
        for (int v = 0; v < kSamples; ++v) {
            for (int u = 0; u < kSamples; ++u) {
                const double fu = (u + 0.5) / kSamples, fv = (v + 0.5) / kSamples;
                const QPointF p = (c.box[0] * (1 - fu) + c.box[1] * fu) * (1 - fv) +
                                  (c.box[3] * (1 - fu) + c.box[2] * fu) * fv;
                const QPointF at = stamp.place.map(p);
                marked += h.marks && AlphaAt(*h.marks, at) >= kHidden;
                bool other = false;
                for (std::size_t s = 0; s < h.stamps->size() && !other; ++s) {
                    if (s != own) {
                        const Stamped& o = (*h.stamps)[s];
                        other = AlphaAt(o.ink, o.inverse.map(at)) >= kHidden;
                    }
                }
                inked += other;
            }
        }
        constexpr int kBox = kSamples * kSamples;
        if (marked * 5 > kBox || inked * 3 > kBox) {
            seen.leastKept = 0;
            lost[marked * 5 > kBox ? 3 : 2] += static_cast<long>(c.ink.size());
        }
    }
    static const char* const kHiders[] = {"outside", "worn", "covered", "marked"};
    const long* most = std::max_element(std::begin(lost), std::end(lost));
    seen.hider = *most > 0 ? kHiders[most - lost] : "";
    return seen;
}

// The height of a line's characters across its reading direction, in image pixels.
double LineHeight(const TextLine& line, const QTransform& place) {
    const double scale = std::sqrt(std::abs(place.m11() * place.m22() - place.m12() * place.m21()));
    double sum = 0;
    if (line.curved && !line.tops.empty()) {
        std::vector<double> heights;
        for (std::size_t k = 0; k < line.tops.size(); ++k) {
            heights.push_back(std::abs(line.tops[k] - line.feet[k]));
        }
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        return heights[heights.size() / 2] * scale;
    }
    if (line.column && !line.characters.empty()) {
        for (const TextCharacter& c : line.characters) {
            sum += QLineF(c.box[0], c.box[3]).length();
        }
        return sum / static_cast<double>(line.characters.size()) * scale;
    }
    return line.polygon.size() >= 4 ? QLineF(line.polygon[0], line.polygon[3]).length() * scale : 0;
}

QPointF Clipped(QPointF p, int width, int height) {
    return {std::clamp(p.x(), 0.0, static_cast<double>(width)),
            std::clamp(p.y(), 0.0, static_cast<double>(height))};
}

// Inks as real seals are: mostly the reds of seal paste, now and then a blue, a violet or a
// black stamp-pad ink.
const char* PickInk(SceneRandom& random) {
    static const char* const kReds[] = {"#d9262e", "#e03c31", "#c1121f", "#b8262c",
                                        "#e2373f", "#cc2229", "#d4333a"};
    const double roll = random.Uniform(0, 1);
    return roll < 0.86   ? random.Pick(kReds)
           : roll < 0.94 ? (random.Chance(0.5) ? "#1f3f9a" : "#2b3d8f")
           : roll < 0.97 ? "#6a1b9a"
                         : "#262626";
}

std::string KindOf(const RenderJob& job) {
    if (job.form) {
        return job.form->name;
    }
    return job.extras.shape == SealShape::Ellipse ? "oval" : "circle";
}

std::string InkName(const RenderJob& job) {
    if (const auto c = job.extras.color) {
        return QString::asprintf("#%02x%02x%02x", GetRValue(*c), GetGValue(*c), GetBValue(*c))
            .toStdString();
    }
    return job.settings.m_nColor == 0 ? "red" : job.settings.m_nColor == 1 ? "blue" : "purple";
}

// Each seal's outline and lines, each line labelled by what can be seen of it.
void LabelLines(Scene& scene, const std::vector<Stamped>& stamps, const QImage& marks, QRgb paper,
                const CharacterSet* charset) {
    const int width = scene.image.width(), height = scene.image.height();
    const Hiders hiders{width, height, &stamps, marks.isNull() ? nullptr : &marks};
    for (std::size_t s = 0; s < stamps.size(); ++s) {
        const Stamped& stamped = stamps[s];
        std::vector<QPointF> outline =
            Outline(stamped.seal.job, stamped.seal.geometry, stamped.place);
        for (QPointF& p : outline) {
            p = Clipped(p, width, height);
        }
        scene.outlines.push_back(std::move(outline));
        for (const TextLine& line : stamped.lines) {
            SceneLine out;
            out.text = line.text;
            out.key = line.key;
            const Seen seen = SeenOf(line, s, hiders);
            out.kept = seen.leastKept;
            if (seen.leastKept < kKeptToRead) {
                out.hidden = seen.hider;
            } else if (LineHeight(line, stamped.place) < kSmallestLine) {
                out.hidden = "small";
            } else if (charset && !charset->HasAll(QString::fromStdString(line.text))) {
                out.hidden = "charset";
            }
            out.transcription = out.hidden.empty() ? line.text : "###";
            double area = 0;
            for (const QPointF& p : line.polygon) {
                out.polygon.push_back(Clipped(stamped.place.map(p), width, height));
            }
            for (std::size_t i = 0, j = out.polygon.size() - 1; i < out.polygon.size(); j = i++) {
                area += out.polygon[j].x() * out.polygon[i].y() -
                        out.polygon[i].x() * out.polygon[j].y();
            }
            if (std::abs(area) / 2 < 4) {
                continue; // wholly beyond the page's edge: not in the image at all
            }
            for (TextCharacter c : line.characters) {
                // A character whose middle is beyond the page's edge is left out.
                QPointF middle;
                for (QPointF& p : c.box) {
                    p = stamped.place.map(p);
                    middle += p / 4;
                }
                if (middle != Clipped(middle, width, height)) {
                    continue;
                }
                for (QPointF& p : c.box) {
                    p = Clipped(p, width, height);
                }
                c.ink.clear();
                out.characters.push_back(std::move(c));
            }
            if (out.hidden.empty()) {
                out.strip = Rectified(scene.image, line, stamped.place, paper);
            }
            scene.lines.push_back(std::move(out));
        }
    }
}

} // namespace

std::optional<SceneSeal> RandomSceneSeal(SceneRandom& random, int size, bool augment, double share,
                                         const CharacterSet* charset, double turned) {
    RenderJob job = RandomSeal(random, augment, charset);
    if (augment) {
        const unsigned ink = std::stoul(PickInk(random) + 1, nullptr, 16); // "#rrggbb"
        job.extras.color = RGB((ink >> 16) & 0xFF, (ink >> 8) & 0xFF, ink & 0xFF);
    }
    job.transparent = true;
    if (!job.millimetres) {
        job.diameterMm = 40;
    }
    job.dpi = 600;
    if (job.millimetres) {
        // Varied seals a few hundred pixels wide: a name fitted a little less finely looks the
        // same, and the fit takes a fraction of the time. Upright seals for checking are laid
        // out as every output lays them.
        job.millimetres->quickRingTrials = augment;
    }
    if (job.millimetres && ResolveMillimetres(job)) {
        return std::nullopt;
    }
    std::string error;
    std::optional<OutputGeometry> g = GeometryFor(job, &error);
    if (!g) {
        return std::nullopt;
    }
    const int widest = std::max(g->side, g->Height());
    // Varied, on a ladder of resolutions 3 % apart: a scene's share is random anyway, and seals
    // drawn at the same resolution draw their texts at the same sizes, whose fonts are then
    // loaded once (each new size costs fontconfig a match). Upright for checking, as asked.
    double dpi = 600.0 * size * share / widest;
    if (augment) {
        dpi = std::pow(1.03, std::round(std::log(std::max(dpi, 10.0)) / std::log(1.03)));
    }
    job.dpi = std::max(10, static_cast<int>(std::lround(dpi)));
    if (job.extras.shape == SealShape::Rectangle && turned * share > 0.9) {
        job.dpi = std::max(10, static_cast<int>(*job.dpi * 0.9 / (turned * share)));
    }
    // The geometry it is drawn with, worked out once at its own resolution (the one above
    // measured it at 600 dpi to choose that resolution).
    g = GeometryFor(job, &error);
    if (!g) {
        return std::nullopt;
    }
    return SceneSeal{std::move(job), *g};
}

Scene MakeScene(std::uint64_t seed, std::uint64_t index, int size, bool augment) {
    SceneOptions options;
    options.width = options.height = size;
    options.augment = augment;
    return MakeScene(seed, index, options);
}

Scene MakeScene(std::uint64_t seed, std::uint64_t index, const SceneOptions& options) {
    Scene scene;
    SceneRandom random(seed, index);
    const bool augment = options.augment;
    int width = options.width, height = options.height;
    if (width <= 0 || height <= 0) {
        // Sizes as photographs and scans are cut: 256 to 1,024 a side, a third of them
        // oblong (up to 4 : 3 either way).
        width = height = random.Int(256, 1024);
        if (random.Chance(0.33)) {
            (random.Chance(0.5) ? width : height) =
                std::max(256, static_cast<int>(width * random.Uniform(0.75, 0.95)));
        }
    }
    scene.image = QImage(width, height, QImage::Format_RGB32);
    scene.image.fill(Qt::white);
    const int side = std::min(width, height);
    QRgb paper = qRgb(255, 255, 255);
    QImage marks; // print and handwriting, as they lie over or under the seals
    const auto markLayer = [&]() -> QImage& {
        if (marks.isNull()) {
            marks = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            marks.fill(Qt::transparent);
        }
        return marks;
    };
    std::vector<Stamped> stamps;
    std::vector<QImage> laidUnder, laidOver;
    const auto lay = [&](std::vector<QImage>& layers, auto draw) {
        QImage layer(width, height, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        draw(layer);
        layers.push_back(std::move(layer));
    };
    if (augment) {
        paper = LayPaper(scene.image, random);
    }
    // The seals: one, sometimes two or three; the first the largest.
    const int count = !augment ? 1 : random.Chance(0.7) ? 1 : random.Chance(0.72) ? 2 : 3;
    for (int s = 0; s < count; ++s) {
        const double angle = augment ? random.Uniform(-options.rotation, options.rotation) : 0;
        const double share = !augment ? 0.8
                             : s == 0 ? random.Uniform(0.55, 0.85)
                                      : random.Uniform(0.35, 0.6);
        const bool offPage = augment && random.Chance(s == 0 ? 0.12 : 0.3);
        std::vector<QPointF> taken;
        for (const Stamped& s : stamps) {
            taken.push_back(
                s.place.map(QPointF(s.seal.geometry.side / 2.0, s.seal.geometry.Height() / 2.0)));
        }
        std::optional<Stamped> stamped =
            Stamp(random, width, height, augment, angle, share, offPage, options.charset, taken);
        if (!stamped) {
            if (s == 0) {
                scene.reason = "no seal could be drawn for this image";
                return scene;
            }
            continue;
        }
        scene.seals.push_back({KindOf(stamped->seal.job), InkName(stamped->seal.job), angle});
        if (offPage) {
            scene.looks.push_back("edge");
        }
        stamps.push_back(std::move(*stamped));
    }
    if (augment) {
        // Under the seals: printed lines and a signature where the first seal falls.
        if (random.Chance(0.4)) {
            lay(laidUnder, [&](QImage& layer) { PrintLines(layer, random); });
            scene.looks.push_back("print");
        }
        if (random.Chance(0.3)) {
            const QPointF centre =
                stamps.front().place.map(QPointF(stamps.front().seal.geometry.side / 2.0,
                                                 stamps.front().seal.geometry.Height() / 2.0));
            lay(laidUnder, [&](QImage& layer) { Sign(layer, random, centre, side); });
            scene.looks.push_back("signature");
        }
    }
    for (const QImage& layer : laidUnder) {
        QPainter(&scene.image).drawImage(0, 0, layer);
        QPainter(&markLayer()).drawImage(0, 0, layer);
    }
    for (Stamped& stamped : stamps) {
        stamped.ink = stamped.ink.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (augment && random.Chance(0.35)) {
            Bleed(stamped.ink, random);
        }
        if (augment && random.Chance(0.12)) {
            if (random.Chance(0.5)) {
                Fade(stamped.ink, random.Uniform(0.3, 0.75));
                scene.looks.push_back("faded");
            } else {
                FadeAcross(stamped.ink, random.Uniform(0.05, 0.5), random.Uniform(0, 360));
                scene.looks.push_back("half-inked");
            }
        }
        QPainter painter(&scene.image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setTransform(stamped.place);
        // Ink darkens the paper, what is printed on it and the ink already there.
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.drawImage(0, 0, stamped.ink);
    }
    if (augment && random.Chance(0.1)) {
        // Over the seals: a line printed after stamping, or a hand writing across it.
        const QPointF centre = stamps.front().place.map(QPointF(
            stamps.front().seal.geometry.side / 2.0, stamps.front().seal.geometry.Height() / 2.0));
        if (random.Chance(0.5)) {
            lay(laidOver, [&](QImage& layer) { PrintLines(layer, random); });
        } else {
            lay(laidOver, [&](QImage& layer) { Sign(layer, random, centre, side); });
        }
        scene.looks.push_back("over");
    }
    for (const QImage& layer : laidOver) {
        QPainter(&scene.image).drawImage(0, 0, layer);
        QPainter(&markLayer()).drawImage(0, 0, layer);
    }
    if (augment) {
        if (random.Chance(0.2)) {
            Photograph(scene.image, random);
            scene.looks.push_back("photo");
        } else if (random.Chance(0.3)) {
            Blur(scene.image, false);
            scene.looks.push_back("blur");
        }
    }
    scene.jpegQuality = augment ? random.Int(60, 95) : 95;
    LabelLines(scene, stamps, marks, paper, options.charset);
    return scene;
}

Scene ComposeScene(const std::vector<PlacedSeal>& seals, int width, int height) {
    Scene scene;
    scene.image = QImage(width, height, QImage::Format_RGB32);
    scene.image.fill(Qt::white);
    std::vector<Stamped> stamps;
    for (const PlacedSeal& seal : seals) {
        DrawnSeal drawn = DrawWithLines(seal.job, seal.geometry);
        Stamped s{{seal.job, seal.geometry},
                  drawn.image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  std::move(drawn.lines),
                  seal.place,
                  seal.place.inverted()};
        QPainter painter(&scene.image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setTransform(s.place);
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.drawImage(0, 0, s.ink);
        painter.end();
        scene.seals.push_back({KindOf(seal.job), InkName(seal.job), 0});
        stamps.push_back(std::move(s));
    }
    LabelLines(scene, stamps, QImage(), qRgb(255, 255, 255), nullptr);
    return scene;
}

} // namespace dataset
