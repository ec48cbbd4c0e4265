#pragma once
// Device contexts: a drawing target with its current pen, brush, font and text settings.
//
// - CClientDC is a reference context in the display's pixel format (it draws nowhere); the
//   program takes one on its dialog, the command-line renderer one for the screen.
// - CreateCompatibleDC makes a memory context whose initial pen, brush and font are the stock
//   black pen, the stock white brush and the stock system font, with no bitmap. Drawing
//   without a bitmap selected does nothing.
// - SelectObject returns the object of the same kind it replaced (nullptr for a null handle).
// - Rectangle, Ellipse and Polygon follow the pixel rules of Raster.h; a rectangle's pen meets
//   itself in square (mitred) corners in every output; text is drawn with
//   grayscale antialiasing in the text colour, the background left alone in TRANSPARENT mode.
// - TextOut takes GB18030 bytes; with TA_CENTER the point is the middle of the text's top
//   edge (the ascent line), and text turned by the font's escapement turns about it.

#include "render/surface/Gdi.h"

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class CString;
struct Picture;

// A context that paints through a caller's QPainter (on an image of any size, or an SVG
// generator) instead of following the pixel rules: shapes and text are antialiased, text is
// filled as outlines, and every canvas coordinate and font size is scaled.
// A canvas sample point c lands on device point scale * (c + 0.5) + offset for shapes; text
// anchored at c lands on scale * c + offset. At scale 1 with no offset both fall where the
// pixel rules put them.
struct PainterTarget {
    QPainter* painter = nullptr;
    double scale = 1;
    double offsetX = 0;
    double offsetY = 0;
    bool clearBackground = false; // fills with the stock white brush leave the device as it is
};

// One drawing operation and the state it was drawn in, as a recording context keeps it: a
// layout check draws it again alone, and knows two operations alike by their key.
struct DrawOp {
    enum class Kind {
        Rectangle,
        Ellipse,
        RoundRect,
        RoundRectOuter,
        Polygon,
        PolyPolygon,
        TextOut,
        Path
    };
    Kind kind = Kind::Rectangle;
    std::array<int, 6> numbers{};             // the call's coordinates, as given (unused ones 0)
    std::vector<POINT> points;                // a polygon's
    std::vector<int> counts;                  // a poly-polygon's contours
    std::string text;                         // TextOut's bytes
    std::shared_ptr<const QPainterPath> path; // a path's (a picture's ink, placed)
    LOGPEN pen{};
    LOGBRUSH brush{};
    LOGFONT font{};
    UINT textAlign = 0;
    int fillMode = 0;
    int bkMode = 0;
    // A text's character drawn on its own: its place in reading order (-1: none given).
    int glyph = -1;
    // What decides the operation's ink (not its colour or its place in reading order), as a
    // 64-bit hash.
    std::uint64_t Key() const;
    // Draws it with its state on dc, which keeps its own selections.
    void DrawOn(class CDC& dc) const;
};

class CDC {
  public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    static QImage::Format DisplayFormat(); // 32-bit RGB
    QImage::Format PixelFormat() const { return m_format; }

    BOOL CreateCompatibleDC(CDC* reference);
    // A context drawing through target.painter, which must outlive it.
    BOOL CreatePainterDC(const PainterTarget& target);
    // A context that draws nothing but appends every drawing operation to *ops (which must
    // outlive it), with the pen, brush, font and text settings it would have been drawn in.
    BOOL CreateRecordingDC(std::vector<DrawOp>* ops);
    // The reading-order place of the character the next TextOut draws, for a recording
    // context to keep (every other context ignores it).
    void SetGlyphIndex(int index) { m_glyphIndex = index; }
    BOOL DeleteDC();

