#pragma once
// How a sealserver runs: where it listens and the limits it holds every request to. The limits
// are decided here once; the handlers only read them.

#include <cstddef>
#include <string>

namespace server {

struct ServiceOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    // Font files a design may name ("main-text-font-file"), taken from this folder and never
    // outside it; empty: a design may name none.
    std::string fontFolder;
    // Pictures a design may put in the star's place ("centre-image"), the same way.
    std::string pictureFolder;

    // A request's body (a design as JSON). Larger: 413.
    std::size_t maxBodyBytes = 64 * 1024;
    // The widest BMP or PNG drawn (a 42 mm seal at 1200 dpi is 1984 pixels): about 64 MB
    // while drawn. SVG and PDF are not held to it.
    int maxImageSide = 4000;
    // Images drawn at once (0: one per core) and requests that may wait for one; a request
    // beyond those, or one that waits longer than renderWaitMs, is answered 503.
    int renders = 0;
    int waitingRenders = 64;
    int renderWaitMs = 10000;
    // The time one request's image may take to be prepared and drawn; a design that takes
    // longer is answered 400, naming the limit, and its thread is free again soon after.
    int renderTimeLimitMs = 20000;
    // Connections held at once (each costs some memory, no thread), and from one address. A
    // request's head must be whole readTimeoutSec after its connection opens (or after the last
    // answer and keepAliveSec more); a connection quiet for keepAliveSec is closed.
    int connections = 4096;
    int connectionsPerAddress = 256;
    int readTimeoutSec = 5;
    int writeTimeoutSec = 5;
    int keepAliveSec = 5;
    int keepAliveRequests = 1000;
    // One line a request on standard error.
    bool logRequests = true;
};

} // namespace server
