/*
 * Resolves what a user typed to a board slot. Digits alone are read as a slot number and checked
 * against the slots in use. Anything else is converted to Windows-1252 and compared with each
 * shown name, first exactly and then after cp1252Lower. lookupProblem turns a result other than
 * Found into the line shown to the user.
 */
#include "board/person_lookup.h"

#include "platform/cp1252.h"

#include "platform/whole_number.h"

namespace velmir {

namespace {

char lowerByte(char ch) {
    const auto b = static_cast<unsigned char>(ch);
    // Capitals sit 0x20 below their small letters here: 'A' (0x41) becomes 0x61 and 0xC0 becomes
    // 0xE0. 0xD7 is left alone.
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7))
        return static_cast<char>(b + 0x20);
    switch (b) {
    case 0x8A: // S with caron
    case 0x8C: // OE
    case 0x8E: // Z with caron
        return static_cast<char>(b + 0x10);
    case 0x9F: // Y with diaeresis
        return static_cast<char>(0xFF);
    default:
        return ch;
    }
}

// The name as the window shows it: without the one leading blank it is
// stored with.
std::string_view shownName(const std::string& stored) {
    std::string_view name = stored;
    if (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    return name;
}

} // namespace

std::string cp1252Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lowerByte(c);
    return out;
}

PersonLookup findPerson(std::string_view who, std::span<const StaffRecord> inUse) {
    PersonLookup result;
    const int numReg = static_cast<int>(inUse.size());
    // Only a non-empty run of digits is a slot number, so "3a" or "" fall through to the name
    // search.
    if (!who.empty() && who.find_first_not_of("0123456789") == std::string_view::npos) {
        // More digits than any number holds: not in use.
        const long n = digitsNumber(who).value_or(MaxStaff + 1);
        // Slots count from 1, so with 5 records "5" is Found at slot 5, while "0" and "6" are
        // NotInUse.
        if (n < 1 || n > numReg) {
            result.outcome = PersonLookup::Outcome::NotInUse;
            return result;
        }
        result.outcome = PersonLookup::Outcome::Found;
        result.slot = static_cast<int>(n);
        return result;
    }
    const std::string name = utf8ToCp1252(who);
    // A round trip that does not give back who means some character had no Windows-1252 form, and
    // the outcome stays NobodyCalled.
    if (name.empty() || cp1252ToUtf8(name) != who)
        return result; // nobody is called by what Windows-1252 cannot spell

    std::vector<int> exact, folded;
    const std::string lower = cp1252Lower(name);
    for (int n = 1; n <= numReg; ++n) {
        const std::string_view shown = shownName(inUse[static_cast<std::size_t>(n - 1)].Name);
        // cp1252Lower keeps the length, so a size mismatch rules out a folded match without
        // lowering the shown name.
        if (shown == name)
            exact.push_back(n);
        else if (shown.size() == lower.size() && cp1252Lower(shown) == lower)
            folded.push_back(n);
    }
    // Folded matches count only when no exact one exists. With neither, the outcome stays
    // NobodyCalled.
    std::vector<int>& matches = exact.empty() ? folded : exact;
    if (matches.size() == 1) {
        result.outcome = PersonLookup::Outcome::Found;
        result.slot = matches.front();
    } else if (matches.size() > 1) {
        result.outcome = PersonLookup::Outcome::Ambiguous;
        result.candidates = std::move(matches);
    }
    return result;
}

std::string lookupProblem(const PersonLookup& lookup, std::string_view who, int numReg) {
    const std::string named(who);
    switch (lookup.outcome) {
    case PersonLookup::Outcome::Found:
        return {};
    case PersonLookup::Outcome::NotInUse:
        return "slot " + named + " is not in use (the board has " + std::to_string(numReg) +
               (numReg == 1 ? " person)" : " people)");
    case PersonLookup::Outcome::NobodyCalled:
        return "nobody called \"" + named + "\" is on the board";
    case PersonLookup::Outcome::Ambiguous:
        break;
    }
    std::string text = "\"" + named + "\" names more than one person on the board (slots";
    // For candidates 2, 5 and 7 this builds " 2, 5 and 7", so the line ends "(slots 2, 5 and 7);
    // give the slot number".
    for (std::size_t i = 0; i < lookup.candidates.size(); ++i)
        text += (i == 0                              ? " "
                 : i + 1 == lookup.candidates.size() ? " and "
                                                     : ", ") +
                std::to_string(lookup.candidates[i]);
    return text + "); give the slot number";
}

} // namespace velmir
