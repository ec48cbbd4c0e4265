#include "SealSettings.h"

SealSettings::SealSettings()
    : m_strStyle(CString::FromUtf8("幼圆")), m_strMainText(CString::FromUtf8("明湖星辰数码工坊")),
      m_strSubText1(CString::FromUtf8("水费专用章")),
      m_strSubText2(CString::FromUtf8("购买云帆账务注册公章")) {}
