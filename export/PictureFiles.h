#pragma once
// The centre picture a job names (SealExtras::centreImageFile), read and checked
// (render/surface/Picture.h) before anything is drawn.

#include "design/Refusal.h"
#include "design/RenderJob.h"
#include "export/TextFaces.h"

#include <optional>

namespace output {

// Reads the job's centre picture into extras.centreImage, taking the file as font files are
// taken: one named in a design file (or a request) from the folder, and it must stay inside it
// once links are resolved; one named on the command line is the user's own. Returns the
// refusal, about "centre-image", when the file is missing, outside the folder, not a regular
// file, larger than kMaxPictureBytes, or a picture that is refused. Nothing to do when the job
// names none. A file read once is remembered for the process by its path, size and time.
std::optional<design::Refusal> LoadCentreImage(design::RenderJob& job, const FontFolder& folder);

} // namespace output
