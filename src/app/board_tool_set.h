#pragma once
// velmir-board set: one edit of one person's record, made through the same
// read-merge-write cycle as the desktop program's, under the board folder's
// lock.
#include <iosfwd>
#include <optional>
#include <string>

namespace velmir {

inline constexpr int ExitUnwritable = 2; // the board could not be read or written (ExitUnreadable)
inline constexpr int ExitBusy = 5;       // other copies kept the board busy too long
inline constexpr int ExitRecordLocked = 6; // the record is locked and --unlock was not given

// How long a command tries a busy board again when --wait is not given.
inline constexpr double DefaultWaitSeconds = 5;

// set FOLDER WHO [--in | --out | --toggle] [--note TEXT] [--lock | --unlock]
//     [--wait SECONDS]
struct SetRequest {
    enum class Status { Keep, In, Out, Toggle };
    enum class LockChange { Keep, Lock, Unlock };

    std::string folder; // native
    std::string who;    // UTF-8: a slot number or a name as shown
    Status status = Status::Keep;
    std::optional<std::string> note; // Windows-1252, cleaned and cut
    LockChange lock = LockChange::Keep;
    double waitSeconds = DefaultWaitSeconds;
};

// Finds WHO on the board as the cycle reads it and changes the record. A
// busy board is retried until waitSeconds have passed. A missing board file
// is not restored from the backup here: that is left to the desktop program,
// which tells the user about it.
int boardSet(const SetRequest& request, std::ostream& out, std::ostream& err);

} // namespace velmir
