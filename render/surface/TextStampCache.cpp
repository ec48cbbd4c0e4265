#include "render/surface/TextStampCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Two megabytes hold a few hundred stamps: every character of several designs.
std::atomic<std::size_t> g_capacity = 2u << 20;

// The map holds each stamp through a unique_ptr, so a rehash moves only the owner and pointers
// already handed out stay valid.
struct Cache {
    std::unordered_map<std::string, std::unique_ptr<TextStamp>> stamps;
    std::size_t bytes = 0;
};

Cache& ThreadCache() {
    thread_local Cache cache;
    return cache;
}

template <class T> void Append(std::string& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

bool TextStamp::ApplyIfOnWhite(const PixelTarget& target, int x, int y) const {
    if (!usable) {
        return false;
    }
    // Tested before the bounds, so empty text counts as painted even with its anchor outside the
    // target.
    if (width == 0) {
        return true; // the text paints nothing
    }
    // Only a stamp wholly inside the target: Qt places and cuts glyphs at its edges in ways
    // that do not simply move with the anchor.
    const long long originX = static_cast<long long>(x) + left;
    const long long originY = static_cast<long long>(y) + top;
    if (originX < 0 || originY < 0 || originX + width > target.width ||
        originY + height > target.height) {
        return false;
    }
    const int x0 = 0, y0 = 0, x1 = width, y1 = height;
    // The stride counts pixels, not bytes, since it is added to a pixel pointer.
    const auto rowOf = [&](int row) {
        return target.bits + (originY + row) * target.stride + originX;
    };
    for (int row = y0; row < y1; ++row) {
        const std::uint32_t* dst = rowOf(row);
        const std::uint8_t* mask = covered.data() + static_cast<std::ptrdiff_t>(row) * width;
        // A mask byte of 1 becomes 0 and lets the pixel through; 0 wraps to 0xFFFFFFFF and hides
        // it. One covered 0xFFFF0000 pixel leaves all at 0xFFFF0000, and the row fails.
        std::uint32_t all = kWhite;
        for (int col = x0; col < x1; ++col) {
            // Uncovered pixels count as white, whatever they are: no branch, so it vectorises.
            all &= dst[col] | (static_cast<std::uint32_t>(mask[col]) - 1u);
        }
        if (all != kWhite) {
            return false;
        }
    }
    // Writing waits until every row has passed, or a failure halfway would leave part of the text
    // behind.
    for (int row = y0; row < y1; ++row) {
        std::uint32_t* dst = rowOf(row);
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(row) * width;
        const std::uint8_t* mask = covered.data() + at;
        const std::uint32_t* src = pixels.data() + at;
        for (int col = x0; col < x1; ++col) {
            const std::uint32_t keep = static_cast<std::uint32_t>(mask[col]) - 1u;
            dst[col] = (src[col] & ~keep) | (dst[col] & keep);
        }
    }
    return true;
}

std::string TextStampKey(const LOGFONT& font, const char* bytes, int count, UINT align,
                         COLORREF color) {
    std::string key;
    key.reserve(64 + static_cast<std::size_t>(count));
    Append(key, font.lfHeight);
    Append(key, font.lfWidth);
    Append(key, font.lfEscapement);
    Append(key, font.lfOrientation);
    Append(key, font.lfWeight);
    for (std::uint8_t b :
         {font.lfItalic, font.lfUnderline, font.lfStrikeOut, font.lfCharSet, font.lfOutPrecision,
          font.lfClipPrecision, font.lfQuality, font.lfPitchAndFamily}) {
        key.push_back(static_cast<char>(b));
    }
    // The name up to its terminator: what lies after it is never read.
    key.append(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE - 1));
    // Ends the only variable-length field before the text, so a longer face name cannot run into
    // the alignment bytes and match another key.
    key.push_back('\0');
    Append(key, align);
    Append(key, color);
    key.append(bytes, static_cast<std::size_t>(std::max(count, 0)));
    return key;
}

const TextStamp* FindTextStamp(const std::string& key) {
    Cache& cache = ThreadCache();
    const auto it = cache.stamps.find(key);
    return it != cache.stamps.end() ? it->second.get() : nullptr;
}

const TextStamp* StoreTextStamp(const std::string& key, std::unique_ptr<TextStamp> stamp) {
    Cache& cache = ThreadCache();
    // Five bytes a pixel, four of colour and one of mask, plus the key and a flat 64 for the
    // entry: a 20 by 20 stamp is charged 2000 for its pixels.
    const std::size_t bytes = stamp->Bytes() + key.size() + 64;
    const std::size_t capacity = g_capacity.load(std::memory_order_relaxed);
    if (capacity == 0) {
        return nullptr; // stamps are off: everything is drawn by Qt
    }
    // Emptying here ends every stamp pointer this thread got earlier, so none may be held across a
    // store.
    if (cache.bytes + bytes > capacity) {
        cache.stamps.clear();
        cache.bytes = 0;
    }
    cache.bytes += bytes;
    auto& slot = cache.stamps[key];
    slot = std::move(stamp);
    return slot.get();
}

void ClearTextStampCache() {
    Cache& cache = ThreadCache();
    cache.stamps.clear();
    cache.bytes = 0;
}

std::size_t TextStampCacheCapacity() {
    return g_capacity.load();
}

void SetTextStampCacheCapacity(std::size_t bytes) {
    g_capacity.store(bytes);
}
