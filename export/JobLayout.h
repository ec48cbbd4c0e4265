#pragma once
// The layout check (render/seal/LayoutCheck.h) of a job as it would be written: the view is the
// job's output geometry, and its true size where the job gives one.

#include "design/RenderJob.h"
#include "export/SealOutput.h"
#include "render/seal/LayoutCheck.h"

namespace output {

// The collisions of a job as it would be written. Empty when the job cannot be drawn at all
// (its checks say why).
std::vector<seal::LayoutWarning> CheckLayout(const design::RenderJob& job);
// The same in an output resolved already.
std::vector<seal::LayoutWarning> CheckLayout(const design::RenderJob& job,
                                             const ResolvedOutput& output);

} // namespace output
