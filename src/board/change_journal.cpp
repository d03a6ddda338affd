/*
 * Writes and reads a change journal of tab-separated lines. encodeJournalLine and
 * decodeJournalLine turn entries into ten escaped fields and back, recordChanges makes entries
 * from a record before and after a change, and readJournal reads both journal files, oldest first.
 * JournalFollower keeps, for each name, the newest status and backBy line. restart builds this
 * from the old journal and then the current one, and look extends it with only the whole lines
 * added after offset_ while the file identity stays the same. readAhead fills a follower on a
 * detached thread, and takeReadAhead hands that result over under a shared mutex. presenceTimes
 * and sinceText turn the follower's times into what a board shows.
 */
#include "board/change_journal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <thread>
#include <unistd.h>

#include "board/back_by.h"
#include "board/board_export.h"
#include "platform/clock.h"
#include "platform/cp1252.h"

namespace velmir {

namespace {

// decodeJournalLine wants exactly this many fields: fewer or more both reject the line.
constexpr std::size_t FieldCount = 10;
// Lowercase only: unescapeJournalField folds 'A'-'F' to lowercase before searching here.
constexpr char Hex[] = "0123456789abcdef";

// Drops at most one blank, so "  Ann" becomes " Ann".
std::string_view withoutLeadingBlank(std::string_view text) {
    if (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

// A stored single blank means no value and reads as ""; any other text is converted from CP1252.
std::string blankless(std::string_view stored) {
    return stored == " " ? std::string() : cp1252ToUtf8(stored);
}

// Any lock byte other than LockOn reads as "unlocked".
std::string lockValue(std::uint8_t lock) {
    return lock == LockOn ? "locked" : "unlocked";
}

int digitValue(char c) {
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

// count digits at text[at..] as a number; -1 when they are not all digits.
int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    // Text that is too short gives -1, so callers may read fixed positions before checking the
    // length. With counts of at most 4 the value cannot overflow.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int d = digitValue(text[at + i]);
        if (d < 0)
            return -1;
        value = value * 10 + d;
    }
    return value;
}

// Gregorian leap rule: 2024 and 2000 give February 29 days, 1900 gives 28. month must be 1..12, or
// Days is indexed out of range.
int daysInMonth(int year, int month) {
    static constexpr std::array<int, 12> Days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return Days[static_cast<std::size_t>(month - 1)];
}

// The && chain checks the month range before calling daysInMonth, so an index is never out of
// range. A -1 from digitsAt fails the year or month test.
bool validDate(int year, int month, int day) {
    return year >= 1970 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

// Keeps only the last two digits: 7 gives "07", 123 gives "23".
std::string twoDigits(int n) {
    return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// Indexed by month - 1; sinceText also takes it modulo 12.
const char* const MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The local date of a day after the given one.
LocalTime nextDay(LocalTime date) {
    // The step is done in UTC from noon, so month and year ends follow utcOf: 31 Dec 2025 becomes
    // 1 Jan 2026. Only the date fields of date are replaced; its time of day is kept.
    const LocalTime next =
        utcOf(unixSecondsOfUtc({date.year, date.month, date.day, 12, 0, 0}) + 86400);
    date.year = next.year;
    date.month = next.month;
    date.day = next.day;
    return date;
}

} // namespace

// ---- who ------------------------------------------------------------------

JournalActor JournalActor::ofThisProcess(std::string program) {
    // The login falls back from the user database to $LOGNAME, then $USER, then the numeric user
    // id. An empty name at any step counts as missing.
    JournalActor actor;
    actor.program = std::move(program);
    std::array<char, 16384> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name) {
        actor.login = found->pw_name;
    } else if (const char* name = std::getenv("LOGNAME"); name && *name) {
        actor.login = name;
    } else if (const char* user = std::getenv("USER"); user && *user) {
        actor.login = user;
    } else {
        actor.login = std::to_string(::geteuid());
    }
    // The buffer is zeroed and gethostname gets one byte less than its size, so the last byte
    // stays a terminator even if the name is cut. When the call fails, computer stays empty.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        actor.computer = host;
    return actor;
}

JournalActor JournalActor::web(std::string account, std::string clientAddress) {
    // Aggregate order is program, login, computer, as the struct declares them.
    return JournalActor{"web", std::move(account), std::move(clientAddress)};
}

const char* journalCauseName(JournalCause cause) {
    switch (cause) {
    case JournalCause::Edit:
        return "edit";
    case JournalCause::Reset:
        return "reset";
    case JournalCause::Schedule:
        return "schedule";
    case JournalCause::Admin:
        return "admin";
    }
    // Reached only for a value outside the enumerators.
    return "edit";
}

// ---- lines ----------------------------------------------------------------

std::string escapeJournalField(std::string_view utf8) {
    // The terminal's escapes, which leave neither a tab nor a line end.
    return terminalTextUtf8(utf8);
}

// Reverses the escapes a backslash at a time. A trailing lone backslash, an unknown escape and a
// "\x" without two hex digits are all kept literally. For example, "a\\tb" becomes "a", a tab,
// "b".
std::string unescapeJournalField(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        // The i + 1 test keeps a final backslash as plain text instead of reading past the end.
        if (c != '\\' || i + 1 == escaped.size()) {
            out += c;
            continue;
        }
        const char e = escaped[++i];
        switch (e) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 'x': {
            const auto hexValue = [](char h) {
                const char* p = std::find(Hex, Hex + 16, h >= 'A' && h <= 'F' ? h - 'A' + 'a' : h);
                return p == Hex + 16 ? -1 : static_cast<int>(p - Hex);
            };
            const int hi = i + 1 < escaped.size() ? hexValue(escaped[i + 1]) : -1;
            const int lo = i + 2 < escaped.size() ? hexValue(escaped[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                // Only the two characters "\x" are emitted; the characters after them are handled
                // on the next passes of the loop as ordinary text.
                out += "\\x";
                break;
            }
            // The value is appended as a code point, so "\x1b" gives one byte, while "\x80" gives
            // the two-byte UTF-8 form of U+0080.
            appendUtf8(out, static_cast<char32_t>(hi * 16 + lo));
            i += 2;
            break;
        }
        default:
            out += '\\';
            out += e;
        }
    }
    return out;
}

// Field order is time, computer, login, program, cause, slot, name, field, old value, new value.
// Time and slot are written unescaped because they contain only digits and punctuation. The last
// field ends with '\n' instead of a tab.
std::string encodeJournalLine(const JournalEntry& e) {
    std::string line;
    line.reserve(96 + e.name.size() + e.oldValue.size() + e.newValue.size());
    const auto add = [&](std::string_view text) {
        line += escapeJournalField(text);
        line += '\t';
    };
    line += isoUtc(e.time);
    line += '\t';
    add(e.computer);
    add(e.login);
    add(e.program);
    add(e.cause);
    line += std::to_string(e.slot);
    line += '\t';
    add(e.name);
    add(e.field);
    add(e.oldValue);
    line += escapeJournalField(e.newValue);
    line += '\n';
    return line;
}

// The separators are checked before the digits. The line must be exactly 20 characters, or have a
// tab as its 21st. A second of 60 is accepted.
std::optional<std::int64_t> journalLineTime(std::string_view line) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (line.size() < 20 || line[4] != '-' || line[7] != '-' || line[10] != 'T' ||
        line[13] != ':' || line[16] != ':' || line[19] != 'Z' ||
        (line.size() > 20 && line[20] != '\t'))
        return std::nullopt;
    const int year = digitsAt(line, 0, 4), month = digitsAt(line, 5, 2), day = digitsAt(line, 8, 2);
    const int hour = digitsAt(line, 11, 2), minute = digitsAt(line, 14, 2),
              second = digitsAt(line, 17, 2);
    if (!validDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60)
        return std::nullopt;
    return unixSecondsOfUtc({year, month, day, hour, minute, second});
}

// A trailing '\r' is dropped, so lines with CRLF endings decode too.
std::optional<JournalEntry> decodeJournalLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::array<std::string_view, FieldCount> fields;
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        // Checked before storing, so an eleventh field rejects the line instead of writing past
        // the array.
        if (count == FieldCount)
            return std::nullopt;
        // With no further tab, npos takes the rest of the line as the last field.
        fields[count++] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    if (count != FieldCount)
        return std::nullopt;
    // journalLineTime looks only at the first 21 characters, so the whole line can be passed to
    // it.
    const std::optional<std::int64_t> time = journalLineTime(line);
    const std::string_view slot = fields[5];
    // One to three digits only, so atoi below gives 0..999 and cannot overflow.
    if (!time || slot.empty() || slot.size() > 3 ||
        slot.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    JournalEntry e;
    e.time = *time;
    e.computer = unescapeJournalField(fields[1]);
    e.login = unescapeJournalField(fields[2]);
    e.program = unescapeJournalField(fields[3]);
    e.cause = unescapeJournalField(fields[4]);
    e.slot = std::atoi(std::string(slot).c_str());
    e.name = unescapeJournalField(fields[6]);
    e.field = unescapeJournalField(fields[7]);
    e.oldValue = unescapeJournalField(fields[8]);
    e.newValue = unescapeJournalField(fields[9]);
    return e;
}

// ---- times ----------------------------------------------------------------

std::string isoUtc(std::int64_t unixSeconds) {
    const LocalTime t = utcOf(unixSeconds);
    // The year is zero-padded to four digits; a longer year keeps all its digits.
    std::string out = std::to_string(t.year);
    while (out.size() < 4)
        out.insert(out.begin(), '0');
    return out + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + "T" + twoDigits(t.hour) + ":" +
           twoDigits(t.minute) + ":" + twoDigits(t.second) + "Z";
}

// Accepts "today", a date, or a date and time with an optional "Z" or offset. For example,
// "2026-12-11T14:05+01:00" gives the moment of 13:05Z.
std::optional<std::int64_t> parseMomentText(std::string_view text, const Clock& clock) {
    if (text == "today") {
        LocalTime midnight = clock.now();
        midnight.hour = midnight.minute = midnight.second = 0;
        return clock.unixSecondsOfLocal(midnight);
    }
    // The digits are read before the length check. On short text digitsAt returns -1, so validDate
    // fails anyway.
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !validDate(year, month, day))
        return std::nullopt;
    LocalTime t{year, month, day, 0, 0, 0};
    std::string_view rest = text.substr(10);
    if (!rest.empty()) {
        // "THH:MM" or " HH:MM", then ":SS" when given.
        if ((rest[0] != 'T' && rest[0] != ' ') || rest.size() < 6 || rest[3] != ':')
            return std::nullopt;
        t.hour = digitsAt(rest, 1, 2);
        t.minute = digitsAt(rest, 4, 2);
        rest.remove_prefix(6);
        if (!rest.empty() && rest[0] == ':') {
            t.second = digitsAt(rest, 1, 2);
            // min guards a text that ends just after the colon; the -1 that digitsAt then gives
            // fails the range test below.
            rest.remove_prefix(std::min<std::size_t>(3, rest.size()));
        }
        if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 ||
            t.second > 59)
            return std::nullopt;
    }
    // With no suffix, the time is read on the local clock, so the Clock's time zone decides the
    // result.
    if (rest.empty())
        return clock.unixSecondsOfLocal(t);
    if (rest == "Z")
        return unixSecondsOfUtc(t);
    // An offset east of UTC: +HH:MM, +HHMM or +HH.
    if (rest[0] != '+' && rest[0] != '-')
        return std::nullopt;
    const int sign = rest[0] == '+' ? 1 : -1;
    rest.remove_prefix(1);
    int hours = digitsAt(rest, 0, 2), minutes = 0;
    if (rest.size() == 5 && rest[2] == ':')
        minutes = digitsAt(rest, 3, 2);
    else if (rest.size() == 4)
        minutes = digitsAt(rest, 2, 2);
    else if (rest.size() != 2)
        return std::nullopt;
    if (hours < 0 || hours > 14 || minutes < 0 || minutes > 59)
        return std::nullopt;
    // The offset is subtracted: "+01:00" takes 3600 seconds off the UTC reading of the same wall
    // time, and "-0500" adds 18000.
    return unixSecondsOfUtc(t) - sign * (hours * 3600 + minutes * 60);
}

