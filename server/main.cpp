// sealserver: the seal renderer as an HTTP service (see SealService.h for the routes).

#include "server/SealService.h"

#include <QGuiApplication>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <string>
#include <sys/resource.h>

using server::HttpServer;
using server::SealService;
using server::ServiceOptions;

namespace {

// Nothing here is computed: the ranges and defaults are typed out by hand, so a bound changed in
// Parse, or a default changed in ServiceOptions, has to be changed here too. The text opens right
// after the raw string's bracket, so that no empty line comes before "Usage".
constexpr const char* kUsage = R"(Usage: sealserver [OPTION]...
Serves the seal designer's page and its HTTP API (/api/v1/seal, /api/v1/forms,
/api/v1/openapi.json, /healthz, /metrics).

  --listen ADDR:PORT   where to listen (default 127.0.0.1:8080; [::1]:8080 for
                       IPv6; port 0 picks a free port, said on standard error)
  --fonts DIR          font files a design may name ("main-text-font-file"),
                       taken from DIR only (default: none taken)
  --pictures DIR       SVG and PNG files a design may put in the star's place
                       ("centre-image"), taken from DIR only (default: none)
  --renders N          images drawn at once, of each kind: pixel-exact, and
                       drawn as paths (default: one per core it may
                       run on)
  --queue N            requests that may wait to be drawn (default 64); more
                       are answered 503 at once
  --connections N      connections held at once, 1 to 65536 (default 4096);
                       they cost memory, not threads
  --per-address N      connections one client address may hold, 1 to 65536
                       (default 256)
  --timeout SEC        a request's head not whole this long after its
                       connection opened, or a connection idle this long
                       between requests, loses its connection (default 5)
  --max-side N         widest BMP or PNG drawn, in pixels (default 4000)
  --time-limit SEC     the time one image may take to draw (default 20); a
                       design expected to take longer is refused before it is
                       begun (413), one that takes longer is stopped (400)
  --quiet              no line per request on standard error
  -h, --help           this text
  -V, --version        the version

SIGTERM or SIGINT: requests in flight are answered, then the server stops.
SIGHUP is ignored.
Exit status: 0 stopped by a signal; 1 could not listen; 2 bad options.
)";

// The handler that was in place before ours, kept by main when it installs QuietSessionNotice,
// which passes on to it whatever it does not drop.
QtMessageHandler g_qtMessages = nullptr;

// Drops two notices by their wording, whatever their type: the first must begin the message, the
// second may stand anywhere in it. All other messages go on unchanged to the earlier handler.
void QuietSessionNotice(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) ||
        text.contains(QLatin1String("OpenType support missing for"))) {
        return;
    }
    g_qtMessages(type, context, text);
}

// Reads a plain decimal number within [min, max]. *out is written only on success, so a refused
// value leaves the option as it was. Signs, spaces and an empty text are refused; leading zeros
// are taken, "0080" giving 80.
bool ReadCount(const std::string& text, int min, int max, int* out) {
    // Nine digits at most keep std::stoi from throwing: 999999999 still fits a 32-bit int, while
    // ten digits might not. The range proper is checked after the conversion.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int value = std::stoi(text);
    if (value < min || value > max) {
        return false;
    }
    *out = value;
    return true;
}

