// The change journal: its lines, its file beside the board (kept to its size
// and the office's days, never in the way of the board's write), and what it
// tells of since when a person's status has stood.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board/change_journal.h"
#include "board/store_fixture.h"
#include "settings/admin_settings.h"
#include "support/child_process.h"

namespace velmir {
namespace {

using testing::BoardDir;
using testing::Copy;
using testing::TempFolder;
namespace fs = std::filesystem;

// The exit code a child returns when it cannot set up its small disk; the parent turns it into a
// skipped test.
constexpr int Skip = 77;

// Builds an entry whose computer, login, program, cause and slot are fixed, so each test gives
// only the time and the four texts that change.
JournalEntry entry(std::int64_t time, std::string name, std::string field, std::string oldValue,
                   std::string newValue) {
    JournalEntry e;
    e.time = time;
    e.computer = "pc-7";
    e.login = "ann";
    e.program = "velmir";
    e.cause = "edit";
    e.slot = 2;
    e.name = std::move(name);
    e.field = std::move(field);
    e.oldValue = std::move(oldValue);
    e.newValue = std::move(newValue);
    return e;
}

// One fixed UTC moment, used as the entry time and as "now" throughout.
const std::int64_t Noon = unixSecondsOfUtc({2026, 12, 11, 12, 0, 0});

// ---- lines ------------------------------------------------------------------

TEST(JournalLine, EveryTextComesBackAndNoneBreaksTheLine) {
    struct Case {
        const char* what;
        std::string text; // UTF-8
        std::string read; // what reads back
    };
    const std::vector<Case> cases = {
        {"plain", "Out to lunch", "Out to lunch"},
        {"a tab and line ends", "a\tb\r\nc", "a\tb\r\nc"},
        {"a backslash before an n", "C:\\new", "C:\\new"},
        {"the escape that drives a terminal", "\x1b[2J", "\x1b[2J"},
        {"a control code of the C1 range", "\xC2\x9B", "\xC2\x9B"},
        {"letters beyond ASCII", "Zo\xC3\xAB caf\xC3\xA9 \xF0\x9F\x98\x80",
         "Zo\xC3\xAB caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"bytes that are no UTF-8",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"the board's field markers", "|1 x |9", "|1 x |9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same text goes into every text field, computer and login included, so the escaping
        // of each is checked.
        JournalEntry e = entry(Noon, c.text, c.text, c.text, c.text);
        e.computer = e.login = c.text;
        const std::string line = encodeJournalLine(e);
        ASSERT_EQ(line.back(), '\n');
        // Ten fields joined by nine tabs: any tab inside a text must be escaped.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 9);
        // Exactly one newline, the one at the end, so line ends inside texts are escaped too.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
        // No raw control byte but the tab may remain, nor DEL. Bytes from 0x80 up pass this check.
        for (unsigned char ch : line.substr(0, line.size() - 1))
            EXPECT_TRUE(ch == '\t' || (ch >= 0x20 && ch != 0x7F)) << int(ch);
        // The line is decoded without its newline.
        const std::optional<JournalEntry> back = decodeJournalLine(line.substr(0, line.size() - 1));
        ASSERT_TRUE(back);
        for (const std::string* field : {&back->computer, &back->login, &back->name, &back->field,
                                         &back->oldValue, &back->newValue})
            EXPECT_EQ(*field, c.read);
        EXPECT_EQ(back->time, Noon);
    }
    // The plain form is the time in ISO UTC with Z, then computer, login, program, cause, slot,
    // name, field, old value and new value, tab-separated.
    EXPECT_EQ(encodeJournalLine(entry(Noon, "Brian Castell", "status", "OUT", "IN")),
              "2026-12-11T12:00:00Z\tpc-7\tann\tvelmir\tedit\t2\tBrian Castell\tstatus\tOUT\tIN\n");
}

TEST(JournalLine, WhatIsNoLineIsSkipped) {
    const std::string good = "2026-12-11T12:00:00Z\tpc\tann\tvelmir\tedit\t2\tBo\tstatus\tOUT\tIN";
    ASSERT_TRUE(decodeJournalLine(good));
    // Each of these decodes to nothing: an empty string, a torn line, eleven fields, a month or
    // day that does not exist, a space where the Z stands, or a slot that is not a number.
    for (const std::string& bad : {
             std::string(),
             good.substr(0, 30),                         // torn by a writer that stopped
             good + "\textra",                           // eleven fields
             "2026-13-11" + good.substr(10),             // no such month
             "2026-02-30" + good.substr(10),             // no such day
             good.substr(0, 19) + " " + good.substr(20), // no zone
             std::string("2026-12-11T12:00:00Z\tpc\tann\tvelmir\tedit\tx\tBo\tstatus\tOUT\tIN"),
         })
        EXPECT_FALSE(decodeJournalLine(bad)) << bad;
}

// ---- times ------------------------------------------------------------------

TEST(JournalTimes, MomentsAsAUserGivesThem) {
    FixedClock clock(LocalTime{2026, 12, 11, 14, 5, 0});
    clock.utcOffsetMinutes = 60; // an hour east of UTC
    struct Case {
        const char* text;
        std::optional<std::string> utc;
    };
    // A date alone, or today, means local midnight, which at UTC+1 is 23:00 UTC the day before. A
    // time without a zone is local, while Z or an offset overrides the clock's. For example, 14:05
    // at -0500 is 19:05 UTC.
    const Case cases[] = {
        {"today", "2026-12-10T23:00:00Z"},
        {"2026-12-11", "2026-12-10T23:00:00Z"},
        {"2026-12-11T14:05", "2026-12-11T13:05:00Z"},
        {"2026-12-11 14:05:30", "2026-12-11T13:05:30Z"},
        {"2026-12-11T14:05Z", "2026-12-11T14:05:00Z"},
        {"2026-12-11T14:05+02:00", "2026-12-11T12:05:00Z"},
        {"2026-12-11T14:05:00-0500", "2026-12-11T19:05:00Z"},
        {"2024-02-29", "2024-02-28T23:00:00Z"},
        {"2026-02-29", std::nullopt},
        {"yesterday", std::nullopt},
        {"2026-12-11T24:00", std::nullopt},
        {"2026-12-11T14", std::nullopt},
        {"2026-12-11T14:05+1", std::nullopt},
        {"11/12/2026", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<std::int64_t> at = parseMomentText(c.text, clock);
        // A failed parse is compared as nullopt, a good one as its ISO UTC text.
        EXPECT_EQ(at ? std::optional<std::string>(isoUtc(*at)) : std::nullopt, c.utc) << c.text;
    }
}

TEST(JournalTimes, ABackByTimeIsDueTheFirstTimeTheClockShowsItAfterItWasSet) {
    FixedClock clock;
    clock.utcOffsetMinutes = 60;
    struct Case {
        LocalTime set; // local
        const char* backBy;
        std::optional<LocalTime> due; // local
    };
    // A time up to 12 is read on a twelve-hour clock as the next time it comes round after the
    // setting. Thus 2:30 set at 12:10 is due at 14:30, 9:30 set at 9:40 is due at 21:30, and 12:15
    // set at 23:50 is due at 0:15 the next day. A later hour such as 14:30 is a 24-hour time that
    // rolls to the next day once passed.
    const Case cases[] = {
        {{2026, 12, 11, 12, 10, 0}, "2:30", LocalTime{2026, 12, 11, 14, 30, 0}},
        {{2026, 12, 11, 9, 10, 0}, "9:30", LocalTime{2026, 12, 11, 9, 30, 0}},
        {{2026, 12, 11, 9, 40, 0}, "9:30", LocalTime{2026, 12, 11, 21, 30, 0}},
        {{2026, 12, 11, 11, 0, 0}, "12:15", LocalTime{2026, 12, 11, 12, 15, 0}},
        {{2026, 12, 11, 23, 50, 0}, "12:15", LocalTime{2026, 12, 12, 0, 15, 0}},
        {{2026, 12, 31, 22, 0, 0}, "0:15", LocalTime{2027, 1, 1, 0, 15, 0}},
        {{2026, 12, 11, 9, 0, 0}, "14:30", LocalTime{2026, 12, 11, 14, 30, 0}},
        {{2026, 12, 11, 15, 0, 0}, "14:30", LocalTime{2026, 12, 12, 14, 30, 0}},
        {{2026, 12, 11, 9, 0, 0}, "2:30pm", std::nullopt},
        {{2026, 12, 11, 9, 0, 0}, "soon", std::nullopt},
        {{2026, 12, 11, 9, 0, 0}, "2:75", std::nullopt},
    };
    for (const Case& c : cases) {
        // The deadline is reckoned from the moment the note was set, given in Unix seconds.
        const std::optional<std::int64_t> due =
            backByDeadline(c.backBy, clock.unixSecondsOfLocal(c.set), clock);
        const std::optional<std::int64_t> want =
            c.due ? std::optional<std::int64_t>(clock.unixSecondsOfLocal(*c.due)) : std::nullopt;
        EXPECT_EQ(due, want) << c.backBy << " set at " << c.set.hour << ":" << c.set.minute;
    }
}

TEST(JournalTimes, SinceReadsAsTheTimeOfDayTodayAndWithItsDateBefore) {
    FixedClock clock(LocalTime{2026, 12, 11, 14, 5, 0});
    clock.utcOffsetMinutes = -300;
    // Local times are turned into seconds at five hours west of UTC.
    const auto local = [&](LocalTime t) { return clock.unixSecondsOfLocal(t); };
    // A time today shows as the time alone, a day earlier this year as day, month and time, and an
    // earlier year with the year as well.
    EXPECT_EQ(sinceText(local({2026, 12, 11, 9, 5, 0}), clock), "09:05");
    EXPECT_EQ(sinceText(local({2026, 12, 10, 23, 59, 0}), clock), "10 Dec 23:59");
    EXPECT_EQ(sinceText(local({2025, 1, 3, 8, 0, 0}), clock), "3 Jan 2025 08:00");
}

TEST(JournalOption, KeepDaysAsTheOfficeOptionsSayIt) {
    struct Case {
        const char* file;
        int days;
    };
    // A missing section or empty value gives 30, and names match regardless of case with spaces
    // trimmed. A negative value or one that is not a number gives 0, and a very large one is
    // capped at 36500.
    const Case cases[] = {
        {"[Options]\r\nDailyReset=NoReset\r\n", 30},
        {"[Journal]\r\nKeepDays=\r\n", 30},
        {"[Journal]\r\nKeepDays=7\r\n", 7},
        {"[journal]\r\nkeepdays= 0 \r\n", 0},
        {"[Journal]\r\nKeepDays=-3\r\n", 0},
        {"[Journal]\r\nKeepDays=off\r\n", 0}, // not plainly a number of days: none kept
        {"[Journal]\r\nKeepDays=99999\r\n", 36500},
    };
    for (const Case& c : cases) {
        // The journal's own reader and the admin settings must agree on every case.
        EXPECT_EQ(journalKeepDays(ProfileFile::parse(c.file)), c.days) << c.file;
        EXPECT_EQ(adminSettingsFrom(ProfileFile::parse(c.file)).JournalKeepDays, c.days);
    }
}

// ---- the file -----------------------------------------------------------------

// n lines of about 100 bytes, at time t (one second apart from t on).
std::string linesAt(std::int64_t t, int n, const std::string& who = "Filler Person") {
    std::string out;
    // Line i is at time t + i, and its old value is 30 copies of one letter, cycling from a to z.
    for (int i = 0; i < n; ++i)
        out += encodeJournalLine(entry(t + i, who, "note", std::string(30, 'a' + i % 26),
                                       "note number " + std::to_string(i)));
    return out;
}

// Each test starts with a board folder holding the fixture board.
class JournalFile : public ::testing::Test {
  protected:
    BoardDir folder;
    void SetUp() override { folder.put("board.dat"); }
    // Takes the folder's hold, as a board write does, and appends the lines with the given upkeep.
    // It returns appendJournal's result, which the tests expect to be 0.
    int append(const std::string& lines, std::int64_t now, int keepDays = 30,
               std::size_t sizeLimit = BoardFolder::JournalSizeLimit) {
        BoardFolder::Hold hold = BoardFolder(folder.held()).hold();
        EXPECT_TRUE(hold.mayWrite());
        // The upkeep tells the append the time that retention counts from, the days to keep, and
        // the size at which to rotate.
        BoardFolder::Hold::JournalUpkeep upkeep;
        upkeep.now = now;
        upkeep.keepDays = keepDays;
        upkeep.sizeLimit = sizeLimit;
        return hold.appendJournal(lines, upkeep);
    }
    std::string journal() const { return folder.dir.read("staffx.jnl"); }
    // The one old journal kept beside the current one.
    std::string old() const { return folder.dir.read("staffx.jnl.1"); }
};

TEST_F(JournalFile, RotationAtTheSizeLimitLosesNoLineOfTheHoldThatCrossesIt) {
    // A journal just short of its size: one line more fits, the hold after
    // it, of three lines, does not.
    const std::string fits = linesAt(Noon, 1, "Fits");
    const std::string crossing = linesAt(Noon, 3, "Crossing");
    std::string full;
    // Lines an hour before Noon are added until one more, together with the fits line, would pass
    // the limit. The fits line therefore still fits after them.
    for (int i = 0;; ++i) {
        const std::string next = linesAt(Noon - 3600 + i, 1);
        if (full.size() + next.size() + fits.size() > BoardFolder::JournalSizeLimit)
            break;
        full += next;
    }
    // The three crossing lines do not fit after fits.
    ASSERT_GT(full.size() + fits.size() + crossing.size(), BoardFolder::JournalSizeLimit);
    folder.dir.write("staffx.jnl", full);

    ASSERT_EQ(append(fits, Noon), 0);
    EXPECT_FALSE(folder.dir.exists("staffx.jnl.1"));
    // The crossing hold moves the whole journal, fits included, to the old file. It starts the new
    // journal with all three of its lines, none split across the two files.
    ASSERT_EQ(append(crossing, Noon), 0);
    EXPECT_EQ(old(), full + fits);
    EXPECT_EQ(journal(), crossing);

    // One old file is kept: the next rotation replaces it.
    const std::string second = linesAt(Noon, 3, "Second");
    // A limit just above the crossing lines' size makes the next hold rotate again, and the old
    // file is replaced by the crossing lines.
    ASSERT_EQ(append(second, Noon, 30, crossing.size() + 10), 0);
    EXPECT_EQ(old(), crossing);
    EXPECT_EQ(journal(), second);
    std::vector<std::string> names;
    // readJournal reads the old file and the current one, so both holds' lines are found.
    const std::optional<std::vector<JournalEntry>> read = readJournal(BoardFolder(folder.held()));
    ASSERT_TRUE(read);
    for (const JournalEntry& e : *read)
        names.push_back(e.name);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Crossing"), 3);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Second"), 3);
}

TEST_F(JournalFile, RetentionDropsOnlyTheLinesOlderThanIt) {
    // The cutoff for seven days to keep.
    const std::int64_t cutoff = Noon - 7 * 86400;
    const std::string expired = linesAt(cutoff - 3, 3, "Expired");
    // Lines exactly at the cutoff count as within it.
    const std::string kept = linesAt(cutoff, 2, "Kept"); // at the very limit: kept
    folder.dir.write("staffx.jnl", expired + kept);

    // The journal's first line has expired: it becomes the old journal,
    // with only the lines of the last seven days.
    const std::string now = linesAt(Noon, 1, "Now");
    // With seven days kept, the journal's first line is past the cutoff. The journal becomes the
    // old file, keeping only the lines at or after the cutoff, and a new journal starts with the
    // appended line.
    ASSERT_EQ(append(now, Noon, 7), 0);
    EXPECT_EQ(old(), kept);
    EXPECT_EQ(journal(), now);

    // An old journal whose first line expires later loses it at the next
    // change, the journal staying as it is; one with nothing left goes.
    ASSERT_EQ(append(now, Noon + 86400, 7), 0);
    EXPECT_FALSE(folder.dir.exists("staffx.jnl.1"));
    EXPECT_EQ(journal(), now + now);
}

TEST_F(JournalFile, ATornLastLineStaysALineOfItsOwnAndIsSkipped) {
    const std::string before = linesAt(Noon, 2, "Before");
    // The first 40 bytes of a line, with no newline.
    const std::string torn = linesAt(Noon, 1, "Torn").substr(0, 40);
    folder.dir.write("staffx.jnl", before + torn);
    const std::string after = linesAt(Noon, 1, "After");
    ASSERT_EQ(append(after, Noon), 0);
    // The append puts a newline before its lines, so the torn piece stays a line of its own.
    EXPECT_EQ(journal(), before + torn + "\n" + after);
    std::vector<std::string> names;
    const std::optional<std::vector<JournalEntry>> read = readJournal(BoardFolder(folder.held()));
    ASSERT_TRUE(read);
    for (const JournalEntry& e : *read)
        names.push_back(e.name);
    // The torn line fails to decode and is left out of what is read.
    EXPECT_EQ(names, (std::vector<std::string>{"Before", "Before", "After"}));
}

TEST_F(JournalFile, ANewJournalTakesTheBoardFilesGroupAndBits) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the board another group";
    // The board file gets another group and mode, and the new journal is checked to take both.
    ASSERT_EQ(::chown(folder.dir.file("staffx.dat").c_str(), 0, 40100), 0);
    ASSERT_EQ(::chmod(folder.dir.file("staffx.dat").c_str(), 0660), 0);
    ASSERT_EQ(append(linesAt(Noon, 1), Noon), 0);
    struct stat st {};
    ASSERT_EQ(::stat(folder.dir.file("staffx.jnl").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 40100u);
    // The mask keeps all twelve permission bits, set-id and sticky bits included.
    EXPECT_EQ(st.st_mode & 07777, 0660u);
}

// What may stand where the journal should be: the board's write goes on,
// and neither the journal nor what stands there is changed.
struct Blocker {
    const char* what;
    // Puts something at the journal's name, using a file outside the folder where the case needs
    // one.
    std::function<void(BoardDir&, TempFolder& outside)> block;
    // Set where only a user other than root is stopped by the file's mode. Such a case is skipped
    // unless the test runs as root, and the flag is passed on to exitCodeInChild.
    bool unprivileged;
    // The system's text, which the log line gives after the journal's path.
    const char* reason;
};

TEST(JournalFailures, AJournalThatCannotBeWrittenNeverStopsTheBoardsWrite) {
    const std::vector<Blocker> cases = {
        {"a link to a file elsewhere",
         [](BoardDir& f, TempFolder& outside) {
             fs::create_symlink(outside.write("victim", "keep me\n"), f.dir.file("staffx.jnl"));
         },
         false, "A symbolic link, which is not followed here"},
        {"a second name of a file elsewhere",
         [](BoardDir& f, TempFolder& outside) {
             fs::create_hard_link(outside.write("victim", "keep me\n"), f.dir.file("staffx.jnl"));
         },
         false, "A file with more than one hard link, which is not used here"},
        {"a folder",
         [](BoardDir& f, TempFolder&) { fs::create_directory(f.dir.file("staffx.jnl")); }, false,
         "Is a directory"},
        {"a FIFO",
         [](BoardDir& f, TempFolder&) { ::mkfifo(f.dir.file("staffx.jnl").c_str(), 0666); }, false,
         "Not a regular file"},
        {"a journal this user may not write",
         [](BoardDir& f, TempFolder&) {
             f.dir.write("staffx.jnl", linesAt(Noon, 1));
             ::chmod(f.dir.file("staffx.jnl").c_str(), 0444);
         },
         true, "Permission denied"},
    };
    for (const Blocker& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.unprivileged && ::geteuid() != 0)
            continue; // a user's own files do not stop him here
        BoardDir folder;
        TempFolder outside;
        folder.put("board.dat");
        ::chmod(folder.dir.path().c_str(), 0777);
        ::chmod(folder.dir.file("staffx.dat").c_str(), 0666);
        // The block is set up before the folder's entries are listed, so what it puts there counts
        // among them.
        c.block(folder, outside);
        const std::vector<std::string> before = testing::entriesOf(folder.dir.path());
        const std::string reason = folder.dir.file("staffx.jnl") + ": " + c.reason;
        // The child returns 1 if the first edit was not written or a box was shown, 2 if the
        // journal failure was logged other than once, and 0 otherwise.
        const int rc = testing::exitCodeInChild(
            [&] {
                Copy a(folder);
                a.store.readBoard();
                a.clearLog();
                a.edit(2, "Out");
                if (!a.last.written || !a.dialogs.shown.empty())
                    return 1;
                a.edit(2, "Out again");
                // Said once, however often it happens.
                return a.count(" JOURNAL - The change journal cannot be written: " + reason) == 1
                           ? 0
                           : 2;
            },
            c.unprivileged);
        EXPECT_EQ(rc, 0);
        // The board got the second edit, although the journal never could be written.
        EXPECT_EQ(folder.slot(2).Note, "Out again");
        // Exactly one new entry, the lock file: no journal or temporary file was made.
        EXPECT_EQ(testing::entriesOf(folder.dir.path()).size(), before.size() + 1); // the lock
        // The file outside the folder is left as it was.
        if (outside.exists("victim")) {
            EXPECT_EQ(outside.read("victim"), "keep me\n");
        }
        // The read-only journal keeps its one line unchanged.
        if (fs::is_regular_file(folder.dir.file("staffx.jnl")) &&
            !fs::is_symlink(folder.dir.file("staffx.jnl")) && c.unprivileged) {
            EXPECT_EQ(folder.dir.read("staffx.jnl"), linesAt(Noon, 1));
        }
    }
}

// A board of every slot in use, each person Out with a long note: the daily
// reset's lines far outgrow the board file.
std::string fullBoard() {
    Board b;
    b.FileTag = "OFFICE";
    b.LastResetDate = "20010305";
    b.OldVerID = "1";
    b.NumReg = MaxStaff;
    // Each slot gets its own name and phone, and LockOff leaves every person open to the reset,
    // which the check on the last slot relies on.
    for (int n = 1; n <= MaxStaff; ++n)
        b.slot(n) = StaffRecord{
            " Person " + std::to_string(n) + " of the Northern Office", " 1" + std::to_string(n),
            "At the meeting of the regional managers across the town Back by 4:30", "OUT", LockOff};
    return encodeBoard(b);
}

TEST(JournalFailures, AFullDiskLeavesTheBoardsWriteAndTheJournalWhole) {
    BoardDir folder;
    const int rc = testing::exitCodeInChild(
        [&] {
            // A private mount namespace with a 64 KiB tmpfs over the board folder. Any failure
            // means this cannot be set up here, and the child returns Skip.
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", folder.dir.path().c_str(), "tmpfs", 0, "size=64k") != 0)
                return Skip;
            folder.dir.write("staffx.dat", fullBoard());
            const std::string journal = linesAt(Noon, 3);
            folder.dir.write("staffx.jnl", journal);
            {
                // Fill the disk, then give back room for one more board and
                // a little: far less than the reset's lines of 100 people.
                const int fd = ::open(folder.dir.file("filler").c_str(), O_WRONLY | O_CREAT, 0644);
                const std::string block(4096, 'x');
                off_t size = 0;
                // Writes 4096-byte blocks until the disk is full.
                while (::write(fd, block.data(), block.size()) > 0)
                    size += 4096;
                // The filler is shrunk by the board's size plus 4096, rounded up to whole blocks.
                // For example, a 13,000-byte board gives 17,096, which rounds up to 5 blocks, or
                // 20,480 bytes.
                const off_t room = static_cast<off_t>(fullBoard().size()) + 4096;
                if (::ftruncate(fd, size - ((room + 4095) / 4096) * 4096) != 0)
                    return 10;
                ::close(fd);
            }
            Copy a(folder);
            a.decideResetTomorrow();
            // The board's reset date is before today's, so this read performs the reset; each
            // slot's change would give journal lines that cannot fit.
            a.store.readBoard();
            if (!a.dialogs.shown.empty())
                return 1;
            if (folder.slot(MaxStaff).InOut != "IN" || folder.slot(MaxStaff).Note != " ")
                return 2; // the reset is on the board
            // The journal must be exactly as it was, with no partial lines appended.
            if (folder.dir.read("staffx.jnl") != journal)
                return 3; // not one byte of the lines that did not fit
            const std::string reason = folder.dir.file("staffx.jnl") + ": No space left on device";
            return a.count(" JOURNAL - The change journal cannot be written: " + reason) == 1 ? 0
                                                                                              : 4;
        },
        false);
    if (rc == Skip)
        GTEST_SKIP() << "may not mount a small tmpfs here (needs root and mount namespaces)";
    EXPECT_EQ(rc, 0);
}

// ---- what the journal tells of a board --------------------------------------

TEST(JournalFollowerTest, SinceOnlyWhenTheNewestLineHoldsWhatTheBoardShows) {
    BoardDir folder;
    folder.put("board.dat"); // Cy Dunn: OUT, "Dentist Back by 2:30"
    FixedClock clock(LocalTime{2026, 12, 11, 14, 5, 0});
    const auto at = [&](int h, int m) { return unixSecondsOfUtc({2026, 12, 11, h, m, 0}); };
    // Status set OUT at 9:00, then a back-by time set at 9:05, both in UTC.
    std::string lines = encodeJournalLine(entry(at(9, 0), "Cy Dunn", "status", "IN", "OUT")) +
                        encodeJournalLine(entry(at(9, 5), "Cy Dunn", "backBy", "", "2:30"));
    folder.dir.write("staffx.jnl", lines);
    JournalFollower journal(BoardFolder(folder.held()));
    // The first look reads the whole journal, so it reports a change.
    EXPECT_TRUE(journal.look().any());

    StaffRecord cy = folder.slot(3);
    // The last argument is the text that marks a back-by time in a note.
    PresenceTimes times = presenceTimes(cy, "Back by", journal, clock);
    // statusSince is the time of the newest status line whose new value matches the board.
    EXPECT_EQ(times.statusSince, at(9, 0));
    EXPECT_EQ(times.backBy, "2:30");
    EXPECT_FALSE(times.overdue); // due 14:30
    // At 15:00 the 14:30 deadline has passed.
    clock.time.hour = 15;
    EXPECT_TRUE(presenceTimes(cy, "Back by", journal, clock).overdue);

    // A copy that keeps no journal has put Cy In: nothing is shown, not the
    // time of the journal's last Out.
    cy.InOut = "IN";
    // The board says IN but the journal's newest status line says OUT, so nothing is shown.
    times = presenceTimes(cy, "Back by", journal, clock);
    EXPECT_EQ(times.statusSince, std::nullopt);
    EXPECT_FALSE(times.overdue);
    // The journal's newest line of a field is the one that counts.
    folder.dir.write("staffx.jnl",
                     lines + encodeJournalLine(entry(at(10, 0), "Cy Dunn", "status", "OUT", "IN")) +
                         encodeJournalLine(entry(at(10, 1), "Cy Dunn", "status", "IN", "OUT")));
    EXPECT_TRUE(journal.look().any());
    // The newest status line, OUT at 10:01, is the one shown.
    EXPECT_EQ(presenceTimes(folder.slot(3), "Back by", journal, clock).statusSince, at(10, 1));
}

TEST(JournalFollowerTest, ReadsWhatWasAddedAndStartsAgainAfterARotation) {
    BoardDir folder;
    folder.put("board.dat");
    JournalFollower journal(BoardFolder(folder.held()));
    // With no journal file, a look finds nothing.
    EXPECT_FALSE(journal.look().any()); // no journal yet
    const auto since = [&] { return journal.since("Bo Chan", "status", "OUT"); };

    const std::string first = encodeJournalLine(entry(Noon, "Bo Chan", "status", "IN", "OUT"));
    folder.dir.write("staffx.jnl", first);
    EXPECT_TRUE(journal.look().any());
    EXPECT_EQ(since(), Noon);
    // A second look with nothing appended reports no change.
    EXPECT_FALSE(journal.look().any()); // nothing new

    // A line being written, not yet whole, is taken once it is.
    const std::string second =
        encodeJournalLine(entry(Noon + 60, "Bo Chan", "status", "OUT", "IN"));
    const std::string third =
        encodeJournalLine(entry(Noon + 120, "Bo Chan", "status", "IN", "OUT"));
    folder.dir.write("staffx.jnl", first + second + third.substr(0, 20));
    // The whole second line is read, but the torn third line is not yet taken.
    EXPECT_TRUE(journal.look().any());
    // The newest status line read is now IN, so no OUT time is known.
    EXPECT_EQ(since(), std::nullopt);
    folder.dir.write("staffx.jnl", first + second + third);
    EXPECT_TRUE(journal.look().any());
    EXPECT_EQ(since(), Noon + 120);

    // Rotated: the old lines are in the old journal, the new file starts
    // afresh.
    fs::rename(folder.dir.file("staffx.jnl"), folder.dir.file("staffx.jnl.1"));
    const std::string fourth =
        encodeJournalLine(entry(Noon + 180, "Ann Lee", "status", "IN", "OUT"));
    folder.dir.write("staffx.jnl", fourth);
    EXPECT_TRUE(journal.look().any());
    // The follower keeps what it read from the old lines and reads the new file from its start.
    EXPECT_EQ(since(), Noon + 120);
    EXPECT_EQ(journal.since("Ann Lee", "status", "OUT"), Noon + 180);

    // The journal removed: nothing is known any more.
    fs::remove(folder.dir.file("staffx.jnl"));
    fs::remove(folder.dir.file("staffx.jnl.1"));
    // With both files removed, the look reports a change and forgets everything.
    EXPECT_TRUE(journal.look().any());
    EXPECT_EQ(since(), std::nullopt);
}

TEST(JournalFollowerTest, AFollowerGoesOnFromWhatWasReadAheadForItsFolder) {
    BoardDir folder, other;
    folder.put("board.dat");
    other.put("board.dat");
    const std::string first = encodeJournalLine(entry(Noon, "Bo Chan", "status", "IN", "OUT"));
    folder.dir.write("staffx.jnl", first);
    other.dir.write("staffx.jnl", encodeJournalLine(entry(Noon, "Cy Dunn", "status", "IN", "OUT")));
    // Reads this folder's journal ahead, for the first follower made for it.
    JournalFollower::readAhead(BoardFolder(folder.held()));

    // A follower of another folder reads its own.
    JournalFollower elsewhere(BoardFolder(other.held()));
    EXPECT_TRUE(elsewhere.look().any());
    EXPECT_EQ(elsewhere.since("Cy Dunn", "status", "OUT"), Noon);
    // The other folder's follower knows only the other folder's lines.
    EXPECT_EQ(elsewhere.since("Bo Chan", "status", "OUT"), std::nullopt);

    // The folder's first follower starts from the read-ahead, and each look
    // after it reads only what was added, whole lines only.
    JournalFollower journal(BoardFolder(folder.held()));
    EXPECT_TRUE(journal.look().any());
    EXPECT_EQ(journal.since("Bo Chan", "status", "OUT"), Noon);
    const std::string second =
        encodeJournalLine(entry(Noon + 60, "Bo Chan", "status", "OUT", "IN"));
    folder.dir.write("staffx.jnl", first + second.substr(0, 10));
    // Half of a new line is no change.
    EXPECT_FALSE(journal.look().any());
    folder.dir.write("staffx.jnl", first + second);
    // Once the line is whole, the change names only the people in the new lines and is not a
    // change of all.
    const JournalFollower::Change change = journal.look();
    EXPECT_FALSE(change.all);
    EXPECT_EQ(change.names, std::vector<std::string>{"Bo Chan"});
    EXPECT_EQ(journal.since("Bo Chan", "status", "IN"), Noon + 60);

    // A second follower of the folder reads the journal as it stands.
    JournalFollower later(BoardFolder(folder.held()));
    // A later follower of the same folder reads the journal in full itself.
    EXPECT_TRUE(later.look().any());
    EXPECT_EQ(later.since("Bo Chan", "status", "IN"), Noon + 60);
}

TEST(JournalFollowerTest, TheStoresOwnChangeShowsItsTimeInTheList) {
    BoardDir folder;
    folder.put("board.dat");
    Copy a(folder);
    RowLook look = a.list.look();
    // Notes holding this text carry a back-by time.
    look.backByText = "Back by";
    a.list.setLook(look);
    a.clock.time = LocalTime{2026, 12, 11, 9, 30, 0};
    a.store.readBoard();
    a.edit(2, "Dentist Back by 9:45");
    // The edit changed only the note and the slot is still IN, so there is no tip.
    EXPECT_EQ(a.list.rows()[1].tip, "");
    record::Edit out;
    out.name = a.store.board().slot(2).Name;
    out.inOut = "OUT";
    // A second edit puts the person in slot 2 OUT, so the next cycle writes a status line to the
    // journal.
    a.store.addEdit(2, out);
    a.store.update();
    // The cycle has ended: the list has read the journal's new lines.
    EXPECT_EQ(a.list.rows()[1].tip, "Out since 09:30");
    EXPECT_EQ(a.view.boardRows[1].tip, "Out since 09:30");
    // Later, the back-by time passes: the next look says so, nothing else
    // having changed.
    a.clock.time.hour = 10;
    // At 10:00 the 9:45 deadline has passed, so looking at the journal changes the tip and reports
    // it.
    EXPECT_TRUE(a.list.lookAtJournal());
    EXPECT_EQ(a.view.boardRows[1].tip, "Out since 09:30, back by 9:45: overdue");
    // Nothing has changed since, so the next look reports nothing.
    EXPECT_FALSE(a.list.lookAtJournal());
}

} // namespace
} // namespace velmir