// ---- what changed -----------------------------------------------------------

std::string journalName(const StaffRecord& record) {
    return cp1252ToUtf8(withoutLeadingBlank(record.Name));
}

std::string journalStatus(const StaffRecord& record) {
    return blankless(record.InOut);
}

// Entries are appended in the order status, note, backBy, lock. time, computer, login and program
// are left at their defaults.
void recordChanges(int n, const StaffRecord& before, const StaffRecord& after, JournalCause cause,
                   std::string_view backByText, std::vector<JournalEntry>& out) {
    const auto add = [&](std::string_view field, std::string oldValue, std::string newValue) {
        JournalEntry e;
        e.cause = journalCauseName(cause);
        e.slot = n;
        // The name is taken from after, so a renamed person is journaled under the new name.
        e.name = journalName(after);
        e.field = field;
        e.oldValue = std::move(oldValue);
        e.newValue = std::move(newValue);
        out.push_back(std::move(e));
    };
    if (before.InOut != after.InOut)
        add(journal_field::Status, blankless(before.InOut), blankless(after.InOut));
    if (before.Note != after.Note) {
        const NoteParts was = splitBackBy(before.Note, backByText);
        const NoteParts is = splitBackBy(after.Note, backByText);
        // A note whose back-by time alone changed gives only a backBy entry. Changed words give a
        // note entry carrying both whole notes.
        if (was.words != is.words)
            add(journal_field::Note, blankless(before.Note), blankless(after.Note));
        if (was.backBy != is.backBy)
            add(journal_field::BackBy, cp1252ToUtf8(was.backBy), cp1252ToUtf8(is.backBy));
    }
    if (before.Lock != after.Lock)
        add(journal_field::Lock, lockValue(before.Lock), lockValue(after.Lock));
}

