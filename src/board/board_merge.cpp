#include "board/board_merge.h"

#include <utility>

namespace velmir {

namespace {

constexpr long NoResetNumber = 19901230;

// A text that dateNumber reads as the date it shows (not the stand-in
// 19901230 of a text that is no number).
bool isDateText(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

long dateNumber(std::string_view text) {
    if (text.empty() || text.size() > 9)
        return NoResetNumber;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return NoResetNumber;
        value = value * 10 + (c - '0');
    }
    return value;
}

void mergeBoards(const Board& mine, BoardFile& file, const MergeRules& rules, Board& merged,
                 std::bitset<MaxStaff>* changed) {
    const bool takeFile = rules.restoring || file.header.VerID != mine.OldVerID;
    const int numReg = file.numReg();
    for (int n = 1; n <= MaxStaff; ++n) {
        const StaffRecord& own = mine.slot(n);
        StaffRecord& slot = merged.slot(n);
        const auto bit = static_cast<std::size_t>(n - 1);
        if (own.Changed && !takeFile) {
            if (&slot != &own)
                slot = own; // a local edit not yet written wins, whole
            if (changed)
                changed->set(bit);
            continue;
        }
        // Taken from the file: an edit made here is dropped with its mark,
        // so that it cannot come back at a later cycle. (Merged in place, a
        // slot that already holds the file's fields need not take them.)
        StaffRecord& fromFile = file.slots[static_cast<std::size_t>(n - 1)];
        if (&slot != &own || !slot.sameStoredFields(fromFile)) {
            if (changed)
                changed->set(bit);
            slot.Name.swap(fromFile.Name);
            slot.Phone.swap(fromFile.Phone);
            slot.Note.swap(fromFile.Note);
            slot.InOut.swap(fromFile.InOut);
            slot.Lock = fromFile.Lock;
        }
        slot.Changed = false;
        if (rules.reset && slot.Lock == LockOff && n <= numReg) {
            slot.Note = " ";
            slot.InOut = "IN";
            slot.Changed = true;
            if (changed)
                changed->set(bit);
        }
    }
    merged.FileTag = file.header.FileTag;
    merged.NumReg = numReg;
    merged.OldVerID = file.header.VerID;
    // The reset date never moves back, and the file's text stays unless a
    // later real date is held here (a reset this copy decided, or read
    // before): a held text that is no date at all (the empty one of a copy
    // that found no board at its start) or only the stand-in 19901230 takes
    // the file's, so a date such as "00000000" is not erased.
    const std::string& fileDate = file.header.LastResetDate;
    const long held = dateNumber(mine.LastResetDate);
    if (isDateText(mine.LastResetDate) && held > NoResetNumber && held > dateNumber(fileDate))
        merged.LastResetDate = mine.LastResetDate;
    else
        merged.LastResetDate = fileDate;
}

} // namespace velmir
