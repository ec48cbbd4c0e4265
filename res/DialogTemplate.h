#pragma once
// The main window's template, as data: the window's own attributes and every control in
// template order (creation, stacking and tab order). Positions and sizes are dialog units of
// the template's font. The program builds the window from this table alone.

#include <span>

namespace res {

enum class ControlKind {
    PushButton,
    Label,
    UpDown,
    Edit,
    ComboBox,
    Picture,
    CheckBox,
    RadioButton
};

// Control styles, as flags.
enum ControlStyle : unsigned {
    WS_GROUP = 1u << 0,
    WS_TABSTOP = 1u << 1,
    WS_BORDER = 1u << 2,
    UDS_AUTOBUDDY = 1u << 3,
    UDS_ARROWKEYS = 1u << 4,
    CBS_DROPDOWN = 1u << 5,
    CBS_SORT = 1u << 6,
    WS_VSCROLL = 1u << 7,
    SS_BITMAP = 1u << 8,
    SS_REALSIZEIMAGE = 1u << 9,
    SS_SUNKEN = 1u << 10,
    WS_EX_CLIENTEDGE = 1u << 11,
    BS_AUTO = 1u << 12,
    BS_LEFTTEXT = 1u << 13,
    BS_FLAT = 1u << 14,
};

inline constexpr int IDC_STATIC = -1;
inline constexpr int IDCANCEL = 2;

struct ControlTemplate {
    int id; // IDC_STATIC for labels
    ControlKind kind;
    const char* text; // UTF-8
    int x, y, cx, cy; // dialog units
    unsigned styles;
};

struct DialogTemplate {
    int id;
    const char* caption; // UTF-8
    int cx, cy;          // dialog units
    const char* fontFace;
    int fontPointSize;
    std::span<const ControlTemplate> controls;
    int comboId;                             // the combo box that takes the initial items
    std::span<const char* const> comboItems; // added in this order when the dialog initialises
};

// Template 102, the seal dialog.
const DialogTemplate& SealDialogTemplate();

} // namespace res
