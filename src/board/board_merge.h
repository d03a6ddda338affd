#pragma once
// The merge at the heart of every cycle: the board just read from the file,
// and this copy's board with its Changed marks, give the board to show and to
// write. No files, no clock: a pure function.
#include <bitset>

#include "board/board_codec.h"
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

// Merges mine into the board file just read, into merged (whose earlier
// contents are of no account; it may be mine itself, merged in place); file
// is used up.
// - A slot this copy changed (Changed) wins whole, unless the file's list
//   version differs from the one this copy last read (OldVerID) or the file
//   is being restored: then the file's slot wins and the change is dropped.
// - Every other slot is the file's, with its Changed mark cleared.
// - FileTag, NumReg and the list version come from the file; the reset date
//   never moves back (the later of the file's and this copy's).
// changed, when given, gets the bit of every slot (n - 1) whose stored
// fields in merged may differ from those mine held, or that is marked
// Changed.
void mergeBoards(const Board& mine, BoardFile& file, const MergeRules& rules, Board& merged,
                 std::bitset<MaxStaff>* changed = nullptr);

} // namespace velmir
