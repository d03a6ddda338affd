#include "board/board_merge.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/whole_number.h"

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

void mergeBoards(const Board& mine, BoardFile& file, const MergeRules& rules,
                 const std::vector<PendingEdit>& pending, Board& merged,
                 std::vector<DroppedEdit>* dropped, std::bitset<MaxStaff>* changed) {
    const bool listChanged = file.header.VerID != mine.OldVerID;
    const int numReg = file.numReg();
    for (int n = 1; n <= MaxStaff; ++n) {
        const StaffRecord& own = mine.slot(n);
        StaffRecord& slot = merged.slot(n);
        // Every slot from the file; this copy's edits go on top below.
        // (Merged in place, a slot that already holds the file's fields need
        // not take them.)
        const auto bit = static_cast<std::size_t>(n - 1);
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
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const PendingEdit& p = pending[i];
        std::optional<DropReason> reason;
        if (p.slot < 1 || p.slot > MaxStaff) {
            reason = DropReason::Gone;
        } else if (rules.restoring) {
            reason = DropReason::ListChanged;
        } else {
            // A new list version keeps an edit whose person stands in the
            // same slot in both versions (a phone number changed, someone
            // added at the end); any other goes, for slot n may be someone
            // else now.
            StaffRecord& slot = merged.slot(p.slot);
            switch (record::fitOf(p.edit, slot, p.slot <= numReg)) {
            case record::Fit::Applies:
                if (listChanged && mine.slot(p.slot).Name != p.edit.name) {
                    reason = DropReason::ListChanged;
                    break;
                }
                record::apply(p.edit, slot);
                if (changed)
                    changed->set(static_cast<std::size_t>(p.slot - 1));
                break;
            case record::Fit::Gone:
                reason = listChanged ? DropReason::ListChanged : DropReason::Gone;
                break;
            case record::Fit::Locked:
                reason = DropReason::Locked;
                break;
            }
        }
        if (reason && dropped)
            dropped->push_back({i, p.slot, *reason});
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

std::string nextVerID(const std::string& text) {
    const long next = wholeNumber(text).value_or(0) + 1;
    return std::to_string(next > 9 || next < 0 ? 0 : next);
}

void carryOverStatus(const BoardFile& file, int from, const PersonOrigin& origin,
                     const std::vector<PendingEdit>& pending, const Board& mine,
                     StaffRecord& here) {
    if (from < 1 || from > file.numReg())
        return;
    auto mineOf = [&](const PendingEdit& p) {
        return p.slot == origin.slot && p.edit.name == origin.name;
    };
    const bool edited = std::any_of(pending.begin(), pending.end(), mineOf);
    if (origin.slot >= 1 && origin.slot <= MaxStaff && mine.slot(origin.slot).Changed &&
        mine.slot(origin.slot).Name == origin.name && !edited)
        return;
    StaffRecord there = file.slot(from);
    for (const PendingEdit& p : pending) {
        if (!mineOf(p))
            continue;
        record::Edit edit = p.edit;
        edit.name = there.Name; // the person, wherever the file has them
        if (record::fitOf(edit, there, true) == record::Fit::Applies)
            record::apply(edit, there);
    }
    here.InOut = there.InOut;
    here.Note = there.Note;
    here.Lock = there.Lock;
}

} // namespace velmir
