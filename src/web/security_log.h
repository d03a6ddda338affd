#pragma once
// The security log: sign-ins (ok or failed, with the address), refusals and
// account changes, one line each on standard error (the journal, when
// systemd runs the server). Never a password, a cookie, a token or a
// message's text: the callers hand over names and addresses only, and every
// value is made printable and cut short here.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace velmir::web {

class SecurityLog {
  public:
    using Sink = std::function<void(const std::string& line)>;
    // By default, lines go to standard error.
    SecurityLog();
    explicit SecurityLog(Sink sink) : sink_(std::move(sink)) {}

    // "velmir-web: security: EVENT key="value" ..."
    void write(std::string_view event,
               std::initializer_list<std::pair<std::string_view, std::string_view>> fields) const;

  private:
    Sink sink_;
};

} // namespace velmir::web
