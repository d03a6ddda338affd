#pragma once
// What a screen reader reads for a row of the board list, the row's tooltip,
// and the roll-call ("Who is in") that the main window prints: all built from
// the records (and what the change journal tells of them), in UTF-8, with no
// Qt.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "board/change_journal.h"
#include "board/staff_record.h"

namespace velmir {

class Clock;

// What the change journal tells of a person's row: since when the status
// shown has stood ("12:05", "3 Dec 12:05"; empty when the journal does not
// know), and whether the back-by time shown has passed.
struct RowTimes {
    std::string since;
    bool overdue = false;
    bool operator==(const RowTimes&) const = default;
};
RowTimes rowTimes(const PresenceTimes& times, const Clock& clock);

// A person's row as a sentence: "Carla Jennings, 203, out since 12:05,
// Dentist, back by 2:30, overdue", with ", locked" at the end of a locked
// record. Empty fields are left out, and so is what the journal does not
// know; a slot with no name reads "free". backByText is the user's back-by
// words (Windows-1252), which split the note into its words and its time.
std::string rowSentence(const StaffRecord& record, std::string_view backByText,
                        const RowTimes& times = {});

// The row's tooltip: "Out since 12:05, back by 2:30: overdue"; empty when
// the journal tells nothing of the row.
std::string rowTip(const StaffRecord& record, std::string_view backByText, const RowTimes& times);

// One person on the roll-call, in UTF-8.
struct RollCallRow {
    std::string name;
    std::string phone;
    std::string note;   // the note's words, without the back-by time
    std::string backBy; // the back-by time, empty for none
    bool locked = false;
    std::string since;    // since when the status has stood, empty when unknown
    bool overdue = false; // the back-by time has passed

    bool operator==(const RollCallRow&) const = default;
};

// "Who is in": the people In, then everybody else (Out, or any other status)
// with their notes, each group in board order. Slots without a name are left
// out, as are slots past the board's number of people. times, when given,
// tells what the journal knows of slot n.
struct RollCall {
    std::vector<RollCallRow> in;
    std::vector<RollCallRow> out;
    bool empty() const { return in.empty() && out.empty(); }
};
RollCall rollCall(const Board& board, std::string_view backByText,
                  const std::function<RowTimes(int slot)>& times = {});

} // namespace velmir