    HGDIOBJ SelectObject(HGDIOBJ object);
    HPEN SelectObject(CPen* pen) { return static_cast<HPEN>(SelectObject(pen->GetSafeHandle())); }
    HBRUSH SelectObject(CBrush* brush) {
        return static_cast<HBRUSH>(SelectObject(brush->GetSafeHandle()));
    }
    HFONT SelectObject(CFont* font) {
        return static_cast<HFONT>(SelectObject(font->GetSafeHandle()));
    }
    HBITMAP SelectObject(CBitmap* bitmap) {
        return static_cast<HBITMAP>(SelectObject(bitmap->GetSafeHandle()));
    }
    HGDIOBJ CurrentObject(GdiKind kind) const;

    int SetPolyFillMode(int mode);
    COLORREF SetTextColor(COLORREF color);
    int SetBkMode(int mode);
    UINT SetTextAlign(UINT align);

    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Ellipse(int left, int top, int right, int bottom);
    // A rectangle whose corners are quarters of the ellipse width x height, outlined with the
    // pen (its outline through the same sample points as Rectangle's) and filled with the
    // brush. A painter context draws true curves (cubic arcs in an SVG or PDF); a pixel
    // context fills the pen's band as polygons fine enough to keep the curve smooth.
    BOOL RoundRect(int left, int top, int right, int bottom, int width, int height);
    // The same outline with the pen, but the corners given by the pen's outer edge: quarter
    // circles of outerRadius outside, of outerRadius less the pen's width inside (sharp when
    // that is not above 0), whatever the pen's width.
    BOOL RoundRectOuter(int left, int top, int right, int bottom, int outerRadius);
    BOOL Polygon(const POINT* points, int count);
    // Several closed contours filled as one figure with the brush (no outline), under the
    // fill mode: a ring band is an outer and an inner contour.
    BOOL PolyPolygon(const POINT* points, const int* counts, int contours);
    // A shape of any outline in canvas coordinates (not rounded to whole units), filled with the
    // brush under the path's own fill rule, with no outline. A pixel context fills pixel (x, y)
    // when the point (x, y) lies inside, as Polygon does; a painter context antialiases it and
    // keeps it a vector in an SVG or PDF. Glyphs (the outlines of characters) are antialiased by
    // the pixel rules too, as TextOut's text is.
    BOOL FillPath(const QPainterPath& canvas, bool glyphs = false);
    // A picture in its own colours, its box given in canvas coordinates (the picture stretched to
    // it): an SVG painted as vectors through Qt SVG, a PNG as an image, in a painter context; a
    // pixel context paints it into its bitmap, without antialiasing the box's edge. While
    // cutting (BeginCut) its ink is cut as FillPath would cut it, and a recording context records
    // its ink as a path. Holes and wear are not applied to a picture's own colours.
    BOOL DrawPicture(const Picture& picture, const QRectF& box);
    // Painter contexts only: from now on nothing is painted inside the holes (canvas
    // coordinates), in any output: the mask wear leaves. Every shape is then cut as a path
    // (SVG has no clipping to rely on). A pixel context has no clip and returns FALSE.
    BOOL ExcludeClipShapes(const std::vector<std::vector<QPointF>>& holes);
    bool IsPainterDC() const;
    // The pixels the context draws into, for work on them between drawing calls: a pixel
    // context's bitmap or a painter context's QImage; nullptr for an SVG or PDF painter or
    // without a bitmap. canvasToPixels receives where a canvas sample point falls (the centre
    // of pixel x is x + 0.5); onPaper whether white paper lies under the ink (false for a
    // transparent image).
    QImage* Pixels(QTransform* canvasToPixels, bool* onPaper);
    // Painter contexts only: ink laid on as a worn stamp leaves it. Every shape painted from
    // now on is filled in its colour at an opacity falling straight from `full` at `from` to
    // `full * least` at `to` (canvas coordinates; a gradient in SVG and PDF). Null ends it; a
    // pixel context ignores it.
    struct InkWear {
        QPointF from, to;
        double full = 1;
        double least = 1;
    };
    void SetInkWear(std::shared_ptr<const InkWear> wear);
    // Painter contexts only: between BeginCut and EndCut shapes and text are not painted but
    // cut out of everything painted afterwards, as ExcludeClipShapes cuts (the text of a
    // white-on-red seal, cut out of its face). A pixel context paints as always.
    void BeginCut();
    void EndCut();
    // A draft pass, for rasters a few hundred pixels wide made in bulk (the training scenes'
    // seals), takes quicker ways whose difference is a level or two of antialiasing at edges:
    // what is cut is painted out of each shape filled after it (holes that meet the shape's box
    // cleared from the image) instead of being taken out of its outline, which costs a white-on-
    // red seal's characters several milliseconds of path arithmetic; and wear is worked out on
    // cells of at least two pixels. No output is drawn as a draft.
    void SetDraft(bool draft) { m_draft = draft; }
    bool Draft() const { return m_draft; }
    // Painter contexts into an image only: each TextOut from now on tells the tap what it
    // inked, before anything else is drawn: its bytes and font, and its coverage alone (an
    // ARGB image, premultiplied, in the text's colour, clipped to the image) placed at `at` in
    // the image's pixels, whether it is then painted, cut or masked. The text is painted from
    // that coverage, so it is rasterised once: a level of antialiasing apart from a fill. The
    // references are good during the call. Null ends it.
    struct TextInk {
        std::string_view bytes;
        const LOGFONT& font;
        const QImage& coverage;
        QPoint at;
    };
    using TextTap = std::function<void(const TextInk&)>;
    void SetTextTap(TextTap tap) { m_textTap = std::move(tap); }
    BOOL TextOut(int x, int y, const char* bytes, int count);
    BOOL TextOut(int x, int y, const CString& text);

