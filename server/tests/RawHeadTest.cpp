// A head's bytes as they come, in pieces: what is dropped, rewritten or refused before the
// parser reads them, and that nothing past the head is looked at.

#include "RawHead.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct Case {
    const char* name;
    std::string bytes;
    std::size_t emptyLines;
    bool folded;
    bool whole;
    std::string afterwards; // the bytes once rewritten (the same when empty)
};

TEST(RawHead, DropsRewritesAndRefusesOnlyWhatTheHeadHolds) {
    const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n";
    const Case cases[] = {
        {"a plain head", get + "\r\n", 0, false, true, ""},
        {"a head still coming", get, 0, false, false, ""},
        {"half of its last line", get + "\r", 0, false, false, ""},
        {"one empty line first", "\r\n" + get + "\r\n", 2, false, true, ""},
        {"three empty lines first", "\r\n\r\n\r\n" + get, 6, false, false, ""},
        {"only empty lines so far", "\r\n\r\n", 4, false, false, ""},
        {"a carriage return alone first", "\r", 0, false, false, ""},
        {"HTTP/1.2", "GET / HTTP/1.2\r\nHost: x\r\n\r\n", 0, false, true,
         "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"HTTP/1.9 after an empty line", "\r\nGET / HTTP/1.9\r\n", 2, false, false,
         "\r\nGET / HTTP/1.1\r\n"},
        {"HTTP/1.0 stays", "GET / HTTP/1.0\r\n\r\n", 0, false, true, ""},
        {"HTTP/2.0 is the parser's to refuse", "GET / HTTP/2.0\r\n\r\n", 0, false, true, ""},
        {"HTTP/1.12 is the parser's to refuse", "GET / HTTP/1.12\r\n\r\n", 0, false, true, ""},
        {"a target that ends in HTTP/1.5", "GET /HTTP/1.5\r\n\r\n", 0, false, true, ""},
        {"a version not yet whole", "GET / HTTP/1.2", 0, false, false, ""},
        {"a folded Transfer-Encoding",
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding:\r\n chunked\r\n\r\n", 0, true, false,
         ""},
        {"a folded field with a tab", get + "X-A: a\r\n\tb\r\n\r\n", 0, true, false, ""},
        {"white space before the first field", "GET / HTTP/1.1\r\n Host: x\r\n\r\n", 0, true, false,
         ""},
        {"a fold in the body is the body's", get + "\r\n a\r\n b", 0, false, true, ""},
        {"lines ended by line feeds alone", "GET / HTTP/1.1\nHost: x\n\n", 0, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.bytes;
        const HeadScan scan = PrepareHead({bytes.data(), bytes.size()});
        EXPECT_EQ(scan.emptyLines, c.emptyLines);
        EXPECT_EQ(scan.folded, c.folded);
        EXPECT_EQ(scan.whole, c.whole);
        EXPECT_EQ(bytes, c.afterwards.empty() ? c.bytes : c.afterwards);
        // Byte by byte, as a slow client sends it: never an answer the whole does not give.
        std::string grown;
        for (const char b : c.bytes) {
            grown += b;
            std::string piece = grown;
            const HeadScan early = PrepareHead({piece.data(), piece.size()});
            EXPECT_LE(early.emptyLines, c.emptyLines) << piece;
            EXPECT_TRUE(!early.folded || c.folded) << piece;
            EXPECT_TRUE(!early.whole || c.whole) << piece;
        }
    }
}

TEST(RawHead, ABareLineFeedInAChunksFramingIsFound) {
    EXPECT_FALSE(HasBareLineFeed(""));
    EXPECT_FALSE(HasBareLineFeed("\r\n1a;name=value\r"));
    EXPECT_FALSE(HasBareLineFeed("0\r\nTrailer: x\r\n"));
    EXPECT_TRUE(HasBareLineFeed("\n0\n\n"));
    EXPECT_TRUE(HasBareLineFeed("2\n{}"));
    EXPECT_TRUE(HasBareLineFeed("\r\n0\r\nTrailer: x\n"));
}

} // namespace
