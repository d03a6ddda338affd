#pragma once
// The optional trace: one line of plain text per traced step, CR LF ended,
// the file opened and closed for every line. Writing exactly "Start" empties
// the file first. A line that cannot be written is lost silently.
#include <string>
#include <string_view>

namespace velmir {

class DebugLog {
  public:
    DebugLog() = default; // off, writes nothing
    DebugLog(bool enabled, std::string heldPath) : enabled_(enabled), path_(std::move(heldPath)) {}

    bool enabled() const { return enabled_; }
    const std::string& path() const { return path_; }

    // Writes the line whether or not the log is enabled.
    void write(std::string_view message) const;
    // Writes the line only when the log is enabled.
    void trace(std::string_view message) const {
        if (enabled_)
            write(message);
    }

  private:
    bool enabled_ = false;
    std::string path_;
};

} // namespace velmir
