/*
 * Turns the design keys and the tool's options into the text of a bash function. Both loops sort
 * the options by what may follow them, and each group then becomes an arm of a case on the
 * previous word. If no arm matches, the script offers every option when the current word starts
 * with a dash, and file names otherwise.
 */
#include "tools/BashCompletion.h"

#include "design/DesignKeys.h"
#include "render/seal/SealForms.h"
#include "tools/ToolOptions.h"

#include <sstream>

using namespace seal;

namespace cli {

namespace {

std::string Joined(const std::vector<std::string>& words, const char* between) {
    std::string out;
    for (const std::string& word : words) {
        out += (out.empty() ? "" : between) + word;
    }
    return out;
}

// Name and alias of each form in one blank-separated list, the shape compgen -W splits into
// candidates.
std::string FormWords() {
    std::string out;
    for (const SealForm& form : SealForms()) {
        out += (out.empty() ? "" : " ") + std::string(form.name) + " " + form.alias;
    }
    return out;
}

} // namespace

std::string BashCompletion() {
    using design::KeyKind;
    // The vectors hold option names that share one case arm, while words has an arm for each
    // option. An option that takes no value goes into all alone.
    std::vector<std::string> faces, fontFiles, files, folders, designFiles, own, all;
    std::vector<std::pair<std::string, std::string>> words; // option, its words
    for (const design::DesignKey& key : design::DesignKeys()) {
        const std::string option = "--" + std::string(key.name);
        all.push_back(option);
        // The kind is tested before the choices, so a key with a kind of its own gets that
        // completion even if it also lists choices. Keys left over that take a value end in own.
        if (key.kind == KeyKind::Output) {
            all.push_back("-o");
            files.push_back("-o");
            files.push_back(option);
        } else if (key.kind == KeyKind::StyleFace || key.name == "style") {
            faces.push_back(option);
        } else if (key.kind == KeyKind::FontFile) {
            fontFiles.push_back(option);
        } else if (key.kind == KeyKind::Picture) {
            files.push_back(option);
        } else if (key.kind == KeyKind::Form) {
            words.emplace_back(option, FormWords());
        } else if (!key.choices.empty()) {
            words.emplace_back(option, Joined(design::ChoiceValues(key), " "));
        } else if (key.TakesValue()) {
            own.push_back(option);
        }
    }
    for (const ToolOption& tool : ToolOptions()) {
        const std::string option = "--" + std::string(tool.name);
        if (!tool.alias.empty()) {
            all.push_back("-" + std::string(tool.alias));
        }
        all.push_back(option);
        // A flag needs no arm: the word after it is completed like any other.
        if (!tool.takesValue) {
            continue;
        }
        // There is no default, so a compiler that checks enum switches can report a new Completes
        // value that has no list here.
        switch (tool.completes) {
        case Completes::Nothing:
            own.push_back(option);
            break;
        case Completes::File:
            files.push_back(option);
            break;
        case Completes::Folder:
            folders.push_back(option);
            break;
        case Completes::DesignFile:
            designFiles.push_back(option);
            break;
        case Completes::Words:
            words.emplace_back(option, std::string(tool.words));
            break;
        }
    }
    std::ostringstream out;
    out << "# bash completion for sealrender (written from its keys at build time)\n"
           "_sealrender() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
           "    local prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    COMPREPLY=()\n"
           "    case $prev in\n"
        << "        " << Joined(faces, "|") << ")\n"
        << "            # The faces of the list and the forms, then every family fontconfig "
           "knows.\n"
           "            local families\n"
           "            families=$(printf '%s\\n' 宋体 隶书 幼圆 仿宋 楷体 黑体 Arial\n"
           "                       fc-list : family 2>/dev/null | tr ',' '\\n' | sort -u)\n"
           "            local IFS=$'\\n'\n"
           "            COMPREPLY=($(compgen -W \"$families\" -- \"$cur\"))\n"
           "            COMPREPLY=(\"${COMPREPLY[@]// /\\\\ }\")\n"
           "            return ;;\n";
    // The list lands between double quotes in the script, so its words must hold no quote, dollar
    // sign or backquote, and no blank inside a word.
    for (const auto& [option, list] : words) {
        out << "        " << option << ") COMPREPLY=($(compgen -W \"" << list
            << "\" -- \"$cur\")); return ;;\n";
    }
    // The -X filter drops every name that does not match, folders included, so compgen -d adds
    // them back and the user can descend into them. Each joined list needs at least one option,
    // because bash rejects a case arm without a pattern.
    out << "        " << Joined(fontFiles, "|") << ")\n"
        << "            COMPREPLY=($(compgen -f -X '!*.@(ttf|otf|ttc|TTF|OTF|TTC)' -- \"$cur\") "
           "$(compgen -d -- \"$cur\")); return ;;\n"
        << "        " << Joined(designFiles, "|")
        << ") COMPREPLY=($(compgen -f -X '!*.json' -- \"$cur\") $(compgen -d -- \"$cur\")); "
           "return ;;\n"
        << "        " << Joined(folders, "|")
        << ") COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"
        << "        " << Joined(files, "|")
        << ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
        << "        " << Joined(own, "|") << ")\n"
        << "            return ;; # a value of the user's own\n"
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"";
    for (std::size_t i = 0; i < all.size(); ++i) {
        out << (i ? " " : "") << all[i];
    }
    out << "\" -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -F _sealrender sealrender\n";
    return out.str();
}

} // namespace cli
