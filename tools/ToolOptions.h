#pragma once
// sealrender's own options, those that are no design key (design/DesignKeys.h holds those):
// how the parser takes each and what the shell completes after it.

#include <span>
#include <string_view>

namespace cli {

enum class Completes {
    Nothing, // a value of the user's own (a number, a name)
    File,
    Folder,
    DesignFile, // *.json
    Words,      // one of words
};

struct ToolOption {
    std::string_view name;  // without its dashes
    std::string_view alias; // the one-letter form, or empty
    bool takesValue;
    Completes completes = Completes::Nothing;
    std::string_view words = {}; // for Completes::Words, blank-separated
};

std::span<const ToolOption> ToolOptions();

} // namespace cli