// ---- reading ----------------------------------------------------------------

namespace {

// The most of one journal file that a reader takes: its end, so that a file
// grown far past the size the writers keep to costs no more.
constexpr std::size_t ReadLimit = 4 * BoardFolder::JournalSizeLimit;

// One of the journal's files read whole (its last ReadLimit bytes, from its
// first line end there), and where in the file what was read begins.
struct WholeFile {
    FileTail tail; // identity {} when there is no such file
    // The file offset of the first byte kept in tail.bytes; readJournal ignores it, and restart
    // uses it to set offset_.
    off_t from = 0;
};
// A file larger than ReadLimit is read again from size - ReadLimit. The partial first line is then
// cut away and from is moved past it. For example, size ReadLimit + 100 gives from 100 plus the
// length to the first '\n'. A missing file (ENOENT) gives an empty WholeFile, not a failure.
std::optional<WholeFile> readWhole(const BoardFolder& folder, BoardFolder::JournalFile which,
                                   int* error) {
    WholeFile whole;
    int err = 0;
    std::optional<FileTail> tail = folder.readJournal(which, 0, ReadLimit, &err);
    if (tail && tail->size > static_cast<off_t>(ReadLimit)) {
        whole.from = tail->size - static_cast<off_t>(ReadLimit);
        tail = folder.readJournal(which, whole.from, ReadLimit, &err);
    }
    if (!tail) {
        if (err == ENOENT)
            return WholeFile{};
        if (error)
            *error = err;
        return std::nullopt;
    }
    whole.tail = std::move(*tail);
    if (whole.from > 0) {
        std::string& bytes = whole.tail.bytes;
        const std::size_t end = bytes.find('\n');
        const std::size_t cut = end == std::string::npos ? bytes.size() : end + 1;
        bytes.erase(0, cut);
        whole.from += static_cast<off_t>(cut);
    }
    return whole;
}

// Only lines ending in '\n' are passed on, so a torn last line is never handed to each.
template <class Each> void forEachLine(std::string_view bytes, Each each) {
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\n', start)) != std::string_view::npos;
         start = end + 1)
        each(bytes.substr(start, end - start));
}

} // namespace

