#pragma once
// Why a save failed, in the interface's language: the reasons a user meets (a missing folder,
// no permission, a full disk or quota, a read-only file system, a name too long, a folder in
// the way) in Chinese; anything rarer as the system words it.

#include <QString>

namespace editor {

QString SaveFailureReason(int errnoCode);

} // namespace editor
