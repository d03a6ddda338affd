/*
 * Tests that rowSentence turns a StaffRecord into one comma-separated sentence, that rowTip builds
 * a tooltip from what the journal knows, that splitBackBy cuts a note at its back-by words, and
 * that rollCall sorts a Board's slots into an in list and an out list. The expected strings show
 * the rules: leading blanks are trimmed, blank fields are dropped, and IN/OUT are lowercased.
 */
#include "mainwindow/row_sentence.h"

#include <gtest/gtest.h>

#include "board/back_by.h"

namespace velmir::testing {
namespace {

// Fields are given the way the board holds them, with a leading blank. A blank phone or note
// counts as empty. The bool maps to LockOn or LockOff.
StaffRecord record(std::string name, std::string phone, std::string inOut, std::string note,
                   bool locked = false) {
    StaffRecord r;
    r.Name = std::move(name);
    r.Phone = std::move(phone);
    r.InOut = std::move(inOut);
    r.Note = std::move(note);
    r.Lock = locked ? LockOn : LockOff;
    return r;
}

TEST(RowSentence, ReadsTheRecordAsASentence) {
    struct Case {
        StaffRecord record;
        std::string backByText;
        std::string sentence;
    };
    // When the note ends in the back-by words plus a time, those words are replaced by the
    // lowercased words the caller passed in. A default-built record reads as "free".
    const Case cases[] = {
        {record(" Carla Jennings", " 203", "OUT", "Dentist Back by 2:30"), "Back by",
         "Carla Jennings, 203, out, Dentist, back by 2:30"},
        {record(" Alice Moreton", " 201", "IN", " "), "Back by", "Alice Moreton, 201, in"},
        {record(" Hugo Marchetti", " 208", "OUT", "On holiday", true), "Back by",
         "Hugo Marchetti, 208, out, On holiday, locked"},
        // A note that is only a back-by time; the user's own back-by words.
        {record(" Elena Varga", " ", "OUT", "Retour 11:15"), "Retour",
         "Elena Varga, out, retour 11:15"},
        // No back-by words set: the whole note is words.
        {record(" Elena Varga", " 205", "OUT", "Back by 11:15"), "",
         "Elena Varga, 205, out, Back by 11:15"},
        // Windows-1252 text is read in UTF-8.
        {record(" Zo\xEB Hartley", " 209", "IN", "Caf\xE9"), "Back by",
         "Zo\xC3\xAB Hartley, 209, in, Caf\xC3\xA9"},
        // A free slot.
        {StaffRecord{}, "Back by", "free"},
    };
    // Streaming the expected sentence names the failing case in the test output.
    for (const Case& c : cases)
        EXPECT_EQ(rowSentence(c.record, c.backByText), c.sentence) << c.sentence;
}

TEST(RowSentence, SaysSinceWhenAndOverdueWhereTheJournalKnows) {
    struct Case {
        StaffRecord record;
        RowTimes times;
        std::string sentence;
        std::string tip;
    };
    // The first RowTimes member is the since text, and the second is the overdue flag. Since is
    // appended to in/out. Overdue is said only when the note holds a back-by time, as the last
    // case shows. The tip leaves out the name and the note's words.
    const Case cases[] = {
        {record(" Carla Jennings", " 203", "OUT", "Dentist Back by 2:30"),
         {"12:05", true},
         "Carla Jennings, 203, out since 12:05, Dentist, back by 2:30, overdue",
         "Out since 12:05, back by 2:30: overdue"},
        {record(" Carla Jennings", " 203", "OUT", "Dentist Back by 2:30"),
         {"", true},
         "Carla Jennings, 203, out, Dentist, back by 2:30, overdue",
         "Back by 2:30: overdue"},
        {record(" Alice Moreton", " 201", "IN", " "),
         {"3 Dec 08:55", false},
         "Alice Moreton, 201, in since 3 Dec 08:55",
         "In since 3 Dec 08:55"},
        // Nothing known: nothing said, and no tooltip.
        {record(" Alice Moreton", " 201", "IN", " "), {}, "Alice Moreton, 201, in", ""},
        // Overdue needs a back-by time to be overdue.
        {record(" Brian Castell", " 202", "OUT", "Lunch"),
         {"12:05", true},
         "Brian Castell, 202, out since 12:05, Lunch",
         "Out since 12:05"},
    };
    for (const Case& c : cases) {
        // Both functions take the same record, the same back-by words and the same times, so the
        // sentence and the tip must agree.
        EXPECT_EQ(rowSentence(c.record, "Back by", c.times), c.sentence);
        EXPECT_EQ(rowTip(c.record, "Back by", c.times), c.tip) << c.sentence;
    }
}

TEST(SplitBackBy, CutsTheNoteAtItsBackByWords) {
    struct Case {
        std::string note, words, backBy;
    };
    // Words before the phrase become words, and the text after it becomes backBy. The phrase with
    // nothing after it gives an empty backBy. A blank note gives two empty parts.
    const Case cases[] = {
        {"Dentist Back by 2:30", "Dentist", "2:30"},
        {"Back by 2:30", "", "2:30"},
        {"Dentist", "Dentist", ""},
        {"Dentist Back by", "Dentist", ""},
        {" ", "", ""},
    };
    for (const Case& c : cases) {
        const NoteParts parts = splitBackBy(c.note, "Back by");
        EXPECT_EQ(parts.words, c.words) << c.note;
        EXPECT_EQ(parts.backBy, c.backBy) << c.note;
    }
}

TEST(RollCall, PutsThePeopleInFirstThenTheOthersWithTheirNotes) {
    Board board;
    board.NumReg = 5;
    board.slot(1) = record(" Brian Castell", " 202", "OUT", "Out to lunch");
    board.slot(2) = record(" Alice Moreton", " 201", "IN", " ");
    board.slot(3) = record(" ", " ", " ", " "); // a free slot between people
    board.slot(4) = record(" Carla Jennings", " 203", "OUT", "Dentist Back by 2:30", true);
    board.slot(5) = record(" David Ashworth", " 204", "IN", "Desk 4");
    // Slot 3 is blank and must be skipped. Slot 6 lies past NumReg and must be ignored.
    board.slot(6) = record(" Past the end", " 206", "IN", " "); // beyond NumReg

    // What the journal knows of slots 1 and 4.
    const RollCall call = rollCall(board, "Back by", [](int slot) {
        // The callback is asked once per slot number. Any other slot gets an empty RowTimes.
        return slot == 1 ? RowTimes{"12:05", false} : slot == 4 ? RowTimes{"", true} : RowTimes{};
    });
    const std::vector<RollCallRow> in = {{"Alice Moreton", "201", "", "", false, "", false},
                                         {"David Ashworth", "204", "Desk 4", "", false, "", false}};
    // Within each list, rows stay in slot order, so Brian (slot 1) comes before Carla (slot 4).
    // Carla is both locked and overdue, so both of her flags are true.
    const std::vector<RollCallRow> out = {
        {"Brian Castell", "202", "Out to lunch", "", false, "12:05", false},
        {"Carla Jennings", "203", "Dentist", "2:30", true, "", true}};
    EXPECT_EQ(call.in, in);
    EXPECT_EQ(call.out, out);
}

TEST(RollCall, AnEmptyBoardHasNobody) {
    Board board;
    // The two-argument form takes no times, and a default Board yields an empty call.
    EXPECT_TRUE(rollCall(board, "Back by").empty());
    board.NumReg = 3; // slots counted but never filled
    EXPECT_TRUE(rollCall(board, "Back by").empty());
    // A count of 1000 must not read beyond the board's slots. It is clamped, and the result is
    // still empty.
    board.NumReg = 1000; // a count past the board's slots is clamped
    EXPECT_TRUE(rollCall(board, "Back by").empty());
}

} // namespace
} // namespace velmir::testing
