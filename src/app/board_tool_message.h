#pragma once
// velmir-board message: a person's message file on the command line, so that
// a script (at reception, say) can read it or leave a message.
#include <iosfwd>
#include <optional>
#include <string>

#include "app/board_tool_set.h"

namespace velmir {

// The office has switched messages off (MessagesEnabled in its options):
// --append leaves nothing.
inline constexpr int ExitMessagesOff = 8;

// message FOLDER WHO [--append TEXT] [--wait SECONDS]
struct MessageRequest {
    std::string folder;                // held
    std::string who;                   // UTF-8: a slot number or a name as shown
    std::optional<std::string> append; // Windows-1252, one line
    double waitSeconds = DefaultWaitSeconds;
};

// WHO must be a person on the board.
// Without append: prints WHO's message file in UTF-8, one line of output per
// line of the file, with its control characters escaped as show escapes them
// (nothing when there is no file); the file and its new-message flag are left
// as they are.
// With append: when the office has messages switched on, adds the text as a
// line at the end of the file, under the board folder's lock, and creates
// the flag file, so that the person's copy alerts them. A busy folder is
// retried until waitSeconds have passed. Exit codes as for set, and
// ExitMessagesOff.
int boardMessage(const MessageRequest& request, std::ostream& out, std::ostream& err);

} // namespace velmir
