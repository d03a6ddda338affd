#pragma once
// Opens the help file at a topic keyword (help_topics.h). What happens when the
// file or the topic is missing is the viewer's own business: the caller is
// told nothing.
#include <string_view>

namespace velmir {

class HelpViewer {
  public:
    virtual ~HelpViewer() = default;
    virtual void showTopic(std::string_view keyword) = 0;
};

} // namespace velmir
