#include "LayoutCheck.h"

#include "NameGrid.h"
#include "SealGeometry.h"
#include "SealOutput.h"
#include "SealRenderer.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

using Element = CSealRenderer::Element;

// The side of the square the elements are compared in, in pixels: fine enough to tell a hair
// of paper from a touch, coarse enough to cost a few milliseconds.
constexpr int kSide = 200;
// Pixels two inks must share to count as meeting (an antialiased touch shares none or one).
constexpr int kMeeting = 3;

struct Mask {
    std::vector<std::uint8_t> ink; // kSide * kSide
    bool any = false;
    int left = kSide, top = kSide, right = -1, bottom = -1; // the ink's box, inclusive
    bool At(int x, int y) const { return ink[static_cast<std::size_t>(y) * kSide + x]; }
};

struct Window {
    double scale = 1; // pixels per canvas unit
    double offset = 0;
};

Mask Draw(const RenderJob& job, Element element, const Window& w, const CString* mainText = nullptr,
          const CString* bottomText = nullptr) {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        CSealRenderer renderer;
        static_cast<SealSettings&>(renderer) = job.settings;
        renderer.m_extras = job.extras;
        renderer.m_extras.wear = 0; // wear takes ink away; it never adds a collision
        if (mainText) {
            renderer.m_strMainText = *mainText;
            renderer.m_extras.completeName = false; // the text given is the one cut
        }
        if (bottomText) {
            renderer.m_extras.bottomText = *bottomText;
        }
        CDC dc;
        PainterTarget target;
        target.painter = &painter;
        target.scale = w.scale;
        target.offsetX = w.offset;
        target.offsetY = w.offset;
        dc.CreatePainterDC(target);
        renderer.DrawElementOn(dc, element);
        dc.DeleteDC();
    }
    Mask m;
    m.ink.resize(static_cast<std::size_t>(kSide) * kSide);
    for (int y = 0; y < kSide; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < kSide; ++x) {
            if (qAlpha(row[x]) >= 128) {
                m.ink[static_cast<std::size_t>(y) * kSide + x] = 1;
                m.left = std::min(m.left, x);
                m.right = std::max(m.right, x);
                m.top = std::min(m.top, y);
                m.bottom = std::max(m.bottom, y);
                m.any = true;
            }
        }
    }
    return m;
}

bool Meet(const Mask& a, const Mask& b) {
    if (!a.any || !b.any) {
        return false;
    }
    int shared = 0;
    for (int y = std::max(a.top, b.top); y <= std::min(a.bottom, b.bottom); ++y) {
        for (int x = std::max(a.left, b.left); x <= std::min(a.right, b.right); ++x) {
            shared += a.At(x, y) & b.At(x, y);
            if (shared >= kMeeting) {
                return true;
            }
        }
    }
    return false;
}

// Every other character of the text, the rest blank (the same slots, nothing drawn there).
CString EveryOther(const CString& text, int parity) {
    std::string out;
    int index = 0;
    for (const std::string& c : SplitCharacters(text.Bytes())) {
        if (index++ % 2 == parity) {
            out += c;
        } else {
            out += c.size() == 1 ? std::string(" ") : std::string("\xA1\xA1"); // 　 in GB18030
        }
    }
    return CString(std::move(out));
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
    }
    return SealPart::Border;
}

} // namespace

