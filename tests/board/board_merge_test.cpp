#include "board/board_merge.h"

#include <gtest/gtest.h>

namespace velmir {
namespace {

StaffRecord person(const char* name, const char* note, const char* inOut = "OUT",
                   std::uint8_t lock = LockOff, bool changed = false) {
    StaffRecord r{name, " 201", note, inOut, lock};
    r.Changed = changed;
    return r;
}

// The file: list version "3", two people; slot 2 locked.
BoardFile fileBoard(const char* verId = "3", const char* date = "20010305") {
    BoardFile f;
    f.header = {"TAG", date, verId, "2"};
    f.slots[0] = person(" Ann", "File note");
    f.slots[1] = person(" Bob", "Holiday", "OUT", LockOn);
    return f;
}

TEST(MergeBoards, Cases) {
    struct Case {
        const char* name;
        const char* ownVersion;
        MergeRules rules;
        bool annChanged; // this copy changed slot 1
        const char* annNote;
        const char* annInOut;
        bool annChangedAfter;
        const char* bobNote;
    };
    const Case cases[] = {
        {"a slot changed here wins", "3", {}, true, "Mine", "OUT", true, "Holiday"},
        {"an unchanged slot takes the file's", "3", {}, false, "File note", "OUT", false,
         "Holiday"},
        {"a new list version drops the change", "2", {}, true, "File note", "OUT", false,
         "Holiday"},
        {"a restore takes the file whole", "3", {true, false}, true, "File note", "OUT", false,
         "Holiday"},
        {"the reset clears unlocked people only", "3", {false, true}, false, " ", "IN", true,
         "Holiday"},
        {"the reset leaves a change made here alone", "3", {false, true}, true, "Mine", "OUT",
         true, "Holiday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board mine;
        mine.OldVerID = c.ownVersion;
        mine.NumReg = 2;
        mine.slot(1) = person(" Ann", c.annChanged ? "Mine" : "Old", "OUT", LockOff, c.annChanged);
        mine.slot(2) = person(" Bob", "Old");
        BoardFile file = fileBoard();
        Board merged;
        mergeBoards(mine, file, c.rules, merged);

        EXPECT_EQ(merged.slot(1).Note, c.annNote);
        EXPECT_EQ(merged.slot(1).InOut, c.annInOut);
        EXPECT_EQ(merged.slot(1).Changed, c.annChangedAfter);
        EXPECT_EQ(merged.slot(2).Note, c.bobNote);
        EXPECT_EQ(merged.slot(2).Lock, LockOn);
        EXPECT_EQ(merged.FileTag, "TAG");
        EXPECT_EQ(merged.OldVerID, "3");
        EXPECT_EQ(merged.NumReg, 2);
    }
}

TEST(MergeBoards, TheResetDateNeverMovesBack) {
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
        mergeBoards(mine, file, {}, merged);
        EXPECT_EQ(merged.LastResetDate, c.merged);
    }
}

} // namespace
} // namespace velmir
