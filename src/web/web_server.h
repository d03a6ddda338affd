#pragma once
// The server: one thread holds every connection (Boost.Asio), a second
// looks at the board file; the routes answer from the last board read.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/board_folder.h"
#include "web/board_source.h"
#include "web/web_app.h"
#include "web/web_limits.h"
#include "web/web_options.h"

namespace velmir::web {

// An open event stream, fed by the server.
class StreamSink {
  public:
    virtual ~StreamSink() = default;
    virtual void push(std::shared_ptr<const std::string> event) = 0;
    virtual JsonFields fields() const = 0;
    // Who watches it, and whether it shows the roll-call.
    virtual const StreamGrant& grant() const = 0;
    virtual bool rollCall() const = 0;
    // Ends the stream (its viewer is signed out).
    virtual void end() = 0;
};

// Threads that do work off the connections' thread, a bounded queue of it.
class WorkPool {
  public:
    WorkPool(std::size_t threads, std::size_t maxWaiting);
    ~WorkPool();
    // False when the queue is full (the work is not taken).
    bool post(std::function<void()> work);
    // Drops the work not begun and waits for the rest.
    void stop();

  private:
    void run();
    std::size_t maxWaiting_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

// What connections count, shared with them: a connection may end after the
// server (with the io_context, at the program's end).
struct ConnectionCounts {
    explicit ConnectionCounts(std::size_t streamsPerAddress) : streams(streamsPerAddress) {}
    std::size_t connections = 0;
    StreamCounter streams;
};

class WebServer {
  public:
    // auth: the accounts (none when null).
    WebServer(boost::asio::io_context& io, WebOptions options, ListenAddress listen,
              WebLimits limits = {}, std::shared_ptr<WebAuth> auth = nullptr);
    ~WebServer();

    // Reads the board once, loads the certificate, binds and starts
    // accepting and looking at the board file. An empty text, or what failed.
    std::string start();
    // Stops accepting and looking; open connections end with the io_context.
    void stop();
    // Reads the certificate and key again (SIGHUP). An empty text, or what
    // failed (the old ones stay).
    std::string reloadTls();
    boost::asio::ip::tcp::endpoint endpoint() const;
    bool tls() const { return tls_ != nullptr; }

    // For the connections.
    const WebApp& app() const { return app_; }
    const WebLimits& limits() const { return limits_; }
    std::shared_ptr<const BoardSnapshot> snapshot() const { return snapshot_; }
    std::int64_t checkedAtMs() const { return checkedAtMs_; }
    std::shared_ptr<boost::asio::ssl::context> tlsContext() const { return tls_; }
    const std::shared_ptr<ConnectionCounts>& counts() const { return counts_; }
    void addStream(const std::shared_ptr<StreamSink>& sink);
    void removeStream(StreamSink* sink);
    std::shared_ptr<const std::string> boardEventFor(JsonFields fields);
    std::shared_ptr<const std::string> rollCallEvent() const { return rollCallEvent_; }
    // Runs work off the connections' thread; false when too much waits.
    bool defer(WorkKind kind, std::function<void()> work);

  private:
    void accept();
    void publish(std::shared_ptr<const BoardSnapshot> snapshot, std::int64_t checkedAtMs,
                 std::shared_ptr<const std::string> rollCall);
    void heartbeat();
    void pollLoop();
    // The roll-call's event when its file changed since the last look (null
    // when it did not, or cannot be read now).
    std::shared_ptr<const std::string> lookAtRollCall();

    boost::asio::io_context& io_;
    WebOptions options_;
    ListenAddress listen_;
    WebLimits limits_;
    std::shared_ptr<WebAuth> auth_;
    WebApp app_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retryTimer_;
    boost::asio::steady_timer heartbeatTimer_;
    std::shared_ptr<boost::asio::ssl::context> tls_;

    std::shared_ptr<const BoardSnapshot> snapshot_;
    std::int64_t checkedAtMs_ = 0;
    std::shared_ptr<const std::string> eventAll_, eventNames_; // of snapshot_
    std::shared_ptr<ConnectionCounts> counts_;
    std::map<StreamSink*, std::shared_ptr<StreamSink>> sinks_;
    std::shared_ptr<const std::string> rollCallEvent_; // the last roll-call event

    WorkPool hashPool_;
    WorkPool folderPool_;

    BoardSource source_;
    BoardFolder rollCallFolder_;
    std::string rollCallText_; // the file as last looked at (poller thread)
    bool rollCallRead_ = false;
    std::thread poller_;
    std::mutex pollMutex_;
    std::condition_variable pollWake_;
    bool stopping_ = false;
};

// Unix time in milliseconds.
std::int64_t unixMs();

} // namespace velmir::web
