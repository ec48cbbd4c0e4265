/*
 * Turns a job into the bytes of a BMP, PNG, SVG or PDF and writes them out. RenderToFile goes
 * through RenderToBytes, which settles the format and geometry in ResolveOutput, draws and
 * encodes; WriteOutput then sends the result to a stream, a batch or a file. Geometry maps the
 * seal's canvas, whose centre is at 100, to image pixels by a scale and offsets. A PDF works out
 * its page and scale from the job instead. Refusals travel back as values, and RenderDeadline is
 * asked again after drawing, so a partial seal is not written.
 */
#include "export/SealOutput.h"

#include "export/PngEncoder.h"

#include "export/AtomicFile.h"
#include "export/BmpEncoder.h"
#include "export/BmpFile.h"
#include "export/PdfMasks.h"
#include "render/seal/SealGeometry.h"
#include "render/seal/SealRenderer.h"
#include "render/surface/DC.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ostream>

using namespace seal;

using namespace design;

namespace output {

// Only s is lowered, so tail must be given in lower case: SEAL.PNG matches .png, but nothing
// matches .PNG.
bool HasExtension(const std::string& s, const char* tail) {
    const std::size_t n = std::char_traits<char>::length(tail);
    if (s.size() < n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // std::tolower is undefined for negative values, which plain char can give for the bytes
        // of a UTF-8 name.
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) {
            return false;
        }
    }
    return true;
}

namespace {

// An inch is 0.0254 m: 600 dpi gives 23622.05, recorded as 23622.
int DotsPerMeter(int dpi) {
    return static_cast<int>(std::lround(dpi / 0.0254));
}

// The resolution recorded in the file: the one given, or 600 for a true-size seal.
std::optional<int> RecordedDpi(const RenderJob& job) {
    if (job.dpi) {
        return job.dpi;
    }
    return job.diameterMm || job.heightMm ? std::optional<int>(600) : std::nullopt;
}

// Draws the seal through a painter the caller owns and must keep open until this returns. A new
// renderer gets copies of the settings and extras, so the job is left unchanged.
void DrawThroughPainter(const RenderJob& job, const OutputGeometry& g, QPainter& painter,
                        RasterPass pass = RasterPass::Exact) {
    CSealRenderer renderer;
    // The cast assigns only the settings part of the renderer; the extras are a separate member
    // and need their own line.
    static_cast<SealSettings&>(renderer) = job.settings;
    renderer.m_extras = job.extras;
    CDC dc;
    dc.CreatePainterDC(PainterTargetFor(g, painter, job.transparent));
    dc.SetDraft(pass == RasterPass::Draft);
    renderer.DrawSealOn(dc);
    dc.DeleteDC();
}

} // namespace

PainterTarget PainterTargetFor(const OutputGeometry& g, QPainter& painter, bool transparent) {
    PainterTarget target;
    target.painter = &painter;
    target.scale = g.scale;
    // A canvas point c lands at offset + c × scale, so both offsets are in output pixels.
    target.offsetX = g.offset;
    target.offsetY = g.OffsetY();
    target.clearBackground = transparent;
    return target;
}

namespace {

constexpr std::pair<const char*, OutputFormat> kFormats[] = {{"bmp", OutputFormat::Bmp},
                                                             {"png", OutputFormat::Png},
                                                             {"svg", OutputFormat::Svg},
                                                             {"pdf", OutputFormat::Pdf}};

} // namespace

const char* ExtensionOf(OutputFormat format) {
    for (const auto& [name, f] : kFormats) {
        if (f == format) {
            return name;
        }
    }
    return "bin";
}

