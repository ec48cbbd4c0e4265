#pragma once
// Identifiers and codes the dialog layer passes around: command results, control notices,
// scroll codes and message-box styles.

#include "render/surface/Gdi.h"

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Control notices.
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT EN_CHANGE = 0x0300;
inline constexpr UINT CBN_SELENDOK = 9;

// Scroll codes an up-down control sends with WM_VSCROLL.
inline constexpr UINT SB_THUMBPOSITION = 4;
inline constexpr UINT SB_ENDSCROLL = 8;

// Message boxes.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONQUESTION = 0x20;

// Help.
inline constexpr UINT HELP_CONTEXT = 1;
inline constexpr unsigned HID_BASE_RESOURCE = 0x20000;
