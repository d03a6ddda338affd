/*
 * Builds each kind of record change as an Edit that holds the record's stored Name and only the
 * fields it sets, decided on the record as shown. fitOf then checks the edit against the record
 * freshly read, and apply writes the set fields and marks the record Changed. Every operation
 * starts from editOf, so an edit whose slot now holds another name is reported Gone.
 */
#include "board/record_edits.h"

#include <utility>

#include "board/board_codec.h"

namespace velmir::record {

const char* const LockedWarning = "This record is locked. Click [Lock] to unlock it.";

namespace {

bool isBlankNote(const std::string& note) {
    // A stored note of one blank counts as no note, the same as an empty one.
    return note.empty() || note == " ";
}

Edit editOf(const StaffRecord& shown) {
    Edit e;
    e.name = shown.Name;
    return e;
}

// The status a note sets under noteMakesOut, where it changes the one shown.
void noteMakesOut(const StaffRecord& shown, Edit& e, const EditRules& rules) {
    if (!rules.noteMakesOut)
        return;
    // Only a change from the status shown is recorded, so a note on an OUT record leaves inOut
    // unset.
    const bool blank = isBlankNote(*e.note);
    if (blank && shown.InOut == "OUT")
        e.inOut = "IN";
    else if (!blank && shown.InOut == "IN")
        e.inOut = "OUT";
}

} // namespace

Fit fitOf(const Edit& edit, const StaffRecord& r, bool inUse) {
    // Gone is checked first, so a slot now holding someone else is never reported Locked.
    if (!inUse || r.Name != edit.name)
        return Fit::Gone;
    if (r.Lock != LockOff && !edit.evenIfLocked)
        return Fit::Locked;
    return Fit::Applies;
}

void apply(const Edit& edit, StaffRecord& r) {
    if (edit.note)
        r.Note = *edit.note;
    if (edit.inOut)
        r.InOut = *edit.inOut;
    if (edit.lock)
        r.Lock = *edit.lock;
    // Changed is set even when the edit is empty.
    r.Changed = true;
}

Edit statusToggled(const StaffRecord& shown, const EditRules& rules) {
    Edit e = editOf(shown);
    // Any status other than "IN", a blank included, goes IN in the else branch.
    if (shown.InOut == "IN") {
        e.inOut = "OUT";
        if (rules.hasDefaultOutNote && rules.ownRecord)
            e.note = sanitizeField(rules.defaultOutNote, NoteLimit);
    } else {
        e.inOut = "IN";
        if (rules.hasDefaultOutNote)
            e.note = " ";
    }
    return e;
}

Edit noteSet(const StaffRecord& shown, std::string_view text, const EditRules& rules) {
    Edit e = editOf(shown);
    e.note = sanitizeField(text, NoteLimit);
    noteMakesOut(shown, e, rules);
    return e;
}

Edit noteCleared(const StaffRecord& shown, const EditRules& rules) {
    Edit e = editOf(shown);
    e.note = " ";
    noteMakesOut(shown, e, rules);
    return e;
}

Edit lockToggled(const StaffRecord& shown) {
    Edit e = editOf(shown);
    // A record holding LockInvalid is not LockOn, so it becomes locked.
    e.lock = shown.Lock == LockOn ? LockOff : LockOn;
    e.evenIfLocked = true;
    return e;
}

Edit backByStepped(const StaffRecord& shown, Direction direction, const EditRules& rules,
                   std::string_view now) {
    Edit e = editOf(shown);
    e.note = sanitizeField(stepBackByTime(shown.Note, direction, rules.backByText, now), NoteLimit);
    e.inOut = "OUT";
    return e;
}

std::optional<Edit> backByRemoved(const StaffRecord& shown, const EditRules& rules) {
    std::optional<std::string> cleared = clearBackBy(shown.Note, rules.backByText);
    if (!cleared)
        return std::nullopt;
    Edit e = editOf(shown);
    e.note = std::move(*cleared);
    e.inOut = "OUT";
    return e;
}

Edit requested(const StaffRecord& current, const Request& request) {
    Edit e = editOf(current);
    switch (request.status) {
    case Request::Status::Keep:
        break;
    case Request::Status::In:
        e.inOut = "IN";
        break;
    case Request::Status::Out:
        e.inOut = "OUT";
        break;
    case Request::Status::Toggle:
        e.inOut = current.InOut == "IN" ? "OUT" : "IN";
        break;
    }
    e.note = request.note;
    if (request.lock)
        e.lock = *request.lock ? LockOn : LockOff;
    // Unlocking goes first, so it takes what comes with it.
    e.evenIfLocked = request.lock && !*request.lock;
    return e;
}

} // namespace velmir::record
