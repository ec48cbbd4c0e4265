#include "RawHead.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

HeadScan PrepareHead(std::span<char> bytes) {
    HeadScan scan;
    const std::size_t size = bytes.size();
    std::size_t at = 0;
    while (at + 1 < size && bytes[at] == '\r' && bytes[at + 1] == '\n') {
        at += 2;
    }
    scan.emptyLines = at;

    // The request line, once whole.
    std::size_t lineEnd = at;
    while (lineEnd < size && bytes[lineEnd] != '\n') {
        ++lineEnd;
    }
    if (lineEnd == size) {
        return scan;
    }
    // "… HTTP/1.x\r\n": x sits three bytes before the line feed.
    static constexpr std::string_view kVersion = "HTTP/1.";
    if (lineEnd >= at + kVersion.size() + 2 && bytes[lineEnd - 1] == '\r') {
        const std::size_t minor = lineEnd - 2;
        const std::string_view before(bytes.data() + minor - kVersion.size(), kVersion.size());
        const bool separated =
            minor == at + kVersion.size() || bytes[minor - kVersion.size() - 1] == ' ';
        if (before == kVersion && separated && IsDigit(bytes[minor]) && bytes[minor] > '1') {
            bytes[minor] = '1';
        }
    }

    // The field lines, up to the empty line that closes the head.
    for (std::size_t lineStart = lineEnd + 1; lineStart < size;) {
        if (bytes[lineStart] == '\n' ||
            (bytes[lineStart] == '\r' && lineStart + 1 < size && bytes[lineStart + 1] == '\n')) {
            scan.whole = true;
            return scan;
        }
        if (IsBlank(bytes[lineStart])) {
            scan.folded = true;
            return scan;
        }
        std::size_t end = lineStart;
        while (end < size && bytes[end] != '\n') {
            ++end;
        }
        lineStart = end + 1;
    }
    return scan;
}

bool HasBareLineFeed(std::string_view framing) {
    for (std::size_t i = 0; i < framing.size(); ++i) {
        if (framing[i] == '\n' && (i == 0 || framing[i - 1] != '\r')) {
            return true;
        }
    }
    return false;
}
