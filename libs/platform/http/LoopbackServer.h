#pragma once
// A small HTTP/1.1 server that only ever listens on the loopback addresses (127.0.0.1,
// and ::1 where the machine has IPv6).
//
// Start binds synchronously, so a port in use fails there. One thread then serves every
// connection from one poll loop, no thread per connection: a thousand idle connections, or
// clients that send a byte at a time, cost a socket each and delay nobody. Each request
// must arrive whole within 10 s of its first byte (of the connection, for the first one),
// a deadline no byte renews; a kept-alive connection waits 2 s for its next one; headers
// and body are 64 KiB each at most. Every request goes to the one handler, on that thread,
// for every method (HEAD is answered from the GET response); a file's bytes are sent as
// the client takes them.
//
// Only requests addressed to the loopback by name reach the handler: a web page elsewhere
// could otherwise point a name of its own at 127.0.0.1 (DNS rebinding) and read the
// served folder through the user's browser. Any other Host header, or none, gets
// "421 Misdirected Request".

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace mlr::http {

struct Request {
    std::string method;
    // The path as the client sent it after percent-decoding, starting with "/"; it may hold
    // any byte, NUL included.
    std::string path;
};

struct Response {
    int status = 200;
    std::string contentType;
    std::multimap<std::string, std::string> headers;
    // The body is either this text or, when filePath is set, the file's bytes (streamed).
    std::string body;
    std::string filePath;
};

// True when a Host header value names this server on the loopback: "localhost",
// "127.0.0.1" or "[::1]" (letters in any case) followed by ":" and `port`; without a port
// only when `port` is 80, the default that clients leave out.
bool IsLoopbackHost(const std::string& host, int port);

class BindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LoopbackServer {
public:
    using Handler = std::function<void(const Request&, Response&)>;

    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Binds `port` on 127.0.0.1 (required) and ::1 (when available) and starts serving.
    // Raises BindError when the port can't be bound; does nothing while listening.
    void Start(int port);
    // Stops serving and waits for the listening threads; does nothing when stopped.
    void Stop() noexcept;
    bool IsListening() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace mlr::http
