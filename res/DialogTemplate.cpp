#include "res/DialogTemplate.h"

#include <QtGlobal>

namespace res {
namespace {

using enum ControlKind;

constexpr unsigned kSpin = UDS_AUTOBUDDY | UDS_ARROWKEYS;
// For the narrow number edits, each listed directly after its up-down control. The text edits
// 1008, 1023 and 1028 leave out WS_GROUP and spell out their own styles.
constexpr unsigned kEdit = WS_GROUP | WS_TABSTOP | WS_BORDER;

// Ids do not follow row order, and a spin's edit is not always the next id: 1004 goes with 1007.
// Labels share IDC_STATIC, so an id cannot single one out. WS_GROUP on 1020 opens the colour
// choice, and 1021 and 1022 carry none so that they belong to it; a WS_GROUP row put between them
// would split the choice. Id 2 on the close button is IDCANCEL.
constexpr ControlTemplate kControls[] = {
    {2, PushButton, "关闭", 316, 182, 50, 14, WS_TABSTOP},
    {IDC_STATIC, Label, "印章字体", 155, 27, 33, 11, WS_BORDER},
    {1002, UpDown, "Spin1", 381, 25, 11, 14, kSpin},
    {1003, Edit, "", 356, 25, 26, 14, kEdit},
    {IDC_STATIC, Label, "字符宽度", 318, 26, 33, 13, WS_BORDER},
    {1005, ComboBox, "", 190, 25, 48, 44, WS_TABSTOP | CBS_DROPDOWN | CBS_SORT | WS_VSCROLL},
    {1006, Picture, "", 8, 20, 19, 18, SS_BITMAP | SS_REALSIZEIMAGE | SS_SUNKEN | WS_EX_CLIENTEDGE},
    {IDC_STATIC, Label, "印章正文", 149, 105, 33, 11, WS_GROUP | WS_BORDER},
    {1008, Edit, "", 189, 105, 109, 14, WS_TABSTOP | WS_BORDER},
    {IDC_STATIC, Label, "印章大小", 156, 55, 33, 12, WS_GROUP | WS_BORDER},
    {1004, UpDown, "Spin1", 217, 51, 11, 14, kSpin},
    {1007, Edit, "", 192, 52, 26, 14, kEdit},
    {IDC_STATIC, Label, "中心图", 322, 52, 25, 12, WS_GROUP | WS_BORDER},
    {1009, UpDown, "Spin1", 378, 53, 11, 14, WS_GROUP | kSpin},
    {1010, Edit, "", 352, 54, 26, 14, kEdit},
    {IDC_STATIC, Label, "字间距", 244, 52, 33, 13, WS_GROUP | WS_BORDER},
    {1011, UpDown, "Spin1", 309, 51, 10, 14, WS_GROUP | kSpin},
    {1012, Edit, "", 281, 50, 26, 14, kEdit},
    {IDC_STATIC, Label, "字高", 317, 108, 17, 8, WS_GROUP},
    {1013, UpDown, "Spin1", 373, 104, 11, 14, WS_GROUP | kSpin},
    {1014, Edit, "", 347, 105, 26, 14, kEdit},
    {IDC_STATIC, Label, "环绕", 242, 26, 28, 11, WS_GROUP | WS_BORDER},
    {1015, UpDown, "Spin1", 301, 26, 11, 14, WS_GROUP | kSpin},
    {1016, Edit, "", 276, 27, 26, 14, kEdit},
    {1017, CheckBox, "显示五星", 152, 86, 48, 10, WS_TABSTOP | BS_AUTO | BS_LEFTTEXT | BS_FLAT},
    {IDC_STATIC, Label, "印章颜色", 211, 84, 33, 11, WS_GROUP | WS_BORDER},
    {1020, RadioButton, "红色", 255, 88, 32, 10, WS_GROUP | BS_AUTO},
    {1021, RadioButton, "蓝色", 306, 88, 32, 10, BS_AUTO},
    {1022, RadioButton, "紫色", 356, 88, 32, 10, BS_AUTO},
    {1023, Edit, "", 178, 154, 41, 14, WS_TABSTOP | WS_BORDER},
    {IDC_STATIC, Label, "附文2", 151, 153, 24, 12, WS_GROUP | WS_BORDER},
    {IDC_STATIC, Label, "尺寸", 222, 156, 17, 8, WS_GROUP},
    {1018, UpDown, "Spin1", 266, 153, 11, 14, WS_GROUP | kSpin},
    {1019, Edit, "", 240, 154, 26, 14, kEdit},
    {IDC_STATIC, Label, "宽度", 282, 156, 17, 8, WS_GROUP},
    {1024, UpDown, "Spin1", 326, 152, 11, 14, WS_GROUP | kSpin},
    {1025, Edit, "", 300, 153, 26, 14, kEdit},
    {IDC_STATIC, Label, "上下移", 342, 156, 25, 8, WS_GROUP},
    {1026, UpDown, "Spin1", 389, 150, 10, 14, WS_GROUP | kSpin},
    {1027, Edit, "", 368, 152, 16, 14, kEdit},
    {1028, Edit, "", 177, 131, 41, 14, WS_TABSTOP | WS_BORDER},
    {IDC_STATIC, Label, "附文1", 150, 132, 24, 10, WS_GROUP | WS_BORDER},
    {IDC_STATIC, Label, "尺寸", 222, 133, 17, 8, WS_GROUP},
    {1029, UpDown, "Spin1", 265, 130, 11, 14, WS_GROUP | kSpin},
    {1030, Edit, "", 239, 131, 26, 14, kEdit},
    {IDC_STATIC, Label, "宽度", 281, 133, 17, 8, WS_GROUP},
    {1031, UpDown, "Spin1", 325, 129, 11, 14, WS_GROUP | kSpin},
    {1032, Edit, "", 299, 130, 26, 14, kEdit},
    {IDC_STATIC, Label, "上下移", 342, 133, 25, 8, WS_GROUP},
    {1033, UpDown, "Spin1", 387, 128, 10, 14, WS_GROUP | kSpin},
    {1034, Edit, "", 367, 129, 16, 14, kEdit},
    {1035, PushButton, "保存签章", 247, 181, 50, 14, WS_TABSTOP},
};

constexpr const char* kFontItems[] = {"宋体", "隶书", "幼圆"};

// The values are positional and must follow the member order of DialogTemplate. 1005 has to remain
// the id of the ComboBox row above, since it says which control takes kFontItems.
const DialogTemplate kSealDialog{
    102,        "明湖星辰数码工坊锦程印务制作软件v2.0----【网址：sealmaker.example.org】",
    446,        228,
    "宋体",     10,
    kControls,  1005,
    kFontItems,
};

} // namespace

const DialogTemplate& SealDialogTemplate() {
    return kSealDialog;
}

} // namespace res
