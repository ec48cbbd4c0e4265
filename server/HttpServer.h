#pragma once
// HTTP/1.1 over Boost.Beast on Asio: one thread waits on every connection at once (epoll), so idle,
// slow and half-sent requests cost a little memory each, never a thread. A request whose head
// is whole is screened, its body read, then answered: at once on that thread when it is cheap,
// or on a worker while its connection is set aside (a drawing), so nothing slow ever holds the
// thread that serves the others.
//
// What a client cannot do here: hold a connection by sending its head slowly (the head must be
// whole headSeconds after the connection opens, or after the last answer plus idleSeconds),
// hold more than connectionsPerAddress connections, open more than `connections` in all (the
// next is closed at once), send a head larger than maxHeadBytes (431, or 414 for the target),
// or a body larger than maxBodyBytes (413). Answers go out in the order their requests came,
// pipelined or not.

#include "server/HttpExchange.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace server {

struct HttpLimits {
    int connections = 4096;
    int connectionsPerAddress = 256;
    int headSeconds = 5;
    int idleSeconds = 5; // a kept-alive connection's quiet between requests, and a slow reader's
    int requestsPerConnection = 1000;
    std::size_t maxHeadBytes = 32 * 1024;
    std::size_t maxBodyBytes = 64 * 1024;
    int workers = 16; // requests answered at once off the network thread
    // Connections the system holds for the server before they are accepted: a burst of this
    // many finds room at once. The system may cap it (net.core.somaxconn).
    int backlog = 8192;
};

struct HttpHandlers {
    // Once a request's head is read: an answer given here is sent at once, the body (if any)
    // left unread and the connection closed after it.
    std::function<std::optional<HttpResponse>(const HttpRequest&)> screen;
    // Whether answering may take long (it is then answered on a worker).
    std::function<bool(const HttpRequest&)> slow;
    // The answer to a whole request.
    std::function<void(const HttpRequest&, HttpResponse&)> answer;
    // An error decided here (413), as the service words its errors: in English and in Chinese.
    std::function<HttpResponse(int status, const std::string& message, const std::string& chinese)>
        error;
    // After every answer: what it was and the seconds from the head read to the answer queued.
    std::function<void(const HttpRequest&, const HttpResponse&, double seconds)> answered;
};

class HttpServer {
  public:
    HttpServer(HttpLimits limits, HttpHandlers handlers);
    ~HttpServer(); // Stop(0)
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds host:port (port 0: any free one) and serves on threads of its own; false with the
    // reason in *error (the host unknown, the port in use, …).
    bool Start(const std::string& host, int port, std::string* error);
    int Port() const;
    // The connections the system holds waiting to be accepted, once started: the limit's
    // backlog, or less where the system caps it.
    int Backlog() const;

    // Takes no more connections, lets the requests being answered finish (at most `grace`),
    // then closes every connection and returns.
    void Stop(std::chrono::milliseconds grace);

  private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace server
