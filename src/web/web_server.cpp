/*
 * Accepts TCP connections, wrapped in TLS when a certificate is loaded, and gives each a
 * Connection that reads HTTP requests one after another and answers them through the app, or turns
 * into an event stream that the server feeds. A poller thread looks at the board source, the
 * accounts and the roll-call file once per poll interval, then posts publish onto the io_context,
 * where snapshot_, the cached board events and sinks_ are used after start. A timer repeats
 * heartbeat, which sends an alive event to each stream or ends one whose grant no longer holds.
 * Deferred answers run on one of two WorkPools and come back through the connection's executor.
 * start must succeed before anything is served; stop halts the pools and the poller before the
 * acceptor and timers.
 */
#include "web/web_server.h"

#include <sys/resource.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <deque>
#include <iostream>

#include "platform/paths.h"
#include "web/http_wire.h"
#include "web/roll_call.h"

namespace velmir::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Wall-clock time, so it follows any change of the system clock; the board poll and the
// heartbeat's grant check (in seconds) both take it.
std::int64_t unixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// One connection: requests one after another (keep-alive), or, once it asks
// for the event stream, the stream to its end.
template <class Stream>
class Connection : public StreamSink, public std::enable_shared_from_this<Connection<Stream>> {
  public:
    // counts_ is a shared copy so that the destructor can still update the counts after the server
    // is gone; deadline_ runs on the stream's own executor.
    Connection(WebServer& server, Stream stream, std::string peer,
               std::shared_ptr<asio::ssl::context> tls)
        : server_(server), counts_(server.counts()), tls_(std::move(tls)),
          stream_(std::move(stream)), peer_(std::move(peer)), deadline_(stream_.get_executor()) {}

    // Releases the per-address stream slot, but only if tryOpen granted one, and gives back the
    // connection that accept counted before creating this object.
    ~Connection() override {
        if (streamOpen_)
            counts_->streams.close(streamAddress_);
        --counts_->connections;
    }

