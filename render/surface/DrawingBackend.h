#pragma once
// How a device context draws, once its front (DC.cpp) has traced a call and, in a recording
// context, recorded it: each way of drawing an object behind the context's calls, holding the
// state only it needs. Internal to the surface.
// - PainterBackend (PainterBackend.cpp): through a caller's QPainter, on an image of any size or
//   an SVG or PDF generator; it keeps the target and the masks (holes, a cut face's cut, the
//   fade of worn ink).
// - PixelBackend (PixelBackend.cpp): the pixel rules into the context's bitmap; it keeps the
//   painter its text is drawn with. A context made by CreateCompatibleDC, and a recording one,
//   has this backend (without a bitmap it draws nothing and says so).

#include "render/surface/DC.h"
#include "render/surface/FontMapper.h"
#include "render/surface/Raster.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <memory>
#include <vector>

struct CDC::Selection {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    int fillMode = ALTERNATE;
    COLORREF textColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
};

class CDC::Backend {
  public:
    explicit Backend(CDC& dc) : m_dc(dc) {}
    virtual ~Backend() = default;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    virtual bool IsPainter() const = 0;
    // The calls, with the context's selections, once the front has checked them.
    virtual BOOL Rectangle(int left, int top, int right, int bottom) = 0;
    virtual BOOL RoundBand(const BandShape& shape) = 0;
    virtual BOOL Ellipse(int left, int top, int right, int bottom) = 0;
    virtual BOOL Polygon(const POINT* points, int count) = 0;
    virtual BOOL PolyPolygon(const POINT* points, const int* counts, int contours) = 0;
    virtual BOOL Path(const QPainterPath& canvas, bool glyphs) = 0;
    virtual BOOL Text(int x, int y, const char* bytes, int count, const CString& text) = 0;
    virtual BOOL DrawPicture(const Picture& picture, const QRectF& box) = 0;
    virtual QImage* Pixels(QTransform* canvasToPixels, bool* onPaper) = 0;
    // A painter's masks; the pixel rules have none (FALSE, or nothing done).
    virtual BOOL ExcludeClipShapes(const std::vector<std::vector<QPointF>>&) { return FALSE; }
    virtual void SetInkWear(std::shared_ptr<const InkWear>) {}
    virtual void BeginCut() {}
    virtual void EndCut() {}
    virtual bool Cutting() const { return false; }
    // Another bitmap is selected, or the context is released: what draws on the old one ends.
    virtual void BitmapChanged() {}

  protected:
    CDC& m_dc;
};

class CDC::PainterBackend final : public Backend {
  public:
    PainterBackend(CDC& dc, const PainterTarget& target);
    bool IsPainter() const override { return true; }
    BOOL Rectangle(int left, int top, int right, int bottom) override;
    BOOL RoundBand(const BandShape& shape) override;
    BOOL Ellipse(int left, int top, int right, int bottom) override;
    BOOL Polygon(const POINT* points, int count) override;
    BOOL PolyPolygon(const POINT* points, const int* counts, int contours) override;
    BOOL Path(const QPainterPath& canvas, bool glyphs) override;
    BOOL Text(int x, int y, const char* bytes, int count, const CString& text) override;
    BOOL DrawPicture(const Picture& picture, const QRectF& box) override;
    QImage* Pixels(QTransform* canvasToPixels, bool* onPaper) override;
    BOOL ExcludeClipShapes(const std::vector<std::vector<QPointF>>& holes) override;
    void SetInkWear(std::shared_ptr<const InkWear> wear) override { m_wear = std::move(wear); }
    void BeginCut() override { m_cutting = true; }
    void EndCut() override { m_cutting = false; }
    bool Cutting() const override { return m_cutting; }

  private:
    QTransform ShapeTransform() const;
    QTransform TextTransform() const;
    bool Masking() const { return m_cutting || !m_holes.empty() || m_wear; }
    // Fills a path given in canvas coordinates, antialiased, less the holes if there are any.
    void FillCanvas(const QPainterPath& canvas, const QColor& color);
    // Fills a path given in device coordinates, less the holes.
    void FillMasked(const QPainterPath& device, const QColor& color);
    // A draft's cut: the holes that meet the bounds (device coordinates) cleared from the image.
    void ClearHolesMeeting(const QRectF& bounds);
    // The share of a colour's opacity a worn seal's ink keeps at a device point (1 unworn).
    double WornOpacityAt(QPointF device) const;
    // Strokes a canvas path with the pen, less the holes.
    void StrokeMasked(const QPainterPath& canvas, const LOGPEN& pen, Qt::PenCapStyle cap);
    QPainterPath HolesMeeting(const QRectF& bounds);

    PainterTarget m_target;
    struct Hole {
        QPainterPath path; // device coordinates
        QRectF bounds;
    };
    std::vector<Hole> m_holes; // empty: nothing masked
    // The union of the holes last asked for, by their places in m_holes.
    struct HolesUnited {
        std::vector<std::size_t> holes;
        QPainterPath path;
    };
    HolesUnited m_holesUnited;
    bool m_cutting = false;
    std::shared_ptr<const InkWear> m_wear;
};

class CDC::PixelBackend final : public Backend {
  public:
    using Backend::Backend;
    bool IsPainter() const override { return false; }
    BOOL Rectangle(int left, int top, int right, int bottom) override;
    BOOL RoundBand(const BandShape& shape) override;
    BOOL Ellipse(int left, int top, int right, int bottom) override;
    BOOL Polygon(const POINT* points, int count) override;
    BOOL PolyPolygon(const POINT* points, const int* counts, int contours) override;
    BOOL Path(const QPainterPath& canvas, bool glyphs) override;
    BOOL Text(int x, int y, const char* bytes, int count, const CString& text) override;
    BOOL DrawPicture(const Picture& picture, const QRectF& box) override;
    QImage* Pixels(QTransform* canvasToPixels, bool* onPaper) override;
    void BitmapChanged() override { m_painter.reset(); }

  private:
    QPainter* TextPainter();
    std::unique_ptr<QPainter> m_painter; // made at the first TextOut into the current bitmap
};

// What both ways of drawing share.
namespace drawing {

inline QColor ColorOf(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

inline PixelTarget TargetOf(HBITMAP bitmap) {
    if (!bitmap) {
        return {};
    }
    QImage& image = bitmap->image;
    return {reinterpret_cast<std::uint32_t*>(image.bits()), image.width(), image.height(),
            static_cast<int>(image.bytesPerLine() / 4)};
}

// The font's resolved face and measures, worked out on first use.
const ResolvedFont& Resolved(HFONT font);

// Where text goes relative to its anchor, in the font's own (unturned, unstretched) frame.
struct TextPlacement {
    double dx = 0;       // left end of the text
    double baseline = 0; // below the anchor
    QRectF cell;         // what an opaque background fills
};
TextPlacement PlaceText(const ResolvedFont& rf, const QString& string, UINT align);
// The same for a text of that advance and a font of that descent, in pixels.
TextPlacement PlaceText(const ResolvedFont& rf, double width, double descent, UINT align);

// The font's turn and stretch about the anchor (x, y).
QTransform TextFrame(const ResolvedFont& rf, double x, double y);

} // namespace drawing
