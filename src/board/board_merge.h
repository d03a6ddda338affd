#pragma once
// The merge at the heart of every cycle: the board just read from the file,
// and the edits this copy has not yet written, give the board to show and to
// write. No files, no clock: a pure function.
#include <bitset>
#include <string>
#include <vector>

#include "board/board_codec.h"
#include "board/record_edits.h"
#include "board/staff_record.h"

namespace velmir {

struct MergeRules {
    // The file read is the backup being restored: it is taken whole.
    bool restoring = false;
    // The daily reset is due: every unlocked person in use becomes IN with
    // no note (and is marked Changed).
    bool reset = false;
};

// The date text that stands for "later": a date held that is no date at all
// (the empty one of a copy that found no board) takes the file's.
long dateNumber(std::string_view text);

// An edit of slot `slot` made here and not yet written.
struct PendingEdit {
    int slot = 0;
    record::Edit edit;
};

// Why an edit was dropped rather than applied.
enum class DropReason {
    ListChanged, // the list version changed (names moved), or a restore
    Gone,        // the slot is free now, or holds another person
    Locked       // the record was locked since
};
struct DroppedEdit {
    std::size_t index = 0; // in the pending edits
    int slot = 0;
    DropReason reason = DropReason::Gone;
};

// Merges the board file just read and this copy's pending edits into merged
// (whose earlier contents are of no account; it may be mine itself, merged in
// place); file is used up.
// - Every slot is the file's (the daily reset applied to it when due), with
//   its Changed mark cleared.
// - Then each pending edit, in the order made, sets its fields on its slot,
//   field by field, and marks the slot Changed: the fields it does not set
//   keep what the file holds. An edit is dropped (and reported in dropped,
//   when given) when the file is being restored, when the slot is no longer
//   in use or holds another name (ListChanged when the file's list version
//   differs from the one this copy last read, OldVerID: a new list keeps only
//   the edits whose person stands in the same slot in both versions), and,
//   unless it is meant for locked records too, when the record is locked.
// - FileTag, NumReg and the list version come from the file; the reset date
//   never moves back (the later of the file's and this copy's).
// The Changed marks of mine play no part.
// changed, when given, gets the bit of every slot (n - 1) whose stored fields
// in merged may differ from those mine held, or that an edit changed.
void mergeBoards(const Board& mine, BoardFile& file, const MergeRules& rules,
                 const std::vector<PendingEdit>& pending, Board& merged,
                 std::vector<DroppedEdit>* dropped = nullptr,
                 std::bitset<MaxStaff>* changed = nullptr);

// Where a person of the administrator's new list came from: the slot and
// the name this copy's board held for them when the administration dialog
// opened (slot 0: a person new to the list).
struct PersonOrigin {
    int slot = 0;
    std::string name;
};

// The list version after text: text as a number plus one (text that is not
// a number counts as 0), and 0 after 9.
std::string nextVerID(const std::string& text);

// A person of the administrator's new list (here) keeps the status, note
// (with its back-by time) and lock that the board file holds for them now in
// slot from; this copy's edits not yet written of that person go on top,
// field by field, as a cycle would apply them, so an edit of the note leaves
// the status another copy wrote meanwhile. A record of mine marked changed
// without an edit to replay (the daily reset) keeps here's fields whole.
void carryOverStatus(const BoardFile& file, int from, const PersonOrigin& origin,
                     const std::vector<PendingEdit>& pending, const Board& mine, StaffRecord& here);

} // namespace velmir