    // The handshake is bounded by writeTimeout through the TCP stream's own expiry; if it fails,
    // no handler keeps the connection alive, so it is destroyed and its count released.
    void start() {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            lowest().expires_after(server_.limits().writeTimeout);
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](error_code ec) {
                                        if (!ec)
                                            self->waitForRequest();
                                    });
        } else {
            waitForRequest();
        }
    }

    // At most 8 events wait, counting the one being written: with 8 queued, a 9th push closes the
    // connection. A write starts only when the queue goes from empty to one, because otherwise
    // writeNext's handler is already working through it.
    void push(std::shared_ptr<const std::string> event) override {
        // A client that takes nothing for a while is dropped rather than
        // letting its events pile up.
        if (queue_.size() >= 8) {
            close();
            return;
        }
        queue_.push_back(std::move(event));
        if (queue_.size() == 1)
            writeNext();
    }

    JsonFields fields() const override { return fields_; }
    const StreamGrant& grant() const override { return grant_; }
    bool rollCall() const override { return rollCall_; }
    void end() override { close(); }

  private:
    // The TCP stream that sits under TLS, or the stream itself when plain; timeouts and socket
    // calls go through it.
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

    // A read of ours runs until deadline_ cancels it.
    // (A deadline that fires just as its read completes, its handler already
    // queued, belongs to that read and must not cut the next one short.)
    void armDeadline(std::chrono::milliseconds after) {
        // Each arm takes a new generation from deadlineCount_, and cancelDeadline bumps it as
        // well, so a stale timer finds a different count and does nothing. The timer holds only a
        // weak pointer, so a pending deadline never keeps a closed connection alive. Cancelling
        // the socket makes the pending read end with an error while timedOut_ tells onRead why.
        deadline_.expires_after(after);
        deadline_.async_wait(
            [weak = this->weak_from_this(), armed = ++deadlineCount_](error_code ec) {
                auto self = weak.lock();
                if (ec || !self || self->deadlineCount_ != armed)
                    return;
                self->timedOut_ = true;
                error_code ignored;
                self->lowest().socket().cancel(ignored);
            });
    }

    void cancelDeadline() {
        ++deadlineCount_;
        deadline_.cancel();
    }

    void waitForRequest() {
        // Clears the write timeout that send left on the stream; a fresh parser is needed for each
        // request.
        lowest().expires_never();
        parser_.emplace();
        applyLimits(*parser_, server_.limits());
        timedOut_ = false;
        // Bytes left over from the previous read, such as a pipelined request, skip the idle wait
        // and go straight to the header deadline.
        if (buffer_.size() > 0) {
            readRequest();
            return;
        }
        // Idle until the first byte, then the header within its own time.
        armDeadline(server_.limits().idleTimeout);
        // A read of any size ends the idle wait, so one arriving byte is enough to start the
        // header timer.
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = this->shared_from_this()](error_code ec, std::size_t n) {
                                    self->cancelDeadline();
                                    if (ec)
                                        return self->close();
                                    self->buffer_.commit(n);
                                    self->readRequest();
                                });
    }

    void readRequest() {
        // A single deadline covers the whole async_read, head and body together.
        armDeadline(server_.limits().headerTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](error_code ec, std::size_t) {
                             self->cancelDeadline();
                             self->onRead(ec);
                         });
    }

    void onRead(error_code ec) {
        const WebLimits& limits = server_.limits();
        // Checked first because the cancelled read reports an error that would otherwise close the
        // connection silently. The limit is shown in whole seconds by integer division: 10000 ms
        // gives "10 s", 1500 ms gives "1 s".
        if (timedOut_) {
            HttpResponse r =
                textResponse(408, "Request timeout: the request did not arrive whole within " +
                                      std::to_string(limits.headerTimeout.count() / 1000) + " s");
            return send(finish(r), false, false);
        }
        // The peer went away or the read was cancelled: nothing can be answered, so the connection
        // just closes.
        if (ec == http::error::end_of_stream || ec == asio::error::eof ||
            ec == asio::error::connection_reset || ec == asio::error::operation_aborted)
            return close();
        // Any other read error gets the response parseFailure builds, without keep-alive, so the
        // connection shuts down after it.
        if (ec)
            return send(finish(parseFailure(ec, limits)), false, false);

        ParsedRequest parsed =
            fromWire(parser_->get(), peer_, std::is_same_v<Stream, TlsStream>, limits);
        const bool head = parsed.request.method == "HEAD";
        // The HEAD flag still applies to refusals, so a HEAD request gets the headers without a
        // body.
        if (parsed.refusal)
            return send(finish(*parsed.refusal), head, false);
        // The snapshot pointer keeps this board alive for the handler even if publish replaces
        // snapshot_ meanwhile.
        auto snapshot = server_.snapshot();
        HttpResponse r = server_.app().handle(parsed.request, *snapshot, server_.checkedAtMs());
        if (r.kind == ResponseKind::Deferred)
            return runDeferred(std::move(r), head, parsed.keepAlive);
        if (r.kind != ResponseKind::EventStream)
            return send(r, head, parsed.keepAlive);

        streamAddress_ = server_.app().clientAddress(parsed.request);
        // streamOpen_ is set only once a slot is granted, so the destructor and close never
        // release a slot that was never taken.
        if (!counts_->streams.tryOpen(streamAddress_))
            return send(finish(textResponse(429, "Too many requests: at most " +
                                                     std::to_string(limits.maxStreamsPerAddress) +
                                                     " event streams are open from one address")),
                        false, false);
        streamOpen_ = true;
        const Viewer viewer = server_.app().viewerOf(parsed.request, *snapshot);
        fields_ = server_.app().fieldsFor(viewer);
        grant_ = grantOf(viewer.identity);
        // The roll-call's page asks for its ticks too.
        const std::string_view target = parsed.request.target;
        // A plain substring test: "muster=1" anywhere in the target counts.
        rollCall_ = viewer.mayRollCall() && target.find("muster=1") != std::string_view::npos;
        auto self = this->shared_from_this();
        server_.addStream(self);
        // The response head and stream preamble are the first item queued, so they reach the
        // client before any event; then come the current board event and, when one exists, the
        // last roll-call event.
        std::string start = responseBytes(r, false, false);
        start += streamPreamble();
        push(std::make_shared<const std::string>(std::move(start)));
        push(server_.boardEventFor(fields_));
        if (rollCall_ && server_.rollCallEvent())
            push(server_.rollCallEvent());
    }

    // Work that needs the board folder or a password hash runs on a worker;
    // its answer comes back to this connection's thread.
    void runDeferred(HttpResponse r, bool head, bool keepAlive) {
        // The executor is captured so the answer is handled back on the connection's thread rather
        // than the worker's.
        auto executor = stream_.get_executor();
        auto self = this->shared_from_this();
        const bool taken = server_.defer(
            r.workKind, [self, work = std::move(r.work), head, keepAlive, executor]() mutable {
                HttpResponse done = work();
                // The worker keeps no hold of the connection: it ends on its
                // own thread.
                asio::post(executor, [self = std::move(self), done = std::move(done), head,
                                      keepAlive]() { self->send(done, head, keepAlive); });
            });
        // When the pool's queue is full or stopping, the client gets 503 and the connection closes
        // after it.
        if (!taken)
            send(finish(textResponse(503, "Service unavailable: too many requests wait for the "
                                          "board folder or for a password check; try again")),
                 head, false);
    }

    // A refusal carries the headers every answer carries.
    HttpResponse finish(HttpResponse r) {
        // The dummy request for "/api/" carries the connection's TLS flag, so addCommonHeaders
        // chooses headers as it would for that target over this transport.
        HttpRequest none;
        none.target = "/api/";
        none.tls = std::is_same_v<Stream, TlsStream>;
        server_.app().addCommonHeaders(none, r);
        return r;
    }

    void send(const HttpResponse& r, bool head, bool keepAlive) {
        // The handler holds bytes, keeping the buffer alive until the write completes. Without
        // keep-alive the connection sends its shutdown and closes; with it, the next request is
        // awaited.
        auto bytes = std::make_shared<const std::string>(responseBytes(r, head, keepAlive));
        lowest().expires_after(server_.limits().writeTimeout);
        asio::async_write(
            stream_, asio::buffer(*bytes),
            [self = this->shared_from_this(), bytes, keepAlive](error_code ec, std::size_t) {
                if (ec)
                    return self->close();
                if (keepAlive)
                    return self->waitForRequest();
                self->shutdown();
            });
    }

    void writeNext() {
        lowest().expires_after(server_.limits().writeTimeout);
        // The front entry is popped only after its write completes, so the buffer being written
        // stays alive. When the queue empties, the write timeout is cleared so an idle stream is
        // not cut off between events.
        asio::async_write(stream_, asio::buffer(*queue_.front()),
                          [self = this->shared_from_this()](error_code ec, std::size_t) {
                              if (ec)
                                  return self->close();
                              self->queue_.pop_front();
                              if (!self->queue_.empty())
                                  self->writeNext();
                              else
                                  self->lowest().expires_never();
                          });
    }

    void shutdown() {
        error_code ignored;
        // Sends the end of the stream before closing, so the client sees the answer end cleanly.
        lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
        close();
    }

    void close() {
        // Repeated calls do nothing. Removing the stream drops the server's reference; the
        // connection is destroyed once its last pending handler lets go.
        if (closed_)
            return;
        closed_ = true;
        cancelDeadline();
        error_code ignored;
        lowest().socket().close(ignored);
        queue_.clear();
        if (streamOpen_)
            server_.removeStream(this);
    }

    WebServer& server_; // not to be used once closed (the server may be gone)
    std::shared_ptr<ConnectionCounts> counts_;
    std::shared_ptr<asio::ssl::context> tls_; // outlives stream_
    Stream stream_;
    std::string peer_;
    asio::steady_timer deadline_;
    beast::flat_buffer buffer_;
    std::optional<RequestParser> parser_;
    bool timedOut_ = false;
    // The deadline generation that armDeadline and cancelDeadline advance; a timer acts only while
    // its captured value still matches.
    unsigned deadlineCount_ = 0;
    bool closed_ = false;
    bool streamOpen_ = false;
    std::string streamAddress_;
    JsonFields fields_ = JsonFields::WithoutPhoneAndNote;
    StreamGrant grant_;
    bool rollCall_ = false;
    // Events waiting to be written; the front one is the one being written.
    std::deque<std::shared_ptr<const std::string>> queue_;
};

