#pragma once
// The faces a job's texts are drawn with, as a user needs to know them: font files that give
// an element its face, and notes where the face drawn is not the face asked for.

#include "design/RenderJob.h"

#include <optional>
#include <string>
#include <vector>

namespace output {

// Where a job's font files are taken from, and how messages name that folder.
struct FontFolder {
    std::string path;
    std::string name = "the design file's folder";
    std::string nameZh = "设计文件所在的文件夹";
};

// Where a file the job names for key lies, links resolved: one named in a design file or a
// request (whose origin is not a command-line option) is taken from the folder and must stay
// inside it; one named on the command line is the user's own, as given. Empty, with the
// refusal about key ("… lies outside the design file's folder"), when it lies outside.
std::string LocateNamedFile(const design::RenderJob& job, const std::string& key,
                            const std::string& named, const FontFolder& folder,
                            design::Refusal* refusal);

// Loads the font files the job names (design::RenderJob::fontFiles) and makes each one's family its
// element's face. A file named in a design file is taken from the folder and must stay inside
// it once links are resolved; one named on the command line is the user's own. Returns the
// refusal, about the key, for the first file that is missing, outside the folder, or not a
// font Qt can read. Needs a QGuiApplication. A file loaded once stays loaded for the process.
std::optional<design::Refusal> LoadFontFiles(design::RenderJob& job, const FontFolder& folder);

// Where a text is not drawn with the face asked for.
struct FaceNote {
    enum class Kind {
        NotInstalled,    // no such face: drawnWith draws instead
        StandIn,         // not installed, but a face of that kind stands in for it: drawnWith
        LacksCharacters, // the face has no missing of the element's text
    };
    Kind kind;
    std::string key;     // that asked for the face: "style", "main-text-style", "…-font-file"
    QString asked;       // the face as it was named (a font file's family)
    QString drawnWith;   // NotInstalled, StandIn: the family drawn; LacksCharacters: the
                         // fallback that draws the missing characters
    QString family;      // LacksCharacters: the installed family the face name gives
    QString missing;     // LacksCharacters: each character once
    std::string element; // LacksCharacters: the text's key ("main-text", …)
};

// The notes of a job's texts, each once, in the order of the texts. A stand-in (仿宋 drawn
// with an installed 楷 face that the aliases name) is only noted when withStandIns is set.
std::vector<FaceNote> FaceNotesOf(const design::RenderJob& job, bool withStandIns);

// One note for each face asked for that is not installed (naming the face drawn instead), and
// for each face that lacks characters of its element's text (naming them, and the face that
// draws them). Empty when every text is drawn with the face asked for.
std::vector<std::string> FaceNotes(const design::RenderJob& job);

} // namespace output
