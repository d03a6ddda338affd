#pragma once
// Schedule files: each person's file in the board folder holds their planned
// absences, one item a line (CR LF), in date order: YYYYMMDD, " > " (lock
// when applied) or three blanks, then the note.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_folder.h"

namespace velmir {

class Clock;

// The most items the editor holds and a start applies from one file; a
// file may hold more, and keeps them when it is rewritten.
inline constexpr int MaxScheduleItems = 255;
// The most of a schedule file that is read: a longer one cannot be read,
// and is therefore never rewritten.
inline constexpr std::size_t MaxScheduleFileBytes = std::size_t{1} << 20;

// The items of a file's content, CR LF or LF ended; a last line without a
// line end counts, an empty file has none.
std::vector<std::string> splitScheduleLines(std::string_view content);
// lines[from..] as file content, each line CR LF ended.
std::string joinScheduleLines(const std::vector<std::string>& lines, std::size_t from = 0);

// A person's schedule file as read under the folder's lock: every line of it,
// and whether this user may rewrite it.
struct ScheduleLines {
    bool exists = false;
    std::vector<std::string> items;
    bool writable = true;
};
// std::nullopt (with the reason in *error) when the file cannot be read (no
// regular file, a link, too long); no file reads as no items. Without
// askWritable, writable is not looked at (left true).
std::optional<ScheduleLines> readSchedule(BoardFolder::Hold& hold,
                                          const BoardFolder::Person& person, int* error = nullptr,
                                          bool askWritable = true);

// True when the item on line is due: its date (characters 1 to 8, YYYYMMDD)
// exists, lies in the year 2000 or later, and has begun by the clock's date.
bool scheduleDue(std::string_view line, const Clock& clock);

// The schedule editor's order: text order, letter case ignored.
bool scheduleLess(const std::string& a, const std::string& b);

// What a save of the editor writes: the lines the file holds now, less the
// ones the user deleted from what was loaded, plus the ones the user added,
// each counted (a line may stand twice), sorted. Lines another copy took off
// the file since (an item applied) stay off; lines the editor never held
// stay on.
std::vector<std::string> mergedSchedule(const std::vector<std::string>& inFile,
                                        const std::vector<std::string>& loaded,
                                        const std::vector<std::string>& edited);

} // namespace velmir
