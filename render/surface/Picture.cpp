/*
 * Turns the bytes of a picture into a Picture and later paints it. ReadPicture checks the byte
 * count, picks ReadPng or ReadSvg by the leading signature, and sets the hash only once reading
 * has succeeded. An SVG passes through CheckSvg, then Qt SVG renders it onto an InkDevice whose
 * InkEngine gathers the shapes into one outline instead of pixels; a PNG gets its outline from
 * runs of dark pixels. Failures go through Refuse, which stores the reason in both languages, and
 * end in a null pointer. PaintPicture works from the stored bytes or image, not from the ink, and
 * keeps a small cache of renderers on each thread.
 */
#include "render/surface/Picture.h"

#include "render/surface/WordHash.h"

#include <QBuffer>
#include <QImageReader>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Returns false whatever it is given, so that a check can store its reason and fail in one return
// statement. A null refusal is allowed: the reason is then dropped and the result is the same.
bool Refuse(PictureRefusal* refusal, std::string english, std::string chinese) {
    if (refusal) {
        *refusal = {std::move(english), std::move(chinese)};
    }
    return false;
}

bool IsPng(const QByteArray& bytes) {
    return bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8));
}

// The drawing elements of SVG: nothing that runs, loads or embeds.
const std::set<QString>& TakenElements() {
    // (Not <mask> or <pattern>: this Qt draws a mask's content as if it were the picture's.)
    static const std::set<QString> names{"svg",
                                         "g",
                                         "defs",
                                         "symbol",
                                         "use",
                                         "path",
                                         "rect",
                                         "circle",
                                         "ellipse",
                                         "line",
                                         "polyline",
                                         "polygon",
                                         "title",
                                         "desc",
                                         "metadata",
                                         "linearGradient",
                                         "radialGradient",
                                         "stop",
                                         "clipPath",
                                         "style",
                                         "text",
                                         "tspan",
                                         "switch",
                                         "solidColor",
                                         "namedview"};
    // CheckSvg compares local names with this set, case included, so an element must be listed
    // here before a file that uses it outside metadata can get through. The set is built on the
    // first call and shared afterwards.
    return names;
}

