// The live board as the program runs it: a look at the board file every
// second (the main window's timer), and on a change the board shown without
// a write. Another process changes one person at a random moment; the
// latency is from the end of its write to the row shown. Then the processor
// time of 20 idle seconds of looks (scaled to a minute in the counter).
//
//   build/bench/live_board_bench
//
// Counters: latency_median_ms, latency_p95_ms (20 changes),
// idle_cpu_ms_per_minute (20 s measured, times 3). VELMIR_BENCH_DIR sets the
// folder (default: the system's temporary folder).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "board/board_codec.h"
#include "board/board_store.h"
#include "mainwindow/list_presenter.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/shared_file.h"
#include "platform/user_dialogs.h"

namespace {

using namespace velmir;
using Steady = std::chrono::steady_clock;

class QuietDialogs : public UserDialogs {
  public:
    void warning(const std::string&) override {}
    void error(const std::string&) override {}
    void information(const std::string&) override {}
    bool confirm(const std::string&) override { return false; }
    bool warningYesNo(const std::string&) override { return false; }
    void generalError(const std::string&) override {}
};

std::string benchFolder() {
    const char* base = std::getenv("VELMIR_BENCH_DIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/velmir-live-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot make the bench folder");
    return tmpl;
}

double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_LiveBoard(benchmark::State& state) {
    const std::string folder = benchFolder();
    Board start;
    start.FileTag = "BENCH";
    start.LastResetDate = "20240101";
    start.OldVerID = "1";
    start.NumReg = MaxStaff;
    for (int n = 1; n <= MaxStaff; ++n) {
        StaffRecord& r = start.slot(n);
        r.Name = " Staff Member Number " + std::to_string(n);
        r.Phone = " " + std::to_string(200 + n);
        r.InOut = "IN";
    }
    atomicWriteFile(heldPath(folder + "/staffx.dat"), encodeBoard(start));

    QuietDialogs dialogs;
    DebugLog log;
    FixedClock clock;
    BoardStore store(BoardFolder{heldPath(folder)}, " Staff Member Number 1", dialogs, log, clock);
    SilentBoardView view;
    ListPresenter list(store, view);
    store.readBoard();
    // The window's timer: one look a second, as MainWindowLogic::watchBoardFile.
    auto look = [&] {
        store.showFileNow(
            std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now().time_since_epoch())
                .count());
    };

    constexpr int Changes = 20;
    std::vector<double> latencies;
    std::mt19937 random{12345};
    std::uniform_int_distribution<int> delayMs(0, 1500);
    for (auto _ : state) {
        for (int i = 0; i < Changes; ++i) {
            const std::string note = "Change " + std::to_string(i);
            int fds[2];
            if (::pipe(fds) != 0)
                throw std::runtime_error("pipe");
            const int delay = delayMs(random);
            const pid_t child = ::fork();
            if (child == 0) {
                // Another copy: waits, edits one person, says when its write ended.
                ::close(fds[0]);
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                QuietDialogs d;
                DebugLog l;
                FixedClock c;
                BoardStore other(BoardFolder{heldPath(folder)}, std::string(), d, l, c);
                other.update([&](Board& b) {
                    b.slot(7).Note = note;
                    b.slot(7).Changed = true;
                });
                const long long at = Steady::now().time_since_epoch().count();
                (void)!::write(fds[1], &at, sizeof at);
                ::_exit(0);
            }
            ::close(fds[1]);
            auto tick = Steady::now();
            while (store.board().slot(7).Note != note) {
                tick += std::chrono::seconds(1);
                std::this_thread::sleep_until(tick);
                look();
            }
            const auto shown = Steady::now();
            long long at = 0;
            (void)!::read(fds[0], &at, sizeof at);
            ::close(fds[0]);
            ::waitpid(child, nullptr, 0);
            latencies.push_back(std::chrono::duration<double, std::milli>(
                                    shown - Steady::time_point(Steady::duration(at)))
                                    .count());
        }
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies[std::min(
            latencies.size() - 1,
            static_cast<std::size_t>(q * static_cast<double>(latencies.size())))];
    };
    state.counters["latency_median_ms"] = at(0.5);
    state.counters["latency_p95_ms"] = at(0.95);

    // An idle board: 20 seconds of looks at an unchanged file.
    const double before = cpuSeconds();
    auto tick = Steady::now();
    for (int i = 0; i < 20; ++i) {
        tick += std::chrono::seconds(1);
        std::this_thread::sleep_until(tick);
        look();
    }
    state.counters["idle_cpu_ms_per_minute"] = (cpuSeconds() - before) * 1000.0 * 3.0;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LiveBoard)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
