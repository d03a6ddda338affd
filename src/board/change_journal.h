#pragma once
// The change journal: one line per change that this program made to the
// board (in the window, with velmir-board, on the web), appended beside the
// board file in the same hold of the folder's lock as the write it records.
//
// A line is ten tab-separated fields, in UTF-8: the time (UTC, ISO 8601),
// the computer, the user's login, the program, the cause (edit, reset,
// schedule, admin), the slot, the name, the field, the old value and the new
// one. A field holds no tab and no line end: a backslash is written "\\", a
// tab "\t", a carriage return "\r", a line feed "\n", and every other control
// code "\xHH". A line that does not read as ten such fields (the torn end of
// a line whose writer was stopped) is skipped.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_folder.h"
#include "board/staff_record.h"
#include "platform/appended_file.h"

namespace velmir {

class Clock;

// Who makes the changes that a store writes.
struct JournalActor {
    std::string program;  // "velmir", "velmir-board", "web"
    std::string login;    // the user's login; on the web, the account
    std::string computer; // the computer's name; on the web, the client's address

    // This process: its user's login (from the user database, else $LOGNAME
    // or $USER, else the user id) and this computer's name.
    static JournalActor ofThisProcess(std::string program);
    // A request on the web: the signed-in account and the client's address.
    static JournalActor web(std::string account, std::string clientAddress);
};

// What made a change.
enum class JournalCause { Edit, Reset, Schedule, Admin };
const char* journalCauseName(JournalCause cause);

// The fields of the journal, as its lines name them.
namespace journal_field {
inline constexpr std::string_view Status = "status";
inline constexpr std::string_view Note = "note";
inline constexpr std::string_view BackBy = "backBy";
inline constexpr std::string_view Lock = "lock";
inline constexpr std::string_view Name = "name";
inline constexpr std::string_view Phone = "phone";
inline constexpr std::string_view Slot = "slot";
} // namespace journal_field

// One line, its texts in UTF-8 as they read (not escaped).
struct JournalEntry {
    std::int64_t time = 0; // seconds since the epoch, UTC
    std::string computer;
    std::string login;
    std::string program;
    std::string cause;
    int slot = 0;
    std::string name; // as the board shows it (no stored leading blank)
    std::string field;
    std::string oldValue;
    std::string newValue;

    bool operator==(const JournalEntry&) const = default;
};

// A field's text as the journal holds it, and back.
std::string escapeJournalField(std::string_view utf8);
std::string unescapeJournalField(std::string_view escaped);

// The line of an entry, "\n" ended.
std::string encodeJournalLine(const JournalEntry& entry);
// An entry from a line (without its end); std::nullopt when the line is not
// one.
std::optional<JournalEntry> decodeJournalLine(std::string_view line);
// The time of a line, read from its first field only.
std::optional<std::int64_t> journalLineTime(std::string_view line);

// "2026-12-11T14:05:00Z"
std::string isoUtc(std::int64_t unixSeconds);
// A moment as a user gives it: "today" (local midnight), an ISO 8601 date
// ("2026-12-11", local midnight) or date and time ("2026-12-11T14:05",
// seconds optional, "T" or a blank between), local unless it ends in "Z" or
// an offset ("+01:00", "-0500"). std::nullopt when it is none of these.
std::optional<std::int64_t> parseMomentText(std::string_view text, const Clock& clock);

// How the journal names a record's person and its status, in UTF-8: the name
// without its stored leading blank, the status as stored ("" for one blank).
// Notes are likewise "" for one blank, locks "locked" or "unlocked".
std::string journalName(const StaffRecord& record);
std::string journalStatus(const StaffRecord& record);

// The lines (time and actor left empty) for what changed in slot n from
// before to after, as one cause: status, lock, and the note in two parts
// (note when its words changed, with the whole notes; backBy when the time
// after backByText changed, with the times).
void recordChanges(int n, const StaffRecord& before, const StaffRecord& after, JournalCause cause,
                   std::string_view backByText, std::vector<JournalEntry>& out);

// How long lines are kept when the office options do not say.
inline constexpr int DefaultJournalKeepDays = 30;

// The journal's two files read from the start, for velmir-board history:
// the old journal's lines, then the journal's, the torn ones left out.
// std::nullopt with the reason in *error when a file that is there cannot be
// read (a journal that is not there reads as no lines).
std::optional<std::vector<JournalEntry>> readJournal(const BoardFolder& folder,
                                                     int* error = nullptr);

// The newest lines of the journal for what a board shows, read as the
// journal grows: each look reads only the lines added since the last one,
// and starts again from the old journal when the journal was replaced.
class JournalFollower {
  public:
    explicit JournalFollower(BoardFolder folder = BoardFolder());
    // Another folder: nothing of the old one is kept.
    void changeFolder(BoardFolder folder);

    // Reads the journal of folder from its start on another thread, as a
    // follower's first look would: the first follower of that folder in this
    // process that looks within a few seconds takes what it read (waiting
    // for it if need be) instead of reading again. For the start-up, whose
    // first look would otherwise stand after the board's read on a network
    // folder.
    static void readAhead(const BoardFolder& folder);

    // What a look found changed: nothing, the newest lines of some people
    // (by name), or everything (the journal was read from its start again).
    struct Change {
        bool all = false;
        std::vector<std::string> names;
        bool any() const { return all || !names.empty(); }
        bool touches(std::string_view name) const;
    };
    // Reads what was added since the last look.
    Change look();

    // The time of the newest line of field for the person by that name
    // (UTF-8, as journalName gives it), when its new value is value; else
    // std::nullopt (no line, or the board holds another value than the
    // journal's newest: a change the journal did not see).
    std::optional<std::int64_t> since(std::string_view name, std::string_view field,
                                      std::string_view value) const;

  private:
    void restart();
    // Takes over what a read-ahead of this follower's folder read; false
    // when there is none to take.
    bool takeReadAhead();
    // Takes the lines' fields that a board shows a time for; the names whose
    // newest lines changed go into changed, when given.
    void take(std::string_view bytes, std::vector<std::string>* changed);
    struct Newest {
        std::int64_t time = 0;
        std::string value;
        bool operator==(const Newest&) const = default;
    };
    struct Person {
        std::optional<Newest> status;
        std::optional<Newest> backBy;
        bool operator==(const Person&) const = default;
    };
    BoardFolder folder_;
    std::map<std::string, Person, std::less<>> newest_; // by name
    bool open_ = false;
    bool mayTakeReadAhead_ = true; // false in the read-ahead's own follower
    FileIdentity identity_;
    off_t offset_ = 0;
};

// When a person's shown status and back-by time were set, and whether the
// back-by time has passed.
struct PresenceTimes {
    std::optional<std::int64_t> statusSince; // the status shown has stood since then
    std::string backBy;                      // the back-by time shown ("2:30"), empty for none
    bool overdue = false;                    // it has passed since it was set
    bool operator==(const PresenceTimes&) const = default;
};
PresenceTimes presenceTimes(const StaffRecord& record, std::string_view backByText,
                            const JournalFollower& journal, const Clock& clock);

// The moment a back-by time ("2:30", on a 12-hour clock) set at setAt
// stands for: the first time after setAt that the local clock shows it;
// std::nullopt when the text is no time.
std::optional<std::int64_t> backByDeadline(std::string_view backBy, std::int64_t setAt,
                                           const Clock& clock);

// A "since" time for a person: "12:05" today, "3 Dec 12:05" on another day
// of this year, "3 Dec 2025 12:05" before it.
std::string sinceText(std::int64_t at, const Clock& clock);

} // namespace velmir
