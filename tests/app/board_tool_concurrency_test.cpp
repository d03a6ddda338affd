// Many velmir-board processes editing one board folder at once, some of them
// killed in the middle of their work: no edit may be lost and the board file
// must decode at every moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "board/board_codec.h"
#include "board/change_journal.h"
#include "platform/shared_file.h"
#include "support/temp_folder.h"
#include "support/tool_process.h"

namespace velmir {
namespace {

using testing::entriesOf;

namespace fs = std::filesystem;

// A board folder in memory-backed storage where there is some (the flushes
// then cost nothing and the processes meet more often), else in the
// temporary folder.
class BoardDir {
  public:
    BoardDir() {
        std::error_code ec;
        fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                            ? fs::path("/dev/shm")
                            : fs::temp_directory_path();
        std::string tmpl = (base / "velmir-board-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    ~BoardDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string file() const { return path + "/staffx.dat"; }
    std::string path;
};

constexpr int People = 10;

Board startingBoard() {
    Board b;
    b.FileTag = "TEST";
    b.LastResetDate = "20010305";
    b.OldVerID = "1";
    b.NumReg = People;
    for (int n = 1; n <= People; ++n) {
        StaffRecord& s = b.slot(n);
        s.Name = " Person " + std::to_string(n);
        s.Phone = " " + std::to_string(100 + n);
        s.Note = "start";
        s.InOut = n % 2 ? "IN" : "OUT";
        s.Lock = LockOff;
    }
    return b;
}

// The board file decoded, or a message saying why it does not decode.
struct Decoded {
    std::string problem;
    Board board;
};

Decoded decodeBoardFile(const std::string& native) {
    Decoded d;
    auto content = readWholeFile(native);
    if (!content) {
        d.problem = "cannot read the board file";
        return d;
    }
    auto lines = splitBoardLines(*content, 1 + MaxStaff);
    auto header = decodeHeader(lines[0]);
    if (!header) {
        d.problem = "header does not decode: " + lines[0];
        return d;
    }
    d.board.FileTag = header->FileTag;
    d.board.OldVerID = header->VerID;
    d.board.LastResetDate = lastResetDateOf(lines[0]);
    d.board.NumReg = numRegValue(header->NumRegText);
    for (int n = 1; n <= MaxStaff; ++n)
        if (!decodeSlot(lines[static_cast<std::size_t>(n)], d.board.slot(n)))
            d.problem = "line " + std::to_string(n + 1) + " does not decode";
    return d;
}

// The parts of the board that no writer touches must come through whole.
void expectUntouchedParts(const Board& got) {
    const Board want = startingBoard();
    EXPECT_EQ(got.FileTag, want.FileTag);
    EXPECT_EQ(got.OldVerID, want.OldVerID);
    EXPECT_EQ(got.LastResetDate, want.LastResetDate);
    EXPECT_EQ(got.NumReg, want.NumReg);
    for (int n = 1; n <= MaxStaff; ++n) {
        StaffRecord expected = want.slot(n);
        expected.Note = got.slot(n).Note; // the one field the writers change
        if (n > People)
            expected = StaffRecord{};
        ASSERT_TRUE(got.slot(n).sameStoredFields(expected)) << "slot " << n;
    }
}

using velmir::testing::runTool;
using velmir::testing::spawnTool;

std::string noteFor(int slot, int count) {
    return std::to_string(slot) + ":" + std::to_string(count);
}

TEST(BoardToolConcurrency, EightWritersAtOnceLoseNothing) {
    BoardDir dir;
    ASSERT_TRUE(atomicWriteFile(dir.file(), encodeBoard(startingBoard())));
    constexpr int Writers = 8, Edits = 200;

    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int slot = 1; slot <= Writers; ++slot)
        writers.emplace_back([&, slot] {
            for (int i = 1; i <= Edits; ++i) {
                int rc = runTool({"set", dir.path, std::to_string(slot), "--note", noteFor(slot, i),
                                  "--wait", "60"});
                if (rc != 0 && failures++ < 5)
                    ADD_FAILURE() << "slot " << slot << " edit " << i << " exit " << rc;
            }
        });
    for (auto& t : writers)
        t.join();

    EXPECT_EQ(failures, 0);
    Decoded d = decodeBoardFile(dir.file());
    ASSERT_EQ(d.problem, "");
    for (int slot = 1; slot <= People; ++slot)
        EXPECT_EQ(d.board.slot(slot).Note, slot <= Writers ? noteFor(slot, Edits) : "start");
    expectUntouchedParts(d.board);
    EXPECT_EQ(runTool({"check", dir.path}), 0);
    EXPECT_EQ(entriesOf(dir.path),
              (std::vector<std::string>{"staffx.dat", "staffx.jnl", "staffx.lck"}));

    // The change journal holds each edit once, in the order the edits
    // reached the board: each writer's notes follow one another.
    std::map<int, int> last; // per slot, the count of the last note seen
    int lines = 0;
    std::istringstream journal(*readWholeFile(dir.path + "/staffx.jnl"));
    for (std::string line; std::getline(journal, line); ++lines) {
        const std::optional<JournalEntry> e = decodeJournalLine(line);
        ASSERT_TRUE(e) << line;
        ASSERT_EQ(e->field, "note") << line;
        int& count = last[e->slot];
        EXPECT_EQ(e->oldValue, count == 0 ? "start" : noteFor(e->slot, count)) << line;
        EXPECT_EQ(e->newValue, noteFor(e->slot, ++count)) << line;
    }
    EXPECT_EQ(lines, Writers * Edits);
}

TEST(BoardToolConcurrency, WritersKilledAtRandomMomentsNeverTearTheFile) {
    BoardDir dir;
    ASSERT_TRUE(atomicWriteFile(dir.file(), encodeBoard(startingBoard())));
    constexpr int Writers = 4;

    std::mutex mutex;
    std::map<int, pid_t> running; // writer slot -> its live (not yet reaped) process
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};

