#pragma once
// What the bytes of a request's head need before the HTTP parser reads them, as far as they
// have come. The parser is strict where a server may be lenient, and lenient where a server
// behind nothing must not be:
//   - empty lines before the request line are dropped (a client may send one after a body);
//   - a request line that ends in HTTP/1.x, x a digit from 2 to 9, is read as HTTP/1.1 (a
//     higher minor version speaks at least 1.1);
//   - a field continued on the next line (obsolete line folding), or a line that begins with
//     white space right after the request line, is refused: the parser would join it to the
//     field above, where a proxy in front that does not would read it as a field of its own,
//     or the rest as another request.
// Nothing past the head's closing empty line is looked at: it is the body, or another request.
//
// A head may come a byte at a time: the scan goes on from where it stood, so every byte is
// looked at once, however the head is cut.

#include <cstddef>
#include <span>
#include <string_view>

namespace server {

struct HeadScan {
    std::size_t emptyLines = 0; // bytes of empty lines before the request line: drop them,
                                // then scan again
    bool folded = false;        // a line of the head begins with a space or a tab
    bool whole = false;         // the head's closing empty line has come
    // Where the scan stands (offsets in the bytes once the empty lines are dropped).
    bool requestLine = false;  // the request line is whole, its version seen to
    std::size_t lineStart = 0; // the first line not yet whole
    std::size_t searched = 0;  // how far it has been looked at
};

// Scans the bytes that have come, from the first byte of this head on, going on from `from`
// (a head's first scan takes the default); rewrites an HTTP/1.x version as HTTP/1.1 in place
// once its line is whole.
HeadScan PrepareHead(std::span<char> bytes, HeadScan from = {});

// A request line not yet whole, as it will read once it is: a version HTTP/1.x (x a digit from
// 2 to 9) at its end, or before a carriage return at its end, becomes HTTP/1.1. The parser
// refuses a version other than 1.0 and 1.1 as soon as it sees one, so its first look at a head
// still coming is at these bytes.
void ReadTrailingVersionAsHttp11(std::span<char> requestLine);

// Whether bytes the parser left unread inside a chunked body, which are always its framing (a
// chunk's size line, the line end after its data, a trailer), hold a line feed with no
// carriage return before it: the parser would wait for ever for the end of that line.
bool HasBareLineFeed(std::string_view framing);

} // namespace server
