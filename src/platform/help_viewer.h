#pragma once
// The help viewer as the logic sees it: opens the program's help at a topic.
// The desktop program shows its own help window; tests record the keywords.
#include <string>

namespace velmir {

class HelpViewer {
  public:
    virtual ~HelpViewer() = default;
    // Shows the help topic whose keyword is given (Windows-1252).
    virtual void show(const std::string& keyword) = 0;
};

} // namespace velmir