// The old file is read before the current one, so entries run oldest first. A failure reading
// either file discards everything already collected.
std::optional<std::vector<JournalEntry>> readJournal(const BoardFolder& folder, int* error) {
    std::vector<JournalEntry> entries;
    for (BoardFolder::JournalFile which :
         {BoardFolder::JournalFile::Old, BoardFolder::JournalFile::Current}) {
        const std::optional<WholeFile> file = readWhole(folder, which, error);
        if (!file)
            return std::nullopt;
        forEachLine(file->tail.bytes, [&](std::string_view line) {
            if (std::optional<JournalEntry> e = decodeJournalLine(line))
                entries.push_back(std::move(*e));
        });
    }
    return entries;
}

JournalFollower::JournalFollower(BoardFolder folder) : folder_(std::move(folder)) {}

// Clearing open_ makes the next look call restart on the new folder.
void JournalFollower::changeFolder(BoardFolder folder) {
    if (folder == folder_)
        return;
    folder_ = std::move(folder);
    newest_.clear();
    open_ = false;
    offset_ = 0;
}

bool JournalFollower::Change::touches(std::string_view name) const {
    return all || std::find(names.begin(), names.end(), name) != names.end();
}

// The seventh tab is skipped to reach the eighth field. A line with fewer tabs is ignored without
// being decoded, as is any field other than status and backBy.
void JournalFollower::take(std::string_view bytes, std::vector<std::string>* changed) {
    forEachLine(bytes, [&](std::string_view line) {
        // Only the fields that a board shows a time for are kept: the eighth
        // field is looked at before the line is decoded.
        std::size_t at = 0;
        for (int k = 0; k < 7 && at != std::string_view::npos; ++k) {
            at = line.find('\t', at);
            if (at != std::string_view::npos)
                ++at;
        }
        if (at == std::string_view::npos)
            return;
        // When there is no further tab, npos minus at is a huge length, which substr clamps to the
        // end of the line.
        const std::string_view field = line.substr(at, line.find('\t', at) - at);
        const bool status = field == journal_field::Status;
        if (!status && field != journal_field::BackBy)
            return;
        std::optional<JournalEntry> e = decodeJournalLine(line);
        if (!e)
            return;
        // operator[] creates an empty Person for a name not seen before.
        Person& person = newest_[e->name];
        std::optional<Newest>& newest = status ? person.status : person.backBy;
        Newest now{e->time, std::move(e->newValue)};
        // A later line replaces the held one whatever its time. A line repeating the same time and
        // value changes nothing and is not reported.
        if (newest == now)
            return;
        newest = std::move(now);
        if (changed && std::find(changed->begin(), changed->end(), e->name) == changed->end())
            changed->push_back(std::move(e->name));
    });
}

