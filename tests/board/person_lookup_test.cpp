// Finding a person by slot number or by name, as velmir-board's commands do.
#include "board/person_lookup.h"

#include <gtest/gtest.h>

namespace velmir {
namespace {

using Outcome = PersonLookup::Outcome;

std::vector<StaffRecord> board(const std::vector<std::string>& storedNames) {
    std::vector<StaffRecord> people;
    for (const std::string& name : storedNames) {
        StaffRecord r;
        r.Name = name;
        people.push_back(r);
    }
    return people;
}

TEST(PersonLookup, SlotNumbersAndNamesWithAndWithoutRegardToCase) {
    // Stored names are Windows-1252 with one leading blank; WHO is UTF-8.
    const std::vector<StaffRecord> people = board({
        " Ann Lee",           // 1
        " ann lee",           // 2
        " Brian Castell",     // 3
        " \xC9mile \xC4rger", // 4 Émile Ärger
        " Bo Chan",           // 5
        " Bo Chan",           // 6
        " \x8Aimon \x9Fves",  // 7 Šimon Ÿves
        " a\xD7"
        "b",    // 8 a×b
        "Bare", // 9 written without the blank
        " ?",   // 10 what a name Windows-1252 could not hold became
    });
    const struct {
        const char* who;
        Outcome outcome;
        int slot;
        std::vector<int> candidates;
    } cases[] = {
        {"3", Outcome::Found, 3, {}},
        {"10", Outcome::Found, 10, {}},
        {"0", Outcome::NotInUse, 0, {}},
        {"11", Outcome::NotInUse, 0, {}},
        {"99999999999999999999", Outcome::NotInUse, 0, {}},
        {"Brian Castell", Outcome::Found, 3, {}},
        {"brian castell", Outcome::Found, 3, {}},
        {"BRIAN CASTELL", Outcome::Found, 3, {}},
        // An exact match wins over one without regard to case ...
        {"Ann Lee", Outcome::Found, 1, {}},
        {"ann lee", Outcome::Found, 2, {}},
        // ... and without one, two such matches are refused.
        {"ANN LEE", Outcome::Ambiguous, 0, {1, 2}},
        {"Bo Chan", Outcome::Ambiguous, 0, {5, 6}},
        {"bo chan", Outcome::Ambiguous, 0, {5, 6}},
        // Windows-1252 letters beyond ASCII have their case too.
        {"\xC3\xA9mile \xC3\xA4rger", Outcome::Found, 4, {}},
        {"\xC3\x89MILE \xC3\x84RGER", Outcome::Found, 4, {}},
        {"\xC5\xA1imon \xC3\xBFves", Outcome::Found, 7, {}},
        // but the multiplication sign is not a capital of the division sign.
        {"a\xC3\x97"
         "b",
         Outcome::Found,
         8,
         {}},
        {"A\xC3\xB7"
         "B",
         Outcome::NobodyCalled,
         0,
         {}},
        {"bare", Outcome::Found, 9, {}},
        {"Ann", Outcome::NobodyCalled, 0, {}},
        {"Ann Lee ", Outcome::NobodyCalled, 0, {}},
        {" Ann Lee", Outcome::NobodyCalled, 0, {}},
        // A character Windows-1252 cannot hold, or bytes that are not
        // UTF-8, name nobody (not the "?" they would be stored as).
        {"\xE2\x98\x83", Outcome::NobodyCalled, 0, {}},
        {"\xE9", Outcome::NobodyCalled, 0, {}},
        {"", Outcome::NobodyCalled, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        const PersonLookup found = findPerson(c.who, people);
        EXPECT_EQ(found.outcome, c.outcome);
        EXPECT_EQ(found.slot, c.slot);
        EXPECT_EQ(found.candidates, c.candidates);
    }
    // Only the people in use count.
    EXPECT_EQ(findPerson("Brian Castell", std::span(people).first(2)).outcome,
              Outcome::NobodyCalled);
    EXPECT_EQ(findPerson("3", std::span(people).first(2)).outcome, Outcome::NotInUse);
}

TEST(PersonLookup, OneLineSaysWhyNobodyWasFound) {
    PersonLookup lookup;
    lookup.outcome = Outcome::NotInUse;
    EXPECT_EQ(lookupProblem(lookup, "4", 3), "slot 4 is not in use (the board has 3 people)");
    EXPECT_EQ(lookupProblem(lookup, "2", 1), "slot 2 is not in use (the board has 1 person)");
    lookup.outcome = Outcome::NobodyCalled;
    EXPECT_EQ(lookupProblem(lookup, "Zo\xC3\xAB", 3),
              "nobody called \"Zo\xC3\xAB\" is on the board");
    lookup.outcome = Outcome::Ambiguous;
    lookup.candidates = {1, 2, 5};
    EXPECT_EQ(lookupProblem(lookup, "ann lee", 5),
              "\"ann lee\" names more than one person on the board (slots 1, 2 and 5); give the "
              "slot number");
    lookup.outcome = Outcome::Found;
    EXPECT_EQ(lookupProblem(lookup, "ann lee", 5), "");
}

} // namespace
} // namespace velmir
