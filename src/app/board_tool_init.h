#pragma once
// velmir-board init: a new board folder, with the board file (from a file of
// names, or empty), the office options and the lock file, written under the
// folder's lock.
#include <iosfwd>
#include <optional>
#include <string>

namespace velmir {

inline constexpr int ExitHoldsBoard = 9; // init: the folder holds a board already

// init FOLDER [--names FILE]
struct InitRequest {
    std::string folder;                   // native; made when missing (not its parents)
    std::optional<std::string> namesFile; // native: one "Name<TAB>Phone" line per person, UTF-8
};

// Reads the names first (a file that is not one line of Name<TAB>Phone per
// person, in UTF-8, with no more people than a board holds, is refused with
// the line that is wrong), then makes the board in the folder: everybody In
// and unlocked, no daily reset recorded, list version 1; the office options
// with no daily reset, messages off and no confirmations.
int boardInit(const InitRequest& request, std::ostream& out, std::ostream& err);

} // namespace velmir
