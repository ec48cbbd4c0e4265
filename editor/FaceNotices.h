#pragma once
// Where the seal's texts are not drawn with the face the user asked for, in the interface's
// language: a face that is not installed, one that another face stands in for (仿宋 drawn with
// a 楷 face), and one that lacks characters of its text, each naming the face drawn instead.

#include "design/RenderJob.h"

#include <QStringList>

namespace editor {

// "印章字体“华文行楷”没有安装，用“Noto Sans CJK SC”代替", … Empty when every text is drawn
// with the face asked for. Needs a QGuiApplication.
QStringList FaceNoticesInChinese(const design::RenderJob& job);

} // namespace editor
