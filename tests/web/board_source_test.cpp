/*
 * Tests BoardSource, which is polled with a caller-supplied time in milliseconds and keeps a
 * snapshot of the board file in a folder: its state, problem text, last good board, two JSON
 * encodings, a version and the time it was read. poll returns true only when what the snapshot
 * shows has changed, so an unchanged file, a file rewritten with the same people, or a damaged
 * file within BoardSource::DamagedAfterMs of its first damaged look give false. Missing,
 * unreadable and non-regular files are reported on the first look, and a good file later brings
 * state back to Ok. Boards are written whole, by rename, through the fixture.
 */
#include "web/board_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "board/board_export.h"
#include "board/board_folder.h"
#include "platform/paths.h"
#include "support/temp_folder.h"

namespace velmir::web {
namespace {

// A header line and two staff lines, pipe-separated and ending in "\r\n"; only Alice's status and
// lock field vary, and "32" is a lock code the reader accepts while "1x7" is not.
std::string boardWith(const std::string& aliceStatus, const std::string& aliceLock = "32") {
    std::string out = "|1|219901230|31|42|5 |6 |7 |8 |9\r\n";
    out += "|1 Alice Moreton|2 201|3 |4" + aliceStatus + "|5" + aliceLock + "|6 |7 |8 |9\r\n";
    out += "|1 Brian Castell|2 202|3Out to lunch|4OUT|532|6 |7 |8 |9\r\n";
    return out;
}

class BoardSourceTest : public ::testing::Test {
  protected:
    // The board file's native path, as the folder's one class names it.
    std::string boardPath() const {
        return *nativePath(BoardFolder(heldPath(dir.path())).boardPath());
    }
    // Replaced by a rename, as every copy writes it.
    void replaceBoard(const std::string& content) {
        // Written under another name and renamed over the board, so the reader never sees it half
        // written.
        const std::string tmp = dir.write("new.tmp", content);
        ASSERT_EQ(std::rename(tmp.c_str(), boardPath().c_str()), 0);
    }
    // Slot 1 is Alice, the first staff line after the header.
    const StaffRecord& alice() const { return source.snapshot().board->slot(1); }

