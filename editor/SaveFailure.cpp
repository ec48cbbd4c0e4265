#include "editor/SaveFailure.h"

#include <cerrno>
#include <cstring>

namespace editor {

QString SaveFailureReason(int code) {
    switch (code) {
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中的一项不是文件夹");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case ENOSPC:
        return QStringLiteral("磁盘已满");
    case EDQUOT:
        return QStringLiteral("超出了磁盘配额");
    case EROFS:
        return QStringLiteral("文件系统是只读的");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EISDIR:
        return QStringLiteral("已有同名的文件夹");
    case EIO:
        return QStringLiteral("读写磁盘时出错");
    default:
        // strerror's text is in the locale's encoding and its buffer may be reused by a later
        // call; the QString holds a converted copy.
        return QString::fromLocal8Bit(std::strerror(code));
    }
}

} // namespace editor
