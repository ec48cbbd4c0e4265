#include "editor/FaceNotices.h"

#include "design/Refusal.h"
#include "export/TextFaces.h"

namespace editor {

using namespace design;

using namespace output;

QStringList FaceNoticesInChinese(const RenderJob& job) {
    QStringList notices;
    for (const FaceNote& n : FaceNotesOf(job, true)) {
        const QString asked = QStringLiteral("%1“%2”").arg(design::LabelOf(n.key), n.asked);
        switch (n.kind) {
        case FaceNote::Kind::NotInstalled:
            notices << QStringLiteral("%1没有安装，用“%2”代替").arg(asked, n.drawnWith);
            break;
        case FaceNote::Kind::StandIn:
            notices << QStringLiteral("%1没有安装，用相近的“%2”代替").arg(asked, n.drawnWith);
            break;
        case FaceNote::Kind::LacksCharacters:
            notices << QStringLiteral("%1没有%2里的“%3”，这些字用“%4”等字体写")
                           .arg(asked, design::LabelOf(n.element), n.missing, n.drawnWith);
            break;
        }
    }
    return notices;
}

} // namespace editor