// An unnamed folder reports nothing. A read failure, another file identity or a shrunk file all
// fall through to a full restart.
JournalFollower::Change JournalFollower::look() {
    Change change;
    if (!folder_.named())
        return change;
    if (open_) {
        int error = 0;
        const std::optional<FileTail> tail =
            folder_.readJournal(BoardFolder::JournalFile::Current, offset_, ReadLimit, &error);
        if (tail && tail->identity == identity_ && tail->size >= offset_) {
            // The same file, grown (or not): its new whole lines.
            const std::size_t end = tail->bytes.rfind('\n');
            // With no complete line, offset_ stays put so the line is read again once it is
            // finished. A chunk that fills ReadLimit is skipped whole instead.
            if (end == std::string::npos) {
                // A line longer than any writer makes is passed over.
                if (tail->bytes.size() == ReadLimit)
                    offset_ += static_cast<off_t>(ReadLimit);
                return change;
            }
            // offset_ moves only past whole lines; any partial line after them is read again at
            // the next look.
            offset_ += static_cast<off_t>(end + 1);
            take(std::string_view(tail->bytes).substr(0, end + 1), &change.names);
            return change;
        }
    }
    // A moved-from map holds an unspecified state, so it is cleared before restart refills it. all
    // is set only when the refilled map differs from the old one.
    const auto knew = std::move(newest_);
    newest_.clear();
    restart();
    change.all = newest_ != knew;
    return change;
}