std::vector<LayoutWarning> CheckLayout(const RenderJob& job) {
    std::vector<LayoutWarning> warnings;
    std::string error;
    const std::optional<OutputGeometry> g = GeometryFor(job, &error);
    const std::optional<FrameBox> frame = FrameOuterBox(job.settings.m_nSealSize, job.extras);
    if (!g || !(g->scale > 0)) {
        return warnings;
    }
    // The image the job writes, in canvas units about the centre: a shape's canvas point c
    // lands on the output's pixel scale * (c + 0.5) + offset.
    const double imageLeft = -g->offset / g->scale - 0.5;
    const double imageRight = (g->side - g->offset) / g->scale - 0.5;
    // The window compared: the image and the frame, with as much again around them, so ink
    // beyond the image's edge is seen too.
    double reach = std::max({100 - imageLeft, imageRight - 100, frame ? frame->Reach() : 0.0});
    reach = std::max(reach * 1.25, 1.0);
    Window w;
    w.scale = kSide / (2 * reach);
    w.offset = kSide / 2.0 - w.scale * 100.5;

    constexpr Element kElements[] = {Element::Border,   Element::InnerRing, Element::MainText,
                                     Element::SubText1, Element::SubText2,  Element::BottomText,
                                     Element::Star};
    std::vector<Mask> masks;
    for (const Element e : kElements) {
        masks.push_back(Draw(job, e, w));
    }
    for (std::size_t i = 0; i < masks.size(); ++i) {
        for (std::size_t j = i + 1; j < masks.size(); ++j) {
            if (i == 0 && j == 1) {
                continue; // the ring keeps its gap from the border by construction
            }
            if (Meet(masks[i], masks[j])) {
                warnings.push_back({PartOf(kElements[j]), PartOf(kElements[i])});
            }
        }
    }
    // Characters on their neighbours: every other one against the rest.
    const CString& typed = job.settings.m_strMainText;
    const bool grid = job.extras.shape == SealShape::Rectangle || job.extras.mainTextGrid;
    const CString cut =
        job.extras.completeName && grid ? CString(CompletedName(typed.Bytes())) : typed;
    const CString mainEven = EveryOther(cut, 0);
    const CString mainOdd = EveryOther(cut, 1);
    if (Meet(Draw(job, Element::MainText, w, &mainEven),
             Draw(job, Element::MainText, w, &mainOdd))) {
        warnings.push_back({SealPart::MainText, SealPart::MainText});
    }
    // A line across is set in one run: its characters meet only when drawn closer than their
    // advances. (Blanking every other one would move the rest, not show them meeting.)
    const SealExtras& x = job.extras;
    const bool straight =
        x.bottomTextLineTop || (x.shape == SealShape::Rectangle && !x.bottomTextCurve);
    const bool closer = x.bottomTextTracking && *x.bottomTextTracking < 0;
    if (!job.extras.bottomText.IsEmpty() && (!straight || closer)) {
        const CString even = EveryOther(job.extras.bottomText, 0);
        const CString odd = EveryOther(job.extras.bottomText, 1);
        if (Meet(Draw(job, Element::BottomText, w, nullptr, &even),
                 Draw(job, Element::BottomText, w, nullptr, &odd))) {
            warnings.push_back({SealPart::BottomText, SealPart::BottomText});
        }
    }
    // Ink beyond the image the job writes.
    const auto pixel = [&](double canvas) { return w.scale * (canvas + 0.5) + w.offset; };
    // A pixel of this window either way: ink that reaches the edge exactly is not cut.
    const int inside0 = static_cast<int>(std::floor(pixel(imageLeft))) - 1;
    const int inside1 = static_cast<int>(std::ceil(pixel(imageRight))) + 1;
    for (std::size_t i = 0; i < masks.size(); ++i) {
        const Mask& m = masks[i];
        if (m.any &&
            (m.left < inside0 || m.right >= inside1 || m.top < inside0 || m.bottom >= inside1)) {
            warnings.push_back({PartOf(kElements[i]), SealPart::ImageEdge});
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
    case SealPart::ImageEdge:
        return "the image's edge";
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
    case SealPart::ImageEdge:
        return "图像边缘";
    }
    return "";
}

} // namespace

std::string Describe(const LayoutWarning& w) {
    if (w.part == w.other) {
        return std::string(EnglishName(w.part)) + "'s characters run into each other";
    }
    if (w.other == SealPart::ImageEdge) {
        return std::string(EnglishName(w.part)) + " is cut off by the image's edge";
    }
    return std::string(EnglishName(w.part)) + " runs into " + EnglishName(w.other);
}

QString DescribeInChinese(const LayoutWarning& w) {
    const QString part = QString::fromUtf8(ChineseName(w.part));
    if (w.part == w.other) {
        return QStringLiteral("%1的字互相重叠").arg(part);
    }
    if (w.other == SealPart::ImageEdge) {
        return QStringLiteral("%1超出了图像边缘").arg(part);
    }
    return QStringLiteral("%1压住了%2").arg(part, QString::fromUtf8(ChineseName(w.other)));
}
