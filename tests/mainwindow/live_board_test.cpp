// The live board: the program looks at the board file about every second
// while idle and shows what other copies wrote, without writing, without
// moving the selection, without stopping the icon flashing and without
// losing an edit of its own. The other copy is a real `velmir-board set`
// process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>

#include "mainwindow/main_window_fixture.h"
#include "platform/shared_file.h"
#include "support/tool_process.h"

namespace velmir {
namespace {

using testing::boardFileText;
using testing::runTool;

// What tells whether the program wrote the file: its bytes, inode and time.
struct FileState {
    std::string text;
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const FileState& o) const {
        return text == o.text && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

class LiveBoardTest : public testing::OfficeTest {
  protected:
    FileState fileState() const {
        FileState s;
        s.text = boardText();
        struct stat st {};
        ::stat(boardFile().c_str(), &st);
        s.inode = st.st_ino;
        s.modified = st.st_mtim;
        return s;
    }
    const BoardRow& row(int n) const {
        return logic.presenter().rows().at(static_cast<std::size_t>(n - 1));
    }
};

TEST_F(LiveBoardTest, AnotherCopysChangeIsShownWithoutWritingOrMovingTheSelection) {
    ASSERT_TRUE(start());
    select(2);
    window.iconTimer = true; // the icon is flashing
    logic.watchBoardFile(0); // the first look takes the file as it is
    EXPECT_EQ(logic.watchBoardFile(1000), LookResult::Unchanged);

    ASSERT_EQ(runTool({"set", boardFolder, "4", "--in", "--note", "Back from the dentist"}), 0);
    const FileState written = fileState();
    window.events.clear();

    EXPECT_EQ(logic.watchBoardFile(2000), LookResult::Shown);
    EXPECT_EQ(row(4).status, "IN");
    EXPECT_NE(row(4).text.find("Back from the dentist"), std::string::npos);
    EXPECT_EQ(window.rows[3], row(4).text); // the list shows it
    EXPECT_EQ(window.events, std::vector<std::string>{"replaceRow 4"});
    EXPECT_EQ(logic.presenter().currentIndex(), 2); // not the user's own row 1
    EXPECT_TRUE(window.iconTimer);
    EXPECT_EQ(fileState(), written);
    EXPECT_TRUE(dialogs.shown.empty());
    // Nothing changed since: the next look reads nothing.
    EXPECT_EQ(logic.watchBoardFile(3000), LookResult::Unchanged);
}

// A look takes no lock: a copy holding the folder's lock (in the middle of
// its write) neither stops the look nor waits for it. An edit of this copy's
// that met the busy folder waits: the next look writes it, quietly (no box),
// and shows the other copies' changes with it.
TEST_F(LiveBoardTest, ALookNeverWaitsForTheLockAndAPendingEditIsWrittenWithoutABox) {
    ASSERT_TRUE(start());
    logic.watchBoardFile(0);
    ASSERT_EQ(runTool({"set", boardFolder, "4", "--in"}), 0);
    {
        FolderLock other(heldPath(boardFolder + "/staffx.lck"));
        ASSERT_TRUE(other.held());
        EXPECT_EQ(logic.watchBoardFile(1000), LookResult::Shown);
        EXPECT_EQ(row(4).status, "IN");
        logic.toggleStatus(1); // Vev goes OUT: the busy warning
        EXPECT_EQ(logic.watchBoardFile(2000), LookResult::Busy);
    }
    const FileState written = fileState();
    ASSERT_TRUE(slot(2).Changed);
    EXPECT_EQ(fileState(), written);
    EXPECT_EQ(row(2).status, "OUT");
    ASSERT_EQ(runTool({"set", boardFolder, "4", "--note", "Back at 3"}), 0);
    dialogs.shown.clear();

    // The folder is free: the next look writes the edit and takes the other
    // change, without a word.
    EXPECT_EQ(logic.watchBoardFile(3000), LookResult::Shown);
    EXPECT_EQ(fileSlot(2).InOut, "OUT");
    EXPECT_EQ(fileSlot(4).InOut, "IN");
    EXPECT_NE(row(4).text.find("Back at 3"), std::string::npos);
    EXPECT_FALSE(slot(2).Changed);
    EXPECT_TRUE(dialogs.shown.empty());
}

// The board folder goes away (a network share lost) and comes back: while it
// is gone the list says since when the board is shown and that the user's
// change waits; the first look after writes the change and shows what
// another copy changed meanwhile.
TEST_F(LiveBoardTest, AFolderThatComesBackTakesTheWaitingChangeAndShowsTheOthers) {
    ASSERT_TRUE(start());
    clock.time.hour = 10;
    clock.time.minute = 42;
    logic.refresh();
    const std::string away = boardFolder + ".away";
    ASSERT_EQ(::rename(boardFolder.c_str(), away.c_str()), 0);
    logic.toggleStatus(1); // Vev goes OUT: the folder cannot be read (a box)
    EXPECT_EQ(logic.watchBoardFile(), LookResult::Unreadable);
    EXPECT_EQ(window.boardStatus, "The board folder cannot be read: the board is shown as of "
                                  "10:42. Your change waits to be saved.");
    // Another copy, on the folder where it is now.
    ASSERT_EQ(runTool({"set", away, "4", "--in"}), 0);
    dialogs.shown.clear();
    ASSERT_EQ(::rename(away.c_str(), boardFolder.c_str()), 0);

    EXPECT_EQ(logic.watchBoardFile(), LookResult::Shown);
    EXPECT_EQ(fileSlot(2).InOut, "OUT");
    EXPECT_EQ(fileSlot(4).InOut, "IN");
    EXPECT_EQ(row(4).status, "IN");
    EXPECT_EQ(window.boardStatus, "");
    EXPECT_TRUE(dialogs.shown.empty());

    // Later changes of other copies show at the next look, as before.
    ASSERT_EQ(runTool({"set", boardFolder, "4", "--out"}), 0);
    EXPECT_EQ(logic.watchBoardFile(), LookResult::Shown);
    EXPECT_EQ(row(4).status, "OUT");
}

// While a cycle waits for a busy folder the window keeps painting, and its
// timers keep ticking: a look that comes then starts nothing.
TEST_F(LiveBoardTest, ALookWhileACycleWaitsForTheFolderStartsNothing) {
    ASSERT_TRUE(start());
    session.store().setLockWait(std::chrono::milliseconds(300));
    std::vector<LookResult> looks;
    int naps = 0;
    BoardFolder::setWaiting(
        [&](std::chrono::milliseconds nap) {
            ++naps;
            looks.push_back(logic.watchBoardFile());
            std::this_thread::sleep_for(nap);
        },
        {});
    {
        FolderLock other(heldPath(boardFolder + "/staffx.lck"));
        logic.toggleStatus(1);
    }
    BoardFolder::setWaiting({}, {});
    EXPECT_GT(naps, 0);
    for (LookResult look : looks)
        EXPECT_EQ(look, LookResult::Pending);
    EXPECT_EQ(dialogs.shown.back().text, ReadLockedWarning); // after the whole wait
}

TEST_F(LiveBoardTest, ANewListVersionReplacesEveryRecord) {
    ASSERT_TRUE(start());
    select(3);
    logic.watchBoardFile(0);
    // The administrator renumbers the list.
    ASSERT_TRUE(atomicWriteFile(
        heldPath(boardFile()),
        boardFileText({"|1|220010305|32|43|5 |6 |7 |8 |9", "|1 Ann|2 204|3 |4IN|532|6 |7 |8 |9",
                       "|1 Rev Uraru|2 201|3 |4IN|532|6 |7 |8 |9",
                       "|1 Zed|2 299|3New here|4OUT|532|6 |7 |8 |9"})));
    const FileState written = fileState();

    EXPECT_EQ(logic.watchBoardFile(1000), LookResult::Shown);
    EXPECT_EQ(session.store().board().OldVerID, "2");
    EXPECT_EQ(session.store().board().NumReg, 3);
    EXPECT_EQ(row(1).text.substr(0, 4), " Ann");
    EXPECT_EQ(row(3).text.substr(0, 4), " Zed");
    EXPECT_EQ(row(4).text.substr(0, 4), "    ");
    EXPECT_EQ(session.store().ownIndex(), 2);
    EXPECT_EQ(logic.presenter().currentIndex(), 3);
    EXPECT_EQ(fileState(), written);
}

// Whatever takes the board file's place, the look reads nothing it should
// not (a FIFO never hangs it), changes nothing in memory or on disk, asks
// nothing, and shows the next good file. A file that holds no whole board
// (another copy rewriting it in place) is read again at the next looks for a
// while; one that cannot be read, or is too large to be a board, only once
// it changes.
TEST_F(LiveBoardTest, AnUnreadableFileIsLeftAloneUntilAGoodOneComes) {
    ASSERT_TRUE(start());
    const std::string good = boardText();
    const std::string lines = good.substr(good.find('\n') + 1); // the people's lines
    const struct {
        const char* name;
        std::function<void(const std::string&)> put;
        bool readAgain;
    } cases[] = {
        {"damaged", [](const std::string& f) { std::ofstream(f, std::ios::binary) << "junk\r\n"; },
         true},
        {"empty", [](const std::string& f) { std::ofstream(f, std::ios::binary); }, true},
        {"cut short",
         [&](const std::string& f) {
             std::ofstream(f, std::ios::binary) << good.substr(0, good.size() / 2);
         },
         true},
        {"with a stale end", // a shorter board written over a longer one, not yet cut
         [&](const std::string& f) { std::ofstream(f, std::ios::binary) << good << lines; }, true},
        {"FIFO", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }, false},
        {"folder", [](const std::string& f) { std::filesystem::create_directory(f); }, false},
        {"huge",
         [](const std::string& f) {
             std::ofstream(f, std::ios::binary);
             std::filesystem::resize_file(f, std::uintmax_t{64} << 20);
         },
         false},
        {"gone", [](const std::string&) {}, false},
    };
    std::int64_t now = 0;
    logic.watchBoardFile(now);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = encodeBoard(session.store().board());
        std::filesystem::remove(boardFile());
        c.put(boardFile());
        window.events.clear();

        EXPECT_EQ(logic.watchBoardFile(now += 1000), LookResult::Unreadable);
        EXPECT_EQ(encodeBoard(session.store().board()), before);
        EXPECT_TRUE(window.events.empty());
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_EQ(logic.watchBoardFile(now += 1000),
                  c.readAgain ? LookResult::Unreadable : LookResult::Unchanged);
        // Not read again and again while it stays as it is.
        logic.watchBoardFile(now += 10000);
        EXPECT_EQ(logic.watchBoardFile(now += 1000), LookResult::Unchanged);
        EXPECT_EQ(encodeBoard(session.store().board()), before);
        if (std::string(c.name) == "FIFO") {
            EXPECT_TRUE(std::filesystem::is_fifo(boardFile()));
        }

        // Another copy puts the board back and changes Sam's note.
        std::filesystem::remove_all(boardFile());
        ASSERT_TRUE(atomicWriteFile(heldPath(boardFile()), good));
        ASSERT_EQ(runTool({"set", boardFolder, "4", "--note", c.name}), 0);
        EXPECT_EQ(logic.watchBoardFile(now += 1000), LookResult::Shown);
        EXPECT_NE(row(4).text.find(c.name), std::string::npos);
    }
}

} // namespace
} // namespace velmir
