/*
 * Tests mergeBoards, which combines the board this copy holds with the board just read from the
 * file. The file's header and records form the base of the result, and this copy's pending edits,
 * each given with its slot and in the order made, are laid over the file's record for that slot.
 * Each edit that no longer applies is reported with its slot and a DropReason. MergeRules turn on
 * a daily reset, which clears unlocked people in use before the edits apply, and a restore, which
 * drops the edits. The merged reset date is the later of the two boards' dates.
 */
#include "board/board_merge.h"

#include <gtest/gtest.h>

namespace velmir {
namespace {

// Every person's phone is " 201"; the defaults give an unlocked record that is away and not marked
// as changed.
StaffRecord person(const char* name, const char* note, const char* inOut = "OUT",
                   std::uint8_t lock = LockOff, bool changed = false) {
    StaffRecord r{name, " 201", note, inOut, lock};
    r.Changed = changed;
    return r;
}

// The file: list version "3", two people; slot 2 locked.
BoardFile fileBoard(const char* verId = "3", const char* date = "20010305") {
    // The header fields are file tag, reset date, list version and people count, so the file
    // claims two people; Bob in slot 2 is locked with the note Holiday.
    BoardFile f;
    f.header = {"TAG", date, verId, "2"};
    f.slots[0] = person(" Ann", "File note");
    f.slots[1] = person(" Bob", "Holiday", "OUT", LockOn);
    return f;
}

record::Edit edit(const char* name) {
    record::Edit e;
    e.name = name;
    return e;
}
record::Edit noteEdit(const char* note, const char* name = " Ann") {
    record::Edit e = edit(name);
    e.note = note;
    return e;
}
record::Edit statusEdit(const char* inOut) {
    record::Edit e = edit(" Ann");
    e.inOut = inOut;
    return e;
}
// evenIfLocked lets this edit apply to a record the file shows as locked, which the lock cases
// depend on.
record::Edit lockEdit(std::uint8_t lock) {
    record::Edit e = edit(" Ann");
    e.lock = lock;
    e.evenIfLocked = true;
    return e;
}

// The pending edits of slot 1 (Ann) against the file's version of Ann, which
// another copy may have changed since this copy read it: the edits set their
// fields on the file's record, the other fields keep the file's values, and
// an edit the file's record no longer takes is dropped.
TEST(MergeBoards, PendingEditsAgainstTheFilesRecord) {
    // Each field defaults to the file's Ann as fileBoard builds her and to the result of no edit,
    // so a case names only what it changes.
    struct Case {
        const char* name;
        std::vector<record::Edit> edits; // of slot 1, in the order made
        // the file's Ann: note, status, lock, name; and the file's people
        const char* fileNote = "File note";
        const char* fileInOut = "OUT";
        std::uint8_t fileLock = LockOff;
        const char* fileName = " Ann";
        const char* fileNumReg = "2";
        const char* ownVersion = "3";
        MergeRules rules = {};
        // Ann after the merge
        const char* note = "File note";
        const char* inOut = "OUT";
        std::uint8_t lock = LockOff;
        bool changed = false;
        std::vector<DropReason> dropped = {};
    };
    // An older ownVersion means the list has moved on: edits survive when the slot still holds the
    // same name, and otherwise each one is dropped as ListChanged, one reason per edit. In the
    // reset case Ann is cleared to note " " and status IN before her note edit applies.
    const Case cases[] = {
        {.name = "no edit: the file's record", .edits = {}},
        {.name = "a note: the status set elsewhere stays",
         .edits = {noteEdit("Mine")},
         .fileInOut = "IN",
         .note = "Mine",
         .inOut = "IN",
         .changed = true},
        {.name = "a status: the note set elsewhere stays",
         .edits = {statusEdit("IN")},
         .fileNote = "Other note",
         .note = "Other note",
         .inOut = "IN",
         .changed = true},
        {.name = "the same field changed elsewhere: this copy's decision wins",
         .edits = {noteEdit("Mine")},
         .fileNote = "Other note",
         .note = "Mine",
         .changed = true},
        {.name = "edits in order: the later one wins its field",
         .edits = {noteEdit("First"), statusEdit("IN"), noteEdit("Second")},
         .note = "Second",
         .inOut = "IN",
         .changed = true},
        {.name = "locked since: the edit is dropped",
         .edits = {noteEdit("Mine")},
         .fileLock = LockOn,
         .lock = LockOn,
         .dropped = {DropReason::Locked}},
        {.name = "locked since: the lock itself still applies",
         .edits = {lockEdit(LockOn)},
         .fileLock = LockOn,
         .lock = LockOn,
         .changed = true},
        {.name = "unlocked here, then a note: both apply",
         .edits = {lockEdit(LockOff), noteEdit("Mine")},
         .fileLock = LockOn,
         .note = "Mine",
         .changed = true},
        {.name = "a status, then locked here: both apply",
         .edits = {statusEdit("IN"), lockEdit(LockOn)},
         .note = "File note",
         .inOut = "IN",
         .lock = LockOn,
         .changed = true},
        {.name = "another person in the slot",
         .edits = {noteEdit("Mine")},
         .fileName = " Zed",
         .dropped = {DropReason::Gone}},
        {.name = "the slot is free now",
         .edits = {noteEdit("Mine")},
         .fileNumReg = "0",
         .dropped = {DropReason::Gone}},
        {.name = "a new list version keeps the edits of a person in the same slot",
         .edits = {noteEdit("Mine"), lockEdit(LockOn)},
         .ownVersion = "2",
         .note = "Mine",
         .lock = LockOn,
         .changed = true},
        {.name = "a new list version with another person in the slot drops the edits",
         .edits = {noteEdit("Mine"), lockEdit(LockOn)},
         .fileName = " Zed",
         .ownVersion = "2",
         .dropped = {DropReason::ListChanged, DropReason::ListChanged}},
        {.name = "a restore drops every edit",
         .edits = {noteEdit("Mine")},
         .rules = {.restoring = true},
         .dropped = {DropReason::ListChanged}},
        {.name = "the reset, then the edit on top",
         .edits = {noteEdit("Mine")},
         .rules = {.reset = true},
         .note = "Mine",
         .inOut = "IN",
         .changed = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board mine;
        mine.OldVerID = c.ownVersion;
        mine.NumReg = 2;
        // This copy's view of Ann and Bob differs from the file's and is marked changed; with no
        // edits, the merge still takes the file's record with Changed false, as the no-edit case
        // expects.
        mine.slot(1) = person(" Ann", "Seen here", "IN", LockOff, true);
        // Bob has no pending edit, so the checks below expect the file's locked Holiday record.
        mine.slot(2) = person(" Bob", "Old", "IN", LockOff, true); // no edit: takes the file's
        BoardFile file = fileBoard();
        file.header.NumRegText = c.fileNumReg;
        file.slots[0] = person(c.fileName, c.fileNote, c.fileInOut, c.fileLock);
        std::vector<PendingEdit> pending;
        // All edits go to slot 1 in the order of the case's list, and that order decides which
        // edit wins a field.
        for (const record::Edit& e : c.edits)
            pending.push_back({1, e});
        std::vector<DroppedEdit> dropped;
        Board merged;
        mergeBoards(mine, file, c.rules, pending, merged, &dropped);

        const StaffRecord& ann = merged.slot(1);
        // With the file's count at 0, slot 1 is free, so only Changed and the drop reasons are
        // checked.
        if (c.fileNumReg[0] != '0') {
            EXPECT_EQ(ann.Name, c.fileName);
            EXPECT_EQ(ann.Note, c.note);
            EXPECT_EQ(ann.InOut, c.inOut);
            EXPECT_EQ(ann.Lock, c.lock);
            EXPECT_EQ(ann.Phone, " 201");
        }
        EXPECT_EQ(ann.Changed, c.changed);
        std::vector<DropReason> reasons;
        for (std::size_t i = 0; i < dropped.size(); ++i) {
            EXPECT_EQ(dropped[i].slot, 1);
            reasons.push_back(dropped[i].reason);
        }
        EXPECT_EQ(reasons, c.dropped);
        EXPECT_EQ(merged.slot(2).Note, "Holiday");
        EXPECT_EQ(merged.slot(2).Lock, LockOn);
        EXPECT_EQ(merged.FileTag, "TAG");
        // The header comes from the file, so the version is 3 even when this copy held 2.
        EXPECT_EQ(merged.OldVerID, "3");
        EXPECT_EQ(merged.NumReg, c.fileNumReg[0] == '0' ? 0 : 2);
    }
}

// The daily reset clears the unlocked people in use and marks them to be
// written; locked and free slots keep the file's contents.
TEST(MergeBoards, TheResetClearsUnlockedPeopleInUseOnly) {
    Board mine;
    mine.OldVerID = "3";
    BoardFile file = fileBoard();
    // Slot 3 lies past the file's count of two, so it is free even though it holds text.
    file.slots[2] = person(" Free", "Stale"); // beyond NumReg
    Board merged;
    // This copy's board has no people set; the reset works on the file's records.
    mergeBoards(mine, file, {.reset = true}, {}, merged);
    EXPECT_EQ(merged.slot(1).Note, " ");
    EXPECT_EQ(merged.slot(1).InOut, "IN");
    EXPECT_TRUE(merged.slot(1).Changed);
    EXPECT_EQ(merged.slot(2).Note, "Holiday");
    EXPECT_FALSE(merged.slot(2).Changed);
    EXPECT_EQ(merged.slot(3).Note, "Stale");
    EXPECT_FALSE(merged.slot(3).Changed);
}

TEST(MergeBoards, TheResetDateNeverMovesBack) {
    // The later date wins, so a reset this copy has already recorded is kept; an empty or
    // unreadable date of its own gives the file's date.
    const struct {
        const char* own;
        const char* file;
        const char* merged;
    } cases[] = {
        {"20010305", "20010306", "20010306"},
        {"20010306", "20010305", "20010306"}, // a reset recorded here stays
        {"", "20010305", "20010305"},         // no date held: the file's
        {"", "19901230", "19901230"},
        {"garbage", "19901230", "19901230"}, // no date either way: the file's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.own) + " / " + c.file);
        Board mine;
        mine.OldVerID = "3";
        mine.LastResetDate = c.own;
        BoardFile file = fileBoard("3", c.file);
        Board merged;
        mergeBoards(mine, file, {}, {}, merged);
        EXPECT_EQ(merged.LastResetDate, c.merged);
    }
}

} // namespace
} // namespace velmir