std::optional<OutputFormat> FormatFor(const RenderJob& job, design::Refusal* refusal) {
    for (const auto& [name, format] : kFormats) {
        // A format given outright wins over the name: png with an output of seal.bmp gives a PNG.
        // It must equal a table name exactly, whereas file endings match in either case.
        if (job.format ? *job.format == name
                       : HasExtension(job.output, (std::string(".") + name).c_str())) {
            return format;
        }
    }
    // Standard output has no ending to go by, so it defaults to PNG.
    if (!job.format && job.output == "-") {
        return OutputFormat::Png;
    }
    *refusal = design::About(
        "output",
        design::Because("cannot tell the format of \"" + job.output +
                            "\": name it .bmp, .png, .svg or .pdf, or give --format "
                            "bmp|png|svg|pdf",
                        "无法判断“" + job.output +
                            "”的格式：文件名应以 .bmp、.png、.svg 或 .pdf 结尾，或给出格式"));
    return std::nullopt;
}

std::optional<OutputFormat> FormatFor(const RenderJob& job, std::string* error) {
    design::Refusal refusal;
    const std::optional<OutputFormat> format = FormatFor(job, &refusal);
    if (!format) {
        *error = refusal.english;
    }
    return format;
}

namespace {

// The frame's outer edge, or a unit square about the centre where there is no frame.
FrameBox OuterBox(const RenderJob& job) {
    // The unit square is 1 wide and 1 high, so callers can divide by its width and height.
    return FrameOuterBox(job.settings.m_nSealSize, job.extras)
        .value_or(FrameBox{99.5, 99.5, 100.5, 100.5});
}

// The frame's outer width on paper.
double PdfFrameMillimetres(const RenderJob& job) {
    const FrameBox box = OuterBox(job);
    if (job.diameterMm) {
        return *job.diameterMm;
    }
    if (job.heightMm) {
        // The width follows from the box's proportions: 30 mm high with a box of 180 by 120 is 45
        // mm wide.
        return *job.heightMm * box.Width() / box.Height();
    }
    // A canvas pixel counts as 1/96 inch: a box 192 wide at scale 1 comes to 50.8 mm.
    return box.Width() * job.scale * 25.4 / 96;
}

// The square image side, in device pixels, that holds the frame centred at canvas 100 with a
// canvas pixel to spare on every side.
double SideHolding(const FrameBox& box, double scale) {
    // Reach is doubled because the centre must stay in the middle: a reach of 99 at scale 2 gives
    // 2 × 100 × 2 = 400.
    return std::ceil(2 * (box.Reach() + 1) * scale);
}

// The largest side of a vector output: its numbers must still fit the painter's.
constexpr double kMaxVectorSide = 1e6;

} // namespace

namespace {

// A page's side in millimetres that holds reach canvas pixels each side of the seal's centre
// and the margins: whole points, the margin growing to the next one.
double PageSideHolding(const RenderJob& job, double reach) {
    const double millimetresPerCanvasPixel = PdfFrameMillimetres(job) / OuterBox(job).Width();
    // The 1e-9 absorbs floating-point error: 120.0000000001 points must stay 120 and not become
    // 121. The ceiling otherwise widens the page, never the seal.
    const double points =
        std::ceil((2 * reach * millimetresPerCanvasPixel + 2 * kMarginMm) / 25.4 * 72 - 1e-9);
    return points * 25.4 / 72;
}

} // namespace

std::pair<double, double> PdfPageSize(const RenderJob& job) {
    // A job sized only by scale gets a square page; one sized in millimetres gets a page in the
    // seal's own proportions.
    if (!job.millimetres && !job.diameterMm && !job.heightMm) {
        const double side = PdfPageMillimetres(job);
        return {side, side};
    }
    const FrameBox box = OuterBox(job);
    // The farther edge on each axis decides, so the seal's centre stays in the middle: edges at 20
    // and 190 reach 80 and 90, and 90 is used for both sides.
    return {PageSideHolding(job, std::max(100 - box.left, box.right - 100)),
            PageSideHolding(job, std::max(100 - box.top, box.bottom - 100))};
}

double PdfPageMillimetres(const RenderJob& job) {
    return PageSideHolding(job, OuterBox(job).Reach());
}

std::optional<OutputGeometry> GeometryFor(const RenderJob& job, std::string* error) {
    design::Refusal refusal;
    std::optional<OutputGeometry> geometry = GeometryFor(job, &refusal);
    if (!geometry) {
        *error = refusal.english;
    }
    return geometry;
}