  protected:
    explicit CDC(QImage::Format format);
    bool m_valid = false;

  private:
    struct Selection;
    // The ways of drawing, each an object behind the calls above (DrawingBackend.h): the
    // context's front traces a call, records it in a recording context, then hands it on.
    class Backend;
    class PainterBackend;
    class PixelBackend;
    void Release();
    BOOL RoundBand(int left, int top, int right, int bottom, double outerRx, double outerRy,
                   double innerRx, double innerRy);
    struct BandShape {
        double l, t, w, h; // the outline through the sample points, as Rectangle's
        double penWidth, half;
        double outerRx, outerRy, innerRx, innerRy;
    };

    QImage::Format m_format;
    std::unique_ptr<Selection> m_sel;
    std::unique_ptr<Backend> m_backend; // never null: a PixelBackend until a painter is given
    bool m_draft = false;
    TextTap m_textTap;
    std::vector<DrawOp>* m_record = nullptr;
    int m_glyphIndex = -1;
    // Recording: appends the operation with the current state; true when recording.
    bool Record(DrawOp::Kind kind, std::initializer_list<int> numbers,
                std::vector<POINT> points = {}, std::vector<int> counts = {},
                std::string_view text = {});
};

class CClientDC : public CDC {
  public:
    // The window is only a place to take the display's format from; nullptr is the screen.
    explicit CClientDC(const void* window = nullptr);
};

// What a painter context's TextOut of the text with this font covers, unturned and unmoved: the
// anchor (TA_CENTER | TA_TOP) at (0, 0), canvas units, y downwards. ink is the union of the
// glyphs' outlines (empty for blank text); advance the width the text takes along its line.
// The escapement is ignored. Needs a QGuiApplication.
struct TextMeasure {
    QRectF ink;
    double advance = 0;
};
TextMeasure MeasureText(const LOGFONT& font, const CString& text);
// The outlines those glyphs fill, in the same frame.
QPainterPath TextOutline(const LOGFONT& font, const CString& text);

// Bits per pixel of the display (BITSPIXEL x PLANES): the primary screen's depth as Qt
// reports it, or 32 when there is no screen.
int DisplayBitsPerPixel();
