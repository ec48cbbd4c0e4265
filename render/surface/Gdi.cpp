/*
 * Creates pens, brushes, fonts and bitmaps on the heap, hands them out as raw pointers and keeps a
 * live count per kind. The counting sits in the base constructor and destructor, so every path
 * that makes or deletes an object passes through it. DeleteObject is the gate for release, and the
 * CGdiObject wrappers go through it too. With tracing on, creating a pen, brush or font also
 * writes a line.
 */
#include "render/surface/Gdi.h"

#include "render/surface/CString.h"
#include "render/surface/DC.h"
#include "render/surface/FontMapper.h"
#include "render/surface/GdiTrace.h"

#include <array>
#include <cstring>

namespace {

// One counter per GdiKind, indexed by the enumerator's value, so a new kind needs a larger array.
// Atomic because passes on several threads share the counts.
std::array<std::atomic<int>, 4> g_live{};

std::atomic<int>& LiveCount(GdiKind kind) {
    return g_live[static_cast<std::size_t>(kind)];
}

} // namespace

GdiObject::GdiObject(GdiKind k, bool isStock) : kind(k), stock(isStock) {
    if (!stock) {
        ++LiveCount(kind);
    }
}

GdiObject::~GdiObject() {
    if (!stock) {
        --LiveCount(kind);
    }
}

FontObject::FontObject(const LOGFONT& lf, const ResolvedFont* r, bool isStock)
    : GdiObject(GdiKind::Font, isStock), logFont(lf), resolved(r) {}

FontObject::~FontObject() {
    // Null until the font is resolved, which delete accepts.
    delete resolved;
}

int GdiLiveObjects(GdiKind kind) {
    return LiveCount(kind);
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
    if (!lp) {
        return nullptr;
    }
    if (GdiTracing()) {
        GdiTraceLine("CreatePen style=" + std::to_string(lp->lopnStyle) + " width=" +
                     std::to_string(lp->lopnWidth.x) + " color=" + TraceColor(lp->lopnColor));
    }
    return new PenObject(*lp);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) {
        return nullptr;
    }
    if (GdiTracing()) {
        GdiTraceLine("CreateBrush style=" + std::to_string(lb->lbStyle) +
                     " color=" + TraceColor(lb->lbColor));
    }
    return new BrushObject(*lb);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    const LOGBRUSH lb{BS_SOLID, color, 0};
    return CreateBrushIndirect(&lb);
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
    if (!lf) {
        return nullptr;
    }
    if (GdiTracing()) {
        // Bounded, so a name that fills all 32 bytes without a terminator is cut at 31 and never
        // read past the array.
        const std::size_t n = strnlen(lf->lfFaceName, LF_FACESIZE - 1);
        // A face from a font file is traced as its family, the name the user knows.
        const CString named(lf->lfFaceName, n);
        const QString family = FamilyOfFileFace(named.ToQString());
        const std::string face = family.isEmpty() ? named.ToUtf8() : family.toStdString();
        GdiTraceLine("CreateFont height=" + std::to_string(lf->lfHeight) +
                     " width=" + std::to_string(lf->lfWidth) + " escapement=" +
                     std::to_string(lf->lfEscapement) + " weight=" + std::to_string(lf->lfWeight) +
                     " charset=" + std::to_string(lf->lfCharSet) + " face=" + TraceQuoted(face));
    }
    return new FontObject(*lf, nullptr); // resolved when text first needs it
}

BOOL DeleteObject(HGDIOBJ object) {
    // A selected object stays alive because a device context still points to it; deselect it
    // first, then delete.
    if (!object || object->stock || object->selections > 0) {
        return FALSE;
    }
    delete object;
    return TRUE;
}

HGDIOBJ GetStockObject(StockObject which) {
    // Built together on the first call and shared by all threads; the stock flag keeps them out of
    // the counts and makes DeleteObject refuse them.
    static PenObject blackPen(LOGPEN{PS_SOLID, {1, 0}, RGB(0, 0, 0)}, true);
    static PenObject nullPen(LOGPEN{PS_NULL, {1, 0}, RGB(0, 0, 0)}, true);
    static BrushObject whiteBrush(LOGBRUSH{BS_SOLID, RGB(255, 255, 255), 0}, true);
    static BrushObject nullBrush(LOGBRUSH{BS_NULL, 0, 0}, true);
    // GdiObject cannot be copied or moved, so the lambda must return the temporary directly,
    // constructed in place.
    static FontObject systemFont = [] {
        LOGFONT lf{};
        lf.lfHeight = 16;
        lf.lfWeight = FW_BOLD;
        return FontObject(lf, nullptr, true);
    }();
    switch (which) {
    case WHITE_BRUSH:
        return &whiteBrush;
    case NULL_BRUSH:
        return &nullBrush;
    case BLACK_PEN:
        return &blackPen;
    case NULL_PEN:
        return &nullPen;
    case SYSTEM_FONT:
        return &systemFont;
    }
    return nullptr;
}

BOOL GetObject(HBITMAP bitmap, BITMAP* out) {
    if (!bitmap || !out) {
        return FALSE;
    }
    // The row size is QImage's stride, padding included, and bmBits stays null: the pixels are not
    // reachable this way.
    const QImage& image = bitmap->image;
    *out = BITMAP{0,
                  image.width(),
                  image.height(),
                  static_cast<std::int32_t>(image.bytesPerLine()),
                  1,
                  static_cast<std::uint16_t>(image.depth()),
                  nullptr};
    return TRUE;
}

BOOL CGdiObject::Attach(HGDIOBJ object) {
    // A failed Create* arrives here as null and leaves the object already held untouched; only a
    // real handle replaces it.
    if (!object) {
        return FALSE;
    }
    DeleteObject();
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) {
        return FALSE;
    }
    const BOOL deleted = ::DeleteObject(m_hObject);
    // When refused, the handle is kept, so the wrapper still owns the object and can release it
    // once it is deselected.
    if (deleted) {
        m_hObject = nullptr;
    }
    return deleted;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* reference, int width, int height) {
    if (width <= 0 || height <= 0) {
        return FALSE;
    }
    QImage image(width, height, reference ? reference->PixelFormat() : CDC::DisplayFormat());
    // A new QImage's memory is uninitialised.
    image.fill(0u);
    return Attach(new BitmapObject(std::move(image)));
}
