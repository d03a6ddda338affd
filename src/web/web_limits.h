#pragma once
// What one server holds and how long it waits, and the count of event
// streams per client address.
#include <chrono>
#include <cstddef>
#include <map>
#include <string>

namespace velmir::web {

struct WebLimits {
    // Connections held at once, idle, reading or streaming; more are closed
    // at once.
    std::size_t maxConnections = 1000;
    // Event streams open from one client address (behind the trusted proxy,
    // the address it forwards).
    std::size_t maxStreamsPerAddress = 16;
    // A request's header: bytes (request line included) and fields.
    std::size_t maxHeaderBytes = 8192;
    std::size_t maxHeaderCount = 64;
    // A request's body: a sign-in, a change, a message (a longer one is
    // refused).
    std::size_t maxBodyBytes = 4096;
    // A connection that sends nothing this long between requests (or before
    // its first) is closed.
    std::chrono::milliseconds idleTimeout{30000};
    // A request's header must arrive whole within this of its first byte.
    std::chrono::milliseconds headerTimeout{10000};
    // A response, a stream's event or a TLS handshake must go through
    // within this, or the connection is closed.
    std::chrono::milliseconds writeTimeout{10000};
    // How often the board file is looked at.
    std::chrono::milliseconds pollInterval{250};
    // How often an event stream says it is alive when nothing changes; the
    // page takes a stream silent for 2.5 times this as broken. A signed-in
    // viewer's stream ends at a heartbeat once the session has.
    std::chrono::milliseconds heartbeat{2000};
    // Work off the connections' thread: password hashes at once (each takes
    // its memory), work in the board folder at once, and how many of each
    // may wait (more are refused with 503).
    std::size_t hashThreads = 2;
    std::size_t folderThreads = 2;
    std::size_t maxWaitingWork = 64;
};

// The event streams open per client address, held against the limit.
class StreamCounter {
  public:
    explicit StreamCounter(std::size_t limit) : limit_(limit) {}
    // True, and counted, when address may open one more.
    bool tryOpen(const std::string& address);
    void close(const std::string& address);
    std::size_t openFrom(const std::string& address) const;
    std::size_t total() const { return total_; }

  private:
    std::size_t limit_;
    std::size_t total_ = 0;
    std::map<std::string, std::size_t> open_;
};

} // namespace velmir::web
