/*
 * Serves HTTP/1.1 on the loopback from one thread that polls every socket, so nothing here may
 * block for long, the handler included. Start binds the listeners and starts the thread in Run.
 * Each round accepts new clients, then moves a connection along through OnReadable, which fills
 * its input, and Step, which cuts requests off that input, queues answers and sends them. A
 * connection is read or written, not both: no new request is taken while an answer is pending. One
 * deadline per connection serves as request, keep-alive or send limit, depending on its state.
 * Stop wakes the thread, joins it and only then closes the sockets.
 */
#include "libs/platform/http/LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <list>
#include <thread>
#include <vector>

namespace mlr::http {
namespace {

// A request (its line, headers and body) must arrive whole within this of its first byte,
// or of the connection's start: no byte renews it, so a client that drips a byte at a time
// holds nothing but its own connection for a bounded time.
constexpr int64_t kRequestDeadlineMs = 10000;
// A kept-alive connection waits this long for its next request.
constexpr int64_t kKeepAliveMs = 2000;
// An answer being sent closes after this long without the client taking a byte.
constexpr int64_t kSendStallMs = 10000;
// Checked while the blank line that ends the headers hasn't come: more input than this without it
// is answered with 431.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
// Compared with the declared Content-Length, so a request that is too large is refused before its
// body is awaited.
constexpr size_t kMaxBodyBytes = 64 * 1024;
// A client beyond this count is accepted and closed at once, which keeps the listener's queue
// moving.
constexpr size_t kMaxConnections = 8192;
// The most of a file held in memory for one connection at a time.
constexpr size_t kChunk = 64 * 1024;

// The steady clock never jumps when the system time is set, so deadlines built from it can't
// expire early or stretch.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Changes A to Z only and ignores the locale, so header names and host names compare the same on
// every machine.
std::string AsciiLower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Strips spaces and tabs at both ends and leaves inner ones: for "\t8080 " b is 1, the last kept
// character is at 4, and 4 characters are returned. Text of blanks alone gives an empty string.
std::string Trimmed(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes once, left to right: "%2F" gives 2 * 16 + 15 = 47, a slash, and "%2541" gives "%41", not
// "A". A percent sign without two hex digits after it stays as it is, and so does a plus sign.
std::string PercentDecoded(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the string: in "%41" i + 2 is 2, below the size of 3, while
        // a cut "%4" is copied unchanged.
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = HexDigit(s[i + 1]);
            const int lo = HexDigit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// A status missing from this table still gets a complete status line, with "Unknown" as its text.
const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 421: return "Misdirected Request";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Unknown";
    }
}

// Reads the flags first, so that those already set on the descriptor survive.
void SetNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The state of one client. It doesn't close its descriptor when destroyed: whoever erases it from
// the list closes fd first.
struct Connection {
    int fd = -1;
    // Bytes received and not yet consumed; it can hold the start of the next request, or several
    // requests sent in a row.
    std::string in;
    // The headers and text body at first, then each chunk of the file in turn; outPos counts how
    // much of it the socket has taken.
    std::string out;
    size_t outPos = 0;
    std::unique_ptr<std::ifstream> file;
    // File bytes not yet read into `out`. They are part of the length already announced, so the
    // connection can't be reused before this is 0.
    uint64_t fileLeft = 0;
    // In NowMs time. Its meaning changes with the state: the request must be complete, the next
    // one must begin, the client must take bytes, or it must close its side.
    int64_t deadline = 0;
    bool started = false;      // a byte of the current request came
    bool closeAfter = false;   // close once the answer is sent
    bool peerClosed = false;   // the client sends no more
    bool closing = false;      // answered and shut for writing: what comes is dropped
    // Stays true between two chunks of a file, when `out` is used up but fileLeft isn't 0.
    bool Sending() const { return outPos < out.size() || fileLeft > 0; }
};

} // namespace

// Compares the whole value, not a prefix. With port 8080, "LocalHost:8080" passes, while
// "localhost" and "localhost:8080.example" don't; with port 80 both "localhost" and "localhost:80"
// pass.
bool IsLoopbackHost(const std::string& host, int port)
{
    const std::string h = AsciiLower(host);
    const std::string suffix = ":" + std::to_string(port);
    for (const char* name : {"localhost", "127.0.0.1", "[::1]"}) {
        if (h == std::string(name) + suffix)
            return true;
        if (port == 80 && h == name)
            return true;
    }
    return false;
}

// From Start until the join in Stop, the serving thread alone touches the connections and
// acceptAgainAt.
struct LoopbackServer::Impl {
    Handler handler;
    int port = 0;
    std::vector<int> listeners;
    // An eventfd that Stop writes to. Nobody reads it, so it stays readable until the loop has
    // seen it.
    int wake = -1;
    std::thread thread;
    // A list, because Run holds iterators to its elements while Accept appends and finished
    // connections are erased.
    std::list<Connection> connections;
    int64_t acceptAgainAt = 0;  // out of descriptors: listening waits until then

