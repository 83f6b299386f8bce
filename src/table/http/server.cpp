// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/http/server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/version.hpp>
#include <csignal>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "screen/platform/printable.h"
#include "table/http/rules.h"

namespace cubefall::table::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;

namespace {

// Accepts connections and carries each one through a loop of reading a request, handing it to the
// App and writing the answer. Server binds and listens when built, and run() starts accepting and
// lends its threads to one io_context. Each accepted socket gets a strand and a Session, which
// pending handlers keep alive through shared pointers, so a connection's steps do not overlap even
// with several threads. A Session reads head, then body, then waits for the App's callback, and
// reads again only once its answer is written. Sessions share the options, the App, the metrics
// and the count of open connections kept here.
struct Shared {
    ServerOptions options;
    App& app;
    Metrics& metrics;
    std::atomic<std::size_t> open{0};
};

std::string PeerOf(const tcp::socket& socket) {
    boost::system::error_code ec;
    auto address = socket.remote_endpoint(ec).address();
    if (ec) return "unknown";
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

// One connection, for as long as it lasts. Nothing else owns it: each pending handler holds
// `self`, and when the last is dropped the destructor runs. A new asynchronous step must capture
// `self` too, or the session may be gone when it completes.
class Session : public std::enable_shared_from_this<Session> {
public:
    // The peer's address is read once here, while the socket is open, and reused for each request
    // on the connection.
    Session(tcp::socket socket, Shared& shared) : stream_(std::move(socket)), shared_(shared) {
        peer_ = PeerOf(stream_.socket());
        shared_.metrics.connection_opened();
    }
    ~Session() {
        shared_.metrics.connection_closed();
        // Gives back the place that accept() counted before it made this session.
        --shared_.open;
    }

    void start() {
        // Moves to the connection's strand before the first read. This cannot be done in the
        // constructor, because shared_from_this() needs a shared_ptr that already owns the object.
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_header(); });
    }

private:
    void read_header() {
        // A parser reads one message, so each request gets a fresh one with its limits set again.
        // buffer_ is kept, since it may already hold the first bytes of the next request.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(shared_.options.max_header));
        parser_->body_limit(shared_.options.max_body);
        stream_.expires_after(shared_.options.header_timeout);
        bhttp::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
    }

    void on_header(beast::error_code ec) {
        if (ec) return refuse_read(ec);
        const auto length = parser_->content_length();
        // A declared length over the limit is refused before the body is read, and before the 100
        // below would invite the client to send it. A chunked body declares none and is caught by
        // the parser's body_limit while it is read.
        if (length && *length > shared_.options.max_body) return too_large();
        stream_.expires_after(shared_.options.request_timeout);
        const auto& head = parser_->get();
        // A client that sent this field may hold its body back until it sees the interim answer,
        // so the body is read only after that answer is written.
        if (beast::iequals(head[bhttp::field::expect], "100-continue")) {
            // Shared with the handler, because async_write needs the message to live until the
            // write completes.
            auto go_on = std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_, 11);
            return bhttp::async_write(stream_, *go_on,
                                      [self = shared_from_this(), go_on](beast::error_code wec, std::size_t) {
                                          if (!wec) self->read_body();
                                      });
        }
        read_body();
    }

    void read_body() {
        bhttp::async_read(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
    }

    void on_body(beast::error_code ec) {
        if (ec) return refuse_read(ec);
        // The answer may wait for a replay and the database, which have
        // time limits of their own; the client waits for it.
        stream_.expires_never();
        auto& message = parser_->get();
        keep_alive_ = message.keep_alive();
        head_ = message.method() == bhttp::verb::head;
        // The fields are copied out because the views point into parser_, which the next
        // read_header() replaces. The body is moved, as it is the large part, and peer_ is copied
        // since later requests need it.
        Request request{std::string(message.method_string()),
                        std::string(message.target()),
                        std::string(message[bhttp::field::content_type]),
                        std::move(message.body()),
                        peer_,
                        std::string(message[bhttp::field::origin]),
                        std::string(message[bhttp::field::access_control_request_method])};
        shared_.app.handle(std::move(request), [self = shared_from_this()](Response response) {
            // The App may call back on whatever thread it likes; posting to the stream's executor
            // brings the answer back to the strand before the session's state is touched.
            net::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
                self->write(std::move(response), !self->keep_alive_);
            });
        });
    }

    // A read that ended without a whole request: a time limit, the client
    // leaving, or a request that is not HTTP or too large.
    void refuse_read(beast::error_code ec) {
        if (ec == bhttp::error::body_limit) return too_large();
        if (ec == bhttp::error::header_limit) {
            return write(ErrorResponse(431, "the request's head is larger than 16 KB"), true);
        }
        // bad_target only stands in for its category, Beast's HTTP errors: a malformed request
        // line or field gets a 400. The two exceptions mean the client closed between requests or
        // halfway through one. Those, time limits and socket errors have no one to answer, so the
        // connection just closes.
        if (ec.category() == beast::error_code(bhttp::error::bad_target).category() &&
            ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message) {
            return write(ErrorResponse(400, "the request is not HTTP/1.1 the table reads"), true);
        }
        close();
    }

    // Its head has been read: a page of an allowed origin is let read why.
    void too_large() {
        Response refusal =
            ErrorResponse(413, "the recording is larger than " + std::to_string(shared_.options.max_body) +
                                   " bytes, the most a game's recording holds");
        shared_.app.share_with_origin(std::string(parser_->get()[bhttp::field::origin]), refusal);
        write(std::move(refusal), true);
    }

    void write(Response response, bool close_after) {
        auto message =
            std::make_shared<bhttp::response<bhttp::string_body>>(static_cast<bhttp::status>(response.status), 11);
        message->set(bhttp::field::server, "cubefall-table");
        if (!response.content_type.empty()) message->set(bhttp::field::content_type, response.content_type);
        message->set("X-Content-Type-Options", "nosniff");
        message->set("Referrer-Policy", "no-referrer");
        // set() replaces a field of the same name, so a header the App gives wins over the ones
        // set above.
        for (auto& [field, value] : response.headers) message->set(field, value);
        message->body() = std::move(response.body);
        message->keep_alive(!close_after);
        // Computes Content-Length from the body, so it must run after the body is set and before a
        // HEAD answer clears it: a 500-byte page still announces 500.
        message->prepare_payload();
        if (head_) {
            // The answer to HEAD says the length of the body it leaves out.
            message->body().clear();
            // Cleared for the next request: if that one fails in its head, it is answered without
            // passing on_body(), and its error must keep its body.
            head_ = false;
        }
        stream_.expires_after(shared_.options.request_timeout);
        bhttp::async_write(stream_, *message,
                           [self = shared_from_this(), message, close_after](beast::error_code ec, std::size_t) {
                               if (ec || close_after) return self->close();
                               self->read_header();
                           });
    }

    // Sends the end of the stream before closing. The error is ignored because the client may have
    // left first.
    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    Shared& shared_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    bool keep_alive_ = false;
    bool head_ = false;
};

}  // namespace

