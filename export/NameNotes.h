#pragma once
// What a name seal cuts other than as typed, said so that nobody is surprised: a compound
// surname with a one-character given name (欧阳修) is cut with 印 after it by default, as
// engravers cut it. Nothing is said when the name is cut as typed, or when the completion was
// asked for (--complete-name).

#include "design/RenderJob.h"

#include <QString>
#include <optional>
#include <string>

namespace output {

struct NameNote {
    std::string english; // main-text "欧阳修" is cut as "欧阳修印", as engravers cut …
    QString chinese;     // 印章正文“欧阳修”按刻章惯例刻作“欧阳修印”
};

std::optional<NameNote> NameNoteOf(const design::RenderJob& job);

} // namespace output