// Raises the soft limit only, capped by the hard limit: asking for 1064 with a hard limit of 1024
// sets 1024. A failing call leaves the limit as it was.
void raiseOpenFileLimit(std::size_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted)
        return;
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, wanted);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Allows only TLS 1.2 and later. On failure it returns null and sets problem to the file and the
// reason.
std::shared_ptr<asio::ssl::context> loadTls(const WebOptions& o, std::string& problem) {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                         asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                         asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
    error_code ec;
    context->use_certificate_chain_file(o.tlsCert, ec);
    if (ec) {
        problem = "cannot use the certificate " + o.tlsCert + ": " + ec.message();
        return nullptr;
    }
    context->use_private_key_file(o.tlsKey, asio::ssl::context::pem, ec);
    if (ec) {
        problem = "cannot use the key " + o.tlsKey + ": " + ec.message();
        return nullptr;
    }
    return context;
}

} // namespace

// Threads start at once and share this pool's queue through run.
WorkPool::WorkPool(std::size_t threads, std::size_t maxWaiting) : maxWaiting_(maxWaiting) {
    for (std::size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this] { run(); });
}

WorkPool::~WorkPool() {
    stop();
}

// Refuses when stopping or when the queue is full: with maxWaiting 64 and 64 waiting, the 65th is
// refused. The wake happens after the lock is released.
bool WorkPool::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= maxWaiting_)
            return false;
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
    return true;
}