// Whether a value names anything outside the file: an url() that is not "#…".
bool NamesOutside(const QString& value) {
    static const QRegularExpression url(QStringLiteral("url\\s*\\(\\s*['\"]?\\s*([^)'\"\\s]*)"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Goes through every url() in the value, since one attribute or style can hold several. With
    // "url(#a) url(b.png)" the first captures "#a" and passes, the second captures "b.png" and
    // gives true. An empty url() captures nothing and so counts as outside too.
    for (auto it = url.globalMatch(value); it.hasNext();) {
        if (!it.next().captured(1).startsWith('#')) {
            return true;
        }
    }
    // An @import may give its target as a plain string without url(), which the pattern above
    // would not find.
    return value.contains(QStringLiteral("@import"), Qt::CaseInsensitive);
}

// A length as the root element gives it ("210mm", "64", "100%"): its number.
double LengthNumber(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral("^\\s*([-+]?[0-9]*\\.?[0-9]+(?:[eE][-+]?[0-9]+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    // Text without a leading number gives 0: "210mm" is 210, ".5" is 0.5, "auto" or a missing
    // attribute is 0. A 0 passes the limit in CheckSvg, and ReadSvg then judges the size that the
    // renderer reports.
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

std::string Quoted(const QString& text) {
    // The text comes from the file and may be long, so a message takes at most its first 60
    // characters.
    std::string quoted = text.left(60).toStdString();
    quoted.insert(quoted.begin(), '"');
    quoted.push_back('"');
    return quoted;
}

// Reads the whole document once, before Qt SVG sees it.
bool CheckSvg(const QByteArray& bytes, PictureRefusal* refusal) {
    const QByteArray start = bytes.left(64).trimmed();
    // Leading white space is allowed, as is a UTF-8 byte order mark directly before the first
    // bracket. Other content is turned away here with a plain message instead of an XML parse
    // error.
    if (!start.startsWith('<') && !start.startsWith("\xEF\xBB\xBF<")) {
        return Refuse(refusal, "the file is neither an SVG nor a PNG", "文件既不是 SVG 也不是 PNG");
    }
    QXmlStreamReader xml(bytes);
    int elements = 0;
    int metadataDepth = 0;
    // True until the first element has been handled. If it is still true after the loop, the
    // document had no element.
    bool root = true;
    // atEnd() also becomes true on a parse error, so the loop stops there and hasError() has to be
    // asked afterwards.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // The usual "-//W3C//DTD SVG 1.1//EN" names a DTD that is never fetched; one that
            // declares anything of its own (entities above all) is refused.
            if (!xml.entityDeclarations().isEmpty() || !xml.notationDeclarations().isEmpty() ||
                xml.text().contains(u'[')) { // an internal subset
                // The bracket test catches an internal subset that declares only elements or
                // attributes, which appear in neither of the two lists.
                return Refuse(refusal,
                              "the SVG's document type declares entities (they are not taken)",
                              "SVG 的文档类型声明了实体（不接受实体）");
            }
            break;
        // Predefined entities such as &amp; and numeric character references arrive as ordinary
        // text and do not come here.
        case QXmlStreamReader::EntityReference:
            return Refuse(refusal, "the SVG uses an entity (" + Quoted(xml.name().toString()) + ")",
                          "SVG 使用了实体（" + Quoted(xml.name().toString()) + "）");
        // The XML declaration at the top of a file is reported as the start of the document, not
        // as a processing instruction, so it does not end here.
        case QXmlStreamReader::ProcessingInstruction:
            return Refuse(refusal,
                          "the SVG has a processing instruction (" +
                              Quoted(xml.processingInstructionTarget().toString()) + ")",
                          "SVG 含有处理指令（" +
                              Quoted(xml.processingInstructionTarget().toString()) + "）");
        case QXmlStreamReader::StartElement: {
            // Counted before anything else is decided, so elements inside metadata use up the
            // limit too.
            if (++elements > kMaxSvgElements) {
                return Refuse(refusal,
                              "the SVG has more than " + std::to_string(kMaxSvgElements) +
                                  " elements",
                              "SVG 的元素多于 " + std::to_string(kMaxSvgElements) + " 个");
            }
            const QString name = xml.name().toString();
            if (root && name != QStringLiteral("svg")) {
                return Refuse(refusal, "the file is XML but not an SVG", "文件是 XML，但不是 SVG");
            }
            const bool svgNamespace =
                xml.namespaceUri().isEmpty() ||
                xml.namespaceUri() == QStringLiteral("http://www.w3.org/2000/svg");
            // Holds how deep the reader is inside a skipped subtree, 0 meaning outside. <metadata>
            // sets 1, a child raises it to 2, and the two end tags bring it back to 0, after which
            // elements are checked again. Without counting children, the first inner end tag would
            // end the skipping too early.
            if (metadataDepth > 0) {
                ++metadataDepth;
            } else if (name == QStringLiteral("metadata") || !svgNamespace) {
                // Editors' notes (Inkscape's, RDF): never drawn, their content not looked at.
                metadataDepth = 1;
            } else if (!TakenElements().count(name)) {
                return Refuse(refusal,
                              "the SVG has a <" + name.left(40).toStdString() +
                                  "> element, which is not taken (only shapes, paths, groups, "
                                  "gradients and clips are)",
                              "SVG 含有不接受的 <" + name.left(40).toStdString() +
                                  "> 元素（只接受形状、路径、分组、渐变和剪切）");
            }
            for (const QXmlStreamAttribute& a : xml.attributes()) {
                const QString attribute = a.name().toString();
                const QString value = a.value().toString();
                // Event handlers are looked for inside metadata as well, unlike the outside
                // references below.
                if (attribute.startsWith(QStringLiteral("on"), Qt::CaseInsensitive)) {
                    return Refuse(refusal,
                                  "the SVG has a script (attribute " + Quoted(attribute) + ")",
                                  "SVG 含有脚本（属性 " + Quoted(attribute) + "）");
                }
                // The local name is compared, so xlink:href is caught along with href. "#a"
                // passes; "b.svg#a" and an empty href are refused.
                if (metadataDepth == 0 &&
                    ((attribute == QStringLiteral("href") && !value.trimmed().startsWith('#')) ||
                     NamesOutside(value))) {
                    return Refuse(refusal,
                                  "the SVG names something outside itself (" +
                                      attribute.toStdString() + " " + Quoted(value) + ")",
                                  "SVG 引用了文件以外的内容（" + attribute.toStdString() + " " +
                                      Quoted(value) + "）");
                }
            }
            if (root) {
                root = false;
                const double width = LengthNumber(xml.attributes().value("width").toString());
                const double height = LengthNumber(xml.attributes().value("height").toString());
                if (width > kMaxPictureSide || height > kMaxPictureSide) {
                    return Refuse(refusal,
                                  "the SVG is larger than " + std::to_string(kMaxPictureSide) +
                                      " units across",
                                  "SVG 的尺寸超过 " + std::to_string(kMaxPictureSide) + " 个单位");
                }
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            // End tags of ordinary elements come here too, when the depth is already 0; the clamp
            // keeps it from going negative and spoiling the count for the next metadata.
            metadataDepth = std::max(0, metadataDepth - 1);
            break;
        case QXmlStreamReader::Characters:
            // The text is tested without asking which element holds it, so this covers the content
            // of <style> and of the other elements outside metadata.
            if (metadataDepth == 0 && NamesOutside(xml.text().toString())) {
                return Refuse(refusal, "the SVG's style names something outside itself",
                              "SVG 的样式引用了文件以外的内容");
            }
            break;
        default:
            break;
        }
    }
    // Asked before the root test, so that broken XML is reported with its line even when no
    // element was reached.
    if (xml.hasError()) {
        return Refuse(refusal,
                      "the file is not a well-formed SVG (line " +
                          std::to_string(xml.lineNumber()) + ": " +
                          xml.errorString().left(80).toStdString() + ")",
                      "文件不是格式正确的 SVG（第 " + std::to_string(xml.lineNumber()) + " 行：" +
                          xml.errorString().left(80).toStdString() + "）");
    }
    if (root) {
        return Refuse(refusal, "the file is neither an SVG nor a PNG", "文件既不是 SVG 也不是 PNG");
    }
    return true;
}

// The union of paths in pairs, then pairs of those: each step meets outlines of like size.
// work grows by the elements each union meets.
QPainterPath Union(std::vector<QPainterPath> paths, long long* work) {
    if (paths.empty()) {
        return {};
    }
    while (paths.size() > 1) {
        std::vector<QPainterPath> next;
        for (std::size_t i = 0; i + 1 < paths.size(); i += 2) {
            *work += paths[i].elementCount() + paths[i + 1].elementCount();
            next.push_back(paths[i].united(paths[i + 1]));
        }
        // An odd path out moves to the next round unchanged: five paths become three, then two,
        // then one.
        if (paths.size() % 2 == 1) {
            next.push_back(paths.back());
        }
        paths = std::move(next);
    }
    return paths.front();
}

double Luminance(const QColor& c) {
    // The weights add up to 1, so the result runs from 0 to 1, and alpha plays no part. Pure red
    // gives 0.299 and counts as dark ink; pure green gives 0.587 and counts as light.
    return (0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF());
}

// A brush's colour as one: a gradient's stops averaged.
QColor ColourOf(const QBrush& brush) {
    // The average ignores where the stops lie, and the whole shape then goes one way. Stops of
    // black, black and white give a grey of one third, which Paint takes as dark.
    if (const QGradient* g = brush.gradient()) {
        double r = 0, gr = 0, b = 0, a = 0;
        const QGradientStops stops = g->stops();
        for (const QGradientStop& s : stops) {
            r += s.second.redF();
            gr += s.second.greenF();
            b += s.second.blueF();
            a += s.second.alphaF();
        }
        // At least 1, so that an empty list of stops does not divide by zero.
        const double n = std::max<double>(1, static_cast<double>(stops.size()));
        return QColor::fromRgbF(static_cast<float>(r / n), static_cast<float>(gr / n),
                                static_cast<float>(b / n), static_cast<float>(a / n));
    }
    return brush.color();
}

// Collects what Qt SVG paints as shapes: the ink, paint over paint.
class InkEngine : public QPaintEngine {
  public:
    // Claiming every feature tells QPainter not to emulate transforms, opacity or clips. They
    // arrive through updateState instead, and this class has to apply them itself.
    InkEngine() : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override {
        Flush();
        return true;
    }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags dirty = state.state();
        // Taken before the clips, which are mapped through it further down. In the other order, an
        // update that changes both would place the clip with the old transform.
        if (dirty & DirtyTransform) {
            m_transform = state.transform();
        }
        if (dirty & DirtyPen) {
            m_pen = state.pen();
        }
        if (dirty & DirtyBrush) {
            m_brush = state.brush();
        }
        if (dirty & DirtyOpacity) {
            m_opacity = state.opacity();
        }
        if (dirty & DirtyClipEnabled) {
            m_clipping = state.isClipEnabled();
        }
        if (dirty & DirtyClipPath) {
            // The clip is kept in device coordinates, the same as the shapes given to Paint, so a
            // later change of transform does not move it.
            const QPainterPath clip = m_transform.map(state.clipPath());
            if (state.clipOperation() == Qt::NoClip) {
                m_clipping = false;
            } else if (state.clipOperation() == Qt::IntersectClip && m_clipping) {
                // Intersecting makes sense only with a clip already in force. With none, m_clip
                // may be empty or left over, so the branch below takes the new clip as it is.
                m_clip = m_clip.intersected(clip);
            } else {
                m_clip = clip;
                m_clipping = true;
            }
        }
        if (dirty & DirtyClipRegion) {
            QPainterPath clip;
            clip.addRegion(state.clipRegion());
            m_clip = m_transform.map(clip);
            m_clipping = state.clipOperation() != Qt::NoClip;
        }
    }
    // Fill first, then stroke, in the order of painting, so a light stroke cuts into the dark fill
    // of its own shape. Rectangles, ellipses and lines also end up here or in drawPolygon, through
    // the default methods of QPaintEngine.
    void drawPath(const QPainterPath& path) override {
        if (m_brush.style() != Qt::NoBrush) {
            Paint(m_transform.map(path), ColourOf(m_brush));
        }
        if (m_pen.style() != Qt::NoPen && m_pen.widthF() > 0) {
            QPainterPathStroker stroker(m_pen);
            // The stroke is outlined as a solid line even if the pen is dashed. It is outlined
            // before mapping, so that its width follows the transform as well.
            stroker.setDashPattern(Qt::SolidLine);
            Paint(m_transform.map(stroker.createStroke(path)), ColourOf(m_pen.brush()));
        }
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        QPainterPath path;
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        if (mode != PolylineMode) {
            path.closeSubpath();
            drawPath(path);
            return;
        }
        // A polyline has no inside, so the brush is taken away while drawPath runs. It must be put
        // back, because updateState reports only changes and would not send the same brush again.
        const QBrush brush = std::exchange(m_brush, QBrush());
        drawPath(path);
        m_brush = brush;
    }
    // QPaintEngine requires this method. Raster content adds nothing to the ink.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    QPainterPath Ink() {
        Flush();
        return m_ink;
    }

  private:
    void Paint(QPainterPath shape, const QColor& colour) {
        if (m_clipping) {
            shape = shape.intersected(m_clip);
        }
        // Both opacities count: a colour alpha of 0.8 under a painter opacity of 0.6 gives 0.48,
        // and the shape is skipped. A skipped shape neither adds ink nor removes any.
        const double opacity = colour.alphaF() * m_opacity;
        if (opacity < 0.5) {
            return;
        }
        if (Luminance(colour) < 0.5) {
            // Dark shapes only wait here. Their order among themselves does not matter to a union,
            // so a whole run of them can be joined at once. An odd-even shape is first simplified
            // to an outline without crossing edges.
            m_adding.push_back(shape.fillRule() == Qt::OddEvenFill ? shape.simplified() : shape);
            return;
        }
        // The waiting dark shapes lie under this light one and must be in the ink before it is
        // cut. For a black square, a white circle and a black dot, the square is joined, the
        // circle is cut out, and the dot is added later and survives.
        Flush();
        // The Flush just made may itself have passed the limit.
        if (TooIntricate()) {
            return;
        }
        m_work += m_ink.elementCount() + shape.elementCount();
        m_ink = m_ink.subtracted(shape);
    }
    void Flush() {
        // Past the limit the waiting shapes are thrown away, so the ink is incomplete from then
        // on. ReadSvg must ask TooIntricate before it hands the picture out.
        if (m_adding.empty() || TooIntricate()) {
            m_adding.clear();
            return;
        }
        // The ink so far joins the batch as one more path, so the union extends it instead of
        // replacing it.
        m_adding.push_back(m_ink);
        m_ink = Union(std::move(m_adding), &m_work);
        m_adding.clear();
    }

  public:
    // Paint over paint costs with the outlines it meets: past this much, the picture is refused
    // rather than worked on for minutes (a logo of a few hundred shapes meets a few hundred
    // thousand elements).
    static constexpr long long kMostWork = 3'000'000;
    bool TooIntricate() const { return m_work > kMostWork; }
    long long Work() const { return m_work; }

  private:
    // Grows over the whole picture and is not reset between flushes.
    long long m_work = 0;
    QTransform m_transform;
    QPen m_pen;
    QBrush m_brush;
    double m_opacity = 1;
    bool m_clipping = false;
    // Holds a meaning only while m_clipping is true.
    QPainterPath m_clip;
    QPainterPath m_ink;
    // Dark shapes not yet in m_ink; until a Flush, m_ink alone is out of date.
    std::vector<QPainterPath> m_adding;
};

class InkDevice : public QPaintDevice {
  public:
    explicit InkDevice(QSize size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QPainterPath Ink() { return m_engine.Ink(); }
    const InkEngine& Engine() const { return m_engine; }

  protected:
    // One device pixel equals one picture unit: the size is the picture's own, rounded up, and the
    // pixel ratio is 1. The ink therefore comes out in the picture's coordinates without scaling.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        default:
            return 0;
        }
    }

  private:
    QSize m_size;
    // Mutable because paintEngine() is const in Qt but has to return a pointer through which the
    // painter changes the engine.
    mutable InkEngine m_engine;
};

std::shared_ptr<Picture> ReadSvg(const QByteArray& bytes, PictureRefusal* refusal) {
    if (!CheckSvg(bytes, refusal)) {
        return nullptr;
    }
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid()) {
        Refuse(refusal, "Qt SVG cannot read the file", "Qt SVG 无法读取该文件");
        return nullptr;
    }
    // The viewBox comes first and the default size is used only when it has no area. A file with a
    // viewBox of 24 x 24 and a width of 480 is 24 x 24 here.
    QSizeF size = renderer.viewBoxF().size();
    if (!(size.width() > 0 && size.height() > 0)) {
        size = renderer.defaultSize();
    }
    // CheckSvg looked only at the width and height attributes, so a size from the viewBox meets
    // the limit here for the first time. The negated comparison also turns away a size that is not
    // a number.
    if (!(size.width() > 0 && size.height() > 0) || size.width() > kMaxPictureSide ||
        size.height() > kMaxPictureSide) {
        Refuse(refusal,
               "the SVG's size is not from 1 to " + std::to_string(kMaxPictureSide) +
                   " units each way",
               "SVG 的尺寸不在 1 到 " + std::to_string(kMaxPictureSide) + " 个单位之间");
        return nullptr;
    }
    auto picture = std::make_shared<Picture>();
    picture->kind = Picture::Kind::Svg;
    picture->size = size;
    picture->svg = bytes;
    InkDevice device(QSize(static_cast<int>(std::ceil(size.width())),
                           static_cast<int>(std::ceil(size.height()))));
    {
        // The inner scope ends the painter before the ink is taken; its destructor calls end() on
        // the engine, which flushes the last dark shapes.
        QPainter painter(&device);
        // The target rectangle starts at (0, 0), so a viewBox with another origin is shifted and
        // the ink still begins at the top left corner.
        renderer.render(&painter, QRectF(QPointF(0, 0), size));
    }
    picture->ink = device.Ink();
    if (device.Engine().TooIntricate()) {
        Refuse(refusal,
               "the SVG is too intricate to draw in one colour (its shapes painted over each "
               "other meet more than " +
                   std::to_string(InkEngine::kMostWork / 1000000) + " million outline elements)",
               "SVG 过于复杂，无法用单一颜色绘制（互相覆盖的图形所涉及的轮廓元素超过 " +
                   std::to_string(InkEngine::kMostWork / 1000000) + " 百万个）");
        return nullptr;
    }
    return picture;
}

