#pragma once
// The faces a job's texts are drawn with, as a user needs to know them: font files that give
// an element its face, and notes where the face drawn is not the face asked for.

#include "RenderJob.h"

#include <optional>
#include <string>
#include <vector>

// Loads the font files the job names (RenderJob::fontFiles) and makes each one's family its
// element's face. A file named in a design file is taken from folder and must stay inside it
// once links are resolved; one named on the command line is the user's own. Returns the
// reason, naming the key, for the first file that is missing, outside the folder, not a font
// Qt can read, or whose family name does not fit the font record (31 bytes). Needs a
// QGuiApplication. A file loaded once stays loaded for the process.
// folderName names the folder in messages.
std::optional<std::string>
LoadFontFiles(RenderJob& job, const std::string& folder,
              const std::string& folderName = "the design file's folder");

// One note for each face asked for that is not installed (naming the face drawn instead), and
// for each face that lacks characters of its element's text (naming them, and the face that
// draws them). Empty when every text is drawn with the face asked for.
std::vector<std::string> FaceNotes(const RenderJob& job);