namespace {

// The geometry a job draws with; a raster wider than rasterLimit is refused (none: no limit).
std::optional<OutputGeometry> Geometry(const RenderJob& job, design::Refusal* refusal,
                                       std::optional<int> rasterLimit) {
    OutputGeometry g;
    design::Refusal ignored;
    // An unknown format is not refused here but treated as a raster when there is a limit;
    // ResolveOutput refuses it before calling this.
    const std::optional<OutputFormat> format = FormatFor(job, &ignored);
    // With no raster limit the job is sized by the vector rules, whatever its format.
    const bool vector = !rasterLimit || format == OutputFormat::Svg || format == OutputFormat::Pdf;
    const std::optional<FrameBox> box = FrameOuterBox(job.settings.m_nSealSize, job.extras);
    // A millimetre design is sized by its own width (a form's is fixed) and the dpi; the key
    // a refusal is about is the one that sizes the image.
    const std::string sizedBy = job.millimetres ? "dpi"
                                : job.heightMm  ? "height-mm"
                                                : "diameter-mm";
    const auto refuse = [&](std::string key, std::string english, std::string chinese) {
        *refusal =
            design::About(std::move(key), design::Because(std::move(english), std::move(chinese)));
        return std::nullopt;
    };
    const auto tooWide = [&](std::string key, double pixels, bool sized) {
        const std::string wide = std::to_string(static_cast<long long>(pixels));
        const int most = rasterLimit.value_or(kMaxRasterSide);
        refuse(std::move(key),
               "the image would be " + wide + " pixels wide, more than " + std::to_string(most) +
                   (sized ? "; lower the dpi or the size" : ""),
               "图像将宽 " + wide + " 像素，超过 " + std::to_string(most) + " 像素" +
                   (sized ? "；请降低分辨率或尺寸" : ""));
        refusal->most = most;
    };
    const auto tooLarge = [&](double pixels) {
        const std::string across = std::to_string(static_cast<long long>(pixels));
        refuse({}, "the seal is too large to draw (" + across + " pixels across)",
               "印章太大，无法绘制（" + across + " 像素）");
    };
    double side = 0;
    if (job.diameterMm || job.heightMm) {
        if (job.diameterMm && job.heightMm) {
            return refuse("height-mm",
                          "diameter-mm and height-mm both set the size; give one of them",
                          "直径和高度都设定了尺寸；两者只能给一个");
        }
        // Written as !(x > 0) so that a NaN is refused along with zero and negative sizes.
        if (!box || !(box->Width() > 0) || !(box->Height() > 0)) {
            return refuse(sizedBy, "the seal has no frame to measure (seal size or height below 0)",
                          "印章没有可量的外框（印章大小或纵向半轴小于 0）");
        }
        // The frame's outer edge measures the millimetres asked for, across or from top to
        // bottom; the seal's centre (canvas 100) is the image's centre.
        const double millimetres = job.heightMm ? *job.heightMm : *job.diameterMm;
        // The unrounded size: 40 mm at 600 dpi is 944.88 pixels, and the scale keeps the fraction
        // so the frame measures true.
        const double pixels = millimetres / 25.4 * job.dpi.value_or(600);
        if (!(pixels >= 1)) {
            // Under a pixel the seal is no drawing at all, only a few bytes of paper.
            std::ostringstream said, saidZh;
            // Rounded up to a thousandth so that the size it names is itself accepted: at 600 dpi
            // a pixel is 0.0423 mm, and 0.043 mm gives 1.016 pixels.
            const double least = std::ceil(25.4 / job.dpi.value_or(600) * 1000) / 1000;
            said << millimetres << " mm is less than a pixel at " << job.dpi.value_or(600)
                 << " dpi; the smallest seal that can be drawn is " << least << " mm";
            saidZh << millimetres << " 毫米在 " << job.dpi.value_or(600)
                   << " dpi 下不足一个像素；能绘制的最小印章为 " << least << " 毫米";
            refuse(sizedBy, said.str(), saidZh.str());
            refusal->least = least;
            return std::nullopt;
        }
        g.scale = pixels / (job.heightMm ? box->Height() : box->Width());
        g.pixelRules = false;
        side = std::max({1.0, std::round(198 * g.scale), SideHolding(*box, g.scale)});
        {
            // The seal and the margin about it, in its own proportions, centred on the seal's
            // centre: the same paper in every format, as the PDF's page has. Each side differs
            // from the square one by an even number of pixels: the seal falls on the pixels as
            // it always did, and measures as it did.
            const double margin = kMarginMm / 25.4 * job.dpi.value_or(600);
            const auto across = [&](double low, double high) {
                // Twice the farther edge's distance from the centre. With side 1000, ink 900 and
                // margin 24, the next line adds 2 × (24 - 50) = -52 and gives 948, the ink and two
                // margins.
                const double ink = 2 * std::max(100 - low, high - 100) * g.scale;
                return std::max(side + 2 * std::round(margin - (side - ink) / 2), 1.0);
            };
            const double wide = across(box->left, box->right);
            const double high = across(box->top, box->bottom);
            // Checked with the margin included, since that is the size of the image to be
            // allocated; the longer side decides.
            if (!vector && std::max(wide, high) > *rasterLimit) {
                tooWide(sizedBy, std::max(wide, high), true);
                return std::nullopt;
            }
            // Must come before the casts below: a double beyond int's range has no defined
            // conversion.
            if (std::max(wide, high) > kMaxVectorSide) {
                tooLarge(std::max(wide, high));
                return std::nullopt;
            }
            g.side = static_cast<int>(wide);
            g.height = high == wide ? 0 : static_cast<int>(high);
            // Puts canvas 100 on the image's middle. The offset can be negative, which lets the
            // canvas's edge fall outside the image: 948 / 2 - 100 × 5 = -26.
            g.offset = wide / 2 - 100 * g.scale;
            g.offsetY = high / 2 - 100 * g.scale;
            return g;
        }
    } else {
        g.scale = job.scale;
        // Only an opaque seal at exactly scale 1 uses the pixel rules; a transparent or scaled one
        // is drawn through a painter.
        g.pixelRules = job.scale == 1 && !job.transparent;
        side = 198.0 * job.scale;
        // The pixel rules draw the 198-pixel image as it is; any other output grows to hold a
        // frame that would cross its edge (a wide border), centred on the seal.
        if ((!g.pixelRules || vector) && box &&
            (box->left < 0 || box->top < 0 || box->right > 198 || box->bottom > 198)) {
            side = SideHolding(*box, g.scale);
        } else {
            g.side = static_cast<int>(side);
            return g;
        }
    }
    if (!vector && side > *rasterLimit) {
        const bool sized = job.diameterMm || job.heightMm;
        tooWide(sized ? sizedBy : "scale", side, sized);
        return std::nullopt;
    }
    if (side > kMaxVectorSide) {
        tooLarge(side);
        return std::nullopt;
    }
    g.side = static_cast<int>(side);
    g.offset = g.side / 2.0 - 100 * g.scale;
    return g;
}

} // namespace