std::shared_ptr<Picture> ReadPng(const QByteArray& bytes, PictureRefusal* refusal) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        Refuse(refusal, "the PNG's header cannot be read", "无法读取 PNG 的文件头");
        return nullptr;
    }
    // The product is allowed to reach the limit exactly: 8192 x 2048 is 16 << 20 pixels and
    // passes, 8192 x 2049 does not.
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
        static_cast<long long>(size.width()) * size.height() > kMaxPicturePixels) {
        Refuse(refusal,
               "the PNG is " + std::to_string(size.width()) + " x " +
                   std::to_string(size.height()) + " pixels; at most " +
                   std::to_string(kMaxPictureSide) + " each way and " +
                   std::to_string(kMaxPicturePixels >> 20) + " million in all are taken",
               "PNG 为 " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                   " 像素；最多接受每边 " + std::to_string(kMaxPictureSide) + "、共 " +
                   std::to_string(kMaxPicturePixels >> 20) + " 百万像素");
        return nullptr;
    }
    QImage image;
    // The limits were tested on the size in the header, so the decoded image must have that same
    // size.
    if (!reader.read(&image) || image.size() != size) {
        Refuse(refusal, "the PNG cannot be decoded (" + reader.errorString().toStdString() + ")",
               "PNG 无法解码（" + reader.errorString().toStdString() + "）");
        return nullptr;
    }
    auto picture = std::make_shared<Picture>();
    picture->kind = Picture::Kind::Png;
    picture->size = QSizeF(size);
    picture->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Dark, opaque pixels as squares, run by run along each row.
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    QPainterPath ink;
    for (int y = 0; y < plain.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(plain.constScanLine(y));
        int start = -1;
        // Runs one step past the last pixel, where dark stays false, to close a run that touches
        // the right edge. In a row 5 wide with pixels 2 to 4 dark, x = 5 adds a rectangle at 2 of
        // width 3.
        for (int x = 0; x <= plain.width(); ++x) {
            bool dark = false;
            if (x < plain.width()) {
                const QRgb p = row[x];
                // Uses the colour before multiplication by alpha. A light grey of 200 at alpha 150
                // would be about 118 when premultiplied and pass for dark; here it stays at 0.78
                // and is left out.
                const double lum = (0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)) / 255;
                dark = qAlpha(p) >= 128 && lum < 0.5;
            }
            if (dark && start < 0) {
                start = x;
            } else if (!dark && start >= 0) {
                ink.addRect(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    picture->ink = ink;
    return picture;
}

} // namespace

void PaintPicture(QPainter& painter, const Picture& picture, const QRectF& box) {
    if (picture.kind == Picture::Kind::Png) {
        painter.drawImage(box, picture.image);
        return;
    }
    // The renderer sits behind a pointer because a QSvgRenderer can be neither copied nor moved,
    // while the vector has to move its entries.
    struct Entry {
        std::uint64_t hash;
        std::unique_ptr<QSvgRenderer> renderer;
    };
    // One list per thread, so no lock is needed and a renderer is not shared between threads.
    // Entries are found by hash alone, so the hash must be the one ReadPicture took from the same
    // bytes.
    thread_local std::vector<Entry> recent;
    auto it = std::find_if(recent.begin(), recent.end(),
                           [&](const Entry& e) { return e.hash == picture.hash; });
    if (it == recent.end()) {
        // At most four renderers are kept. The one made first is dropped, however recently it was
        // used, since a hit does not reorder the list.
        if (recent.size() >= 4) {
            recent.erase(recent.begin());
        }
        recent.push_back({picture.hash, std::make_unique<QSvgRenderer>(picture.svg)});
        // Erasing and adding can invalidate the old iterator, so it is taken anew.
        it = recent.end() - 1;
    }
    it->renderer->render(&painter, box);
}

std::shared_ptr<const Picture> ReadPicture(const QByteArray& bytes, PictureRefusal* refusal) {
    // Tested before any parsing or decoding, which bounds the input of both readers. Exactly
    // kMaxPictureBytes is still taken.
    if (bytes.size() > kMaxPictureBytes) {
        Refuse(refusal,
               "the picture is larger than " + std::to_string(kMaxPictureBytes >> 20) + " MiB",
               "图片大于 " + std::to_string(kMaxPictureBytes >> 20) + " MiB");
        return nullptr;
    }
    std::shared_ptr<Picture> picture =
        IsPng(bytes) ? ReadPng(bytes, refusal) : ReadSvg(bytes, refusal);
    if (picture) {
        // Taken over the raw bytes, while the picture can still be changed; callers receive it as
        // const.
        WordHash hash;
        hash.Put(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        picture->hash = hash.Value();
    }
    return picture;
}