void WorkPool::stop() {
    // Work not yet begun is moved out and destroyed only after the threads are joined; work
    // already running finishes first. A second call finds the threads joined and does nothing.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable())
            t.join();
}

void WorkPool::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Stopping wins over a non-empty queue, so remaining work never runs.
        if (stopping_)
            return;
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        work();
        // Destroys the work's captures before the mutex is taken again, so their destructors never
        // run under the lock.
        work = nullptr;
        lock.lock();
    }
}

// Without auth, an account store with empty paths is used. app_ is built from options_, listen_
// and auth_, which must be declared before it. Both pools start their threads here.
WebServer::WebServer(asio::io_context& io, WebOptions options, ListenAddress listen,
                     WebLimits limits, std::shared_ptr<WebAuth> auth)
    : io_(io), options_(std::move(options)), listen_(std::move(listen)), limits_(limits),
      auth_(auth ? std::move(auth) : std::make_shared<WebAuth>(AccountPaths{})),
      app_(options_, listen_, auth_), acceptor_(io), retryTimer_(io), heartbeatTimer_(io),
      snapshot_(std::make_shared<BoardSnapshot>()),
      counts_(std::make_shared<ConnectionCounts>(limits.maxStreamsPerAddress)),
      hashPool_(limits.hashThreads, limits.maxWaitingWork),
      folderPool_(limits.folderThreads, limits.maxWaitingWork), source_(options_.folder),
      rollCallFolder_(heldPath(options_.folder)) {}

WebServer::~WebServer() {
    stop();
}

std::string WebServer::start() {
    // 64 descriptors beyond maxConnections are requested on top of the connections.
    raiseOpenFileLimit(limits_.maxConnections + 64);
    if (!options_.tlsCert.empty()) {
        std::string problem;
        tls_ = loadTls(options_, problem);
        if (!tls_)
            return problem;
    }
    // One synchronous read of the board, so the first requests already have a snapshot and a
    // roll-call event.
    source_.poll(unixMs());
    snapshot_ = std::make_shared<BoardSnapshot>(source_.snapshot());
    checkedAtMs_ = source_.checkedAtMs();
    rollCallEvent_ = lookAtRollCall();

    error_code ec;
    const tcp::endpoint at(asio::ip::make_address(listen_.address, ec), listen_.port);
    if (ec)
        return "cannot listen on " + listen_.address + ": " + ec.message();
    // Each step runs only when the previous one succeeded; the first error is the one reported.
    acceptor_.open(at.protocol(), ec);
    if (!ec)
        acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acceptor_.bind(at, ec);
    if (!ec)
        acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return "cannot listen on " + options_.listen + ": " + ec.message();
    // Accepting, heartbeats and polling begin only after binding succeeded; the empty string means
    // success.
    accept();
    heartbeat();
    poller_ = std::thread([this] { pollLoop(); });
    return {};
}