std::optional<OutputGeometry> GeometryFor(const RenderJob& job, design::Refusal* refusal) {
    return Geometry(job, refusal, kMaxRasterSide);
}

std::optional<ResolvedOutput> ResolveOutput(const RenderJob& job, design::Refusal* refusal,
                                            std::optional<int> rasterLimit) {
    // The format comes first, so an unusable output name is reported before any complaint about
    // size.
    const std::optional<OutputFormat> format = FormatFor(job, refusal);
    if (!format) {
        return std::nullopt;
    }
    const std::optional<OutputGeometry> geometry = Geometry(job, refusal, rasterLimit);
    if (!geometry) {
        return std::nullopt;
    }
    return ResolvedOutput{*format, *geometry, RecordedDpi(job)};
}

bool DrawsAsPaths(const RenderJob& job) {
    std::string ignored;
    const std::optional<OutputFormat> format = FormatFor(job, &ignored);
    if (format == OutputFormat::Svg || format == OutputFormat::Pdf || job.millimetres) {
        return true; // a millimetre design is drawn at its true size, resolved or not yet
    }
    const std::optional<OutputGeometry> geometry = GeometryFor(job, &ignored);
    return geometry && !geometry->pixelRules;
}

std::size_t ImageBytesFor(const RenderJob& job, const OutputGeometry& geometry) {
    std::string ignored;
    const std::optional<OutputFormat> format = FormatFor(job, &ignored);
    if (format == OutputFormat::Svg || format == OutputFormat::Pdf) {
        return 0; // paths, not pixels
    }
    // Widened before multiplying, so a large side times its height cannot overflow an int.
    const auto pixels = static_cast<std::size_t>(geometry.side) * geometry.Height();
    // A 1000 by 1000 image counts as 7,000,000 bytes for BMP and 5,000,000 for any other raster.
    return pixels * (format == OutputFormat::Bmp ? 7 : 5);
}

