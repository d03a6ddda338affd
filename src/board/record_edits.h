#pragma once
// The edits of one record, made alike by the main window and by
// `velmir-board set`. Each marks the record Changed, so that the next cycle
// writes it.
#include <string_view>

#include "board/back_by.h"
#include "board/staff_record.h"

namespace velmir::record {

// IN becomes OUT, anything else IN. True when the record is now IN.
bool toggleStatus(StaffRecord& r);
void setStatus(StaffRecord& r, bool in);
// The note, cleaned so that it cannot break the board file's line for
// another copy, and cut to NoteLimit.
void setNote(StaffRecord& r, std::string_view text);
void toggleLock(StaffRecord& r);
void setLock(StaffRecord& r, bool locked);
// The back-by time in the note a quarter hour later or earlier (from now,
// timeText of the clock, when the note has none); the person is OUT.
void stepBackBy(StaffRecord& r, Direction direction, std::string_view backByText,
                std::string_view now);
// The note without its back-by time; the person is OUT. False, and nothing
// changed, when the note has no back-by time.
bool removeBackBy(StaffRecord& r, std::string_view backByText);

} // namespace velmir::record
