// The backup file: the automatic restore of a missing board file, and the
// administrator's backup and restore of the working copy.
#include "admin/admin_working_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "board/store_fixture.h"
#include "platform/shared_file.h"

namespace velmir {
namespace {

using testing::BoardDir;
using testing::Copy;
using testing::fixture;
using testing::RecordingDialogs;
using testing::Shown;

// Dialog texts break lines with "\r" and are compared character for character with what the store
// shows.
const char* const UnreadableError =
    "The main data file and backup are unreadable.\r\r"
    "Click [OK] to start VELMIR?, then click [Setup] to check the file locations.\r"
    "If you are on a network, try logging on again.\r"
    "If the problem persists, your VELMIR? Administrator may need to recreate the files.";
const char* const RestoredInfo = "The data file has been restored.\rPlease proceed as normal.";

// The warning names the full path of staffx.dat in the board folder.
std::string restoreWarning(const BoardDir& folder) {
    return "The main data file " + folder.dir.file("staffx.dat") +
           " has become unreadable.\r\r"
           "The program will attempt to restore it from the backup file.";
}

// Only the backup exists: reading the board shows the warning and the restored notice, writes
// staffx.dat from the backup's header and slots, and leaves the backup untouched.
TEST(RestoreStaffFile, AMissingBoardFileIsRebuiltFromTheBackup) {
    BoardDir folder;
    folder.put("backup.bak", "staffx.bak");
    Copy a(folder, " Ed Fox");

    a.store.readBoard();

    EXPECT_EQ(a.dialogs.shown, (std::vector<Shown>{{"warning", restoreWarning(folder)},
                                                   {"information", RestoredInfo}}));
    const auto log = a.logLines();
    EXPECT_EQ(log.front(), "Start ReadStaffFile");
    EXPECT_EQ(
        std::vector<std::string>(log.end() - 5, log.end()),
        (std::vector<std::string>{"WRITEDATA - START", "WRITEDATA - END",
                                  "End Reading in BackupFile", "Backup OK", "End ReadStaffFile"}));
    EXPECT_EQ(a.store.board().OldVerID, "1");
    EXPECT_EQ(a.store.board().NumReg, 2);
    // " Ed Fox" is the backup's second name, so this copy finds its own slot at 2.
    EXPECT_EQ(a.store.ownIndex(), 2);
    EXPECT_EQ(folder.lines()[0], "|1BACKUP|219990101|31|42|5 |6 |7 |8 |9");
    EXPECT_EQ(folder.slot(2).Note, "Training");
    EXPECT_EQ(folder.text("staffx.bak"), fixture("backup.bak")); // the backup is only read
}

TEST(RestoreStaffFile, WithoutAUsableBackupTheBoardIsEmptyAndNothingIsWrittenOrReset) {
    const struct {
        const char* name;
        // A case without a backup skips the file; the busy case has a valid backup but the folder
        // lock is held.
        const char* backup; // nullptr: no backup file
        bool busy;
        std::vector<Shown> shownBefore;
    } cases[] = {
        {"no backup", nullptr, false, {}},
        {"backup header lacks |5", "backup_header_no5.bak", false, {{"warning", ""}}},
        {"board folder busy",
         "backup.bak",
         true,
         {{"warning", ""}, {"warning", ReadLockedWarning}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoardDir folder;
        if (c.backup)
            folder.put(c.backup, "staffx.bak");
        folder.put("board.dat");
        Copy a(folder, " Ann Lee");
        a.store.readBoard(); // a board to be replaced by the empty one
        // The admin dialog sets the tag that the empty board is expected to keep below.
        a.store.adminDialogOpened("ADMTAG");
        record::Edit pending; // an edit not yet written
        pending.name = a.store.board().slot(1).Name;
        pending.note = "Waiting";
        pending.evenIfLocked = true;
        ASSERT_TRUE(a.store.addEdit(1, pending));
        std::filesystem::remove(folder.dir.file("staffx.dat"));
        // A new day makes the daily reset pending, to prove below that the failed read cancels it.
        a.clock.time.day = 6; // the copy starts on a new day
        ASSERT_TRUE(a.store.prepareDailyReset(ResetPolicy::AllToReset));
        ASSERT_TRUE(a.store.resetPending());
        a.dialogs.shown.clear();
        a.clearLog();
        std::optional<FolderLock> other;
        if (c.busy)
            other.emplace(heldPath(folder.dir.file("staffx.lck")));

        a.store.readBoard();

        std::vector<Shown> want = c.shownBefore;
        if (!want.empty())
            want[0].text = restoreWarning(folder);
        want.push_back({"error", UnreadableError});
        EXPECT_EQ(a.dialogs.shown, want);
        EXPECT_EQ(a.count("Staff file and Backup file corrupt"), 1);
        EXPECT_EQ(a.count("WRITEDATA - START"), 0);
        EXPECT_FALSE(folder.dir.exists("staffx.dat"));

        // The empty board keeps the admin tag, an old reset date and version 1; every slot is a
        // default record that is not marked changed, so the pending edit is gone too.
        const Board& b = a.store.board();
        EXPECT_EQ(b.FileTag, "ADMTAG");
        EXPECT_EQ(b.LastResetDate, "19901230");
        EXPECT_EQ(b.OldVerID, "1");
        EXPECT_EQ(b.NumReg, 0);
        for (const StaffRecord& s : b.slots)
            ASSERT_TRUE(s.sameStoredFields(StaffRecord{}) && !s.Changed);
        EXPECT_EQ(a.view.rows, a.allRows());

        // The reset found no board: when the administrator has brought it
        // back, a refresh in the middle of the day resets nobody.
        EXPECT_FALSE(a.store.resetPending());
        // The lock is released and the board file put back; the next read must leave slot 3 OUT
        // and the header's reset date as it was.
        other.reset();
        folder.put("board.dat");
        a.store.readBoard();
        EXPECT_EQ(folder.slot(3).InOut, "OUT");
        EXPECT_EQ(lastResetDateOf(folder.lines()[0]), "20010305");
    }
}

// Dialogs that let another copy act while a message is on the screen.
class DialogsWithSideEffect : public RecordingDialogs {
  public:
    std::function<void()> onWarning;
    void warning(const std::string& t) override {
        RecordingDialogs::warning(t);
        if (onWarning)
            std::exchange(onWarning, nullptr)();
    }
};

TEST(RestoreStaffFile, ABoardRestoredByAnotherCopyMeanwhileIsReadNotOverwritten) {
    BoardDir folder;
    folder.put("backup.bak", "staffx.bak");
    // While this copy's warning is on the screen, another copy restores the
    // board and people go on working on it.
    DialogsWithSideEffect dialogs;
    // The other copy's board.dat appears while the restore warning is still on the screen.
    dialogs.onWarning = [&] { folder.put("board.dat"); };
    DebugLog log;
    FixedClock clock;
    BoardStore store(velmir::BoardFolder{folder.held()}, " Nobody Here", dialogs, log, clock);

    store.readBoard();

    // The store reads the board that now exists (its names, version 3 and the note of slot 3)
    // instead of writing the backup over it.
    EXPECT_EQ(store.board().slot(1).Name, " Ann Lee");
    EXPECT_EQ(folder.slot(3).Note, "Dentist Back by 2:30");
    EXPECT_EQ(store.board().OldVerID, "3");
    EXPECT_EQ(dialogs.shown.back(), (Shown{"information", RestoredInfo}));
}

TEST(RestoreStaffFile, ARestoreThatCannotBeWrittenIsNotReportedAsDone) {
    BoardDir folder;
    folder.put("backup.bak", "staffx.bak");
    // A directory at the lock path makes the lock unusable, so the restored board cannot be
    // written.
    std::filesystem::create_directory(folder.dir.file("staffx.lck")); // unusable lock file
    Copy a(folder);
    a.store.readBoard();
    // The second warning is the save warning followed by the reason, the lock path and "Is a
    // directory".
    EXPECT_EQ(a.dialogs.shown, (std::vector<Shown>{{"warning", restoreWarning(folder)},
                                                   {"warning", std::string(SaveWarning) + "\r\r" +
                                                                   folder.dir.file("staffx.lck") +
                                                                   ": Is a directory"}}));
    EXPECT_EQ(a.count("Backup OK"), 0);
    EXPECT_FALSE(folder.dir.exists("staffx.dat"));
    // The write failed, yet the backup's board is still held and shown.
    EXPECT_EQ(a.store.board().slot(1).Name, " Di Eze"); // the backup is shown
}

class AdminFileMaintenance : public ::testing::Test {
  protected:
    // Reads the standard board and takes the working copy from it, then clears dialogs and log so
    // each test sees only its own.
    AdminFileMaintenance() {
        folder.put("board.dat");
        a.store.readBoard();
        work = AdminWorkingCopy::fromBoard(a.store.board());
        a.dialogs.shown.clear();
        a.clearLog();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int n = 1; n <= 4; ++n)
            out.push_back(work.slot(n).Name);
        return out;
    }

    BoardDir folder;
    // Declared after folder, so members are initialized in that order and the copy is built on an
    // existing folder.
    Copy a{folder};
    AdminWorkingCopy work;
};

const char* const BackupQuestion = "Do you want make a copy the main staff file?\r\r"
                                   "This will over-write the previous backup file.";
const char* const RestoreQuestion =
    "Do you want to restore the main staff file?\r\r"
    "This will over-write the current data with the previous backup copy.";
const char* const BackupError = "The backup file \\staffx.bak has an error.\r\r"
                                "The main staff file cannot be restored";

TEST_F(AdminFileMaintenance, BackupWritesTheWorkingCopyAsItStands) {
    // With the count at 2 but a third name still in slot 3, the backup below still writes that
    // slot.
    work.NumRegText = "2"; // slot 3 still holds a name beyond the two in use
    a.dialogs.answers = {true};
    EXPECT_TRUE(backUpWorkingCopy(work, folder.held(), a.dialogs, a.log));

    EXPECT_EQ(a.dialogs.shown,
              (std::vector<Shown>{{"confirm", BackupQuestion},
                                  {"information", "The main staff file has been backed up."}}));
    const auto lines = folder.lines("staffx.bak");
    EXPECT_EQ(lines[0], "|1OFFICE|220010305|31|42|5 |6 |7 |8 |9");
    EXPECT_EQ(lines[1], "|1 Ann Lee|2 201|3Out to lunch|4OUT|5187|6 |7 |8 |9");
    EXPECT_EQ(lines[3], "|1 Cy Dunn|2 203|3Dentist Back by 2:30|4OUT|532|6 |7 |8 |9");
    EXPECT_EQ(lines[MaxStaff], FreeSlotLine);
    const std::string text = folder.text("staffx.bak");
    // One line for the header and one for each of the MaxStaff slots, free ones included.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + MaxStaff);
}

TEST_F(AdminFileMaintenance, BackupRefusedOrBlocked) {
    folder.dir.write("staffx.bak", "previous");
    // No to the question: nothing at all.
    EXPECT_FALSE(backUpWorkingCopy(work, folder.held(), a.dialogs, a.log));
    EXPECT_EQ(a.dialogs.shown, (std::vector<Shown>{{"confirm", BackupQuestion}}));

    // Another copy in the middle of its cycle.
    FolderLock other(heldPath(folder.dir.file("staffx.lck")));
    a.dialogs.shown.clear();
    a.dialogs.answers = {true};
    EXPECT_FALSE(backUpWorkingCopy(work, folder.held(), a.dialogs, a.log));
    EXPECT_EQ(a.dialogs.shown.back(),
              (Shown{"warning", "Error while accessing the staff data due to the file being used "
                                "by someone else.\rThe changes were not updated. Please try "
                                "again.\r\rIf the problem persists, please see your VELMIR? "
                                "Administrator."}));
    EXPECT_EQ(a.logLines(), std::vector<std::string>{"Error in BACKUPDATA - Locked file"});
    EXPECT_EQ(folder.text("staffx.bak"), "previous");
}

TEST_F(AdminFileMaintenance, ABackupThatCannotBeWrittenSaysWhy) {
    std::filesystem::remove(folder.dir.file("staffx.lck"));
    // Swapping the lock file for a directory makes the backup fail with a reason, which the
    // message ends with after its last "\r" and the log repeats once.
    std::filesystem::create_directory(folder.dir.file("staffx.lck"));
    a.dialogs.answers = {true};
    EXPECT_FALSE(backUpWorkingCopy(work, folder.held(), a.dialogs, a.log));
    const std::string reason = folder.dir.file("staffx.lck") + ": Is a directory";
    const std::string& text = a.dialogs.shown.back().text;
    EXPECT_EQ(text.substr(text.rfind('\r') + 1), reason);
    EXPECT_EQ(a.count("BACKUPDATA - " + reason), 1);
}

// The backup as the backup button writes it: every slot has its line.
std::string fullBackup() {
    std::string text = fixture("backup.bak");
    // The fixture holds the header and two names, so slots 3 to MaxStaff are filled with free
    // lines ending in CRLF.
    for (int n = 3; n <= MaxStaff; ++n)
        text += std::string(FreeSlotLine) + "\r\n";
    return text;
}

// A backup is taken whole or not at all: every damaged one is refused with
// the same message, and the working list stays as it was.
TEST_F(AdminFileMaintenance, RestoreFromTheBackup) {
    const std::vector<std::string> unchanged = {" Ann Lee", " Bo Chan", " Cy Dunn", " "};
    std::string noNumber = fullBackup();
    // A non-digit in the header's field 4 (2 in the fixture) is the case logged as an error in the
    // number of names.
    noNumber.replace(noNumber.find("|42|"), 4, "|4x|");
    const std::string full = fullBackup();
    std::size_t fourth = 0;
    // fourth ends up just past the fourth line end, so full.substr(0, fourth) keeps the header and
    // three slot lines only.
    for (int i = 0; i < 4; ++i)
        fourth = full.find('\n', fourth) + 1;
    const struct {
        std::optional<std::string> backup;
        bool restored;
        std::vector<std::string> names; // working slots 1 to 4 afterwards
        const char* numReg;
        const char* message;
        const char* lastLogLine;
    } cases[] = {
        {fullBackup(),
         true,
         {" Di Eze", " Ed Fox", " ", " "},
         "2",
         "The main staff file has been restored.",
         " RESTORESTAFFFILE - Breaking apart Staff Data"},
        {fixture("backup_slot2_no8.bak"), false, unchanged, "3", BackupError,
         " RESTORESTAFFFILE - Error in breaking apart Staff Data"},
        {full.substr(0, fourth), false, unchanged, "3", BackupError,
         " RESTORESTAFFFILE - Error in breaking apart Staff Data"},
        {fixture("backup_slot3_lock99.bak"), false, unchanged, "3", BackupError,
         " RESTORESTAFFFILE - Error in locked value"},
        {noNumber, false, unchanged, "3", BackupError,
         " RESTORESTAFFFILE - Error in the number of names"},
        {fixture("backup_header_no5.bak"), false, unchanged, "3", BackupError,
         "RESTORESTAFFFILE - Error in BreakApartFiledata - Corrupt string"},
        {std::nullopt, false, unchanged, "3",
         "The backup file \\staffx.bak was not found.\r\rThe main staff file cannot be restored",
         nullptr},
    };
    // Each case starts from this working copy, and the board file's text must be the same after
    // every one of them.
    const AdminWorkingCopy original = work;
    const std::string board = folder.text();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastLogLine ? c.lastLogLine : c.message);
        work = original;
        // Removed each round so that the case without a backup finds no file.
        std::filesystem::remove(folder.dir.file("staffx.bak"));
        if (c.backup)
            folder.dir.write("staffx.bak", *c.backup);
        a.dialogs.shown.clear();
        a.dialogs.answers = {true};
        a.clearLog();

        RestoreOutcome outcome = restoreWorkingCopy(work, folder.held(), a.dialogs, a.log);

        EXPECT_EQ(outcome.restored, c.restored);
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(work.NumRegText, c.numReg);
        EXPECT_EQ(a.dialogs.shown,
                  (std::vector<Shown>{{"confirm", RestoreQuestion},
                                      {c.restored ? "information" : "error", c.message}}));
        if (c.lastLogLine) {
            EXPECT_EQ(a.logLines().back(), c.lastLogLine);
        }
        EXPECT_EQ(folder.text(), board); // only the working copy changes
    }
    // The working copy's header keeps what the backup does not give.
    EXPECT_EQ(work.FileTag, "OFFICE");
}

TEST_F(AdminFileMaintenance, RestoreAnsweredNoChangesNothing) {
    folder.put("backup.bak", "staffx.bak");
    const AdminWorkingCopy before = work;
    // The restore question is answered no, so only the question is shown, nothing is logged and
    // the working list keeps its names.
    RestoreOutcome outcome = restoreWorkingCopy(work, folder.held(), a.dialogs, a.log);
    EXPECT_FALSE(outcome.restored);
    EXPECT_EQ(a.dialogs.shown, (std::vector<Shown>{{"confirm", RestoreQuestion}}));
    EXPECT_EQ(names(), (std::vector<std::string>{" Ann Lee", " Bo Chan", " Cy Dunn", " "}));
    EXPECT_EQ(work.NumRegText, before.NumRegText);
    EXPECT_TRUE(a.logLines().empty());
}

} // namespace
} // namespace velmir
