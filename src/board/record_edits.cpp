#include "board/record_edits.h"

#include <optional>
#include <string>

#include "board/board_codec.h"

namespace velmir::record {

bool toggleStatus(StaffRecord& r) {
    const bool in = r.InOut != "IN";
    setStatus(r, in);
    return in;
}

void setStatus(StaffRecord& r, bool in) {
    r.InOut = in ? "IN" : "OUT";
    r.Changed = true;
}

void setNote(StaffRecord& r, std::string_view text) {
    r.Note = sanitizeField(text, NoteLimit);
    r.Changed = true;
}

void toggleLock(StaffRecord& r) {
    setLock(r, r.Lock != LockOn);
}

void setLock(StaffRecord& r, bool locked) {
    r.Lock = locked ? LockOn : LockOff;
    r.Changed = true;
}

void stepBackBy(StaffRecord& r, Direction direction, std::string_view backByText,
                std::string_view now) {
    setNote(r, stepBackByTime(r.Note, direction, backByText, now));
    setStatus(r, false);
}

bool removeBackBy(StaffRecord& r, std::string_view backByText) {
    std::optional<std::string> cleared = clearBackBy(r.Note, backByText);
    if (!cleared)
        return false;
    r.Note = std::move(*cleared);
    setStatus(r, false);
    return true;
}

} // namespace velmir::record
