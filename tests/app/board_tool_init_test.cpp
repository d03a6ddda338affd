// velmir-board init: a new board folder from a file of names, fit for the
// program at once; a folder that holds a board, and a file of names that is
// not one, are refused with nothing written.
#include "app/board_tool_init.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "app/board_tool.h"
#include "app/board_tool_doctor.h"
#include "board/board_codec.h"
#include "board/store_fixture.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "support/child_process.h"
#include "support/tool_process.h"

namespace velmir {
namespace {

namespace fs = std::filesystem;
using testing::BoardDir;
using testing::Copy;
using testing::entriesOf;
using testing::exitCodeAsUser;
using testing::TempFolder;

struct ToolRun {
    int rc;
    std::string out, err;
};

ToolRun tool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int rc = runBoardTool(args, out, err);
    return {rc, out.str(), err.str()};
}

// Reads staffx.dat of a folder whole and decodes it. A decode that returns true is recorded as a
// test failure naming the folder, and the board is still returned so the test goes on.
BoardFile boardIn(const std::string& folder) {
    BoardFile board;
    std::ifstream in(folder + "/staffx.dat", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_FALSE(decodeBoardFile(text, board)) << folder;
    return board;
}

// Reads the file whole in binary, so CR LF ends stay as written for the exact comparisons below.
std::string fileText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file gives five lines of text but four people: the empty line and the line of blanks count
// for nobody, and the blanks around each field are cut off before it is stored.
TEST(BoardToolInit, MakesABoardTheProgramAndTheDoctorTake) {
    TempFolder dir;
    // Windows line ends, a byte order mark, blank lines, blanks around the
    // fields, letters of Windows-1252 and a person without a phone.
    const std::string names =
        dir.write("staff.txt", "\xEF\xBB\xBF"
                               "Alice Moreton\t201\r\n"
                               "\r\n"
                               "  Zo\xC3\xAB Hartley \t 209 \r\n"
                               "Ren\xC3\xA9\t\r\n"
                               "Abcdefghijklmnopqrstuvwxyzabc\t1234567890123456789\n"
                               "   \n");
    // The folder does not exist yet; the refusing tests check that it still does not exist after a
    // refusal.
    const std::string folder = dir.file("office"); // made by init
    const ToolRun r = tool({"init", folder, "--names", names});
    ASSERT_EQ(r.rc, ExitOk) << r.err;
    EXPECT_EQ(r.out, "made the board in " + folder + ": 4 people, all In\n");
    EXPECT_EQ(r.err, "");
    // Exactly these three files and no others. The lock is among them because every copy of the
    // tool makes it.
    EXPECT_EQ(entriesOf(folder),
              (std::vector<std::string>{"adminx.cfg", "staffx.dat", "staffx.lck"}));

    const std::string board = fileText(folder + "/staffx.dat");
    // The first line of the board, up to and including its CR LF, must match byte for byte.
    EXPECT_EQ(board.substr(0, board.find("\r\n") + 2), "|1|219901230|31|44|5 |6 |7 |8 |9\r\n");
    const BoardFile file = boardIn(folder);
    ASSERT_EQ(file.numReg(), 4);
    // Each stored field begins with a blank, and an empty phone is stored as a single blank. The
    // UTF-8 letters of the file come back as one byte each.
    EXPECT_EQ(file.slot(1).Name, " Alice Moreton");
    EXPECT_EQ(file.slot(1).Phone, " 201");
    EXPECT_EQ(file.slot(2).Name, " Zo\xEB Hartley");
    EXPECT_EQ(file.slot(2).Phone, " 209");
    EXPECT_EQ(file.slot(3).Name, " Ren\xE9");
    EXPECT_EQ(file.slot(3).Phone, " ");
    // 29 letters and 19 digits are the longest the file may give; one more of either is refused in
    // RefusesAFileOfNamesThatIsNotOne.
    EXPECT_EQ(file.slot(4).Name, " Abcdefghijklmnopqrstuvwxyzabc");
    EXPECT_EQ(file.slot(4).Phone, " 1234567890123456789");
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(file.slot(n).InOut, "IN");
        EXPECT_EQ(file.slot(n).Note, " ");
        EXPECT_EQ(file.slot(n).Lock, LockOff);
    }
    // A new options file turns off the daily reset, messages and confirmations.
    const ProfileFile options = ProfileFile::parse(fileText(folder + "/adminx.cfg"));
    EXPECT_EQ(options.value("Options", "DailyReset"), "NoReset");
    EXPECT_EQ(options.value("Options", "MessagesEnabled"), "0");
    EXPECT_EQ(options.value("Options", "ConfirmChanges"), "0");

    // The doctor calls it fit, with nothing failed.
    std::ostringstream report;
    DoctorOptions doctor;
    TempFolder tables;
    // The doctor takes its mount points from this one-line table, so the check sees a local ext4
    // disk whatever the machine running the test has.
    doctor.mountTable = tables.write("mountinfo", "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n");
    EXPECT_EQ(reportFolder(folder, doctor, report), ExitOk) << report.str();

    // The program's cycle and the tool's set work on it.
    EXPECT_EQ(tool({"set", folder, "zo\xC3\xAB hartley", "--out", "--note", "Dentist"}).rc, ExitOk);
    EXPECT_EQ(boardIn(folder).slot(2).InOut, "OUT");

    // An empty board without --names.
    const ToolRun empty = tool({"init", dir.file("empty")});
    ASSERT_EQ(empty.rc, ExitOk) << empty.err;
    EXPECT_EQ(empty.out, "made the board in " + dir.file("empty") + ": 0 people, all In\n");
    EXPECT_EQ(boardIn(dir.file("empty")).numReg(), 0);
}

// What a board is made of already, or what is left of one, is never written
// over: the new board's people would take over the earlier people's files by
// their slots.
TEST(BoardToolInit, RefusesAFolderThatHoldsABoard) {
    // Each case leaves one kind of earlier board in an empty folder. The tool must refuse every
    // case with the same exit code and the same files afterwards.
    const struct {
        const char* name;
        std::function<void(const TempFolder&)> put;
        std::string said;
    } cases[] = {
        {"a board", [](const TempFolder& d) { d.write("staffx.dat", "anything"); },
         "holds a board already (staffx.dat or staffx.bak)"},
        {"a backup", [](const TempFolder& d) { d.write("staffx.bak", ""); },
         "holds a board already (staffx.dat or staffx.bak)"},
        {"a link in the board's place",
         [](const TempFolder& d) { fs::create_symlink("nowhere", d.file("staffx.dat")); },
         "holds a board already (staffx.dat or staffx.bak)"},
        {"people's files",
         [](const TempFolder& d) {
             // 12.SCH and 3.MSG are named in the message in text order. 0.msg is left out of the
             // message, so it does not count as a person's file.
             d.write("3.MSG", "old message");
             d.write("12.SCH", "20300101   old item");
             d.write("0.msg", "no person's");
         },
         "holds files of the people of an earlier board (12.SCH, 3.MSG), which the new board's "
         "people would take over; move them away first. Nothing was written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        c.put(dir);
        // Written in every case, to show that a refusing init leaves the office options byte for
        // byte.
        dir.write("adminx.cfg", "[Options]\r\nMessagesEnabled=1\r\n");
        std::vector<std::string> before = entriesOf(dir.path());
        // The lock is made even when the tool refuses, so the expected list gains it.
        before.push_back("staffx.lck"); // the lock, which every copy makes
        std::sort(before.begin(), before.end());
        const ToolRun r = tool({"init", dir.path()});
        EXPECT_EQ(r.rc, ExitHoldsBoard);
        // rfind from 0 checks only that the message starts with the tool, the command, the folder
        // and the case's words.
        EXPECT_EQ(r.err.rfind("velmir-board: init: " + dir.path() + " " + c.said, 0), 0u) << r.err;
        EXPECT_EQ(entriesOf(dir.path()), before);
        EXPECT_EQ(dir.read("adminx.cfg"), "[Options]\r\nMessagesEnabled=1\r\n");
    }
}

TEST(BoardToolInit, KeepsTheOfficeOptionsAlreadyThere) {
    TempFolder dir;
    dir.write("adminx.cfg", "; the office's own\r\n[Options]\r\nMessagesEnabled=1\r\n"
                            "DailyReset=AllToReset\r\n");
    // Here the folder holds options but no board, so init goes ahead. It keeps the comment and
    // both values and adds only the ConfirmChanges line the file lacked; DailyReset stays
    // AllToReset.
    const ToolRun r = tool({"init", dir.path()});
    ASSERT_EQ(r.rc, ExitOk) << r.err;
    EXPECT_EQ(r.out, "made the board in " + dir.path() +
                         ": 0 people, all In; the office options there are kept\n");
    EXPECT_EQ(dir.read("adminx.cfg"), "; the office's own\r\n[Options]\r\nMessagesEnabled=1\r\n"
                                      "DailyReset=AllToReset\r\nConfirmChanges=0\r\n");
}

TEST(BoardToolInit, RefusesAFileOfNamesThatIsNotOne) {
    std::string tooMany;
    // MaxStaff + 1 lines, each fit on its own, so only their count is wrong. The error names the
    // first line over the limit.
    for (int n = 1; n <= MaxStaff + 1; ++n)
        tooMany += "Person " + std::to_string(n) + "\t" + std::to_string(n) + "\n";
    const struct {
        std::string names;
        std::string said; // after "FILE: "
    } cases[] = {
        {"Alice Moreton\t201\nBrian Castell 202\n",
         "line 2 has no tab between the name and the phone number"},
        {"Alice\t201\tx\n", "line 1 has more than one tab (Name<TAB>Phone)"},
        {"\n\t201\n", "line 2 has no name before the tab"},
        {"Abcdefghijklmnopqrstuvwxyzabcd\t1\n", "line 1 has a name of more than 29 characters"},
        {"Alice\t12345678901234567890\n", "line 1 has a phone number of more than 19 characters"},
        {"Zo\xEB Hartley\t209\n", "line 1 is not UTF-8 text (save the file as UTF-8)"},
        {"A\t1\n\xC5\x81ukasz\t2\n",
         "line 2 holds \"\xC5\x81\", which the board cannot store (it keeps the letters of "
         "Western European languages)"},
        {"Al\x1B[2Jice\t201\n", "line 1 holds a control character"},
        {"Al\xC2\x9B"
         "ice\t201\n",
         "line 1 holds a control character"},
        {"Alice\t201\nBrian\t202\n Alice \t203\n", "line 3 gives the name of line 1 again"},
        {tooMany, "line " + std::to_string(MaxStaff + 1) +
                      " is one person more than a board holds (" + std::to_string(MaxStaff) + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        TempFolder dir;
        const std::string names = dir.write("staff.txt", c.names);
        const ToolRun r = tool({"init", dir.file("office"), "--names", names});
        EXPECT_EQ(r.rc, ExitUsage);
        // The whole message is compared: the tool, the command, the path of the names file, then
        // the reason.
        EXPECT_EQ(r.err, "velmir-board: init: " + names + ": " + c.said + "\n");
        // The names are read and checked whole before the folder is made, so a bad file leaves no
        // folder.
        EXPECT_FALSE(fs::exists(dir.file("office"))); // nothing made
    }

    // Not a file of text at all.
    TempFolder dir;
    fs::create_directory(dir.file("folder"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // A missing path, a folder and a FIFO each give ExitUsage with "cannot read" and the path. The
    // system's reason after it is left unchecked.
    for (const char* name : {"missing", "folder", "fifo"}) {
        const ToolRun r = tool({"init", dir.file("office"), "--names", dir.file(name)});
        EXPECT_EQ(r.rc, ExitUsage) << name;
        EXPECT_EQ(r.err.rfind("velmir-board: init: cannot read " + dir.file(name) + ": ", 0), 0u)
            << r.err;
    }
    EXPECT_FALSE(fs::exists(dir.file("office")));
}

TEST(BoardToolInit, AFolderThatCannotBeUsedGetsNothing) {
    TempFolder dir;
    dir.write("file", "not a folder");
    // A path that is a file gives the system's "Not a directory" and ExitUnreadable.
    const ToolRun notFolder = tool({"init", dir.file("file")});
    EXPECT_EQ(notFolder.rc, ExitUnreadable);
    EXPECT_EQ(notFolder.err, "velmir-board: init: " + dir.file("file") +
                                 ": Not a directory; nothing was written\n");
    // init makes only the last folder of the path, never a missing parent.
    const ToolRun noParent = tool({"init", dir.file("missing/office")});
    EXPECT_EQ(noParent.rc, ExitUnreadable);
    EXPECT_FALSE(fs::exists(dir.file("missing")));
    // A name holding a backslash is refused, and no such folder is made.
    const ToolRun backslash = tool({"init", dir.file("back\\slash")});
    EXPECT_EQ(backslash.rc, ExitUnreadable);
    EXPECT_FALSE(fs::exists(dir.file("back\\slash")));

    // A folder this user may not write.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    fs::create_directory(dir.file("readonly"));
    ASSERT_EQ(::chmod(dir.file("readonly").c_str(), 0555), 0);
    EXPECT_EQ(testing::exitCodeInChild([&] {
                  std::ostringstream out, err;
                  return runBoardTool({"init", dir.file("readonly")}, out, err);
              }),
              ExitUnreadable);
    // Not even the lock is left in the folder that could not be written.
    EXPECT_EQ(entriesOf(dir.file("readonly")), std::vector<std::string>{});
}

// Made by a member of the folder's group whose own group is another, the
// board is the group's: another member reads, writes and locks it.
TEST(BoardToolInit, TheBoardIsTheFolderGroups) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as two users who share a group";
    // The group that users 40001 and 40002 share; neither user's own group is this one.
    constexpr gid_t Staff = 40100;
    BoardDir folder;
    // The folder belongs to root and to the Staff group, which may write in it (0775).
    ASSERT_EQ(::chown(folder.dir.path().c_str(), 0, Staff), 0);
    ASSERT_EQ(::chmod(folder.dir.path().c_str(), 0775), 0);
    TempFolder namesDir;
    // 0755 lets user 40001 reach staff.txt in this folder.
    ASSERT_EQ(::chmod(namesDir.path().c_str(), 0755), 0);
    const std::string names = namesDir.write("staff.txt", "Ann\t1\nBob\t2\n");
    ASSERT_EQ(exitCodeAsUser(
                  [&] {
                      std::ostringstream out, err;
                      return runBoardTool({"init", folder.dir.path(), "--names", names}, out, err);
                  },
                  40001, 40001, {Staff}),
              ExitOk);
    // Every file made takes the folder's group rather than the maker's own group 40001. Mode 0664
    // lets the group write it.
    for (const char* name : {"staffx.dat", "adminx.cfg", "staffx.lck"}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.dir.file(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_gid, Staff) << name;
        EXPECT_EQ(st.st_mode & 07777, 0664u) << name;
    }
    EXPECT_EQ(exitCodeAsUser(
                  [&] {
                      // A second member opens the board as the program does and edits slot 2. The
                      // edit must report Ok and say it was written.
                      Copy other(folder);
                      other.store.readBoard();
                      return other.edit(2, "Saved by another member") == CycleResult::Ok &&
                                     other.last.written
                                 ? 0
                                 : 1;
                  },
                  40002, 40002, {Staff}),
              0);
    EXPECT_EQ(folder.slot(2).Note, "Saved by another member");
}

// Copies of the tool that make one board at once: one makes it, the others
// find it made.
TEST(BoardToolInit, OneOfManyAtOnceMakesTheBoard) {
    TempFolder dir;
    const std::string names = dir.write("staff.txt", "Ann\t1\nBob\t2\n");
    std::vector<pid_t> children;
    // Six separate processes start init on one folder at once.
    for (int i = 0; i < 6; ++i)
        children.push_back(
            testing::spawnTool({"init", dir.file("office"), "--names", names}, /*quiet=*/true));
    int made = 0, refused = 0;
    for (pid_t child : children) {
        const int rc = testing::waitFor(child);
        // An exit code other than these two is counted by neither, so the checks below also prove
        // every child ended one of the two ways.
        made += rc == ExitOk;
        refused += rc == ExitHoldsBoard;
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(refused, 5);
    // The board holds the two people of the names file, so the copy that made it wrote it whole.
    EXPECT_EQ(boardIn(dir.file("office")).numReg(), 2);
    EXPECT_EQ(entriesOf(dir.file("office")),
              (std::vector<std::string>{"adminx.cfg", "staffx.dat", "staffx.lck"}));
}

} // namespace
} // namespace velmir