namespace {

// The journal read ahead for the start-up: one at a time in a process.
struct JournalReadAhead {
    std::mutex mutex;
    std::condition_variable done;
    std::string folder; // the held path it was read for; empty: none
    // After this moment no follower waits for or takes the result.
    std::chrono::steady_clock::time_point until;
    // Set once the thread has stored its follower; takeReadAhead's wait predicate reads it.
    bool read = false;
    std::unique_ptr<JournalFollower> follower;
};

JournalReadAhead& journalReadAhead() {
    // Never destroyed: the reading thread may end after the static objects.
    static JournalReadAhead* const ahead = new JournalReadAhead;
    return *ahead;
}

// How long what was read ahead waits for its follower.
constexpr std::chrono::seconds ReadAheadKeptFor{5};

} // namespace

// A new call replaces the shared slot. A thread whose folder no longer matches drops its result,
// and for the same folder the first thread to finish wins.
void JournalFollower::readAhead(const BoardFolder& folder) {
    if (!folder.named())
        return;
    JournalReadAhead& ahead = journalReadAhead();
    {
        std::lock_guard lock(ahead.mutex);
        ahead.folder = folder.held();
        ahead.until = std::chrono::steady_clock::now() + ReadAheadKeptFor;
        ahead.read = false;
        ahead.follower.reset();
    }
    std::thread([folder] {
        auto follower = std::make_unique<JournalFollower>(folder);
        // Without this, the thread's own restart would wait on the slot it is about to fill.
        follower->mayTakeReadAhead_ = false;
        follower->restart();
        JournalReadAhead& ahead = journalReadAhead();
        {
            std::lock_guard lock(ahead.mutex);
            if (ahead.folder == folder.held() && !ahead.read) {
                ahead.follower = std::move(follower);
                ahead.read = true;
            }
        }
        ahead.done.notify_all();
    }).detach();
}

// The first call per follower may wait until until for the thread. Later calls return false at
// once.
bool JournalFollower::takeReadAhead() {
    if (!mayTakeReadAhead_)
        return false;
    mayTakeReadAhead_ = false; // a follower takes one at most, at its first look
    JournalReadAhead& ahead = journalReadAhead();
    std::unique_lock lock(ahead.mutex);
    if (ahead.folder.empty() || ahead.folder != folder_.held() ||
        std::chrono::steady_clock::now() > ahead.until)
        return false;
    ahead.done.wait_until(lock, ahead.until, [&] { return ahead.read; });
    std::unique_ptr<JournalFollower> read = std::move(ahead.follower);
    // Cleared whether or not a follower arrived, so a thread finishing after this finds no match
    // and drops its result.
    ahead.folder.clear(); // taken, or too late: the next follower reads for itself
    if (!read)
        return false;
    // The copied state lets this follower's next look go on from the read-ahead's offset.
    newest_ = std::move(read->newest_);
    open_ = read->open_;
    identity_ = read->identity_;
    offset_ = read->offset_;
    return true;
}

// Up to three attempts. On the last one, the files read are used even if the current journal was
// replaced meanwhile.
void JournalFollower::restart() {
    using File = BoardFolder::JournalFile;
    if (takeReadAhead())
        return;
    open_ = false;
    offset_ = 0;
    // The journal, then the old journal. A writer that made the journal the
    // old journal between the two reads made a new journal: both are read
    // again then. No journal: nothing is known (the old journal alone is
    // one being turned over, or left by hand).
    for (int attempt = 0; attempt < 3; ++attempt) {
        newest_.clear();
        const std::optional<WholeFile> current = readWhole(folder_, File::Current, nullptr);
        // With no current journal, open_ stays false and newest_ stays empty, so the next look
        // tries again.
        if (!current || current->tail.identity == FileIdentity{})
            return; // looked for again at the next look
        const std::optional<WholeFile> old = readWhole(folder_, File::Old, nullptr);
        int error = 0;
        // A zero-length read, used only to get the file identity for the comparison below.
        const std::optional<FileTail> now = folder_.readJournal(File::Current, 0, 0, &error);
        if ((!now || now->identity != current->tail.identity) && attempt < 2)
            continue;
        // The old journal is taken first, so the current journal's lines override it. An old
        // journal that cannot be read is passed over.
        if (old)
            take(old->tail.bytes, nullptr);
        const std::string& bytes = current->tail.bytes;
        const std::size_t end = bytes.rfind('\n');
        const std::size_t whole = end == std::string::npos ? 0 : end + 1;
        take(std::string_view(bytes).substr(0, whole), nullptr);
        open_ = true;
        identity_ = current->tail.identity;
        // offset_ points at the start of any unfinished last line, so look reads that line once it
        // is complete.
        offset_ = current->from + static_cast<off_t>(whole);
        return;
    }
}