void WebServer::stop() {
    // Pools and poller stop first so that no new work or publish begins; join waits for a poll
    // pass in progress. Clearing sinks_ drops the server's references, and open connections end
    // with the io_context.
    hashPool_.stop();
    folderPool_.stop();
    {
        std::lock_guard lock(pollMutex_);
        stopping_ = true;
    }
    pollWake_.notify_all();
    if (poller_.joinable())
        poller_.join();
    error_code ignored;
    acceptor_.close(ignored);
    retryTimer_.cancel();
    heartbeatTimer_.cancel();
    sinks_.clear();
}

// Only connections accepted afterwards use the new context; existing ones keep the old one through
// their own tls_.
std::string WebServer::reloadTls() {
    if (!tls_)
        return "no certificate to read again: the server runs without TLS";
    std::string problem;
    auto fresh = loadTls(options_, problem);
    if (!fresh)
        return problem;
    tls_ = std::move(fresh);
    return {};
}

tcp::endpoint WebServer::endpoint() const {
    error_code ec;
    // Any error is ignored; the result is then a default endpoint.
    return acceptor_.local_endpoint(ec);
}

void WebServer::accept() {
    // Each outcome either re-arms the accept or ends the loop: an aborted accept or closed
    // acceptor ends it, and other errors retry after 100 ms.
    acceptor_.async_accept([this](error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor_.is_open())
            return;
        if (ec) {
            // Out of descriptors, most likely: try again shortly rather
            // than spin.
            retryTimer_.expires_after(std::chrono::milliseconds(100));
            retryTimer_.async_wait([this](error_code e) {
                if (!e)
                    accept();
            });
            return;
        }
        // Over the limit the socket is closed at once, with no answer.
        if (counts_->connections >= limits_.maxConnections) {
            error_code ignored;
            socket.close(ignored);
            return accept();
        }
        error_code endpointError;
        const auto remote = socket.remote_endpoint(endpointError);
        if (endpointError)
            return accept();
        socket.set_option(tcp::no_delay(true), endpointError);
        // Counted before the Connection exists; its destructor does the matching decrement.
        ++counts_->connections;
        const std::string peer = remote.address().to_string();
        if (tls_) {
            auto c = std::make_shared<Connection<TlsStream>>(
                *this, TlsStream(beast::tcp_stream(std::move(socket)), *tls_), peer, tls_);
            c->start();
        } else {
            auto c = std::make_shared<Connection<PlainStream>>(
                *this, PlainStream(std::move(socket)), peer, nullptr);
            c->start();
        }
        accept();
    });
}

void WebServer::addStream(const std::shared_ptr<StreamSink>& sink) {
    // Keyed by raw pointer so a connection can remove itself with this; the map holds the only
    // server-side owner.
    sinks_.emplace(sink.get(), sink);
}

void WebServer::removeStream(StreamSink* sink) {
    sinks_.erase(sink);
}

std::shared_ptr<const std::string> WebServer::boardEventFor(JsonFields fields) {
    // Only All has its own cache; every other field set shares eventNames_. Each is built on first
    // need after publish resets it, so one board event is built per field set per snapshot.
    auto& cached = fields == JsonFields::All ? eventAll_ : eventNames_;
    if (!cached)
        cached = std::make_shared<const std::string>(boardEvent(*snapshot_, checkedAtMs_, fields));
    return cached;
}

bool WebServer::defer(WorkKind kind, std::function<void()> work) {
    // PasswordHash work goes to hashPool_; every other kind goes to folderPool_.
    return (kind == WorkKind::PasswordHash ? hashPool_ : folderPool_).post(std::move(work));
}

