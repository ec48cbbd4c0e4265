#pragma once
// The drawing surface's objects: pens, brushes, fonts and bitmaps, created from their
// descriptions, handed around as handles and released with DeleteObject.
//
// Contract:
// - Create* functions never fail for valid descriptions; they return nullptr only for a
//   bitmap with a non-positive size.
// - DeleteObject(h) releases h and returns TRUE. It returns FALSE and releases nothing when h
//   is null, a stock object, or still selected into a device context.
// - GdiLiveObjects() counts what exists and has not been released, per kind, stock objects
//   excluded: a caller that releases what it creates leaves the counts where they were.
// - The program draws on its one user-interface thread; the command-line renderer may run
//   whole passes on several threads at once, each with its own objects and contexts.

#include <QImage>
#include <atomic>
#include <cstdint>

using BOOL = int;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
using UINT = unsigned int;
using COLORREF = std::uint32_t; // 0x00BBGGRR

constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(COLORREF c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

inline constexpr UINT PS_SOLID = 0;
inline constexpr UINT PS_NULL = 5;
inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr std::uint8_t ANSI_CHARSET = 0;
inline constexpr std::uint8_t GB2312_CHARSET = 134;
inline constexpr int LF_FACESIZE = 32;

struct POINT {
    std::int32_t x;
    std::int32_t y;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth; // only x counts
    COLORREF lopnColor;
};

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    std::uintptr_t lbHatch;
};

struct LOGFONT {
    std::int32_t lfHeight;     // > 0 cell height, < 0 em height, 0 the default (16)
    std::int32_t lfWidth;      // average character width; 0 the natural width
    std::int32_t lfEscapement; // tenths of a degree, counter-clockwise
    std::int32_t lfOrientation;
    std::int32_t lfWeight; // above 550 is bold
    std::uint8_t lfItalic;
    std::uint8_t lfUnderline;
    std::uint8_t lfStrikeOut;
    std::uint8_t lfCharSet; // recorded; text always decodes as GB18030
    std::uint8_t lfOutPrecision;
    std::uint8_t lfClipPrecision;
    std::uint8_t lfQuality;
    std::uint8_t lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE]; // GB18030 bytes, zero-terminated
};
static_assert(sizeof(LOGFONT) == 60, "the font record is 60 bytes");

// ---------------------------------------------------------------------------------------
// Objects behind the handles.

enum class GdiKind { Pen, Brush, Font, Bitmap };

struct GdiObject {
    explicit GdiObject(GdiKind k, bool stock = false);
    virtual ~GdiObject();
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    const GdiKind kind;
    const bool stock;
    std::atomic<int> selections = 0; // device contexts that hold it (stock objects are shared)
};

struct PenObject final : GdiObject {
    explicit PenObject(const LOGPEN& lp, bool stock = false)
        : GdiObject(GdiKind::Pen, stock), pen(lp) {}
    LOGPEN pen;
};

struct BrushObject final : GdiObject {
    explicit BrushObject(const LOGBRUSH& lb, bool stock = false)
        : GdiObject(GdiKind::Brush, stock), brush(lb) {}
    LOGBRUSH brush;
};

struct ResolvedFont; // FontMapper.h
struct FontObject final : GdiObject {
    FontObject(const LOGFONT& lf, const ResolvedFont* resolved, bool stock = false);
    ~FontObject() override;
    LOGFONT logFont;
    const ResolvedFont* resolved; // owned by this object
};

struct BitmapObject final : GdiObject {
    explicit BitmapObject(QImage img) : GdiObject(GdiKind::Bitmap), image(std::move(img)) {}
    QImage image;
};

using HGDIOBJ = GdiObject*;
using HPEN = PenObject*;
using HBRUSH = BrushObject*;
using HFONT = FontObject*;
using HBITMAP = BitmapObject*;

HPEN CreatePenIndirect(const LOGPEN* lp);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateFontIndirect(const LOGFONT* lf);
BOOL DeleteObject(HGDIOBJ object);

enum StockObject { WHITE_BRUSH = 0, NULL_BRUSH = 5, BLACK_PEN = 7, NULL_PEN = 8, SYSTEM_FONT = 13 };
HGDIOBJ GetStockObject(StockObject which);

// What exists and is not released, per kind; stock objects are not counted.
int GdiLiveObjects(GdiKind kind);
// Device contexts that exist and are not deleted.
int GdiLiveDCs();

// The BITMAP description of a bitmap.
struct BITMAP {
    std::int32_t bmType;
    std::int32_t bmWidth;
    std::int32_t bmHeight;
    std::int32_t bmWidthBytes;
    std::uint16_t bmPlanes;
    std::uint16_t bmBitsPixel;
    void* bmBits;
};
// Fills *out for a bitmap handle; returns FALSE for null.
BOOL GetObject(HBITMAP bitmap, BITMAP* out);

// ---------------------------------------------------------------------------------------
// Owning wrappers: each holds at most one object and releases it when destroyed (if it is
// selected nowhere by then).

class CGdiObject {
  public:
    CGdiObject() = default;
    virtual ~CGdiObject() { DeleteObject(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();

  protected:
    HGDIOBJ m_hObject = nullptr;
};

class CPen : public CGdiObject {
  public:
    BOOL CreatePenIndirect(const LOGPEN* lp) { return Attach(::CreatePenIndirect(lp)); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class CBrush : public CGdiObject {
  public:
    BOOL CreateBrushIndirect(const LOGBRUSH* lb) { return Attach(::CreateBrushIndirect(lb)); }
    BOOL CreateSolidBrush(COLORREF c) { return Attach(::CreateSolidBrush(c)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CFont : public CGdiObject {
  public:
    BOOL CreateFontIndirect(const LOGFONT* lf) { return Attach(::CreateFontIndirect(lf)); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class CDC;
class CBitmap : public CGdiObject {
  public:
    // A bitmap in the reference context's pixel format; its pixels are zero until drawn.
    BOOL CreateCompatibleBitmap(CDC* reference, int width, int height);
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    HBITMAP Detach() { return static_cast<HBITMAP>(CGdiObject::Detach()); }
};
