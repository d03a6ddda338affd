#pragma once
// What a screen reader reads for a row of the board list, and the roll-call
// ("Who is in") that the main window prints: both built from the records, in
// UTF-8, with no Qt.
#include <string>
#include <string_view>
#include <vector>

#include "board/staff_record.h"

namespace velmir {

// A person's row as a sentence: "Carla Jennings, 203, out, Dentist, back by
// 2:30", with ", locked" at the end of a locked record. Empty fields are left
// out; a slot with no name reads "free". backByText is the user's back-by
// words (Windows-1252), which split the note into its words and its time.
std::string rowSentence(const StaffRecord& record, std::string_view backByText);

// One person on the roll-call, in UTF-8.
struct RollCallRow {
    std::string name;
    std::string phone;
    std::string note;   // the note's words, without the back-by time
    std::string backBy; // the back-by time, empty for none
    bool locked = false;

    bool operator==(const RollCallRow&) const = default;
};

// "Who is in": the people In, then everybody else (Out, or any other status)
// with their notes, each group in board order. Slots without a name are left
// out, as are slots past the board's number of people.
struct RollCall {
    std::vector<RollCallRow> in;
    std::vector<RollCallRow> out;
    bool empty() const { return in.empty() && out.empty(); }
};
RollCall rollCall(const Board& board, std::string_view backByText);

} // namespace velmir
