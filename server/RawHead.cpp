/*
 * Scans a request head in place as its bytes arrive, and rewrites a higher HTTP/1.x version to
 * 1.1. PrepareHead returns its position in a HeadScan, which the caller hands back with the same
 * bytes plus any new ones. It stops at an empty line to drop, a folded line, the head's end, or
 * the end of the bytes.
 */
#include "server/RawHead.h"

namespace server {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "… HTTP/1.x\r" in [start, lineFeed): x, a digit over 1, becomes 1.
void ReadAsHttp11(std::span<char> bytes, std::size_t start, std::size_t lineFeed) {
    static constexpr std::string_view kVersion = "HTTP/1.";
    // Room for the version, its digit and the carriage return; the offsets below would wrap on a
    // shorter line.
    if (lineFeed < start + kVersion.size() + 2 || bytes[lineFeed - 1] != '\r') {
        return;
    }
    const std::size_t minor = lineFeed - 2;
    const std::size_t from = minor - kVersion.size();
    const bool separated = from == start || bytes[from - 1] == ' ';
    if (std::string_view(bytes.data() + from, kVersion.size()) == kVersion && separated &&
        IsDigit(bytes[minor]) && bytes[minor] > '1') {
        bytes[minor] = '1';
    }
}

} // namespace

HeadScan PrepareHead(std::span<char> bytes, HeadScan scan) {
    scan.emptyLines = 0;
    const std::size_t size = bytes.size();
    if (!scan.requestLine && scan.searched == 0) {
        // Empty lines before the request line, one at a time; half of one waits for the rest.
        if (size >= 2 && bytes[0] == '\r' && bytes[1] == '\n') {
            scan.emptyLines = 2;
            return scan;
        }
        // Nothing is recorded, so the next call tests for an empty line again.
        if (size == 1 && bytes[0] == '\r') {
            return scan;
        }
    }
    for (;;) {
        if (scan.requestLine && scan.lineStart < size) {
            const char first = bytes[scan.lineStart];
            if (IsBlank(first)) {
                scan.folded = true;
                return scan;
            }
            // A carriage return that ends the bytes is undecided: lineStart stays on it, and the
            // next call looks again.
            if (first == '\n' ||
                (first == '\r' && scan.lineStart + 1 < size && bytes[scan.lineStart + 1] == '\n')) {
                scan.whole = true;
                return scan;
            }
        }
        // Resumes inside a partly searched line instead of rereading it from its start.
        std::size_t end = scan.searched > scan.lineStart ? scan.searched : scan.lineStart;
        while (end < size && bytes[end] != '\n') {
            ++end;
        }
        if (end == size) {
            scan.searched = size;
            return scan;
        }
        if (!scan.requestLine) {
            ReadAsHttp11(bytes, scan.lineStart, end);
            scan.requestLine = true;
        }
        scan.lineStart = scan.searched = end + 1;
    }
}

// With no line feed to measure from, the digit is found from the end: in "GET / HTTP/1.7" it is at
// 13 and the version starts at 6, after a space.
void ReadTrailingVersionAsHttp11(std::span<char> requestLine) {
    std::size_t end = requestLine.size();
    if (end > 0 && requestLine[end - 1] == '\r') {
        --end;
    }
    static constexpr std::string_view kVersion = "HTTP/1.";
    if (end < kVersion.size() + 1) {
        return;
    }
    const std::size_t minor = end - 1;
    const std::size_t from = minor - kVersion.size();
    const bool separated = from == 0 || requestLine[from - 1] == ' ';
    if (std::string_view(requestLine.data() + from, kVersion.size()) == kVersion && separated &&
        IsDigit(requestLine[minor]) && requestLine[minor] > '1') {
        requestLine[minor] = '1';
    }
}

bool HasBareLineFeed(std::string_view framing) {
    for (std::size_t i = 0; i < framing.size(); ++i) {
        // A line feed at index 0 counts as bare, whatever came before the view.
        if (framing[i] == '\n' && (i == 0 || framing[i - 1] != '\r')) {
            return true;
        }
    }
    return false;
}

} // namespace server
