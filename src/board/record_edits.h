#pragma once
// The edits of one record, made alike by the main window, the schedules and
// `velmir-board set`.
//
// The window and the schedules describe a change as an Edit: the fields the
// user (or the schedule item) decided, taken from the record as it was shown.
// The board cycle applies it to the record it has just read from the board
// file, so that the fields it does not set keep what other copies stored, and
// refuses it when that record is no longer the one the edit was decided on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/back_by.h"
#include "board/staff_record.h"

namespace velmir::record {

// The warning shown when an edit meets a locked record.
extern const char* const LockedWarning;

struct Edit {
    // The Name of the record the edit was decided on, as stored.
    std::string name;
    // The fields the edit sets; the others are left as the file holds them.
    std::optional<std::string> note; // already cleaned and cut
    std::optional<std::string> inOut;
    std::optional<std::uint8_t> lock;
    // Applied to a locked record too: the Lock button, and schedule items.
    bool evenIfLocked = false;

    bool empty() const { return !note && !inOut && !lock; }
};

// Whether an edit may be applied to a record.
enum class Fit {
    Applies,
    Gone,  // the slot is free now, or holds another person
    Locked // the record is locked and the edit does not apply to locked ones
};
Fit fitOf(const Edit& edit, const StaffRecord& r, bool inUse);
// Sets the edit's fields and marks the record Changed.
void apply(const Edit& edit, StaffRecord& r);

// ---- the operations, each decided on the record as shown ----------------

// The window's rules that depend on who the user is and how the program is
// set up.
struct EditRules {
    bool ownRecord = false;          // the record is the user's own
    bool hasDefaultOutNote = false;  // going OUT writes defaultOutNote, going IN clears the note
    std::string_view defaultOutNote; // for the user's own record
    bool noteMakesOut = false;       // a note sets OUT, a blank note IN
    std::string_view backByText;
};

// Double-click: a record shown IN goes OUT (with the default OUT note on the
// user's own record), any other goes IN (with the note cleared when there is
// a default OUT note).
Edit statusToggled(const StaffRecord& shown, const EditRules& rules);
// A note typed or picked. With noteMakesOut, the status is set only where the
// note changes it from the one shown: a blank note on an OUT record sets IN,
// a note on an IN record sets OUT.
Edit noteSet(const StaffRecord& shown, std::string_view text, const EditRules& rules);
// Backspace or Delete: the note becomes one blank (IN, with noteMakesOut, when
// shown OUT).
Edit noteCleared(const StaffRecord& shown, const EditRules& rules);
// The Lock button: a record shown unlocked is locked, a locked one unlocked.
Edit lockToggled(const StaffRecord& shown);
// The back-by buttons: the note shown with its time a quarter hour later or
// earlier (from now, timeText of the clock, when it has none), and OUT.
Edit backByStepped(const StaffRecord& shown, Direction direction, const EditRules& rules,
                   std::string_view now);
// The note shown without its back-by time, and OUT; std::nullopt when the
// note has none.
std::optional<Edit> backByRemoved(const StaffRecord& shown, const EditRules& rules);

// ---- a change asked for by name, not by what a window shows ------------

// What a script or the web asks of one record: a status (IN, OUT, or the
// other one than the record holds now), a note (already cleaned and cut) and
// a lock. Decided on the record as just read under the folder's lock.
struct Request {
    enum class Status { Keep, In, Out, Toggle };
    Status status = Status::Keep;
    std::optional<std::string> note;
    std::optional<bool> lock;

    bool empty() const { return status == Status::Keep && !note && !lock; }
};
// The edit of current that request asks for. A locked record takes only an
// unlock (with whatever else is asked alongside it); any other change is
// refused by fitOf as for the window's edits.
Edit requested(const StaffRecord& current, const Request& request);

} // namespace velmir::record