    std::vector<std::thread> writers;
    for (int slot = 1; slot <= Writers; ++slot)
        writers.emplace_back([&, slot] {
            for (int i = 1; !stop; ++i) {
                pid_t pid = spawnTool({"set", dir.path, std::to_string(slot), "--note",
                                       noteFor(slot, i), "--wait", "60"});
                if (pid < 0) {
                    ++failures;
                    return;
                }
                {
                    std::lock_guard<std::mutex> g(mutex);
                    running[slot] = pid;
                }
                // Wait for the end without reaping, so that the killer never
                // signals a process id that has been given to someone else.
                siginfo_t info{};
                ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
                {
                    std::lock_guard<std::mutex> g(mutex);
                    running.erase(slot);
                }
                int status = 0;
                ::waitpid(pid, &status, 0);
                if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && failures++ < 5)
                    ADD_FAILURE() << "slot " << slot << " exit " << WEXITSTATUS(status);
            }
        });

    // The counters in the notes never go back: an edit, once on the board,
    // is replaced only by a later one of the same writer.
    std::vector<int> seen(Writers + 1, 0);
    auto checkBoard = [&] {
        Decoded d = decodeBoardFile(dir.file());
        if (!d.problem.empty()) {
            ADD_FAILURE() << d.problem;
            return false;
        }
        expectUntouchedParts(d.board);
        for (int slot = 1; slot <= Writers; ++slot) {
            const std::string& note = d.board.slot(slot).Note;
            int count = note == "start" ? 0 : std::atoi(note.c_str() + note.find(':') + 1);
            EXPECT_GE(count, seen[static_cast<std::size_t>(slot)]) << "slot " << slot;
            seen[static_cast<std::size_t>(slot)] = count;
        }
        return true;
    };

    std::mt19937 random{std::random_device{}()};
    int kills = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(2, 25)(random)));
        {
            std::lock_guard<std::mutex> g(mutex);
            if (running.empty())
                continue;
            auto it = running.begin();
            std::advance(it,
                         std::uniform_int_distribution<std::size_t>(0, running.size() - 1)(random));
            ::kill(it->second, SIGKILL);
            ++kills;
        }
        if (!checkBoard())
            break;
    }
    stop = true;
    for (auto& t : writers)
        t.join();

    EXPECT_GT(kills, 20);
    EXPECT_EQ(failures, 0);
    ASSERT_TRUE(checkBoard());
    // No stale lock: the board takes an edit at once.
    EXPECT_EQ(runTool({"set", dir.path, "9", "--note", "after", "--wait", "1"}), 0);
    EXPECT_EQ(decodeBoardFile(dir.file()).board.slot(9).Note, "after");
    EXPECT_EQ(runTool({"check", dir.path}), 0);
    // That cycle removed what the killed writers left.
    EXPECT_EQ(entriesOf(dir.path),
              (std::vector<std::string>{"staffx.dat", "staffx.jnl", "staffx.lck"}));
}

// Copies of two folders, one holding the board and the other a link to it,
// lock the same lock file: beside the board file.
TEST(BoardToolConcurrency, WritersThroughALinkAndBesideTheBoardLoseNothing) {
    BoardDir real, linked;
    ASSERT_TRUE(atomicWriteFile(real.file(), encodeBoard(startingBoard())));
    fs::create_symlink(real.file(), linked.file());
    constexpr int Writers = 4, Edits = 100;

    std::atomic<int> failures{0}, finished{0};
    std::vector<std::thread> writers;
    for (int slot = 1; slot <= Writers; ++slot)
        writers.emplace_back([&, slot] {
            const std::string& folder = slot % 2 ? real.path : linked.path;
            for (int i = 1; i <= Edits; ++i) {
                int rc = runTool({"set", folder, std::to_string(slot), "--note", noteFor(slot, i),
                                  "--wait", "60"});
                if (rc != 0 && failures++ < 5)
                    ADD_FAILURE() << "writer " << slot << " edit " << i << " exit " << rc;
            }
            ++finished;
        });
    // Two cycles that lock different files overwrite each other's edits:
    // a counter would go back.
    std::vector<int> seen(Writers + 1, 0);
    while (finished < Writers) {
        Decoded d = decodeBoardFile(real.file());
        if (!d.problem.empty()) {
            ADD_FAILURE() << d.problem;
            break;
        }
        for (int slot = 1; slot <= Writers; ++slot) {
            const std::string& note = d.board.slot(slot).Note;
            int count = note == "start" ? 0 : std::atoi(note.c_str() + note.find(':') + 1);
            EXPECT_GE(count, seen[static_cast<std::size_t>(slot)]) << "slot " << slot;
            seen[static_cast<std::size_t>(slot)] =
                std::max(count, seen[static_cast<std::size_t>(slot)]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& t : writers)
        t.join();

    EXPECT_EQ(failures, 0);
    Decoded d = decodeBoardFile(real.file());
    ASSERT_EQ(d.problem, "");
    for (int slot = 1; slot <= Writers; ++slot)
        EXPECT_EQ(d.board.slot(slot).Note, noteFor(slot, Edits)) << "slot " << slot;
    EXPECT_TRUE(fs::is_symlink(linked.file()));
    // One lock and one change journal, beside the board.
    EXPECT_EQ(entriesOf(linked.path), std::vector<std::string>{"staffx.dat"});
    EXPECT_EQ(entriesOf(real.path),
              (std::vector<std::string>{"staffx.dat", "staffx.jnl", "staffx.lck"}));
}

} // namespace
} // namespace velmir