QImage RenderRaster(const RenderJob& job, const OutputGeometry& g, RasterPass pass) {
    QImage image;
    // The pixel rules draw onto a bitmap of their own and ignore pass; the scale and offsets in g
    // are not used.
    if (g.pixelRules) {
        CSealRenderer renderer;
        static_cast<SealSettings&>(renderer) = job.settings;
        renderer.m_extras = job.extras;
        CBitmap bitmap;
        CClientDC screen;
        renderer.DrawSeal(&bitmap, screen);
        // A deep copy, because the bitmap goes out of scope at the end of this block.
        image = static_cast<HBITMAP>(bitmap)->image.copy();
    } else {
        image =
            QImage(g.side, g.Height(),
                   job.transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        // A new QImage holds uninitialised pixels, so it must be filled before anything is drawn.
        image.fill(job.transparent ? Qt::transparent : Qt::white);
        QPainter painter(&image);
        DrawThroughPainter(job, g, painter, pass);
    }
    if (const auto dpi = RecordedDpi(job)) {
        image.setDotsPerMeterX(DotsPerMeter(*dpi));
        image.setDotsPerMeterY(DotsPerMeter(*dpi));
    }
    return image;
}

QString SealTitle(const RenderJob& job) {
    QString name = job.settings.m_strMainText.ToQString();
    for (QChar& c : name) {
        if (c.category() == QChar::Other_Control) {
            c = u' '; // a title is one line, and XML takes no control characters
        }
    }
    // Joins runs of whitespace and trims the ends, so a text of only spaces counts as empty below.
    name = name.simplified();
    const QString form = job.form ? QString::fromUtf8(job.form->name) : QString();
    if (!name.isEmpty() && !form.isEmpty()) {
        return name + QStringLiteral("（") + form + QStringLiteral("）");
    }
    if (!name.isEmpty() || !form.isEmpty()) {
        return name + form;
    }
    return QStringLiteral("印章");
}

QString MakingProgram() {
    const QString program = QCoreApplication::applicationName();
    return program.isEmpty() ? QStringLiteral("sealrender") : program;
}

QByteArray RenderSvg(const RenderJob& job, const OutputGeometry& g) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(g.side, g.Height()));
    svg.setViewBox(QRect(0, 0, g.side, g.Height()));
    svg.setResolution(RecordedDpi(job).value_or(96));
    // Written into the file as they are: text, not markup.
    svg.setTitle(SealTitle(job).toHtmlEscaped());
    svg.setDescription(MakingProgram().toHtmlEscaped());
    {
        // The inner block ends the painter, which is when QSvgGenerator writes the file into the
        // buffer; bytes is incomplete before that.
        QPainter painter(&svg);
        // True when the canvas, 200 wide from the offset, leaves part of the image bare. At scale
        // 1 with no offsets and sides of 198 it covers everything, and no fill is needed.
        if (!job.transparent && (g.offset > 0 || g.offset + 200 * g.scale < g.side ||
                                 g.OffsetY() > 0 || g.OffsetY() + 200 * g.scale < g.Height())) {
            // The seal's paper covers the canvas only; grown to hold the seal, the image is
            // white beyond it too, as the raster is.
            painter.fillRect(QRect(0, 0, g.side, g.Height()), Qt::white);
        }
        DrawThroughPainter(job, g, painter);
    }
    return bytes;
}