std::shared_ptr<const std::string> WebServer::lookAtRollCall() {
    // Runs on the poller thread, and once in start before the poller exists. A missing file counts
    // as empty text, which gives an event with no roll-call: removing the file after it held text
    // clears what viewers see.
    int error = 0;
    std::optional<std::string> text = rollCallFolder_.readRollCall(&error);
    if (!text && error != ENOENT)
        return nullptr; // unreadable for now: what was shown stays
    const std::string now = text.value_or(std::string());
    // The same text as last time gives no event; a text that fails to decode is not recorded, so
    // it is tried again on the next look.
    if (rollCallRead_ && now == rollCallText_)
        return nullptr;
    std::string problem;
    std::optional<RollCall> call = text ? decodeRollCall(*text, problem) : std::nullopt;
    if (text && !call)
        return nullptr; // being replaced, or damaged: what was shown stays
    rollCallRead_ = true;
    rollCallText_ = now;
    return std::make_shared<const std::string>(velmir::web::rollCallEvent(rollCallJson(call)));
}

void WebServer::publish(std::shared_ptr<const BoardSnapshot> snapshot, std::int64_t checkedAtMs,
                        std::shared_ptr<const std::string> rollCall) {
    // Runs on the io_context thread. The roll-call event goes only to streams that show the
    // roll-call, through a copied list, because push can close a sink, which then erases it from
    // sinks_.
    checkedAtMs_ = checkedAtMs;
    if (rollCall) {
        rollCallEvent_ = rollCall;
        std::vector<std::shared_ptr<StreamSink>> watching;
        for (auto& [raw, sink] : sinks_)
            if (sink->rollCall())
                watching.push_back(sink);
        for (auto& sink : watching)
            sink->push(rollCall);
    }
    // A null snapshot means the board did not change: only checkedAtMs_ moves on, and no board
    // event is sent.
    if (!snapshot)
        return;
    snapshot_ = std::move(snapshot);
    eventAll_.reset();
    eventNames_.reset();
    // A sink may close (and leave the map) while it is fed.
    std::vector<std::shared_ptr<StreamSink>> all;
    all.reserve(sinks_.size());
    for (auto& [raw, sink] : sinks_)
        all.push_back(sink);
    for (auto& sink : all)
        sink->push(boardEventFor(sink->fields()));
}

void WebServer::heartbeat() {
    // Re-arms itself after each tick until the timer is cancelled. One alive event is shared by
    // every stream, and the list is copied because ending a sink removes it from sinks_.
    heartbeatTimer_.expires_after(limits_.heartbeat);
    heartbeatTimer_.async_wait([this](error_code ec) {
        if (ec)
            return;
        if (!sinks_.empty()) {
            auto event = std::make_shared<const std::string>(aliveEvent(checkedAtMs_));
            std::vector<std::shared_ptr<StreamSink>> all;
            all.reserve(sinks_.size());
            for (auto& [raw, sink] : sinks_)
                all.push_back(sink);
            // A viewer signed out (here or on another server), or whose
            // session has ended, sees no more.
            const std::int64_t nowS = unixMs() / 1000;
            for (auto& sink : all) {
                if (app_.auth().grantHolds(sink->grant(), nowS))
                    sink->push(event);
                else
                    sink->end();
            }
        }
        heartbeat();
    });
}

void WebServer::pollLoop() {
    std::unique_lock lock(pollMutex_);
    // The predicate yields true only once stopping_ is set, which ends the loop; a timeout returns
    // false and starts a pass. The lock is released during the pass so stop can set the flag
    // without waiting for a slow look.
    while (!pollWake_.wait_for(lock, limits_.pollInterval, [this] { return stopping_; })) {
        lock.unlock();
        // The look may wait on a slow network folder: the connections'
        // thread never does.
        const bool changed = source_.poll(unixMs());
        std::shared_ptr<const BoardSnapshot> fresh;
        if (changed)
            fresh = std::make_shared<BoardSnapshot>(source_.snapshot());
        const std::int64_t checked = source_.checkedAtMs();
        // Another server's sign-out or the administrator's change of the
        // accounts, and the roll-call's ticks from any server.
        auth_->refresh();
        std::shared_ptr<const std::string> rollCall = lookAtRollCall();
        // Posted on every pass, changed or not, so checkedAtMs_ keeps advancing; fresh stays null
        // when the board did not change.
        asio::post(io_, [this, fresh, checked, rollCall] { publish(fresh, checked, rollCall); });
        lock.lock();
    }
}

} // namespace velmir::web
