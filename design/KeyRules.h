#pragma once
// The rules between keys, as the key table (DesignKeys.h) declares them, checked in one place
// for the command line, design files, the service and the desktop:
//   - two keys given that decide the same thing (scale, diameter-mm, height-mm: the size);
//   - a key given for an output it does not apply to (transparent: PNG or SVG; bits: BMP);
//   - a key given for a shape it does not apply to, where the key is refused on others
//     (seal-height: an ellipse or a rectangle).
// A key counts as given when the job records where it came from (RenderJob::origin).

#include "design/DesignKeys.h"
#include "design/Refusal.h"
#include "design/RenderJob.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace design {

// How an interface names another key in its English: "--height-mm" on the command line,
// "key \"height-mm\"" in a design file, "\"height-mm\"" in the service (the default).
using KeyNamer = std::function<std::string(const std::string& key)>;
std::string QuotedKey(const std::string& key);

// format: the output's ("bmp", "png", "svg", "pdf"), or empty when there is no output yet
// (the output rules are then not checked).
std::optional<Refusal> CheckKeyRules(const RenderJob& job, std::string_view format,
                                     const KeyNamer& nameOf = QuotedKey);

// Whether the key applies to that output.
bool AppliesToFormat(const DesignKey& key, std::string_view format);

} // namespace design