QByteArray RenderPdf(const RenderJob& job) {
    constexpr int kDotsPerInch = 1200;
    const double dotsPerMm = kDotsPerInch / 25.4;
    const auto [pageWidthMm, pageHeightMm] = PdfPageSize(job);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    // The program that made it: sealrender, or the seal maker when it exports.
    pdf.setCreator(MakingProgram());
    pdf.setTitle(SealTitle(job));
    pdf.setResolution(kDotsPerInch);
    // The sides are whole points already; rounding removes the error left by going through
    // millimetres, so QPageSize gets exact numbers.
    pdf.setPageSize(
        QPageSize(QSizeF(std::round(pageWidthMm / 25.4 * 72), std::round(pageHeightMm / 25.4 * 72)),
                  QPageSize::Point));
    // Without margins the painter's origin is the corner of the page, which the centre below
    // relies on.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    {
        // The file is finished, with its cross-reference table, when the painter ends;
        // WithLuminosityMasks needs that table, so it must run after this block.
        QPainter painter(&pdf);
        DrawSealOnPage(job, painter, dotsPerMm,
                       QPointF(pageWidthMm * dotsPerMm / 2, pageHeightMm * dotsPerMm / 2));
    }
    return WithLuminosityMasks(bytes);
}

void DrawSealOnPage(const RenderJob& job, QPainter& painter, double dotsPerMm, QPointF centre) {
    OutputGeometry g;
    // Output dots per canvas pixel: a 40 mm frame 160 canvas pixels wide at 47.24 dots per mm
    // gives a scale of 11.81.
    g.scale = PdfFrameMillimetres(job) * dotsPerMm / OuterBox(job).Width();
    g.pixelRules = false;
    g.offset = centre.x() - 100 * g.scale;
    g.offsetY = centre.y() - 100 * g.scale;
    RenderJob transparent = job; // a page shows what lies under it around the seal
    transparent.transparent = true;
    DrawThroughPainter(transparent, g, painter);
}

namespace {

std::optional<design::Refusal> DrawToBytes(const RenderJob& job, const ResolvedOutput& output,
                                           std::vector<std::uint8_t>* bytes) {
    const OutputGeometry* geometry = &output.geometry;
    const OutputFormat* format = &output.format;
    // Returning nullopt reports success: this function's result is the problem, not the data.
    const auto take = [&](const QByteArray& data) {
        bytes->assign(data.begin(), data.end());
        return std::nullopt;
    };
    switch (*format) {
    case OutputFormat::Svg: {
        OutputGeometry vector = *geometry;
        vector.pixelRules = false;
        return take(RenderSvg(job, vector));
    }
    case OutputFormat::Pdf:
        // The PDF takes its page from the job; output.geometry has no part in it.
        return take(RenderPdf(job));
    case OutputFormat::Bmp: {
        if (job.transparent) {
            return design::About("transparent",
                                 design::Because("--transparent needs a PNG or SVG output",
                                                 "透明背景只用于 PNG 或 SVG"));
        }
        const int bits = job.bits.value_or(BitCountForDisplayDepth(DisplayBitsPerPixel()));
        const auto dpi = output.dpi;
        const QImage image = RenderRaster(job, *geometry);
        if (RenderDeadline::Passed()) {
            return TookTooLong(); // not worth encoding: it is thrown away
        }
        *bytes = EncodeBmpBytes(image, bits, dpi ? DotsPerMeter(*dpi) : 0);
        if (bytes->empty()) {
            return design::Because("the image cannot be encoded as BMP", "图像无法编码为 BMP");
        }
        return std::nullopt;
    }
    case OutputFormat::Png: {
        const QImage image = RenderRaster(job, *geometry);
        if (RenderDeadline::Passed()) {
            return TookTooLong(); // not worth encoding: it is thrown away
        }
        *bytes = EncodePng(image);
        if (bytes->empty()) {
            return design::Because("the image cannot be encoded as PNG", "图像无法编码为 PNG");
        }
        return std::nullopt;
    }
    }
    return design::Because("unknown format", "未知的格式");
}

} // namespace

