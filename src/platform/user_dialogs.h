#pragma once
// The message boxes and questions of the program. Logic speaks only to this
// port; the desktop program shows real boxes, tests record and answer, and the
// command-line tool prints. Texts are Windows-1252, with "\r" as line break.
#include <string>

namespace velmir {

class UserDialogs {
  public:
    virtual ~UserDialogs() = default;
    virtual void warning(const std::string& text) = 0;     // warning box, OK
    virtual void error(const std::string& text) = 0;       // error box, OK
    virtual void information(const std::string& text) = 0; // information box, OK
    // Confirmation box with Yes and No; true only for Yes.
    virtual bool confirm(const std::string& text) = 0;
    // Warning box with Yes and No; true only for Yes.
    virtual bool warningYesNo(const std::string& text) = 0;
    // The program's general error report ("'%s' is not a valid integer value",
    // "Unable to write to %s").
    virtual void generalError(const std::string& text) = 0;
};

} // namespace velmir
