#pragma once
// Schedule files: n.SCH in the board folder holds the planned absences of the
// person in slot n, one item a line (CR LF), in date order:
// YYYYMMDD, " > " (lock when applied) or three blanks, then the note.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmir {

class Clock;

inline constexpr int MaxScheduleItems = 255;

// "n.SCH", the usual spelling of a new schedule file.
std::string scheduleFileName(int slot);

// The native path of slot's schedule file in the board folder (a held path),
// its name matched without regard to case; std::nullopt when there is none.
std::optional<std::string> findScheduleFile(const std::string& staffPath, int slot);

// The items of a file's content, CR LF or LF ended; a last line without a
// line end counts, an empty file has none.
std::vector<std::string> splitScheduleLines(std::string_view content);
// lines[from..] as file content, each line CR LF ended.
std::string joinScheduleLines(const std::vector<std::string>& lines, std::size_t from = 0);

// The items of the schedule file at heldPath: its first MaxScheduleItems
// lines, each to MaxLineLength characters, read with bounded memory and
// without blocking; std::nullopt when it cannot be read or is no regular
// file (a FIFO, a folder).
std::optional<std::vector<std::string>> readScheduleLines(const std::string& heldPath);

// The editor's view: the items of slot's schedule file, empty when there is
// no file; std::nullopt when the file exists but cannot be read.
std::optional<std::vector<std::string>> readScheduleFile(const std::string& staffPath, int slot);

// Stores the items in the given order (the editor keeps them sorted), at most
// MaxScheduleItems of them, replacing the file atomically under the board
// folder's lock; an empty list deletes the file. An existing file keeps its
// name's spelling. False when the file could not be written or deleted, or
// another copy held the board folder's lock.
bool writeScheduleFile(const std::string& staffPath, int slot,
                       const std::vector<std::string>& items);

// True when the item on line is due: its date (characters 1 to 8, YYYYMMDD)
// exists, lies in the year 2000 or later, and has begun by the clock's date.
bool scheduleDue(std::string_view line, const Clock& clock);

} // namespace velmir
