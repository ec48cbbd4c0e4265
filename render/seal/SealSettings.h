#pragma once
// The eighteen settings a seal is drawn from, with their built-in defaults: a red seal of
// radius 90, "明湖星辰数码工坊" 20 degrees apart on a circle of radius 80, a star of radius 17
// and the two inscriptions. Sizes are pixels of the 200 x 200 canvas. Texts are GB18030
// bytes. No value is checked here: the dialog's exchange checks what users type, and the
// renderer draws whatever it is given.

#include "render/surface/CString.h"

namespace seal {

struct SealSettings {
    SealSettings();

    CString m_strStyle;        // face of all seal text
    int m_strMainWidth = 9;    // main-text character width (an integer despite its name)
    CString m_strMainText;     // along the top of the ring
    int m_nSealSize = 90;      // ring radius
    int m_nStarSize = 17;      // star radius, centre to point
    int m_nCharSpacing = 20;   // degrees between main-text characters
    int m_nCharHeight = 25;    // main-text character height
    int m_nTextInset = 10;     // text radius = m_nSealSize - m_nTextInset
    int m_bShowStar = 1;       // BOOL
    int m_nColor = 0;          // 0 red, 1 blue, other purple
    CString m_strSubText1;     // first inscription
    int m_nSubText2Offset = 0; // top of line 2 at y = 120 + offset
    int m_nSubText1Offset = 20;
    CString m_strSubText2;
    int m_nSubText2Width = 6;
    int m_nSubText2Size = 15;
    int m_nSubText1Size = 24;
    int m_nSubText1Width = 8;

    friend bool operator==(const SealSettings&, const SealSettings&) = default;
};

} // namespace seal
