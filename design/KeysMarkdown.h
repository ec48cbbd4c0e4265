#pragma once
// The key table (DesignKeys.h) as the README's table of design keys: each key with what it
// takes (its range or choices, in pixels or millimetres), its default, its Chinese label and
// where it applies. The README holds it between "<!-- keys -->" and "<!-- /keys -->"; a test
// checks it is this text, and `sealkeys readme` prints it.

#include <string>

namespace design {

std::string KeysMarkdown();

} // namespace design
