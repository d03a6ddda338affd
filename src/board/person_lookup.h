#pragma once
// Finding a person on the board by what a user typed: a slot number or a
// name. Shared by every caller that names people from outside the window
// (velmir-board set and message, the board folder's own operations).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/staff_record.h"

namespace velmir {

struct PersonLookup {
    enum class Outcome {
        Found,    // slot is the person
        NotInUse, // who is a slot number outside 1..the people on the board
        NobodyCalled,
        Ambiguous, // candidates are the slots that match equally well
    };
    Outcome outcome = Outcome::NobodyCalled;
    int slot = 0;
    std::vector<int> candidates;
};

// Finds who (UTF-8) among the people on the board, slot n at inUse[n - 1].
// Digits alone are a slot number. Anything else is a name as shown, without
// the stored leading blank: an exact match wins; otherwise a match without
// regard to case (of every Windows-1252 letter, not ASCII alone), but only
// when there is one. Two exact matches, or two matches without regard to
// case and no exact one, are ambiguous. A name that Windows-1252 cannot
// spell matches nobody.
PersonLookup findPerson(std::string_view who, std::span<const StaffRecord> inUse);

// One line for the user when the lookup found nobody, e.g. "nobody called
// "Ann" is on the board"; empty when it found the person.
std::string lookupProblem(const PersonLookup& lookup, std::string_view who, int numReg);

// Windows-1252 text in lower case: A-Z, the accented capitals 0xC0..0xDE
// (but the multiplication sign 0xD7), and S, OE, Z with caron and Y with
// diaeresis (0x8A, 0x8C, 0x8E, 0x9F).
std::string cp1252Lower(std::string_view text);

} // namespace velmir
