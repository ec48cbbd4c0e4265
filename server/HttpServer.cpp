#include "server/HttpServer.h"

#include "server/RawHead.h"

#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

using Clock = std::chrono::steady_clock;

// The Date field: an IMF-fixdate, as every answer of a server with a clock carries.
std::string HttpDate() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

// The most the system lets a listening socket hold (Linux caps every backlog at it).
int SystemBacklogCap() {
    std::ifstream file("/proc/sys/net/core/somaxconn");
    int cap = 0;
    return file >> cap && cap > 0 ? cap : 4096;
}

} // namespace

struct HttpServer::Impl {
    class Session;

    HttpLimits limits;
    HttpHandlers handlers;
    asio::io_context io{1};
    // The network thread runs until stopped, even while every request is with a worker.
    asio::executor_work_guard<asio::io_context::executor_type> running{io.get_executor()};
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptRetry{io};
    asio::steady_timer trimTimer{io};
    std::thread network;
    int port = 0;
    int backlog = 0;

    // Connections closed and answers sent since memory was last handed back to the system.
    int doneSinceTrim = 0;
    int quietTicks = 0; // since then, with nothing done

    // On the network thread only.
    int open = 0;
    std::map<std::string, int> perAddress;
    bool stopping = false;

    // Requests read and not yet answered, for a stop that lets them finish.
    std::mutex flightMutex;
    std::condition_variable landed;
    int inFlight = 0;

    // Answers that may take long, each on a worker while its connection waits.
    std::mutex workMutex;
    std::condition_variable workArrived;
    std::deque<std::function<void()>> work;
    std::vector<std::thread> workers;
    bool workersEnd = false;

    void Flying(int change) {
        const std::lock_guard<std::mutex> lock(flightMutex);
        inFlight += change;
        if (inFlight == 0) {
            landed.notify_all();
        }
    }

    void Post(std::function<void()> job) {
        {
            const std::lock_guard<std::mutex> lock(workMutex);
            work.push_back(std::move(job));
        }
        workArrived.notify_one();
    }

    void Work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(workMutex);
                workArrived.wait(lock, [&] { return workersEnd || !work.empty(); });
                if (work.empty()) {
                    return;
                }
                job = std::move(work.front());
                work.pop_front();
            }
            job();
        }
    }

    void Answer(const HttpRequest& request, HttpResponse& response) {
        try {
            handlers.answer(request, response);
        } catch (...) {
            response = handlers.error(500, "the server failed to answer this request",
                                      "服务器未能回答这个请求");
        }
    }

    void Accept();

    // The allocator keeps what connections and answers freed for the process, in every
    // thread's arena, and a flood of them leaves the server at several times its idle size for
    // good. Once connections have closed and nothing is being answered, it is handed back.
    void TrimNow() {
        bool quiet;
        {
            const std::lock_guard<std::mutex> lock(flightMutex);
            quiet = inFlight == 0;
        }
        // Also now and then while quiet: render threads that end free what they drew with.
        if (quiet && (doneSinceTrim > 0 || ++quietTicks >= 15)) {
            doneSinceTrim = 0;
            quietTicks = 0;
            ::malloc_trim(0);
        }
    }
    // The reactor keeps the state of every socket it has watched in a pool it never shrinks,
    // each allocated when first needed: allocated during a flood, they sit one or two to a page
    // among the flood's freed buffers, and no page of those can go back to the system. Made
    // here for as many connections as may be held, they stand together from the start.
    void WarmSocketStates() {
        std::vector<tcp::socket> sockets;
        sockets.reserve(static_cast<std::size_t>(limits.connections) + 16);
        for (int i = 0; i < limits.connections + 16; ++i) {
            tcp::socket socket(io);
            beast::error_code ec;
            socket.open(tcp::v4(), ec);
            if (ec) {
                break; // out of descriptors: as many as there were
            }
            sockets.push_back(std::move(socket));
        }
    }

    void TrimLater() {
        trimTimer.expires_after(std::chrono::seconds(2));
        trimTimer.async_wait([this](beast::error_code ec) {
            if (ec || stopping) {
                return;
            }
            TrimNow();
            TrimLater();
        });
    }
};

