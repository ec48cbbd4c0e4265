/*
 * Resolves a job's geometry when the caller has not, then passes it on as a view.
 */
#include "export/JobLayout.h"

#include "export/SealOutput.h"

using namespace seal;

using namespace design;

namespace output {

std::vector<LayoutWarning> CheckLayout(const RenderJob& job) {
    std::string error;
    const std::optional<OutputGeometry> g = GeometryFor(job, &error);
    if (!g) {
        return {};
    }
    // The format has no effect here: the overload reads only the geometry.
    return CheckLayout(job, ResolvedOutput{OutputFormat::Png, *g, std::nullopt});
}

std::vector<LayoutWarning> CheckLayout(const RenderJob& job, const ResolvedOutput& output) {
    const OutputGeometry& g = output.geometry;
    LayoutView view{g.scale, g.side, g.offset, std::nullopt};
    if (job.diameterMm || job.heightMm) {
        // Pixels per unit times millimetres per pixel: scale 2 at 600 dpi gives about 0.085.
        view.millimetresPerUnit = g.scale * 25.4 / job.dpi.value_or(600);
    }
    return CheckLayout(job.settings, job.extras, view);
}

} // namespace output
