#pragma once
// The server: one thread holds every connection (Boost.Asio), a second
// looks at the board file; the routes answer from the last board read.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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
    WebServer(boost::asio::io_context& io, WebOptions options, ListenAddress listen,
              WebLimits limits = {});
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

  private:
    void accept();
    void publish(std::shared_ptr<const BoardSnapshot> snapshot, std::int64_t checkedAtMs);
    void heartbeat();
    void pollLoop();

    boost::asio::io_context& io_;
    WebOptions options_;
    ListenAddress listen_;
    WebLimits limits_;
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

    BoardSource source_;
    std::thread poller_;
    std::mutex pollMutex_;
    std::condition_variable pollWake_;
    bool stopping_ = false;
};

// Unix time in milliseconds.
std::int64_t unixMs();

} // namespace velmir::web
