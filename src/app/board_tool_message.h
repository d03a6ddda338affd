#pragma once
// velmir-board message: a person's message file on the command line, so that
// a script (at reception, say) can read it or leave a message.
#include <iosfwd>
#include <string>
#include <vector>

namespace velmir {

// message FOLDER WHO [--append TEXT] [--wait SECONDS]
// Without --append: prints WHO's message file in UTF-8 (nothing when there is
// none); the file and its new-message flag are left as they are.
// With --append: adds TEXT (UTF-8, one line: line breaks become blanks) as a
// line at the end of the file, under the board folder's lock, and drops the
// flag file, so that the person's copy alerts them. A busy folder is retried
// until SECONDS (default 5) have passed.
// WHO is a slot number or a name as shown (without the stored leading
// blank), and must be a person on the board. Exit codes as for set.
int boardMessage(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace velmir