    testing::TempFolder dir;
    // Declared after dir, so the folder exists before the source is built from its path and is
    // removed only after the source is gone.
    BoardSource source{dir.path()};
};

TEST_F(BoardSourceTest, ReadsWhenTheFileChangesAndOnlyThen) {
    replaceBoard(boardWith("IN"));
    ASSERT_TRUE(source.poll(1000));
    EXPECT_EQ(source.snapshot().state, BoardState::Ok);
    EXPECT_EQ(alice().InOut, "IN");
    EXPECT_EQ(source.snapshot().readAtMs, 1000);
    // Encoded once for the API, for each kind of reader.
    EXPECT_EQ(*source.snapshot().jsonAll, boardJson(*source.snapshot().board));
    EXPECT_EQ(*source.snapshot().jsonNames, boardJson(*source.snapshot().board, DefaultBackByText,
                                                      JsonFields::WithoutPhoneAndNote));
    // Kept to show that a look at an unchanged file leaves the version as it was.
    const std::uint64_t version = source.snapshot().version;

    // Unchanged: nothing new, but the look is counted.
    EXPECT_FALSE(source.poll(1250));
    EXPECT_EQ(source.checkedAtMs(), 1250);
    EXPECT_EQ(source.snapshot().version, version);

    replaceBoard(boardWith("OUT"));
    EXPECT_TRUE(source.poll(1500));
    EXPECT_EQ(alice().InOut, "OUT");
    EXPECT_EQ(source.snapshot().readAtMs, 1500);

    // Another copy's write of the same people shows nothing new.
    replaceBoard(boardWith("OUT"));
    EXPECT_FALSE(source.poll(1750));
    EXPECT_EQ(source.snapshot().readAtMs, 1500);
    EXPECT_EQ(source.checkedAtMs(), 1750);
}

// A file rewritten in place by another copy may be caught half written: it
// shows nothing new and is read again at the next look; a file that stays
// damaged is reported.
TEST_F(BoardSourceTest, ADamagedFileIsTriedAgainThenReported) {
    replaceBoard(boardWith("IN"));
    ASSERT_TRUE(source.poll(0));
    replaceBoard(boardWith("OUT", "1x7"));
    // The first damaged look at 100 starts the wait; until DamagedAfterMs has passed since then,
    // poll gives false and the last good board is still shown as Ok.
    EXPECT_FALSE(source.poll(100));
    EXPECT_FALSE(source.poll(100 + BoardSource::DamagedAfterMs - 1));
    EXPECT_EQ(source.snapshot().state, BoardState::Ok);
    EXPECT_EQ(alice().InOut, "IN");

    EXPECT_TRUE(source.poll(100 + BoardSource::DamagedAfterMs));
    EXPECT_EQ(source.snapshot().state, BoardState::Damaged);
    EXPECT_EQ(source.snapshot().problem,
              "the board file is damaged at line 2 (a lock code is neither 187 nor 32)");
    EXPECT_EQ(alice().InOut, "IN"); // the last good board stays for the page to grey
    // Damage is reported once; later looks at the same damaged file give false.
    EXPECT_FALSE(source.poll(5000));

    replaceBoard(boardWith("OUT"));
    EXPECT_TRUE(source.poll(5250));
    EXPECT_EQ(source.snapshot().state, BoardState::Ok);
    EXPECT_EQ(alice().InOut, "OUT");
}

TEST_F(BoardSourceTest, WhatIsInTheBoardFilesPlace) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        const char* problem;
    };
    // Each thing put where the board file belongs must give a state other than Ok, a problem text
    // naming the cause, and no board, since none was ever read well.
    const Case cases[] = {
        {"nothing", [](const std::string&) {},
         "the board file cannot be read: No such file or directory"},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         "the board file cannot be read: Is a directory"},
        {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); },
         "the board file cannot be read: Not a regular file"},
        {"a dangling link",
         [](const std::string& p) { std::filesystem::create_symlink("/nonexistent/x", p); },
         "the board file cannot be read: No such file or directory"},
        {"an empty file",
         [](const std::string& p) {
             std::FILE* f = std::fopen(p.c_str(), "w");
             std::fclose(f);
         },
         "the board file is damaged at line 1 (the header lacks |1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder folder;
        BoardSource s(folder.path());
        c.make(*nativePath(BoardFolder(heldPath(folder.path())).boardPath()));
        s.poll(0);
        // The second look is DamagedAfterMs after the first, so even the empty file is past its
        // wait and reported.
        s.poll(BoardSource::DamagedAfterMs);
        EXPECT_NE(s.snapshot().state, BoardState::Ok);
        EXPECT_EQ(s.snapshot().problem, c.problem);
        EXPECT_EQ(s.snapshot().board, nullptr);
    }
}

TEST_F(BoardSourceTest, AFileThatCannotBeReadIsSaidAndTheBoardComesBack) {
    // Permission bits do not stop root, so the test cannot make the file unreadable there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    replaceBoard(boardWith("IN"));
    ASSERT_TRUE(source.poll(0));
    ::chmod(boardPath().c_str(), 0);
    // Unlike damage, a file that cannot be read is reported on the first look, with no wait.
    EXPECT_TRUE(source.poll(250));
    EXPECT_EQ(source.snapshot().state, BoardState::Unreadable);
    EXPECT_EQ(source.snapshot().problem, "the board file cannot be read: Permission denied");
    ::chmod(boardPath().c_str(), 0644);
    EXPECT_TRUE(source.poll(500));
    EXPECT_EQ(source.snapshot().state, BoardState::Ok);
}

TEST_F(BoardSourceTest, AMissingFileIsSaidAndTheNextGoodOneShown) {
    replaceBoard(boardWith("IN"));
    ASSERT_TRUE(source.poll(0));
    std::filesystem::remove(boardPath());
    EXPECT_TRUE(source.poll(250));
    EXPECT_EQ(source.snapshot().state, BoardState::Unreadable);
    // The last good board stays in the snapshot while the state says Unreadable.
    EXPECT_EQ(alice().InOut, "IN");
    EXPECT_FALSE(source.poll(500)); // said once
    replaceBoard(boardWith("OUT"));
    EXPECT_TRUE(source.poll(750));
    EXPECT_EQ(source.snapshot().state, BoardState::Ok);
    EXPECT_EQ(alice().InOut, "OUT");
}

} // namespace
} // namespace velmir::web