// One connection: its heads read against a deadline, each request screened, its body read,
// answered, and the answer written before the next head is read (so pipelined requests are
// answered in order). Everything here runs on the network thread but the answer of a slow
// request.
class HttpServer::Impl::Session : public std::enable_shared_from_this<Session> {
  public:
    Session(Impl& server, tcp::socket socket, std::string address)
        : m_server(server), m_socket(std::move(socket)), m_deadline(server.io),
          m_address(std::move(address)) {}

    void Start() { ReadHead(m_server.limits.headSeconds); }

  private:
    void Arm(int seconds) {
        m_deadline.expires_after(std::chrono::seconds(seconds));
        m_deadline.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) {
                // Late: the pending read or write ends with an error, and the session with it.
                beast::error_code ignored;
                self->m_socket.close(ignored);
            }
        });
    }

    void ReadHead(int seconds) {
        if (m_server.stopping) {
            Close();
            return;
        }
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(m_server.limits.maxHeadBytes));
        m_parser->body_limit(m_server.limits.maxBodyBytes);
        m_scan = {};
        m_looked = false;
        Arm(seconds);
        ScreenHead();
    }

    // The head's bytes are read here until what the parser cannot be trusted with has been
    // seen to (RawHead.h): then the parser takes them. It takes them as soon as they hold the
    // whole head, or more than a head may be, or what it refuses already on its first look,
    // so that it answers a broken head as early as it would alone.
    void ScreenHead() {
        for (;;) {
            m_scan =
                PrepareHead({static_cast<char*>(m_buffer.data().data()), m_buffer.size()}, m_scan);
            if (m_scan.emptyLines == 0) {
                break;
            }
            m_buffer.consume(m_scan.emptyLines);
        }
        if (m_scan.folded) {
            RefuseUnread(400, "a field is folded onto a second line", "有字段折行写到了第二行");
            return;
        }
        if (m_scan.whole || m_buffer.size() > m_server.limits.maxHeadBytes ||
            RefusedAtFirstLook()) {
            ParseHead();
            return;
        }
        ReadSome(&Session::ScreenHead, &Session::HeadCutShort, &Session::OnHead);
    }

    // Reads what the client sends next into the buffer, then goes on with `more`; with `ended`
    // once the client has closed its sending side, with `failed` on any other end.
    void ReadSome(void (Session::*more)(), void (Session::*ended)(),
                  void (Session::*failed)(beast::error_code)) {
        m_socket.async_read_some(
            m_buffer.prepare(beast::read_size(m_buffer, 65536)),
            [self = shared_from_this(), more, ended, failed](beast::error_code ec, std::size_t n) {
                self->m_buffer.commit(n);
                if (ec == asio::error::eof) {
                    self->m_peerDone = true;
                    ((*self).*ended)();
                } else if (ec) {
                    ((*self).*failed)(ec);
                } else {
                    ((*self).*more)();
                }
            });
    }

    // Whether the parser, given the head's first bytes as they came, refuses them already. It
    // looks once, as it does when it reads for itself: after a first look at three bytes or
    // more it waits for the head's end before it reads the rest.
    bool RefusedAtFirstLook() {
        const auto* first = static_cast<const char*>(m_buffer.data().data());
        if (m_looked || m_buffer.size() == 0 || (m_buffer.size() == 1 && *first == '\r')) {
            return false; // nothing yet, or half of an empty line to be dropped
        }
        m_looked = m_buffer.size() >= 3;
        std::string head(first, m_buffer.size());
        if (!m_scan.requestLine) {
            ReadTrailingVersionAsHttp11(head); // as it will read once its line is whole
        }
        http::request_parser<http::empty_body> probe;
        probe.header_limit(static_cast<std::uint32_t>(m_server.limits.maxHeadBytes));
        beast::error_code ec;
        probe.put(asio::buffer(head), ec);
        return ec && ec != http::error::need_more;
    }

    // The client has sent all it will before its head was whole: the parser says what it makes
    // of what came. (Reading on would wait for ever: the end of the stream is told only once.)
    void HeadCutShort() {
        if (m_buffer.size() == 0) {
            OnHead(http::error::end_of_stream);
            return;
        }
        beast::error_code ec;
        m_buffer.consume(m_parser->put(m_buffer.data(), ec));
        if (!ec || ec == http::error::need_more) {
            m_parser->put_eof(ec);
        }
        OnHead(ec ? ec : http::error::partial_message);
    }

    void ParseHead() {
        http::async_read_header(
            m_socket, m_buffer, *m_parser,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHead(ec); });
    }

    // The bookkeeping of a request whose head has come, answered or not.
    void Begin() {
        m_request = HttpRequest{};
        m_response = HttpResponse{};
        m_unread = false;
        m_started = Clock::now();
        m_server.Flying(+1);
        m_flying = true;
        m_request.remoteAddress = m_address;
    }

    // An answer to a request not read to its end; the connection closes after it.
    void RefuseUnread(int status, const std::string& message, const std::string& chinese) {
        if (!m_flying) {
            Begin();
        }
        m_response = m_server.handlers.error(status, message, chinese);
        m_response.close = true;
        m_unread = true;
        Send();
    }

    void OnHead(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == asio::error::operation_aborted ||
            ec == asio::error::eof || ec == asio::error::connection_reset ||
            ec == asio::error::bad_descriptor || (ec && !m_socket.is_open())) {
            Close(); // gone, quiet too long, or never sent a byte of a head
            return;
        }
        Begin();
        if (ec) {
            // A head that cannot be read as HTTP/1.1 says, one too large, or one whose length
            // is over the limit.
            const bool large = ec == http::error::header_limit;
            const bool long_ = ec == http::error::body_limit;
            RefuseUnread(large   ? 431
                         : long_ ? 413
                                 : 400,
                         large   ? "the request's head is too large"
                         : long_ ? "the request is too large"
                                 : "the request cannot be read",
                         large   ? "请求头太大"
                         : long_ ? "请求太大"
                                 : "无法读取这个请求");
            return;
        }
        const auto& head = m_parser->get();
        m_request.method = std::string(head.method_string());
        m_request.target = std::string(head.target());
        m_request.version = head.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
        SplitTarget(m_request.target, &m_request.path, &m_request.params);
        for (const auto& field : head) {
            m_request.headers.emplace_back(std::string(field.name_string()),
                                           std::string(field.value()));
        }
        m_keepAlive = head.keep_alive();
        if (std::optional<HttpResponse> refused = m_server.handlers.screen(m_request)) {
            m_response = std::move(*refused);
            m_response.close = true; // its body, if any, is left unread
            m_unread = !m_parser->is_done();
            Send();
            return;
        }
        if (m_parser->is_done()) {
            OnBody({});
            return;
        }
        // A client that waits to be asked for its body is asked at once; one the screen refused
        // has had its final answer above.
        if (head.version() == 11 && beast::iequals(head[http::field::expect], "100-continue")) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            Arm(m_server.limits.headSeconds);
            asio::async_write(m_socket, asio::buffer(kContinue.data(), kContinue.size()),
                              [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                  if (ec) {
                                      self->Close();
                                      return;
                                  }
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        Arm(m_server.limits.headSeconds); // a body sent as slowly as a head is cut as soon
        PumpBody();
    }

    // The body is read here and given to the parser as it comes, as the parser's own read
    // would, so that a chunked body whose framing ends a line with a bare line feed is refused
    // at once rather than waited on until the connection's time runs out.
    void PumpBody() {
        beast::error_code ec;
        while (m_buffer.size() > 0 && !m_parser->is_done()) {
            const std::size_t used = m_parser->put(m_buffer.data(), ec);
            m_buffer.consume(used);
            if (ec == http::error::need_more) {
                ec = {};
                break;
            }
            if (ec) {
                OnBody(ec);
                return;
            }
            if (used == 0) {
                break;
            }
        }
        if (m_parser->is_done()) {
            OnBody({});
            return;
        }
        if (m_parser->chunked() &&
            HasBareLineFeed({static_cast<const char*>(m_buffer.data().data()), m_buffer.size()})) {
            OnBody(http::error::bad_chunk);
            return;
        }
        ReadSome(&Session::PumpBody, &Session::BodyCutShort, &Session::OnBody);
    }

    // The client has sent all it will: its body is whole or cut short.
    void BodyCutShort() {
        beast::error_code ec;
        m_parser->put_eof(ec);
        OnBody(ec ? ec : http::error::partial_message);
    }

    void OnBody(beast::error_code ec) {
        if (ec) {
            if (!m_socket.is_open() || ec == asio::error::connection_reset) {
                Close();
                return;
            }
            if (ec == http::error::partial_message) {
                // The client has stopped sending before its body was whole: it can still read
                // why, and nothing more is coming to be drained.
                m_response = m_server.handlers.error(
                    400, "the request's body ends before it is whole", "请求内容没有发送完整");
                m_response.close = true;
                Send();
                return;
            }
            RefuseUnread(ec == http::error::body_limit ? 413 : 400,
                         ec == http::error::body_limit ? "the request is too large"
                                                       : "the request cannot be read",
                         ec == http::error::body_limit ? "请求太大" : "无法读取这个请求");
            return;
        }
        m_deadline.cancel();
        m_request.body = std::move(m_parser->get().body());
        if (!m_server.handlers.slow(m_request)) {
            m_server.Answer(m_request, m_response);
            Send();
            return;
        }
        m_server.Post([self = shared_from_this()] {
            self->m_server.Answer(self->m_request, self->m_response);
            asio::post(self->m_server.io, [self] { self->Send(); });
        });
    }

    void Send() {
        ++m_answered;
        const bool close = m_response.close || !m_keepAlive || m_server.stopping ||
                           m_answered >= m_server.limits.requestsPerConnection;
        if (m_server.handlers.answered) {
            m_server.handlers.answered(
                m_request, m_response,
                std::chrono::duration<double>(Clock::now() - m_started).count());
        }
        m_out = {};
        m_out.version(11);
        m_out.result(static_cast<unsigned>(m_response.status));
        m_out.set(http::field::date, HttpDate());
        for (const auto& [name, value] : m_response.headers) {
            m_out.insert(name, value);
        }
        if (close) {
            m_out.set(http::field::connection, "close");
        }
        const int status = m_response.status;
        if (status == 304 || status == 204 || status < 200) {
            // No body, and no length that would claim one.
        } else if (m_request.method == "HEAD") {
            m_out.content_length(m_response.body.size());
        } else {
            m_out.body() = std::move(m_response.body);
            m_out.content_length(m_out.body().size());
        }
        m_closeAfter = close;
        Arm(m_server.limits.idleSeconds); // a reader too slow for the answer loses it
        m_serializer.emplace(m_out);
        if (m_request.method == "HEAD") {
            http::async_write_header(
                m_socket, *m_serializer,
                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->Sent(ec); });
        } else {
            http::async_write(
                m_socket, *m_serializer,
                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->Sent(ec); });
        }
    }

    void Sent(beast::error_code ec) {
        m_serializer.reset();
        m_out = {}; // an image's bytes are not kept while the connection waits for another
        ++m_server.doneSinceTrim;
        Land();
        if (!ec && m_closeAfter && m_unread && !m_peerDone) {
            Linger();
            return;
        }
        if (ec || m_closeAfter) {
            Close();
            return;
        }
        ReadHead(m_server.limits.idleSeconds + m_server.limits.headSeconds);
    }

    // A request answered before all of it was read (refused by its head, or its body too
    // large) may still be arriving: closing now would reset the connection and the client,
    // still sending, would never read its answer. The answer is out and the sending side shut;
    // what still comes is read and dropped, for a few seconds and a few megabytes at most, as a
    // lingering close does.
    void Linger() {
        static constexpr int kLingerSeconds = 5;
        static constexpr std::size_t kLingerBytes = 8 * 1024 * 1024;
        beast::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_send, ignored);
        m_drain = std::make_unique<std::array<char, 16 * 1024>>();
        m_drained = m_buffer.size(); // already read, unread by the parser
        m_buffer.clear();
        Arm(kLingerSeconds);
        DrainSome(kLingerBytes);
    }

    void DrainSome(std::size_t most) {
        m_socket.async_read_some(asio::buffer(*m_drain), [self = shared_from_this(), most](
                                                             beast::error_code ec, std::size_t n) {
            self->m_drained += n;
            if (ec || self->m_drained >= most) {
                self->Close();
                return;
            }
            self->DrainSome(most);
        });
    }

    void Land() {
        if (m_flying) {
            m_flying = false;
            m_server.Flying(-1);
        }
    }

    void Close() {
        if (m_closed) {
            return;
        }
        m_closed = true;
        Land();
        m_deadline.cancel();
        beast::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_send, ignored);
        m_socket.close(ignored);
        --m_server.open;
        ++m_server.doneSinceTrim;
        if (--m_server.perAddress[m_address] <= 0) {
            m_server.perAddress.erase(m_address);
        }
    }

    Impl& m_server;
    tcp::socket m_socket;
    asio::steady_timer m_deadline;
    std::string m_address;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    HttpRequest m_request;
    HttpResponse m_response;
    http::response<http::string_body> m_out;
    std::optional<http::serializer<false, http::string_body>> m_serializer;
    Clock::time_point m_started;
    int m_answered = 0;
    bool m_keepAlive = true;
    bool m_closeAfter = false;
    bool m_unread = false;   // the request was answered before it was read to its end
    bool m_peerDone = false; // the client has closed its sending side
    HeadScan m_scan;         // the head's bytes seen to so far
    bool m_looked = false;   // the parser has had its first look at the head
    std::unique_ptr<std::array<char, 16 * 1024>> m_drain;
    std::size_t m_drained = 0;
    bool m_flying = false;
    bool m_closed = false;
};

