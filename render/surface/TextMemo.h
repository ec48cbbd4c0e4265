#pragma once
// A thread's memo of answers about text (measures, outlines, hulls), by the font and the text.
//
// Text is measured and outlined over and over in the same few fonts; each answer is kept on
// the thread that worked it out, the last `most` of them, all forgotten at once when the memo
// is full or when a font file changes what a face draws (FontFilesGeneration). An answer is
// what working it out again gives, so an output never depends on what is remembered. A
// reference Get returns is good until the next Get on the same memo.

#include "render/surface/FontMapper.h"
#include "render/surface/Gdi.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// What text measures and outlines are kept by: every field of the font but its turn and the
// name's bytes after its terminator (never read), then `more` (the text, and whatever else
// decides the answer).
inline std::string FontKey(const LOGFONT& font, std::string_view more) {
    LOGFONT unturned = font;
    unturned.lfEscapement = 0;
    std::string key(reinterpret_cast<const char*>(&unturned), offsetof(LOGFONT, lfFaceName));
    key.append(unturned.lfFaceName, strnlen(unturned.lfFaceName, LF_FACESIZE - 1));
    key.push_back('\0');
    key.append(more);
    return key;
}

template <typename Answer> class TextMemo {
  public:
    explicit TextMemo(std::size_t most) : m_most(most) {}
    template <typename WorkOut> const Answer& Get(std::string key, WorkOut workOut) {
        if (m_generation != FontFilesGeneration()) {
            m_answers.clear();
            m_generation = FontFilesGeneration();
        }
        if (const auto it = m_answers.find(key); it != m_answers.end()) {
            return it->second;
        }
        if (m_answers.size() >= m_most) {
            m_answers.clear();
        }
        return m_answers.emplace(std::move(key), workOut()).first->second;
    }

  private:
    std::size_t m_most;
    std::unordered_map<std::string, Answer> m_answers;
    unsigned m_generation = 0;
};