    ~Impl() { CloseAll(); }

    // Must run when the serving thread is gone, or it would close descriptors still being polled.
    // A second call finds empty lists and wake at -1 and does nothing.
    void CloseAll()
    {
        for (Connection& c : connections)
            ::close(c.fd);
        connections.clear();
        for (int fd : listeners)
            ::close(fd);
        listeners.clear();
        if (wake >= 0)
            ::close(wake);
        wake = -1;
    }

    // A listening socket on the address, or -1.
    static int Listen(int family, const char* address, int port)
    {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        // SO_REUSEADDR only (restart while old sockets linger): SO_REUSEPORT would let a
        // second server bind the same port silently.
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        int ok = -1;
        if (family == AF_INET) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            inet_pton(AF_INET, address, &a.sin_addr);
            ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        } else {
            // Keeps this socket to IPv6 alone; the IPv4 address has its own listener on the same
            // port.
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof(yes));
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(static_cast<uint16_t>(port));
            inet_pton(AF_INET6, address, &a.sin6_addr);
            ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        }
        if (ok != 0 || ::listen(fd, SOMAXCONN) != 0) {
            ::close(fd);
            return -1;
        }
        // Accept calls accept4 until it fails, so on a blocking listener it would hang the whole
        // loop once the queue is empty.
        SetNonBlocking(fd);
        return fd;
    }

    // Drains the listener's queue. The usual way out is accept4 failing because nobody is waiting;
    // the next poll reports later clients.
    void Accept(int listener)
    {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                // The connection stays queued; polling the listener again at once would spin.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    acceptAgainAt = NowMs() + 100;
                return;
            }
            if (connections.size() >= kMaxConnections) {
                ::close(fd);
                continue;
            }
            int yes = 1;
            // Turns off Nagle's algorithm, which could hold back the last small piece of an answer
            // until the client acknowledges earlier ones.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
            Connection c;
            c.fd = fd;
            // Set before any byte arrives, so a client that connects and stays silent is dropped
            // too.
            c.deadline = NowMs() + kRequestDeadlineMs;
            connections.push_back(std::move(c));
        }
    }

    void Answer(Connection& c, int status, const std::string& type, const std::string& body, bool close)
    {
        Response r;
        r.status = status;
        r.contentType = type;
        r.body = body;
        Queue(c, r, false, close);
    }

    // Replaces whatever is in `out`, so it may run only when the previous answer is fully sent;
    // Step sees to that. The head is built after the file is opened, because a file that can't be
    // opened turns the answer into a 404 with another length.
    void Queue(Connection& c, Response& r, bool head, bool close)
    {
        uint64_t length = r.body.size();
        if (!r.filePath.empty()) {
            auto file = std::make_unique<std::ifstream>(r.filePath, std::ios::binary);
            if (!*file) {
                r.status = 404;
                r.contentType = "text/plain";
                r.body = "Not found";
                r.filePath.clear();
                length = r.body.size();
            } else {
                // The size is found by seeking to the end; without the seek back to 0 the first
                // read would return nothing.
                file->seekg(0, std::ios::end);
                length = static_cast<uint64_t>(file->tellg());
                file->seekg(0);
                // For HEAD the file is opened just to learn its length and is closed on return;
                // fileLeft stays 0, so only the headers are sent.
                if (!head) {
                    c.file = std::move(file);
                    c.fileLeft = length;
                }
            }
        }
        std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + Reason(r.status) + "\r\n";
        for (const auto& [name, value] : r.headers)
            out += name + ": " + value + "\r\n";
        if (!r.contentType.empty())
            out += "Content-Type: " + r.contentType + "\r\n";
        out += "Content-Length: " + std::to_string(length) + "\r\n";
        out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        out += "\r\n";
        if (!head && r.filePath.empty())
            out += r.body;
        c.out = std::move(out);
        c.outPos = 0;
        c.closeAfter = close;
        c.deadline = NowMs() + kSendStallMs;
    }

    // Takes the first whole request off `in` and queues its answer; false while it is
    // incomplete.
    bool TakeRequest(Connection& c)
    {
        // Looks for the blank line that ends the headers; `end` is the size of the head without
        // those 4 bytes.
        const size_t end = c.in.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (c.in.size() > kMaxHeaderBytes)
                Answer(c, 431, "text/plain", "The request's headers are too large.\n", true);
            return c.in.size() > kMaxHeaderBytes;
        }
        const std::string head = c.in.substr(0, end);
        size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        std::string host;
        std::string connection;
        uint64_t contentLength = 0;
        bool chunked = false;
        bool badLength = false;
        // lineEnd is at the line break before the header to read. With "GET / HTTP/1.1" it starts
        // at 14, so the first header begins at 16. The last header has no break after it and runs
        // to the end of the head; without headers the loop is skipped and host stays empty.
        while (lineEnd != std::string::npos) {
            const size_t next = head.find("\r\n", lineEnd + 2);
            const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            lineEnd = next;
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string name = AsciiLower(Trimmed(line.substr(0, colon)));
            const std::string value = Trimmed(line.substr(colon + 1));
            if (name == "host")
                host = value;
            else if (name == "connection")
                connection = AsciiLower(value);
            else if (name == "transfer-encoding")
                chunked = true;
            else if (name == "content-length") {
                // strtoull reports overflow through errno, which must be cleared first, and stops
                // at the first character that isn't a digit: "12x" leaves stop on "x" and the
                // request is refused.
                char* stop = nullptr;
                errno = 0;
                contentLength = std::strtoull(value.c_str(), &stop, 10);
                badLength = value.empty() || errno != 0 || *stop != '\0';
            }
        }
        const size_t sp1 = requestLine.find(' ');
        const size_t sp2 = sp1 == std::string::npos ? std::string::npos : requestLine.find(' ', sp1 + 1);
        // Without a usable length nobody can tell where the next request begins, so the connection
        // ends with this answer. Any Transfer-Encoding header counts as chunked, which isn't
        // decoded here.
        if (sp2 == std::string::npos || badLength || chunked) {
            Answer(c, 400, "text/plain", "Bad request.\n", true);
            return true;
        }
        if (contentLength > kMaxBodyBytes) {
            Answer(c, 413, "text/plain", "The request is too large.\n", true);
            return true;
        }
        // The limit check above comes first, so this sum can't overflow. Nothing has been consumed
        // yet: the next call parses the head again with more bytes present.
        if (c.in.size() < end + 4 + contentLength)
            return false;
        // Removes exactly one request: with end at 40 and a body of 5 that is 49 bytes. What
        // follows stays for the next turn of Step. The body itself is not passed to the handler.
        c.in.erase(0, end + 4 + contentLength);
        const std::string method = requestLine.substr(0, sp1);
        std::string target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::string version = requestLine.substr(sp2 + 1);
        // HTTP/1.1 keeps a connection open unless told to close it; HTTP/1.0 closes it unless
        // asked to keep it alive.
        const bool close = connection == "close" || (version == "HTTP/1.0" && connection != "keep-alive");
        // The query is cut off before decoding, so an encoded question mark stays in the path:
        // "/a%3Fb?x=1" becomes "/a%3Fb" and then "/a?b".
        target = target.substr(0, target.find_first_of("?#"));
        if (!IsLoopbackHost(host, port)) {
            Answer(c, 421, "text/plain", "This server answers requests for localhost only.\n", close);
            return true;
        }
        // The handler sees GET for a HEAD request; Queue then sends the same headers, length
        // included, and leaves out the body.
        const bool isHead = method == "HEAD";
        Request request{isHead ? std::string("GET") : method, PercentDecoded(target)};
        Response response;
        // The handler runs on the serving thread: an exception that got out of here would end the
        // process.
        try {
            handler(request, response);
        } catch (...) {
            // Starts afresh, so that headers or a file path set before the exception don't reach
            // the client.
            response = Response();
            response.status = 500;
            response.contentType = "text/plain";
            response.body = "Internal server error.\n";
        }
        // An answer that sends the client elsewhere ends its connection: Qt's client, following
        // it on a connection kept open, at times sent the first request again (under load).
        Queue(c, response, isHead, close || response.status / 100 == 3);
        return true;
    }

    // false when the connection is done with.
    bool OnReadable(Connection& c)
    {
        char buffer[16 * 1024];
        for (;;) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof(buffer), 0);
            if (n > 0) {
                // Only the first byte of a request sets the deadline; later bytes find started
                // true and leave it alone.
                if (!c.started && !c.Sending()) {
                    c.started = true;
                    c.deadline = NowMs() + kRequestDeadlineMs;
                }
                c.in.append(buffer, static_cast<size_t>(n));
                // Bytes past a limit are never kept.
                if (c.in.size() > kMaxHeaderBytes + kMaxBodyBytes + 8)
                    break;
                continue;
            }
            if (n == 0) {
                // Not yet the end of the connection: a client may shut its sending side and still
                // wait for the answer, so Step handles what is buffered first.
                c.peerClosed = true;
                break;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            return false;
        }
        return true;
    }

    // false when the connection is done with.
    bool OnWritable(Connection& c)
    {
        for (;;) {
            if (c.outPos >= c.out.size()) {
                c.out.clear();
                c.outPos = 0;
                if (c.fileLeft == 0)
                    return true;
                // A file of 150000 bytes goes out as chunks of 65536, 65536 and 18928. The next
                // one is read only when the socket has taken the last, so a slow client costs one
                // chunk of memory.
                std::string chunk(static_cast<size_t>(std::min<uint64_t>(c.fileLeft, kChunk)), '\0');
                c.file->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                const auto got = c.file->gcount();
                if (got <= 0)
                    return false;  // the file shrank: the length sent can't be kept
                chunk.resize(static_cast<size_t>(got));
                c.fileLeft -= static_cast<uint64_t>(got);
                c.out = std::move(chunk);
            }
            const ssize_t n = ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
            if (n > 0) {
                c.outPos += static_cast<size_t>(n);
                // Unlike the request deadline, this one is renewed by progress, so a large file
                // may take as long as it needs while the client keeps reading.
                c.deadline = NowMs() + kSendStallMs;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            return false;
        }
    }

    // Answers what came, sends what it can; false when the connection is done with.
    bool Step(Connection& c)
    {
        if (c.closing) {
            c.in.clear();
            return !c.peerClosed;
        }
        for (;;) {
            if (c.Sending()) {
                if (!OnWritable(c))
                    return false;
                if (c.Sending())
                    return true;
                // The answer is complete. Dropping the file here also covers an empty one, which
                // has a stream but no bytes to send.
                c.file.reset();
                if (c.peerClosed && c.in.empty())
                    return false;
                if (c.closeAfter) {
                    // Shut for writing and read to the client's end: closing with its bytes
                    // unread would reset the connection, and the client could lose the answer.
                    ::shutdown(c.fd, SHUT_WR);
                    c.closing = true;
                    c.in.clear();
                    c.deadline = NowMs() + kKeepAliveMs;
                    return true;
                }
                // Bytes left over belong to the next request, which gets the full request time;
                // otherwise the shorter keep-alive wait begins.
                c.started = !c.in.empty();
                c.deadline = NowMs() + (c.started ? kRequestDeadlineMs : kKeepAliveMs);
            }
            // An incomplete request waits for more bytes, unless the client has stopped sending:
            // then it can never be completed and the connection is dropped.
            if (c.in.empty() || !TakeRequest(c))
                return !c.peerClosed;
        }
    }

    // The poll set is rebuilt each round: the wake descriptor at 0, then the listeners, then from
    // `first` on the connections, where fds[i] belongs to index[i - first].
    void Run()
    {
        std::vector<pollfd> fds;
        std::vector<std::list<Connection>::iterator> index;
        for (;;) {
            fds.clear();
            index.clear();
            fds.push_back({wake, POLLIN, 0});
            // During the pause after running out of descriptors the listeners stay in the set with
            // no events asked for, so waiting clients don't wake the loop.
            const bool accepting = NowMs() >= acceptAgainAt;
            for (int fd : listeners)
                fds.push_back({fd, static_cast<short>(accepting ? POLLIN : 0), 0});
            const size_t first = fds.size();
            int64_t next = accepting ? NowMs() + 1000 : acceptAgainAt;
            for (auto it = connections.begin(); it != connections.end(); ++it) {
                // While an answer is pending, input isn't asked for; further requests wait in the
                // kernel's buffer instead of growing `in`.
                fds.push_back({it->fd, static_cast<short>(it->Sending() ? POLLOUT : POLLIN), 0});
                index.push_back(it);
                next = std::min(next, it->deadline);
            }
            // A deadline already past must give 0, since poll takes a negative timeout as "wait
            // forever".
            const int timeout = static_cast<int>(std::max<int64_t>(0, next - NowMs()));
            if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
                return;
            if (fds[0].revents)
                return;  // stop
            // Clients accepted here join the end of the list and have no entry in fds yet, so the
            // loop below doesn't reach them until the next round.
            for (size_t i = 1; i < first; ++i)
                if (fds[i].revents & POLLIN)
                    Accept(fds[i].fd);
            const int64_t now = NowMs();
            // Erasing one list element leaves the iterators to the others valid, so the rest of
            // index can still be used.
            for (size_t i = first; i < fds.size(); ++i) {
                Connection& c = *index[i - first];
                bool keep = true;
                if (fds[i].revents & (POLLERR | POLLNVAL))
                    keep = false;
                else if (fds[i].revents & (POLLIN | POLLHUP))
                    keep = OnReadable(c) && Step(c);
                else if (fds[i].revents & POLLOUT)
                    keep = Step(c);
                else if (now >= c.deadline)
                    keep = false;
                if (!keep) {
                    ::close(c.fd);
                    connections.erase(index[i - first]);
                }
            }
        }
    }
};