void HttpServer::Impl::Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) {
            return;
        }
        if (ec) {
            // Out of descriptors, most likely: try again shortly rather than spin.
            acceptRetry.expires_after(std::chrono::milliseconds(50));
            acceptRetry.async_wait([this](beast::error_code e) {
                if (!e) {
                    Accept();
                }
            });
            return;
        }
        beast::error_code ignored;
        const tcp::endpoint peer = socket.remote_endpoint(ignored);
        std::string address = ignored ? std::string() : peer.address().to_string();
        if (stopping || open >= limits.connections ||
            perAddress[address] >= limits.connectionsPerAddress) {
            if (perAddress[address] == 0) {
                perAddress.erase(address);
            }
            socket.close(ignored); // over a limit: closed at once, holding nothing
        } else {
            socket.set_option(tcp::no_delay(true), ignored);
            ++open;
            ++perAddress[address];
            std::make_shared<Session>(*this, std::move(socket), std::move(address))->Start();
        }
        Accept();
    });
}

HttpServer::HttpServer(HttpLimits limits, HttpHandlers handlers) : m(std::make_unique<Impl>()) {
    m->limits = limits;
    m->handlers = std::move(handlers);
}

HttpServer::~HttpServer() {
    Stop(std::chrono::milliseconds(0));
}

