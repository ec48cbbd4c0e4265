/*
 * Holds the constant table of these options and hands it out as a read-only view.
 */
#include "tools/ToolOptions.h"

namespace cli {

namespace {

// A row that stops after takesValue completes as Nothing. The rows with Words list theirs in one
// string, as in "jpg png".
constexpr ToolOption kOptions[] = {
    {"design", "", true, Completes::DesignFile},
    {"save-design", "", true, Completes::File},
    {"output-dir", "", true, Completes::Folder},
    {"time-limit", "", true},
    {"dataset", "", true},
    {"seed", "", true},
    {"shard", "", true},
    {"augment", "", true, Completes::Words, "none default"},
    {"image-size", "", true},
    {"image-format", "", true, Completes::Words, "jpg png"},
    {"rotation", "", true},
    {"charset", "", true, Completes::File},
    {"resume", "", false},
    {"dataset-merge", "", true, Completes::Folder},
    {"no-star", "", false},
    {"no-validate", "", false},
    {"trace", "", false},
    {"strict", "", false},
    {"help", "h", false},
    {"version", "V", false},
};

} // namespace

// The view stays valid for the whole run, since the table has static storage.
std::span<const ToolOption> ToolOptions() {
    return kOptions;
}

} // namespace cli