LoopbackServer::LoopbackServer(Handler handler) : m(std::make_unique<Impl>())
{
    m->handler = std::move(handler);
}

LoopbackServer::~LoopbackServer()
{
    Stop();
}

void LoopbackServer::Start(int port)
{
    if (IsListening())
        return;
    if (port <= 0 || port > 65535)
        throw BindError("Invalid port " + std::to_string(port));
    // Set before the thread starts, because TakeRequest reads it there for the Host check.
    m->port = port;
    const int v4 = Impl::Listen(AF_INET, "127.0.0.1", port);
    // Nothing has been stored in listeners yet, so after this exception IsListening is still false
    // and Start can be tried again with another port.
    if (v4 < 0)
        throw BindError("Could not bind socket on 127.0.0.1:" + std::to_string(port) +
                        ": the port is in use or access was refused");
    m->listeners.push_back(v4);
    // IPv6 is a convenience for browsers that resolve localhost to ::1 first; a machine
    // without it still serves on IPv4.
    const int v6 = Impl::Listen(AF_INET6, "::1", port);
    if (v6 >= 0)
        m->listeners.push_back(v6);
    m->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The thread holds a plain pointer to Impl, which is why the destructor has to go through Stop
    // and its join.
    m->thread = std::thread([impl = m.get()] { impl->Run(); });
}

// Must not be called from the handler: that runs on the thread joined here, which can't wait for
// itself.
void LoopbackServer::Stop() noexcept
{
    if (m->thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m->wake, &one, sizeof(one));
        m->thread.join();
    }
    // Comes after the join, when no other thread uses the descriptors any more. It also empties
    // listeners, so Start can be called again.
    m->CloseAll();
}

bool LoopbackServer::IsListening() const
{
    return !m->listeners.empty();
}

} // namespace mlr::http
