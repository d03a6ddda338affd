#pragma once
// A board file's text with the given people (stored names, leading blank
// included), each IN and unlocked, for tests whose people must be on the
// board: a person's files are read and written only for a name the board
// shows.
#include <array>
#include <string>
#include <vector>

#include "board/board_codec.h"

namespace velmir::testing {

inline std::string boardWithNames(const std::vector<std::string>& names,
                                  const std::string& verId = "1") {
    std::array<StaffRecord, MaxStaff> slots{};
    for (std::size_t i = 0; i < names.size() && i < slots.size(); ++i) {
        slots[i].Name = names[i];
        slots[i].InOut = "IN";
    }
    const int count = static_cast<int>(names.size());
    return encodeBoardFile({"", "20010305", verId, std::to_string(count)}, slots, count);
}

} // namespace velmir::testing
