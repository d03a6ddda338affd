#pragma once
// velmir-board set: one edit of one person's record, made through the same
// read-merge-write cycle as the desktop program's, under the board folder's
// lock.
#include <iosfwd>
#include <string>
#include <vector>

namespace velmir {

inline constexpr int ExitUnwritable = 2; // the board could not be read or written (ExitUnreadable)
inline constexpr int ExitBusy = 5;       // other copies kept the board busy too long
inline constexpr int ExitRecordLocked = 6; // the record is locked and --unlock was not given

// set FOLDER WHO [--in | --out | --toggle] [--note TEXT] [--lock | --unlock]
//     [--wait SECONDS]
// WHO is a slot number or a name as shown (without the stored leading blank).
// TEXT is UTF-8. A busy board is retried until SECONDS (default 5) have
// passed. A missing board file is not restored from the backup here: that is
// left to the desktop program, which tells the user about it.
int boardSet(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace velmir
