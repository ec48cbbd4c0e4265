// A head's bytes as they come, in pieces: what is dropped, rewritten or refused before the
// parser reads them, and that nothing past the head is looked at.

#include "server/RawHead.h"

#include <gtest/gtest.h>
#include <string>

using namespace server;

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
        // As the service scans: empty lines dropped as they are found, and scanned again.
        const auto scanned = [](std::string& bytes, HeadScan from, std::size_t* dropped) {
            for (;;) {
                from = PrepareHead({bytes.data(), bytes.size()}, from);
                if (from.emptyLines == 0) {
                    return from;
                }
                *dropped += from.emptyLines;
                bytes.erase(0, from.emptyLines);
            }
        };
        std::string whole = c.bytes;
        std::size_t dropped = 0;
        const HeadScan scan = scanned(whole, {}, &dropped);
        EXPECT_EQ(dropped, c.emptyLines);
        EXPECT_EQ(scan.folded, c.folded);
        EXPECT_EQ(scan.whole, c.whole);
        EXPECT_EQ(c.bytes.substr(0, dropped) + whole,
                  c.afterwards.empty() ? c.bytes : c.afterwards);
        // Byte by byte, as a slow client sends it, going on from the last scan: the same
        // answers in the end, and none early that the whole does not give.
        std::string grown;
        HeadScan going;
        std::size_t droppedGoing = 0;
        for (const char b : c.bytes) {
            if (going.folded || going.whole) {
                break;
            }
            grown += b;
            going = scanned(grown, going, &droppedGoing);
            EXPECT_TRUE(!going.folded || c.folded) << grown;
            EXPECT_TRUE(!going.whole || c.whole) << grown;
        }
        EXPECT_EQ(droppedGoing, c.emptyLines);
        EXPECT_EQ(going.folded, c.folded);
        EXPECT_EQ(going.whole, c.whole);
        if (!going.folded && !going.whole) {
            EXPECT_EQ(c.bytes.substr(0, droppedGoing) + grown,
                      c.afterwards.empty() ? c.bytes : c.afterwards);
        }
    }
}

// A request line still coming, as the parser's first look is given it.
TEST(RawHead, AVersionStillComingIsReadAsItWillBe) {
    const struct {
        std::string line, after;
    } cases[] = {
        {"GET / HTTP/1.2", "GET / HTTP/1.1"},
        {"GET / HTTP/1.9\r", "GET / HTTP/1.1\r"},
        {"GET / HTTP/1.1", "GET / HTTP/1.1"},
        {"GET / HTTP/1.0", "GET / HTTP/1.0"},
        {"GET / HTTP/1.", "GET / HTTP/1."},
        {"GET /HTTP/1.5", "GET /HTTP/1.5"},
        {"GET / HTTP/2.2", "GET / HTTP/2.2"},
        {"HTTP/1.3", "HTTP/1.1"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string line = c.line;
        ReadTrailingVersionAsHttp11(line);
        EXPECT_EQ(line, c.after) << c.line;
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