std::optional<std::int64_t> JournalFollower::since(std::string_view name, std::string_view field,
                                                   std::string_view value) const {
    const auto it = newest_.find(name);
    if (it == newest_.end())
        return std::nullopt;
    // Only the status and backBy fields are followed; any other field gives std::nullopt.
    const std::optional<Newest>* newest = field == journal_field::Status   ? &it->second.status
                                          : field == journal_field::BackBy ? &it->second.backBy
                                                                           : nullptr;
    if (!newest || !*newest || (*newest)->value != value)
        return std::nullopt;
    return (*newest)->time;
}

// ---- what a board shows -------------------------------------------------------

std::optional<std::int64_t> backByDeadline(std::string_view backBy, std::int64_t setAt,
                                           const Clock& clock) {
    const std::size_t colon = backBy.find(':');
    // Takes "H:MM" or "HH:MM": the colon at position 1 or 2, then exactly two characters.
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || backBy.size() != colon + 3)
        return std::nullopt;
    const int hour = digitsAt(backBy, 0, colon);
    const int minute = digitsAt(backBy, colon + 1, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    // On the 12-hour clock, 2:30 is 02:30 or 14:30, and 12:30 is 12:30 or
    // 00:30; a time past 12 is read on the 24-hour clock.
    std::vector<int> hours;
    if (hour < 12)
        hours = {hour, hour + 12};
    else if (hour == 12)
        hours = {0, 12};
    else
        hours = {hour};
    LocalTime day = clock.localTimeOf(setAt);
    std::optional<std::int64_t> first;
    // The loop stops after the first day that yields a candidate later than setAt. For example,
    // "2:30" set at 15:00 skips 02:30 and 14:30 that day, and gives 02:30 the next day.
    for (int d = 0; d < 2 && !first; ++d, day = nextDay(day)) {
        for (int h : hours) {
            const std::int64_t at =
                clock.unixSecondsOfLocal({day.year, day.month, day.day, h, minute, 0});
            if (at > setAt && (!first || at < *first))
                first = at;
        }
    }
    return first;
}

PresenceTimes presenceTimes(const StaffRecord& record, std::string_view backByText,
                            const JournalFollower& journal, const Clock& clock) {
    PresenceTimes times;
    const std::string name = journalName(record);
    // A name made only of blanks, or an empty one, gets no times.
    if (name.find_first_not_of(' ') == std::string::npos)
        return times;
    const std::string status = journalStatus(record);
    if (!status.empty())
        times.statusSince = journal.since(name, journal_field::Status, status);
    times.backBy = cp1252ToUtf8(splitBackBy(record.Note, backByText).backBy);
    // An "IN" status shows no overdue. overdue stays false when the journal has no matching backBy
    // line, even though backBy is still shown.
    if (!times.backBy.empty() && status != "IN") {
        if (const std::optional<std::int64_t> set =
                journal.since(name, journal_field::BackBy, times.backBy)) {
            const std::optional<std::int64_t> deadline = backByDeadline(times.backBy, *set, clock);
            times.overdue = deadline && clock.unixSeconds() > *deadline;
        }
    }
    return times;
}

std::string sinceText(std::int64_t at, const Clock& clock) {
    const LocalTime t = clock.localTimeOf(at);
    const LocalTime now = clock.now();
    const std::string time = twoDigits(t.hour) + ":" + twoDigits(t.minute);
    // The same local date gives the time alone. Otherwise the day is written without a leading
    // zero and the year only when it differs, as in "3 Dec 2025 12:05".
    if (t.year == now.year && t.month == now.month && t.day == now.day)
        return time;
    std::string date = std::to_string(t.day) + " " + MonthNames[(t.month - 1) % 12];
    if (t.year != now.year)
        date += " " + std::to_string(t.year);
    return date + " " + time;
}

} // namespace velmir