// "127.0.0.1:8080", "[::1]:8080", "0.0.0.0:80".
bool ReadListen(const std::string& text, ServiceOptions& options) {
    // The last colon parts host from port, since an IPv6 address has colons of its own:
    // "[::1]:8080" splits into "[::1]" and "8080". A colon at the very start means no host, and
    // refusing it here also means host.front() below never meets an empty string.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    std::string host = text.substr(0, colon);
    // The brackets belong to the written form only; options.host holds the bare address, and main
    // puts them back when it prints the URL. "[]:80" leaves an empty host, refused just below.
    if (host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (host.empty() || !ReadCount(text.substr(colon + 1), 0, 65535, &options.port)) {
        return false;
    }
    options.host = host;
    return true;
}

// Returns an error message, or empty when the options are good.
std::string Parse(int argc, char** argv, ServiceOptions& options, bool* help, bool* version) {
    // Options are taken from left to right, so one given twice keeps its last value. The first bad
    // one ends the parsing, with those before it already stored.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        const std::size_t equals = arg.find('=');
        // Only long options are split, and at the first '=', so a value may hold more of them:
        // "--fonts=/srv/a=b" gives the folder "/srv/a=b".
        const bool inlineValue = arg.rfind("--", 0) == 0 && equals != std::string::npos;
        if (inlineValue) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        // Makes sure `value` is filled, from the part after '=' or else from the next argument. In
        // the second case it advances the loop's own i, so that the value is not then read as an
        // option. False means the command line ended first.
        const auto next = [&]() -> bool {
            if (inlineValue) {
                return true;
            }
            if (i + 1 >= argc) {
                return false;
            }
            value = argv[++i];
            return true;
        };
        if (arg == "-h" || arg == "--help") {
            *help = true;
        } else if (arg == "-V" || arg == "--version") {
            *version = true;
        } else if (arg == "--quiet") {
            options.logRequests = false;
        } else if (arg == "--listen") {
            if (!next() || !ReadListen(value, options)) {
                return "--listen takes ADDR:PORT, as 127.0.0.1:8080 or [::1]:8080";
            }
        } else if (arg == "--fonts") {
            if (!next() || value.empty()) {
                return "--fonts takes a folder";
            }
            options.fontFolder = value;
        } else if (arg == "--pictures") {
            if (!next() || value.empty()) {
                return "--pictures takes a folder";
            }
            options.pictureFolder = value;
        } else if (arg == "--renders") {
            if (!next() || !ReadCount(value, 1, 1024, &options.renders)) {
                return "--renders takes a number from 1 to 1024";
            }
        } else if (arg == "--queue") {
            // Zero is allowed here, unlike for the other counts: no request may then wait by
            // count.
            if (!next() || !ReadCount(value, 0, 65536, &options.waitingRenders)) {
                return "--queue takes a number from 0 to 65536";
            }
        } else if (arg == "--timeout") {
            int seconds = 0;
            if (!next() || !ReadCount(value, 1, 3600, &seconds)) {
                return "--timeout takes seconds from 1 to 3600";
            }
            // One number sets three limits: reading, writing and the idle time between requests.
            options.readTimeoutSec = options.writeTimeoutSec = options.keepAliveSec = seconds;
        } else if (arg == "--connections") {
            if (!next() || !ReadCount(value, 1, 65536, &options.connections)) {
                return "--connections takes a number from 1 to 65536";
            }
        } else if (arg == "--per-address") {
            if (!next() || !ReadCount(value, 1, 65536, &options.connectionsPerAddress)) {
                return "--per-address takes a number from 1 to 65536";
            }
        } else if (arg == "--time-limit") {
            int seconds = 0;
            if (!next() || !ReadCount(value, 1, 3600, &seconds)) {
                return "--time-limit takes seconds from 1 to 3600";
            }
            // Kept in milliseconds; the largest value, 3600 s, is 3,600,000 and fits an int with
            // room for what main adds when stopping.
            options.renderTimeLimitMs = seconds * 1000;
        } else if (arg == "--max-side") {
            if (!next() || !ReadCount(value, 16, 8000, &options.maxImageSide)) {
                return "--max-side takes a number from 16 to 8000";
            }
        } else {
            return "unknown option \"" + arg + "\" (see --help)";
        }
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    ServiceOptions options;
    bool help = false;
    bool version = false;
    // The whole command line is checked before help or version is honoured: "--help --bogus"
    // reports the unknown option and exits with 2.
    if (const std::string problem = Parse(argc, argv, options, &help, &version); !problem.empty()) {
        std::cerr << "sealserver: " << problem << '\n';
        return 2;
    }
    if (help || version) {
        // With both asked, help wins. SEAL_VERSION must be a string literal, as it is joined to
        // its neighbours at compile time.
        std::cout << (help ? kUsage : "sealserver " SEAL_VERSION "\n");
        return 0;
    }
    if (!options.fontFolder.empty() && !std::filesystem::is_directory(options.fontFolder)) {
        std::cerr << "sealserver: --fonts: \"" << options.fontFolder << "\" is not a folder\n";
        return 2;
    }
    if (!options.pictureFolder.empty() && !std::filesystem::is_directory(options.pictureFolder)) {
        std::cerr << "sealserver: --pictures: \"" << options.pictureFolder
                  << "\" is not a folder\n";
        return 2;
    }

    // The signals that stop the server are taken by one thread of ours, never by a thread that
    // might be inside a request: every thread started from here on inherits the mask.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    // sigwait below needs these signals blocked, or their default action would end the process.
    // One that arrives during start-up stays pending and is taken there.
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    // A write to a connection its client has closed then fails with an error instead of killing
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    // A hangup (a terminal closed, or an operator's "reload") must not end the service: it logs
    // to standard error, which has nothing to reopen.
    std::signal(SIGHUP, SIG_IGN);

    // Qt sees the program's name only, never the service's options. It keeps references to both
    // variables, so they must outlive app.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    // Without a display the usual platform plugin could not start. A platform set in the
    // environment is kept; either way it must be settled before app is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Installed before app, so that notices given while it is being built are filtered too.
    g_qtMessages = qInstallMessageHandler(QuietSessionNotice);
    QGuiApplication app(qtArgc, qtArgv);

    // Every connection is a descriptor: as many as the system lets this process have.
    rlimit files{};
    // Raises the soft limit to the hard one, which needs no privilege. If it fails, the service
    // goes on with the limit it had.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    SealService service(options);
    // Declared after the service whose handlers it is given, so it is destroyed first.
    HttpServer server(service.Limits(), service.Handlers());
    if (std::string problem; !server.Start(options.host, options.port, &problem)) {
        std::cerr << "sealserver: cannot listen on " << options.host << ":" << options.port << ": "
                  << problem << '\n';
        return 1;
    }
    // After ReadListen only an IPv6 address holds a colon, and a URL needs it in brackets. The
    // port printed is the server's, as options.port may be 0.
    const bool v6 = options.host.find(':') != std::string::npos;
    std::cerr << "sealserver: listening on http://" << (v6 ? "[" : "") << options.host
              << (v6 ? "]" : "") << ":" << server.Port() << "/" << std::endl;
    // Only a note: the service runs on with the shorter queue.
    if (server.Backlog() < service.Limits().backlog) {
        std::cerr << "sealserver: note: the system holds at most " << server.Backlog()
                  << " connections waiting to be accepted (net.core.somaxconn), not "
                  << service.Limits().backlog << ": a larger burst is turned away" << std::endl;
    }

    // The main thread sleeps here while other threads serve; no Qt event loop is run. The set
    // holds two signals, so one that is not SIGTERM is SIGINT.
    int signal = 0;
    sigwait(&stopping, &signal);
    // The wait given to Stop below is the time limit plus five seconds: with --time-limit 20,
    // 25,000 ms.
    std::cerr << "sealserver: " << (signal == SIGTERM ? "SIGTERM" : "SIGINT")
              << ": finishing the requests in flight" << std::endl;
    // A drawing in flight ends within its time limit; its answer is then sent.
    server.Stop(std::chrono::milliseconds(options.renderTimeLimitMs + 5000));
    std::cerr << "sealserver: stopped" << std::endl;
    return 0;
}