bool SplitListen(const std::string& text, std::string& host, std::string& port) {
    std::string::size_type colon;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        host = text.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = text.rfind(':');
        if (colon == std::string::npos) return false;
        host = text.substr(0, colon);
        if (host.find(':') != std::string::npos) return false;
    }
    port = text.substr(colon + 1);
    if (host.empty()) host = "127.0.0.1";
    return ParseCount(port, 65535).has_value() || port == "0";
}

struct Server::Impl {
    Impl(ServerOptions options, App& app, Metrics& metrics)
        : shared{std::move(options), app, metrics}, acceptor(io), retry(io) {}

    void accept() {
        acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
            if (ec) {
                // Out of open files or the like: a moment later some
                // connection will have closed.
                if (ec == net::error::operation_aborted) return;
                retry.expires_after(std::chrono::milliseconds(50));
                // No accept is pending during this wait, so this handler has to start the next one
                // or the table would take no more connections.
                retry.async_wait([this](beast::error_code wec) {
                    if (!wec) accept();
                });
                return;
            }
            // fetch_add gives the count before this connection: with a limit of 4096, the 4096th
            // sees 4095 and is let in, the next sees 4096 and is closed unanswered. From here the
            // Session's destructor takes the count back.
            if (shared.open.fetch_add(1) >= shared.options.max_connections) {
                --shared.open;
                shared.metrics.connection_refused();
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                std::make_shared<Session>(std::move(socket), shared)->start();
            }
            accept();
        });
    }

    // Order matters: members are destroyed from the last to the first, so `shared` outlives `io`.
    // Destroying `io` drops the handlers still pending and with them their Sessions, whose
    // destructors use `shared`.
    Shared shared;
    net::io_context io;
    tcp::acceptor acceptor;
    net::steady_timer retry;
};

Server::Server(ServerOptions options, App& app, Metrics& metrics)
    : impl_(std::make_unique<Impl>(std::move(options), app, metrics)) {
    // `options` has been moved from by now, so the settings are read from the copy in Impl.
    auto& o = impl_->shared.options;
    beast::error_code ec;
    const auto address = net::ip::make_address(o.host, ec);
    if (ec) throw std::runtime_error("cannot listen on " + Printable(o.host) + ": not an IP address");
    const auto port = ParseCount(o.port, 65535);
    // Port 0 lets the system choose; url() then reads the real one back from the acceptor.
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port ? *port : 0));
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    // Must come before bind: it lets a restarted table take its port again while old connections
    // linger. Each step is skipped once `ec` is set, so the message below is that of the first
    // failure.
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        throw std::runtime_error("cannot listen on " + Printable(o.host) + ":" + Printable(o.port) + ": " +
                                 ec.message());
    }
}

Server::~Server() = default;

std::string Server::url() const {
    const auto endpoint = impl_->acceptor.local_endpoint();
    const auto address = endpoint.address();
    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return "http://" + host + ":" + std::to_string(endpoint.port()) + "/";
}

void Server::run() {
    net::signal_set signals(impl_->io, SIGINT, SIGTERM);
    // stop() makes run() return in each thread without waiting for requests in progress.
    signals.async_wait([this](beast::error_code, int) { impl_->io.stop(); });
    impl_->accept();
    std::vector<std::thread> threads;
    const unsigned count = std::max(1u, impl_->shared.options.io_threads);
    // Counts from 1 because the calling thread serves as well: io_threads of 2 starts one more
    // thread, and 0 is treated as 1.
    for (unsigned i = 1; i < count; ++i) threads.emplace_back([this] { impl_->io.run(); });
    impl_->io.run();
    for (auto& t : threads) t.join();
}

}  // namespace cubefall::table::http
