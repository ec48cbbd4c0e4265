/*
 * Compares the main text as typed with what CompletedName makes of it, and words the difference in
 * English and Chinese.
 */
#include "export/NameNotes.h"

#include "render/seal/NameGrid.h"

using namespace seal;

using namespace design;

namespace output {

std::optional<NameNote> NameNoteOf(const RenderJob& job) {
    const SealExtras& x = job.extras;
    // A rectangle counts as a grid even when mainTextGrid is off.
    const bool grid = x.shape == SealShape::Rectangle || x.mainTextGrid;
    if (!grid || x.completeName != NameCompletion::CompoundSurname) {
        return std::nullopt;
    }
    const std::string& typed = job.settings.m_strMainText.Bytes();
    const std::string cut = CompletedName(typed, x.completeName);
    // An unchanged name gives no note, so a note means the two texts differ.
    if (cut == typed) {
        return std::nullopt;
    }
    const QString from = CString(typed).ToQString();
    const QString to = CString(cut).ToQString();
    NameNote note;
    note.english = "main-text \"" + from.toStdString() + "\" is cut as \"" + to.toStdString() +
                   "\", as engravers cut a compound surname with a one-character given name";
    note.chinese = QStringLiteral("印章正文“%1”按刻章惯例刻作“%2”").arg(from, to);
    return note;
}

} // namespace output
