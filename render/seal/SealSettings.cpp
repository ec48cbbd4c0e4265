#include "render/seal/SealSettings.h"

namespace seal {

namespace {

// The default texts in the code page, converted once: every drawing pass and layout check
// starts from a default SealSettings.
struct DefaultTexts {
    CString style = CString::FromUtf8("幼圆");
    CString mainText = CString::FromUtf8("明湖星辰数码工坊");
    CString subText1 = CString::FromUtf8("水费专用章");
    CString subText2 = CString::FromUtf8("购买云帆账务注册公章");
};

const DefaultTexts& Defaults() {
    static const DefaultTexts texts;
    return texts;
}

} // namespace

SealSettings::SealSettings()
    : m_strStyle(Defaults().style), m_strMainText(Defaults().mainText),
      m_strSubText1(Defaults().subText1), m_strSubText2(Defaults().subText2) {}

} // namespace seal