int HttpServer::Port() const {
    return m->port;
}

int HttpServer::Backlog() const {
    return m->backlog;
}

bool HttpServer::Start(const std::string& host, int port, std::string* error) {
    beast::error_code ec;
    tcp::resolver resolver(m->io);
    const auto found = resolver.resolve(
        host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) {
        *error = "no such host or address (" + ec.message() + ")";
        return false;
    }
    for (const auto& entry : found) {
        beast::error_code tried;
        tcp::acceptor acceptor(m->io);
        acceptor.open(entry.endpoint().protocol(), tried);
        // A restart binds at once; a second server on a port in use is refused, not shared.
        if (!tried) {
            acceptor.set_option(asio::socket_base::reuse_address(true), tried);
        }
        if (!tried) {
            acceptor.bind(entry.endpoint(), tried);
        }
        // Clients that connect together wait to be accepted.
        if (!tried) {
            acceptor.listen(m->limits.backlog, tried);
        }
        if (!tried) {
            m->acceptor = std::move(acceptor);
            break;
        }
        ec = tried;
    }
    if (!m->acceptor.is_open()) {
        *error = ec.message();
        return false;
    }
    m->port = m->acceptor.local_endpoint().port();
    m->backlog = std::min(m->limits.backlog, SystemBacklogCap());
    m->WarmSocketStates();
    m->Accept();
    m->TrimLater();
    for (int i = 0; i < std::max(1, m->limits.workers); ++i) {
        m->workers.emplace_back([this] { m->Work(); });
    }
    m->network = std::thread([this] { m->io.run(); });
    return true;
}

void HttpServer::Stop(std::chrono::milliseconds grace) {
    if (!m->network.joinable()) {
        return;
    }
    asio::post(m->io, [this] {
        m->stopping = true;
        beast::error_code ignored;
        m->acceptor.close(ignored);
        m->acceptRetry.cancel();
        m->trimTimer.cancel();
    });
    {
        std::unique_lock<std::mutex> lock(m->flightMutex);
        m->landed.wait_for(lock, grace, [&] { return m->inFlight == 0; });
    }
    m->io.stop();
    m->network.join();
    {
        const std::lock_guard<std::mutex> lock(m->workMutex);
        m->workersEnd = true;
    }
    m->workArrived.notify_all();
    for (std::thread& worker : m->workers) {
        worker.join();
    }
    m->workers.clear();
}

} // namespace server
