#pragma once
// Draws the seal from its settings into a new 198 x 198 image.
//
// A drawing pass (DrawSeal) makes a bitmap compatible with the reference context, a memory
// context, and every pen, brush and font it needs; it draws the frame, the main text, the
// first and the second inscription, then the star when it is shown; it releases everything
// it created but the image before it returns. Canvas coordinates have their centre at
// (100, 100); the image shows columns and rows 0 to 197.
//
// All text routines fill one shared font record (m_pLogFont) that lives as long as the
// renderer: the main text sets only its own fields, each inscription zero-fills it first.
//
// m_extras holds the settings beyond the eighteen (SealExtras.h). At their defaults the pass
// makes exactly the operations it always made; otherwise the frame takes the shape and pen
// they give, an inner ring follows it, the main text follows the shape (an ellipse, the grid
// of a rectangle, or a span), the lower arc comes after the inscriptions, and wear thins the
// whole seal's ink as a worn stamp leaves it (StampWear.h).

#include "render/seal/SealExtras.h"
#include "render/seal/SealGeometry.h"
#include "render/seal/SealSettings.h"
#include "render/surface/DC.h"
#include "render/surface/Gdi.h"

#include <QPointF>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace seal {

struct NameGridLayout;

class CSealRenderer : public SealSettings {
  public:
    static constexpr int kImageSize = 198;

    CSealRenderer();
    virtual ~CSealRenderer();

    // One drawing pass. pBitmap must hold no bitmap; on return it holds the seal image,
    // selected into no device context. reference gives the pixel format.
    void DrawSeal(CBitmap* pBitmap, CDC& reference);
    // The same routines on a context the caller made (a painter context for scaled, vector or
    // transparent output); everything the pass creates is released before it returns.
    void DrawSealOn(CDC& dc);

    // One element of the seal alone, on a context the caller made, released as a pass is
    // (the layout check draws each element apart to find where they meet).
    // Star is the centre picture instead, when the seal has one.
    enum class Element {
        Border,
        InnerRing,
        MainText,
        SubText1,
        SubText2,
        BottomText,
        Star,
        SecurityLines,
        MicroText
    };
    void DrawElementOn(CDC& dc, Element element);
    // Told as each element within the frame begins to draw in a pass, or as an element drawn
    // alone begins: what the context draws until the next is that element's (the training
    // scenes label each text's ink by it). Empty: nobody is told.
    std::function<void(Element)> m_elementBegins;

    COLORREF GetSealColor(const int& color) const;
    void DrawFrame(CDC* pDC);
    void SetMainFont(LOGFONT* pLogFont);
    void DrawMainText(CDC* pDC);
    void DrawStar(CDC* pDC);
    void DrawSubText1(CDC* pDC);
    void DrawSubText2(CDC* pDC);

    void DrawInnerRing(CDC* pDC);
    void DrawBottomText(CDC* pDC);
    void DrawSecurityLines(CDC* pDC);
    void DrawMicroText(CDC* pDC);
    void DrawCentreImage(CDC* pDC);

    const LOGFONT& FontRecord() const { return *m_pLogFont; }
    // The share of the sizes a millimetre grid asked that its box held, at the last pass that
    // drew the main text in a grid (1: all of them, or none asked).
    double LastGridShrink() const { return m_gridShrink; }
    // The smallest side of any character's place in that grid, canvas units (0: none drawn).
    double LastGridSmallest() const { return m_gridSmallest; }
    // The height of the lowest character's place in the main text's grid, canvas units, worked
    // out without drawing (0: no text).
    double LowestGridPlace();

    SealExtras m_extras;

  protected:
    CBitmap m_bitmap; // where each pass creates its image; empty between passes
    std::unique_ptr<LOGFONT> m_pLogFont;

  private:
    void DrawSubText(CDC* pDC, const CString& text, int size, int width, const TextStyle& style,
                     int weight, int offset, const std::optional<double>& tracking,
                     const std::optional<CellLine>& cells = std::nullopt);
    void DrawTrackedLine(CDC* pDC, const CString& text, int y, double tracking);
    void DrawCellLine(CDC* pDC, const CString& text, int y, const CellLine& cells);
    const CString& FaceOf(const TextStyle& style) const; // the element's face, or the seal's
    void DrawOutline(CDC* pDC, int inset, int penWidth, bool filled = false);
    void DrawIntaglio(CDC& dc);
    void DrawInsideFrame(CDC& dc);
    void DrawElement(CDC& dc, Element element);
    bool m_paper = false; // drawing in the paper's white: the cut-out parts of a pixel image
    double m_gridShrink = 1;
    double m_gridSmallest = 0;
    std::string MainGridText() const;
    NameGridLayout MainTextGridLayout(const std::string& text) const;
    void DrawGridText(CDC* pDC);
    GridBox GridTextBox() const;
    void DrawGlyphs(CDC* pDC, const std::vector<struct PlacedGlyph>& glyphs);
    std::vector<struct PlacedGlyph> OvalOrCircleText(const std::string& text, long long inset,
                                                     double step, ArcSide side);
    void WearAway(CDC* pDC, bool before);
    // Whether ink of any text lies within reach of a canvas point (about the canvas centre).
    std::function<bool(QPointF)> NearText(double reach);
    int HalfWidth() const { return m_nSealSize; }
    // A circle is as tall as it is wide, whatever height an ellipse or rectangle was given.
    int HalfHeight() const {
        return m_extras.shape == SealShape::Circle ? m_nSealSize
                                                   : m_extras.sealHeight.value_or(m_nSealSize);
    }
    template <class T> T& NewPassObject();

    // Pens, brushes and fonts of the pass under way; released when it ends.
    std::vector<std::unique_ptr<CGdiObject>> m_passObjects;
};

} // namespace seal