design::Refusal TookTooLong() {
    // Rounds up, so a limit of 1500 ms is told as 2 s and a short one never as 0.
    const long long seconds = (RenderDeadline::Limit().count() + 999) / 1000;
    design::Refusal refusal = design::Because(
        "drawing it took longer than " + std::to_string(seconds) + " s, the time a seal may take",
        "绘制超过 " + std::to_string(seconds) + " 秒，超出了每枚印章的绘制时限");
    refusal.most = static_cast<double>(seconds);
    return refusal;
}

std::optional<design::Refusal> RenderToBytes(const RenderJob& job,
                                             std::vector<std::uint8_t>* bytes) {
    design::Refusal refusal;
    const std::optional<ResolvedOutput> output = ResolveOutput(job, &refusal);
    if (!output) {
        return refusal;
    }
    return RenderToBytes(job, *output, bytes);
}

std::optional<design::Refusal> RenderToBytes(const RenderJob& job, const ResolvedOutput& output,
                                             std::vector<std::uint8_t>* bytes) {
    std::optional<design::Refusal> problem = DrawToBytes(job, output, bytes);
    // A pass cut short by its deadline drew only part of the seal.
    if (RenderDeadline::Passed()) {
        // The deadline's refusal replaces any other, and bytes is emptied so that a caller cannot
        // take a partial image for a result.
        bytes->clear();
        return TookTooLong();
    }
    return problem;
}

namespace {

// Writes a job's bytes to its output (or standard output); the reason when nothing was written.
std::optional<std::string> WriteOutput(const RenderJob& job, const std::vector<std::uint8_t>& bytes,
                                       std::ostream* standardOutput, int* systemError,
                                       AtomicBatch* batch, std::size_t tag) {
    if (job.output == "-" && standardOutput) {
        standardOutput->write(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<std::streamsize>(bytes.size()));
        // Flushed before the test, since a buffered write may fail only now.
        standardOutput->flush();
        if (!standardOutput->good()) {
            // Copied at once, before another call can change errno; 0 means no reason was left,
            // and a general text is used.
            const int code = errno;
            if (systemError) {
                *systemError = code;
            }
            return code ? std::string(std::strerror(code)) : "standard output failed";
        }
        return std::nullopt;
    }
    FileError error;
    // With a batch the bytes are staged under tag; without one the file is written at once.
    if (!(batch ? batch->Stage(job.output, bytes, tag, &error)
                : WriteFileAtomically(job.output, bytes, &error))) {
        if (systemError) {
            *systemError = error.code;
        }
        return error.reason;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> RenderToFile(const RenderJob& job, std::ostream* standardOutput,
                                        int* systemError, AtomicBatch* batch, std::size_t tag) {
    // Cleared first, as a refusal while rendering returns without setting it.
    if (systemError) {
        *systemError = 0;
    }
    std::vector<std::uint8_t> bytes;
    if (auto problem = RenderToBytes(job, &bytes)) {
        return problem->english;
    }
    return WriteOutput(job, bytes, standardOutput, systemError, batch, tag);
}

// For a job resolved beforehand: ResolveOutput is not run again, and a failure is told only by its
// reason, without a system error code.
std::optional<std::string> RenderToFile(const RenderJob& job, const ResolvedOutput& output,
                                        std::ostream* standardOutput) {
    std::vector<std::uint8_t> bytes;
    if (auto problem = RenderToBytes(job, output, &bytes)) {
        return problem->english;
    }
    return WriteOutput(job, bytes, standardOutput, nullptr, nullptr, 0);
}

} // namespace output
