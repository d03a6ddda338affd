// A small driver of the board folder's logic for tests and benchmarks that
// need it in a process of its own (under strace, with a preload library, or
// twenty at once):
//
//   board_probe cycles FOLDER N
//       reads the board, then N times writes "cycle N" to stdout and changes
//       the note of slot 1 in one read-merge-write cycle (the marker lets a
//       trace be cut into cycles); exit 0 when every cycle wrote. Then
//       prints "median cycle US" (microseconds, wall clock) to stderr.
//   board_probe looks FOLDER
//       one line per command read from stdin: "look" takes a look at the
//       board file as the live board does and prints "board NOTE" (the note
//       of slot 1 of a board read), "same", "unreadable" or "damaged";
//       "stat" prints "stat SIZE MTIME_NS" from a stat of the file's name.
//   board_probe watch FOLDER SECONDS INTERVAL_MS
//       looks at the board file every INTERVAL_MS for SECONDS and prints
//       "UNIX_MS NOTE" each time the note of slot 1 changes.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "board/board_codec.h"
#include "board/board_folder.h"
#include "board/board_store.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/user_dialogs.h"

namespace {

using namespace velmir;

class QuietDialogs : public UserDialogs {
  public:
    void warning(const std::string& text) override { std::cerr << "warning: " << text << '\n'; }
    void error(const std::string& text) override { std::cerr << "error: " << text << '\n'; }
    void information(const std::string&) override {}
    bool confirm(const std::string&) override { return false; }
    bool warningYesNo(const std::string&) override { return false; }
    void generalError(const std::string& text) override { std::cerr << "error: " << text << '\n'; }
};

std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t unixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int cycles(const std::string& folder, int count) {
    QuietDialogs dialogs;
    DebugLog log;
    SystemClock clock;
    BoardStore store(BoardFolder(heldPath(folder)), std::string(), dialogs, log, clock);
    store.readBoard();
    int failed = 0;
    std::vector<long long> times;
    for (int i = 1; i <= count; ++i) {
        // One write(2) to stdout: the marker in a trace.
        const std::string marker = "cycle " + std::to_string(i) + "\n";
        if (::write(1, marker.data(), marker.size()) < 0)
            return 2;
        const auto start = std::chrono::steady_clock::now();
        const CycleOutcome outcome = store.update([i](Board& b) {
            b.slot(1).Note = "Cycle " + std::to_string(i);
            b.slot(1).Changed = true;
        });
        times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count());
        failed += outcome.written ? 0 : 1;
    }
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        std::cerr << "median cycle " << times[times.size() / 2] << " us\n";
    }
    return failed == 0 ? 0 : 1;
}

const char* lookText(BoardLook::Result r) {
    switch (r) {
    case BoardLook::Result::Same:
        return "same";
    case BoardLook::Result::Board:
        return "board";
    case BoardLook::Result::Unreadable:
        return "unreadable";
    case BoardLook::Result::Damaged:
        return "damaged";
    }
    return "?";
}

int looks(const std::string& folder) {
    const BoardFolder board(heldPath(folder));
    BoardLook look;
    BoardFile file;
    for (std::string command; std::getline(std::cin, command);) {
        if (command == "look") {
            const BoardLook::Result r = look.look(board, steadyMs(), file);
            std::cout << lookText(r);
            if (r == BoardLook::Result::Board)
                std::cout << ' ' << file.slot(1).Note;
            std::cout << std::endl;
        } else if (command == "stat") {
            struct stat st {};
            const std::string native = nativePath(board.boardPath()).value_or("");
            if (::stat(native.c_str(), &st) != 0)
                std::cout << "stat failed" << std::endl;
            else
                std::cout << "stat " << st.st_size << ' '
                          << st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec << std::endl;
        } else {
            std::cout << "?" << std::endl;
        }
    }
    return 0;
}

int watch(const std::string& folder, int seconds, int intervalMs) {
    const BoardFolder board(heldPath(folder));
    BoardLook look;
    BoardFile file;
    std::string shown;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto next = std::chrono::steady_clock::now();
    while (next < end) {
        if (look.look(board, steadyMs(), file) == BoardLook::Result::Board &&
            file.slot(1).Note != shown) {
            shown = file.slot(1).Note;
            std::cout << unixMs() << ' ' << shown << std::endl;
        }
        next += std::chrono::milliseconds(intervalMs);
        std::this_thread::sleep_until(next);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "cycles" && argc == 4)
        return cycles(argv[2], std::stoi(argv[3]));
    if (mode == "looks" && argc == 3)
        return looks(argv[2]);
    if (mode == "watch" && argc == 5)
        return watch(argv[2], std::stoi(argv[3]), std::stoi(argv[4]));
    std::fputs("usage: board_probe cycles FOLDER N | looks FOLDER | watch FOLDER SECONDS "
               "INTERVAL_MS\n",
               stderr);
    return 2;
}
